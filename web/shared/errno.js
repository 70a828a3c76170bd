// The engine's error numbers, WASI's, which Emscripten's file system uses:
// what a file layer of JavaScript (the page's worker, Node's streams)
// throws for the tool to see as a failed call. In one place for both.
export const EBADF = 8;
export const EINVAL = 28;
export const EIO = 29;
export const ENOENT = 44;
export const EPERM = 63;
