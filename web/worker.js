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
// a fresh instance of it, so that nothing of one run reaches the next. Its
// memory is one of two that the worker keeps, cleared to zero as a new one
// is: a browser frees a memory only when it collects garbage, and making
// one for each run cost more than the run of a small model.
//
// The worker reads the model itself, a window at a time, where the
// browser lets it. Some browsers let no worker started from a page opened
// as a file read any Blob at all (the engine of Safari); there the page
// reads each window and posts it here. Either way the reads are the
// browser's, and go on while the tool works: the window after the one in
// use is asked for as soon as one is taken. The tool reads synchronously,
// so where the window it asks for has not arrived yet, the run sleeps
// (Emscripten's Asyncify) until it comes, and goes on from the same place.
// The worker holds at most two windows of the model, whatever its size.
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
// Messages: the worker sends {ready: {canRead}} as it starts, whether it may
// read a Blob itself. The page sends {job: {id, model, window, args, small,
// first, crc32, bytes}}, a run of the tool on the Blob `model` in windows of
// `window` bytes, queued behind the run under way if there is one (a `small`
// model is read whole ahead of its run; `first`, where given, is its bytes
// as the page read them; `crc32`, whether to sum the output's CRC; `bytes`,
// the most bytes of output also sent as an ArrayBuffer, 0 for none); the
// windows the worker asks for where it cannot read them, {window: {id, at,
// bytes}} (an ArrayBuffer) or {window: {id, at, failure}} (the browser's
// name for why it could not read it); {offsets: [text...]}, to learn how the
// tool reads each; and {drop: id}, which takes a queued job out. The worker
// sends {read: {id, at, length}} to ask for a window, {progress: {id, done,
// total}} now and then, and once a run is over {result: {id, status, stdout,
// stderr, message, records, output: Blob or null, bytes: ArrayBuffer or
// null (where sent, in place of the Blob), crc32, readFailure,
// writeFailure}} or {failure: {id, text}}; then it
// takes the next job. To {offsets} it answers {offsets: [value or null...]},
// null for an offset the tool refuses as out of range.

var kPart = 8 << 20; // bytes of output gathered in one array
var kParts = 2; // arrays stored in one Blob: each Blob stored lets the browser take it in while the run goes on

// The engine's error numbers (WASI's, which Emscripten uses).
var kEINVAL = 28;
var kEIO = 29;
var kENOENT = 44;
var kEPERM = 63;

var S_IFDIR = 0x4000;
var S_IFREG = 0x8000;

// Whether this worker may read a Blob itself: where it may not, it may
// read none, not even one it made.
var canRead = (function () {
    try {
        new FileReaderSync().readAsArrayBuffer(new Blob([new Uint8Array(1)]));
        return true;
    } catch (e) {
        return false;
    }
})();

