#!/usr/bin/env node
// The command: `trimshift IN OUT dx dy dz`, as the native tool. Its
// standard streams are the process's own, and its exit status is the
// tool's (255 to a shell for -1).
"use strict";
require("../lib/trimshift.js").main(process.argv.slice(2)).then(function (status) {
    process.exitCode = status;
}, function (error) {
    // The engine itself failed (out of memory, say): never a finished copy.
    process.stderr.write("trimshift: " + (error && error.stack ? error.stack : error) + "\n");
    process.exitCode = -1;
});
