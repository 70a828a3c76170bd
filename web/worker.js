// Trimshift's worker: runs of the tool, `trimshift /model/in.3do
// /model/out.3do ARGS...`, one after another, each on an engine of its own.
//
// This file runs only inside the worker, from text. The build places it
// after the engine (TrimshiftModule, the tool compiled by Emscripten, and
// trimshiftWasm, its WebAssembly as base64) in one function, whose source
// the page hands to a new worker (see cmake/web-compose.cmake and
// web/api.js). So it may use nothing but those and what every worker has:
// no name from the page, from api.js or from any other script.
//
// The engine is compiled once, when the worker starts; each run then gets
// a fresh instance of it, so that nothing of one run reaches the next.
//
// The model never reaches the worker as a Blob: the page reads it, a
// window at a time, and posts each window here. Some browsers let no
// worker started from a page opened as a file read any Blob at all (the
// engine of Safari), and every browser lets the page read one. The tool
// reads synchronously; where the window it asks for has not arrived yet,
// the run sleeps (Emscripten's Asyncify) until the page's answer comes,
// and goes on from the same place. The window after the one in use is
// asked for as soon as it is taken, so that it is on its way while the
// tool works. The worker holds at most two windows of the model, whatever
// its size.
//
// The tool's two files live in a file system of this worker's own, ModelFS:
//
// - the input reads from the windows; a window that the page could not
//   read is an I/O error (EIO) that the tool reports;
// - the output keeps a copy of the bytes the tool writes, stored in a Blob
//   every 16 MiB. The run's result is one Blob of those: the bytes of this
//   run, which no later change of the model on disk can alter, held where
//   the browser keeps Blobs (in memory, and on disk beyond its limit).
//
// Messages: the page sends {job: {id, size, window, args, first}},
// `window` the size of a window and `first` the model's first one, and a window for each one asked for, {window:
// {id, at, bytes}} (bytes an ArrayBuffer) or {window: {id, at, failure}}
// (the browser's name for why it could not read it); `id` tells one run
// from the next. The worker sends {read: {id, at, length}} to ask for a
// window, {progress, total} now and then, and once a run is over
// {result: {status, stdout, stderr, output: Blob or null, readFailure,
// writeFailure}} or {failure: text}; then it takes the next job.

var kPart = 8 << 20; // bytes of output gathered in one array
var kParts = 2; // arrays stored in one Blob: each Blob stored lets the browser take it in while the run goes on

// The engine's error numbers (WASI's, which Emscripten uses).
var kEINVAL = 28;
var kEIO = 29;
var kENOENT = 44;
var kEPERM = 63;

var S_IFDIR = 0x4000;
var S_IFREG = 0x8000;

// The model's windows, as the page sends them. Window k holds the bytes
// from k * windowSize on.
function startWindows(id, size, windowSize) {
    var arrived = {}; // k -> Uint8Array, or {failure}
    var asked = {0: true}; // the first comes with the job
    var waiting = null; // {k, wakeUp} of a run asleep until window k arrives

    function ask(k) {
        if (asked[k] || k * windowSize >= size) return;
        asked[k] = true;
        postMessage({read: {id: id, at: k * windowSize, length: Math.min(windowSize, size - k * windowSize)}});
    }

    return {
        id: id,
        // Window k if it is here, or undefined; taking it drops the one
        // before it and asks for the one after it.
        take: function (k) {
            var w = arrived[k];
            if (w !== undefined) {
                delete arrived[k - 1];
                ask(k + 1);
            }
            return w;
        },
        // Calls wakeUp once window k is here.
        whenHere: function (k, wakeUp) {
            ask(k);
            if (arrived[k] !== undefined) wakeUp();
            else waiting = {k: k, wakeUp: wakeUp};
        },
        arrive: function (window) {
            var k = Math.round(window.at / windowSize);
            arrived[k] = window.bytes ? new Uint8Array(window.bytes) : {failure: window.failure};
            if (waiting && waiting.k === k) {
                var wakeUp = waiting.wakeUp;
                waiting = null;
                wakeUp();
            }
        },
    };
}

