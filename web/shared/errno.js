// The engine's error numbers, WASI's, which Emscripten's file system uses:
// what a file layer of JavaScript (the page's worker, Node's streams)
// throws for the tool to see as a failed call. In one place for both.
var TrimshiftErrno = (function () {
    "use strict";
    return {EINVAL: 28, EIO: 29, ENOENT: 44, EPERM: 63};
})();
if (typeof module === "object") module.exports = TrimshiftErrno;
