// One run of the tool on an instance of the engine, wherever it runs (a
// worker of the page, Node): main called as a process of the tool starts,
// with its arguments, of any length, in the engine's heap. (Emscripten's
// callMain puts them on the engine's stack, which holds 128 KiB: longer
// arguments overran it.)
//
// args: the tool's arguments after its name, each a string (given to it as
// UTF-8) or a Uint8Array of its bytes. A run that sleeps for a window of
// its model (the page's engine) resolves once main has returned. The
// report is flushed, as at the end of a process. An instance that a run
// left other than by main's return (the promise rejects) is not to be used
// again.

const encoder = new TextEncoder();

function bytesOf(arg) {
    return typeof arg === "string" ? encoder.encode(arg) : arg;
}

// The texts in the heap, each ending with a NUL, after a table of pointers
// to them that ends with a null pointer: argv.
function place(module, texts) {
    const bytes = texts.map(bytesOf);
    const table = 4 * (bytes.length + 1);
    const size = bytes.reduce(function (n, b) { return n + b.length + 1; }, table);
    const at = module._malloc(size);
    if (!at) throw new RangeError("trimshift: no memory for " + size + " bytes of arguments");
    let text = at + table;
    bytes.forEach(function (b, i) {
        module.HEAPU32[(at >> 2) + i] = text;
        module.HEAPU8.set(b, text);
        module.HEAPU8[text + b.length] = 0;
        text += b.length + 1;
    });
    module.HEAPU32[(at >> 2) + bytes.length] = 0;
    return at;
}

// A Promise of main's status.
export function runMain(module, args) {
    return new Promise(function (resolve) {
        const argv = place(module, ["trimshift"].concat(args));
        // ccall's async mode gives a Promise where the run sleeps (the
        // page's engine, built with Asyncify) and the status where it
        // cannot (Node's).
        const status = module.ccall("main", "number", ["number", "number"], [args.length + 1, argv], {async: true});
        resolve(Promise.resolve(status).then(function (status) {
            module._fflush(0);
            module._free(argv);
            return status;
        }));
    });
}

// The offset as the tool reads `text`, or null where it refuses it.
export function readOffset(module, text) {
    const at = place(module, [String(text)]);
    const value = module._trimshift_read_offset(module.HEAPU32[at >> 2]);
    module._free(at);
    return isNaN(value) ? null : value;
}
