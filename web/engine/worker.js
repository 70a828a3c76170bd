// The engine's worker: runs of the tool, `trimshift /model/in.3do
// /model/out.3do ARGS...`, one after another on one instance of the
// engine, each run's files its own (engine/modelfs.js). The build joins
// this module, the engine it imports (the tool compiled by Emscripten, and
// its WebAssembly) and what else it imports into the text that the page
// starts each worker from (client/pool.js). It uses nothing of the page.
//
// The engine is compiled once, when the worker starts, and its instance
// runs one model after another: each run starts from main, as a process of
// the tool starts (shared/run.js), its notes cleared, its files those of
// this run alone. An instance that a run left other than by main's return
// is not used again: the next run gets a new one. (A new instance for each
// run cost more time and memory than a small model's run itself.)
//
// The worker reads each model itself, a window at a time, where the
// browser lets it; some browsers let no worker started from a page opened
// as a file read any Blob (the engine of Safari), and there the page reads
// each window and posts it here. A run given a folder of the origin's
// private file system writes its output there, where the browser lets a
// worker write one (engine/diskfile.js), and hands on that file. The
// messages are those of shared/protocol.js.
import TrimshiftModule from "trimshift-engine.js";
import wasmBytes from "trimshift-engine.wasm";
import * as P from "../shared/protocol.js";
import {kJobModels, kSmall} from "../shared/limits.js";
import {errorName, holds, readSpan, wholes} from "../shared/read.js";
import {recordValues, resultOf} from "../shared/result.js";
import {readOffset, runMain} from "../shared/run.js";
import {modelWindows, mount} from "./modelfs.js";
import {mayStore, open as openDiskFile} from "./diskfile.js";

// Whether this worker may read a Blob itself: where it may not, it may read
// none, not even one it made.
const canRead = (function () {
    try {
        new FileReaderSync().readAsArrayBuffer(new Blob([new Uint8Array(1)]));
        return true;
    } catch {
        return false;
    }
})();

// Compiled as soon as the worker starts, before the first job arrives, so
// that a worker started ahead of a run is ready when it comes.
const compiled = WebAssembly.compile(wasmBytes);

// A new instance of the compiled engine, its standard streams caught in
// `streams`, whose out and err arrays each run replaces: a Promise of the
// module.
function newEngine(streams) {
    // The standard streams take what the tool writes a write at a time (as
    // the engine hands it on, a byte at a time, a report takes longer than
    // the run).
    function catchStream(module, fd, which) {
        module.FS.getStream(fd).stream_ops.write = function (stream, buffer, offset, length) {
            streams[which].push(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
            return length;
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
                    const none = function () {};
                    module.FS.init(null, none, none);
                    catchStream(module, 1, "out");
                    catchStream(module, 2, "err");
                },
            ],
        });
    });
}

// This worker's instance for runs: {instance: Promise of the module, files,
// streams}, made when the first run comes and again after a run that did
// not end by main's return.
let engine = null;

function instance() {
    if (!engine) {
        const e = {streams: {out: [], err: []}, files: null};
        e.instance = newEngine(e.streams).then(function (module) {
            e.files = mount(module);
            return module;
        });
        engine = e;
    }
    return engine;
}

let queue = []; // runs that wait for the one under way, in order
let busy = false;
let current = null; // the run under way: {id, pending: {at: resolve}} of the windows it asked the page for
let done = []; // results not yet posted

// Runs as they arrive. Where this worker may read the models, the small
// ones of a job are read at once, together, while the run before them goes
// on; a run with its `whole` read ahead needs no other read.
function accept(runs) {
    const small = runs.filter(function (r) { return !r.whole && r.model.size <= kSmall; });
    if (canRead && small.length) {
        const read = wholes(small.map(function (r) { return r.model; }));
        small.forEach(function (r, i) {
            r.reading = read.then(function (all) { return all[i]; });
        });
    }
    runs.forEach(function (r) { queue.push(r); });
    if (!busy) runNext();
}

function runNext() {
    const r = queue.shift();
    if (!r) {
        flush();
        return;
    }
    busy = true;
    Promise.resolve(r.reading).then(function (whole) {
        if (whole) r.whole = whole;
        return start(r);
    }).then(function (result) {
        done.push(result);
        // Results go to the page a job at a time: one message for many small
        // runs, whose cost on the page is the message more than the run.
        if (!queue.length || queue[0].job !== r.job || done.length >= kJobModels) flush();
    }, function (e) {
        flush();
        P.send(self, "failed", {id: r.id, text: String(e && e.stack ? e.stack : e)});
    }).then(function () {
        current = null;
        busy = false;
        runNext();
    });
}

function flush() {
    if (!done.length) return;
    const buffers = [];
    done.forEach(function (r) {
        buffers.push(r.values.buffer);
        if (r.bytes) buffers.push(r.bytes);
    });
    P.send(self, "results", {results: done}, buffers);
    done = [];
}

