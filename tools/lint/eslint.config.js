// ESLint's rules for the page's and the engine's scripts (web/), the
// Node package's (node/) and the engine's calls to Node's fs
// (src/engine/fileio_node.js): its recommended set. Each script of web/ is a plain
// browser script (or a worker's), and names the globals it takes from the
// others in a /* global */ line and those it gives in an /* exported */
// one; a *.test.js runs under Node, as node/ does.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
    js.configs.recommended,
    {
        files: ["**/*.js"],
        languageOptions: {
            sourceType: "script",
            ecmaVersion: 2020,
            // `module` only where a script is also loaded by its Node tests.
            globals: {...globals.browser, ...globals.worker, module: "readonly"},
        },
    },
    {files: ["**/*.test.js"], languageOptions: {globals: {...globals.node}}},
    {files: ["node/**/*.js"], languageOptions: {sourceType: "commonjs", globals: {...globals.node}}},
    {files: ["node/**/*.mjs"], languageOptions: {sourceType: "module", ecmaVersion: 2020}},
    // An Emscripten library: its functions run inside the engine, beside
    // Module and the engine's memory, under Node.
    // A call that fails answers -1 whatever the error, so its catch names
    // the error without reading it.
    {
        files: ["src/engine/fileio_node.js"],
        languageOptions: {globals: {...globals.node, Module: "readonly"}},
        rules: {"no-unused-vars": ["error", {caughtErrors: "none"}]},
    },
];
