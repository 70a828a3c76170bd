// ESLint's rules for the page's and the engine's scripts (web/): its
// recommended set. Each script is a plain browser script (or a worker's),
// and names the globals it takes from the others in a /* global */ line
// and those it gives in an /* exported */ one; a *.test.js runs under
// Node.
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
];