// The model's windows: window k holds the bytes from k * windowSize on.
// Each is read without waiting for it, here where the worker may read the
// model, else by the page, which posts it; the run sleeps for a window
// only where it has not come yet.
function startWindows(id, model, windowSize, first) {
    var size = model.size;
    var arrived = {}; // k -> Uint8Array, or {failure}
    var asked = {};
    var waiting = null; // {k, wakeUp} of a run asleep until window k arrives
    var windows;

    function ask(k) {
        if (asked[k] || k * windowSize >= size) return;
        asked[k] = true;
        var at = k * windowSize, length = Math.min(windowSize, size - at);
        if (!canRead) {
            postMessage({read: {id: id, at: at, length: length}});
            return;
        }
        model.slice(at, at + length).arrayBuffer().then(function (bytes) {
            windows.arrive({at: at, bytes: bytes});
        }, function (e) {
            windows.arrive({at: at, failure: String(e && e.name ? e.name : e)});
        });
    }

    windows = {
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
    // A small model comes whole with its job, read ahead of its run.
    if (first) {
        arrived[0] = new Uint8Array(first);
        asked[0] = true;
    } else {
        ask(0);
    }
    return windows;
}

function startModelFS(module, size, windows, windowSize, sumCrc, onRead) {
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
            // An output is as long as its model: a small one needs no
            // array of kPart bytes, nor the time to clear one.
            output.part = new Uint8Array(Math.min(kPart, size));
            output.fill = 0;
            output.crc = 0;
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
        // The engine sums the CRC, where it is asked for, where the bytes
        // are, in its own memory, where every write of the tool comes from.
        if (buffer.buffer !== module.HEAPU8.buffer) throw new FS.ErrnoError(kEIO);
        if (sumCrc) n.crc = module._trimshift_crc32(n.crc, buffer.byteOffset + offset, length) >>> 0;
        var bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
        for (var done = 0; done < length;) {
            if (n.fill === n.part.length) { // a first array that the output outgrew
                var larger = new Uint8Array(kPart);
                larger.set(n.part);
                n.part = larger;
            }
            var take = Math.min(length - done, n.part.length - n.fill);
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
        // The bytes the tool wrote, or null if it made no output: as an
        // ArrayBuffer of their own where they are at most `most` bytes, all
        // in the last array, and as a Blob otherwise. A Blob costs a worker
        // about a millisecond to make, more than a small model's run.
        output: function (most) {
            if (!output) return null;
            var last = output.part.subarray(0, output.fill);
            var whole = output.size <= most && output.size === last.length;
            var blob = whole ? null :
                new Blob(output.blobs.concat(output.parts, [last]), {type: "application/octet-stream"});
            return {blob: blob, bytes: whole ? last.slice().buffer : null, crc32: sumCrc ? output.crc : null,
                    failure: output.failure};
        },
    };
}

function bytesOfBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The page learns first whether it must read the models for this worker.
postMessage({ready: {canRead: canRead}});

// Compiled as soon as the worker starts, before the first job arrives, so
// that a worker started ahead of a run is ready when it comes.
var compiled = WebAssembly.compile(bytesOfBase64(trimshiftWasm));
var windows = null; // the model's windows, while a run is under way

// The memories of the runs, taken in turn: the instance of a run is made
// as the run before it starts, and the run before that has then ended, so
// its memory is free again.
var memories = [null, null];
var turn = 0;

// A new instance of the compiled engine, its standard streams caught in
// `streams`: {engine: Promise of the module, streams}.
function newRun() {
    var streams = [[], []];
    turn = 1 - turn;
    return {engine: newEngine(streams, turn), streams: streams};
}
// The instance of the next run is made while the worker waits for it.
var next = newRun();

// The memory an instance is given, among its imports.
function memoryOf(wasm, imports) {
    var place = WebAssembly.Module.imports(wasm).filter(function (d) { return d.kind === "memory"; })[0];
    return imports[place.module][place.name];
}

// `slot`: which of the kept memories the instance runs in; null for one
// of its own.
function newEngine(streams, slot) {
    // The standard streams keep what the tool writes a write at a time (as
    // the engine hands it on, a byte at a time, a report takes longer than
    // the run).
    function keep(fd, list) {
        FS_of(fd).write = function (stream, buffer, offset, length) {
            list.push(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
            return length;
        };
    }
    var FS_of = null;
    return compiled.then(function (wasm) {
        var kept = slot === null ? null : memories[slot];
        if (kept) new Uint8Array(kept.buffer).fill(0);
        return TrimshiftModule({
            wasmMemory: kept || undefined, // the engine makes one where none is given
            instantiateWasm: function (imports, done) {
                if (slot !== null) memories[slot] = memoryOf(wasm, imports);
                WebAssembly.instantiate(wasm, imports).then(function (instance) {
                    done(instance, wasm);
                });
                return {};
            },
            preRun: [
                function (module) {
                    var none = function () {};
                    module.FS.init(null, none, none);
                    FS_of = function (fd) { return module.FS.getStream(fd).stream_ops; };
                    keep(1, streams[0]);
                    keep(2, streams[1]);
                },
            ],
        });
    });
}

// The text of a stream's writes.
function text(writes) {
    var all = new Uint8Array(writes.reduce(function (n, w) { return n + w.length; }, 0));
    writes.reduce(function (at, w) {
        all.set(w, at);
        return at + w.length;
    }, 0);
    return new TextDecoder().decode(all);
}

// The report's records, each [index, old x, old y, old z, new x, new y,
// new z] as printed, read by the engine's own format of a record's line.
function records(report, format) {
    var pattern = new RegExp("^" + format.replace(/\n$/, "").replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
        .replace(/%\\\.2d/g, "(\\d+)").replace(/%\\\+f/g, "([^,)]+)") + "$");
    var rows = [];
    report.split("\n").forEach(function (line) {
        var m = pattern.exec(line);
        if (m) rows.push(m.slice(1));
    });
    return rows;
}

var queue = []; // the jobs that wait for the run under way
var busy = false;

// A job as it arrives: a small model that this worker may read is read
// at once, while the run before it goes on.
function accept(job) {
    if (job.small && !job.first && canRead) {
        job.reading = job.model.arrayBuffer().catch(function () {
            return null; // read again in the run, which tells why it fails
        });
    }
    if (busy) queue.push(job);
    else runJob(job);
}

function runJob(job) {
    busy = true;
    Promise.resolve(job.reading).then(function (bytes) {
        if (bytes) job.first = bytes;
        startJob(job);
    });
}

function startJob(job) {
    // Progress every tenth of a second, the first after one: a run that
    // ends sooner tells nothing but its end.
    var last = Date.now();
    function onRead(done, total) {
        var now = Date.now();
        if (now - last < 100) return;
        last = now;
        postMessage({progress: {id: job.id, done: done, total: total}});
    }
    var run = next;
    var streams = run.streams;
    windows = startWindows(job.id, job.model, job.window, job.first);
    run.engine.then(function (module) {
        var files = startModelFS(module, job.model.size, windows, job.window, job.crc32, onRead);
        var status = module.callMain(["/model/in.3do", "/model/out.3do"].concat(job.args));
        // A run that sleeps for a window returns here at once; its status
        // comes when main itself has returned.
        var ended = module.Asyncify.currData ? module.Asyncify.whenDone() : Promise.resolve(status);
        return ended.then(function (status) {
            module._fflush(0); // the report, as at the end of a process
            var output = files.output(job.bytes);
            var stdout = text(streams[0]), stderr = text(streams[1]);
            var bytes = output ? output.bytes : null;
            postMessage({result: {
                id: job.id,
                status: status,
                stdout: stdout,
                stderr: stderr,
                message: stderr === "" ? null :
                    module.ccall("trimshift_message_name", "string", ["string"], [stderr]) || null,
                records: records(stdout, module.ccall("trimshift_record_line", "string", [], [])),
                output: output ? output.blob : null,
                bytes: bytes,
                crc32: output ? output.crc32 : null,
                readFailure: files.readFailure(),
                writeFailure: output ? output.failure || null : null,
            }}, bytes ? [bytes] : []);
        });
    }).catch(function (e) {
        postMessage({failure: {id: job.id, text: String(e && e.stack ? e.stack : e)}});
    }).then(function () {
        windows = null;
        busy = false;
        if (queue.length) runJob(queue.shift());
    });
    next = newRun();
}

// One instance, kept, reads offsets: reading one changes nothing in it.
var reader = null;

function readOffsets(texts) {
    reader = reader || newEngine([[], []], null);
    reader.then(function (module) {
        postMessage({offsets: texts.map(function (text) {
            var value = module.ccall("trimshift_read_offset", "number", ["string"], [String(text)]);
            return isNaN(value) ? null : value;
        })});
    }).catch(function (e) {
        postMessage({failure: {id: null, text: String(e && e.stack ? e.stack : e)}});
    });
}

onmessage = function (event) {
    var m = event.data;
    if (m.job) {
        accept(m.job);
    } else if (m.offsets) {
        readOffsets(m.offsets);
    } else if (m.drop) {
        queue = queue.filter(function (job) { return job.id !== m.drop; });
    }
    // A window asked for by a run that has ended is not this run's.
    else if (m.window && windows && m.window.id === windows.id) windows.arrive(m.window);
};