// A window of the run's model: read here where the worker may, else asked
// of the page, which posts it.
function fetcher(r) {
    if (canRead) return function (at, length) { return readSpan(r.model, at, length); };
    return function (at, length) {
        return new Promise(function (resolve) {
            current.pending[at] = resolve;
            P.send(self, "read", {id: r.id, at, length});
        });
    };
}

function start(r) {
    // Progress every tenth of a second, the first after one: a run that
    // ends sooner tells nothing but its end.
    let last = Date.now();
    function onRead(read, total) {
        const now = Date.now();
        if (now - last < 100) return;
        last = now;
        P.send(self, "progress", {id: r.id, done: read, total});
    }
    const e = instance();
    current = {id: r.id, pending: {}};
    let disk = null;
    const opened = r.folder ? openDiskFile(r.folder, r.id + ".3do") : null;
    return Promise.all([e.instance, opened]).then(function (ready) {
        const module = ready[0], streams = e.streams, files = e.files;
        disk = ready[1];
        streams.out = [];
        streams.err = [];
        files.begin(modelWindows(r.model, r.whole, fetcher(r)), r.crc32, onRead, disk);
        return runMain(module, ["/model/in.3do", "/model/out.3do"].concat(r.args)).then(function (status) {
            // The records go to the page as their values, in one array that
            // it takes over: a batch of many models keeps them so.
            const result = resultOf(module, status, streams.out, streams.err);
            delete result.records;
            result.values = recordValues(module);
            const output = files.output(r.bytes);
            result.id = r.id;
            result.output = output ? output.blob : null;
            result.outputSize = output ? output.size : null;
            result.bytes = output ? output.bytes : null;
            result.crc32 = output ? output.crc32 : null;
            result.readFailure = files.readFailure();
            result.writeFailure = output ? output.failure : disk && disk.failure || null;
            files.end();
            if (disk && !disk.failure) return handOn(disk, output, result);
            // Every stored part of the output read back: the browser may
            // have lost any of them where it ran short of memory or space.
            // A worker that may read no Blob leaves it to the page (null).
            const blob = output && output.blob;
            const held = !blob ? Promise.resolve(true) : canRead ? holds(blob) : Promise.resolve(null);
            return held.then(function (stored) {
                result.stored = stored;
                return result;
            });
        });
    }).catch(function (error) {
        engine = null;
        if (disk && disk.access) closeDisk(disk);
        throw error;
    });
}

function closeDisk(disk) {
    try {
        disk.access.close();
    } catch {
        // closed already: nothing of it is held
    }
}

// The file on disk is closed, and handed on as the output, read back
// (`stored`: whether it held every byte the tool wrote); where the tool
// made no output, the file is removed.
function handOn(disk, output, result) {
    closeDisk(disk);
    if (!output) {
        return disk.folder.removeEntry(disk.handle.name).then(function () { return result; },
                                                               function () { return result; });
    }
    return disk.handle.getFile().then(function (file) {
        result.output = file;
        result.stored = output.held;
        return result;
    }, function (e) {
        result.writeFailure = result.writeFailure || errorName(e);
        result.stored = false;
        return result;
    });
}

// One instance, kept, reads offsets (reading one changes nothing in it)
// and sums CRCs.
let reader = null;

function withReader(use) {
    reader = reader || newEngine({out: [], err: []});
    reader.then(use).catch(function (e) {
        P.send(self, "failed", {id: null, text: String(e && e.stack ? e.stack : e)});
    });
}

self.onmessage = P.handler("worker", "page", {
    runs: function (m) {
        const job = {};
        m.runs.forEach(function (r) { r.job = job; });
        accept(m.runs);
    },
    drop: function (m) {
        queue = queue.filter(function (r) { return r.id !== m.id; });
    },
    // A window asked for by a run that has ended is not this run's.
    window: function (m) {
        const resolve = current && current.id === m.id ? current.pending[m.at] : null;
        if (!resolve) return;
        delete current.pending[m.at];
        resolve(m.bytes ? {at: m.at, bytes: m.bytes} : {at: m.at, failure: m.failure});
    },
    readOffsets: function (m) {
        withReader(function (module) {
            P.send(self, "offsetsRead", {values: m.texts.map(function (text) { return readOffset(module, text); })});
        });
    },
    sumCrc: function (m) {
        withReader(function (module) {
            const bytes = new Uint8Array(m.bytes), chunk = 1 << 20;
            let crc = m.crc32;
            const at = module._malloc(chunk);
            for (let i = 0; i < bytes.length; i += chunk) {
                const part = bytes.subarray(i, i + chunk);
                module.HEAPU8.set(part, at);
                crc = module._trimshift_crc32(crc, at, part.length) >>> 0;
            }
            module._free(at);
            P.send(self, "crcSummed", {crc32: crc});
        });
    },
});

// The page learns first whether it must read the models for this worker,
// and whether it may write outputs on disk.
mayStore().then(function (canStore) {
    P.send(self, "ready", {canRead, canStore});
});
