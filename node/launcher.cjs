#!/usr/bin/env node
// The package's command, bin/trimshift.js: the bundle of cli.js beside the
// library's, which it starts. Its load failing (no descriptor left for
// Node's own files, say) is said, with a status that no finished copy has.
"use strict";
try {
    require("../lib/cli.js");
} catch (error) {
    process.stderr.write("trimshift: " + (error && error.message ? error.message : error) + "\n");
    process.exitCode = -1;
}
