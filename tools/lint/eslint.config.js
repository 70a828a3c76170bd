// ESLint's rules for the page's and the engine's modules (web/), the Node
// package's (node/) and the engine's calls to Node's fs
// (src/os/fileio_node.js): its recommended set. Every module of web/ and
// node/ is an ES module that imports what it uses (tools/check-scope checks
// that too, as the build runs): a module of web/page/ and web/client/
// runs on a page, of web/engine/ in a worker, of web/shared/ in both and
// under Node; node/ and every *.test.js under Node.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
    js.configs.recommended,
    {
        files: ["**/*.js", "**/*.mjs"],
        languageOptions: {sourceType: "module", ecmaVersion: 2022},
        rules: {"prefer-const": "error"},
    },
    {files: ["web/page/**/*.js", "web/client/**/*.js"], languageOptions: {globals: {...globals.browser}}},
    {files: ["web/engine/**/*.js"], languageOptions: {globals: {...globals.worker}}},
    // What the page, a worker and Node all give.
    {
        files: ["web/shared/**/*.js"],
        languageOptions: {globals: {Blob: "readonly", TextDecoder: "readonly", TextEncoder: "readonly"}},
    },
    {files: ["node/**/*.js", "node/**/*.mjs", "tests/scripts/**/*.js", "**/*.test.js"],
     languageOptions: {globals: {...globals.node}}},
    // The launcher is CommonJS, and what a CommonJS bundle gives for
    // import.meta.url is CommonJS's.
    {files: ["node/**/*.cjs"], languageOptions: {sourceType: "commonjs", globals: {...globals.node}}},
    {files: ["node/cjs-url.js"], languageOptions: {globals: {...globals.commonjs}}},
    // An Emscripten library: its functions run inside the engine, beside
    // Module and the engine's memory, under Node.
    // A call that fails answers -1 whatever the error, so its catch names
    // the error without reading it.
    {
        files: ["src/os/fileio_node.js"],
        languageOptions: {sourceType: "script", globals: {...globals.node, Module: "readonly"}},
        rules: {"no-unused-vars": ["error", {caughtErrors: "none"}], "prefer-const": "off"},
    },
];