function startModelFS(module, size, windows, windowSize, onRead) {
    var FS = module.FS;
    var Asyncify = module.Asyncify;
    var output = null; // the output file, once the tool has made it
    var failure = null; // why the page could not read a window, if it could not

    function node(parent, name, mode) {
        var n = FS.createNode(parent, name, mode, 0);
        n.node_ops = nodeOps;
        n.stream_ops = mode & S_IFDIR ? {} : fileOps;
        n.timestamp = Date.now();
        n.size = 0;
        return n;
    }

    var nodeOps = {
        getattr: function (n) {
            var time = new Date(n.timestamp);
            return {dev: 1, ino: n.id, mode: n.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size: n.size,
                    atime: time, mtime: time, ctime: time, blksize: 4096,
                    blocks: Math.ceil(n.size / 4096)};
        },
        setattr: function (n, attr) {
            if (attr.size !== undefined && attr.size !== n.size) throw new FS.ErrnoError(kEPERM);
            if (attr.mode !== undefined) n.mode = attr.mode;
            if (attr.timestamp !== undefined) n.timestamp = attr.timestamp;
        },
        lookup: function () {
            throw new FS.ErrnoError(kENOENT);
        },
        // The one file the tool may create is its output.
        mknod: function (parent, name, mode) {
            if (output || name !== "out.3do" || !(mode & S_IFREG)) throw new FS.ErrnoError(kEPERM);
            output = node(parent, name, mode);
            output.blobs = []; // the output's bytes stored so far
            output.parts = []; // full arrays not yet in a Blob
            output.spare = []; // arrays whose bytes are in a Blob already
            output.part = new Uint8Array(kPart);
            output.fill = 0;
            parent.contents[name] = output;
            return output;
        },
        readdir: function (n) {
            return [".", ".."].concat(Object.keys(n.contents));
        },
    };
    ["rename", "unlink", "rmdir", "symlink", "readlink"].forEach(function (op) {
        nodeOps[op] = function () {
            throw new FS.ErrnoError(kEPERM);
        };
    });

    // A read returns at most the rest of one window. Where that window has
    // not arrived, the run sleeps until it has, and this read is made again
    // from its start. The tool reads with read(), one buffer to a call, so
    // a call that sleeps has read nothing before it.
    function readInput(n, buffer, offset, length, position) {
        if (position >= n.size || length === 0) return 0;
        var k = Math.floor(position / windowSize);
        var window = windows.take(k);
        if (window === undefined || Asyncify.state === Asyncify.State.Rewinding) {
            Asyncify.handleSleep(function (wakeUp) {
                windows.whenHere(k, wakeUp);
            });
            if (Asyncify.state === Asyncify.State.Unwinding) return 0; // not seen: the run sleeps
            window = windows.take(k);
        }
        if (window.failure !== undefined) {
            failure = failure || window.failure;
            throw new FS.ErrnoError(kEIO);
        }
        var from = position - k * windowSize;
        var count = Math.min(length, window.length - from);
        // As bytes, whatever view of the engine's memory `buffer` is.
        new Uint8Array(buffer.buffer, buffer.byteOffset + offset, count)
            .set(window.subarray(from, from + count));
        onRead(position + count, n.size);
        return count;
    }

    // Stores the full arrays in one Blob, which copies them: the worker
    // then holds at most kParts arrays of the output.
    function storeParts(n) {
        try {
            n.blobs.push(new Blob(n.parts));
        } catch (e) {
            n.failure = String(e && e.name ? e.name : e);
            throw new FS.ErrnoError(kEIO);
        }
        n.spare = n.parts; // copied: they may be filled again
        n.parts = [];
    }

    // The tool writes its output from start to end, in copies of what it
    // wrote: the engine's memory changes as it goes on.
    function writeOutput(n, buffer, offset, length, position) {
        if (position !== n.size) throw new FS.ErrnoError(kEIO);
        var bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
        for (var done = 0; done < length;) {
            var take = Math.min(length - done, kPart - n.fill);
            n.part.set(bytes.subarray(done, done + take), n.fill);
            n.fill += take;
            done += take;
            n.size += take;
            if (n.fill === kPart) {
                n.parts.push(n.part);
                n.part = n.spare.pop() || new Uint8Array(kPart);
                n.fill = 0;
                if (n.parts.length === kParts) storeParts(n);
            }
        }
        return length;
    }

    var fileOps = {
        read: function (stream, buffer, offset, length, position) {
            if (stream.node === output) throw new FS.ErrnoError(kEPERM);
            return readInput(stream.node, buffer, offset, length, position);
        },
        write: function (stream, buffer, offset, length, position) {
            if (stream.node !== output) throw new FS.ErrnoError(kEPERM);
            return writeOutput(stream.node, buffer, offset, length, position);
        },
        llseek: function (stream, offset, whence) {
            var position = whence === 1 ? stream.position + offset : whence === 2 ? stream.node.size + offset
                                                                                   : offset;
            if (position < 0) throw new FS.ErrnoError(kEINVAL);
            return position;
        },
    };

    var type = {
        mount: function () {
            var root = node(null, "/", S_IFDIR | 511);
            root.contents = {};
            // The model may be read and written by its owner, as a new
            // output takes the input's permission bits.
            var input = node(root, "in.3do", S_IFREG | 384);
            input.size = size;
            root.contents["in.3do"] = input;
            return root;
        },
    };
    FS.mkdir("/model");
    FS.mount(type, {}, "/model");

    return {
        // Why the page could not read the model, if it could not.
        readFailure: function () {
            return failure;
        },
        // The bytes the tool wrote, or null if it made no output.
        output: function () {
            if (!output) return null;
            var rest = output.parts.concat([output.part.subarray(0, output.fill)]);
            var blob = new Blob(output.blobs.concat(rest), {type: "application/octet-stream"});
            return {blob: blob, failure: output.failure};
        },
    };
}

function bytesOfBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// Compiled as soon as the worker starts, before the first job arrives, so
// that a worker started ahead of a run is ready when it comes.
var compiled = WebAssembly.compile(bytesOfBase64(trimshiftWasm));
var windows = null; // the model's windows, while a run is under way

// A new instance of the compiled engine, its standard streams caught in
// `streams`.
function newEngine(streams) {
    function catcher(k) {
        return function (c) {
            if (c !== null && c !== undefined) streams[k].push(c);
        };
    }
    return compiled.then(function (wasm) {
        return TrimshiftModule({
            instantiateWasm: function (imports, done) {
                WebAssembly.instantiate(wasm, imports).then(function (instance) {
                    done(instance, wasm);
                });
                return {};
            },
            preRun: [
                function (module) {
                    module.FS.init(null, catcher(0), catcher(1));
                },
            ],
        });
    });
}

function runJob(job) {
    var last = 0;
    function onRead(done, total) {
        var now = Date.now();
        if (now - last < 100) return;
        last = now;
        postMessage({progress: done, total: total});
    }
    var streams = [[], []];
    windows = startWindows(job.id, job.size, job.window);
    windows.arrive(job.first);
    newEngine(streams).then(function (module) {
        var files = startModelFS(module, job.size, windows, job.window, onRead);
        var status = module.callMain(["/model/in.3do", "/model/out.3do"].concat(job.args));
        // A run that sleeps for a window returns here at once; its status
        // comes when main itself has returned.
        var ended = module.Asyncify.currData ? module.Asyncify.whenDone() : Promise.resolve(status);
        return ended.then(function (status) {
            module._fflush(0); // the report, as at the end of a process
            var output = files.output();
            var decoder = new TextDecoder();
            postMessage({result: {
                status: status,
                stdout: decoder.decode(new Uint8Array(streams[0])),
                stderr: decoder.decode(new Uint8Array(streams[1])),
                output: output ? output.blob : null,
                readFailure: files.readFailure(),
                writeFailure: output ? output.failure || null : null,
            }});
        });
    }).catch(function (e) {
        postMessage({failure: String(e && e.stack ? e.stack : e)});
    }).then(function () {
        windows = null;
    });
}

onmessage = function (event) {
    var m = event.data;
    if (m.job) runJob(m.job);
    // A window asked for by a run that has ended is not this run's.
    else if (m.window && windows && m.window.id === windows.id) windows.arrive(m.window);
};
