// Trimshift in the browser: the command-line tool, compiled from the same
// sources, run on a model without it leaving the machine. The build joins
// this module and what it imports into trimshift.js, which gives a page
// one global, Trimshift, an object of the functions below;
// trimshift.d.ts beside it declares them, and says what each takes and
// gives.
//
// Runs `trimshift IN OUT dx dy dz` in a Web Worker, exactly as the command
// line does, its offsets passed as text, as the tool's arguments. A worker
// takes one run after another on one instance of the engine it compiled
// once, each run from main, as a process of the tool starts
// (engine/worker.js); pool.js keeps the workers and the runs that wait for
// them, and a result goes to the caller once the browser is found to hold
// every stored part of its output (an output it could not keep fails
// here, rather than as a download that never arrives), as delivery.js
// makes it.
import {abortError, ask, enqueue, finish, releaseIdle, requeue, storesOnDisk as workersStore} from "./pool.js";
import {resultFor} from "./delivery.js";
import {holds} from "../shared/read.js";

// For its first seconds a browser may keep much less than it keeps later
// (Chromium: about 500 MiB of Blobs for 2 to 3 s after it starts). An
// output it could not keep by then is made again once.
const kSettled = 5000; // milliseconds after the page started
// A Blob made as the page starts, and kept: where it cannot be read, the
// browser has lost what it held (its process for them ended, as one does
// when memory runs short), and no model is to blame.
const canary = new Blob([new Uint8Array(64)]);

let lastId = 0;

// Whether the browser has lost what it held.
function lost() {
    return canary.slice(0, 1).arrayBuffer().then(function () { return false; }, function () { return true; });
}

// The result goes to the caller once the browser holds every stored part
// of the output. One that failed in the browser's first seconds is made
// again once, after them. Where the browser failed, the result says
// whether it lost all it held.
function deliver(run, result) {
    result.storageLost = false;
    const checked = result.stored !== null ? result.stored : holds(result.output);
    Promise.resolve(checked).then(function (held) {
        const stored = held && !result.writeFailure;
        if (stored && !result.readFailure) return false;
        return lost().then(function (gone) {
            result.storageLost = gone;
            if (!stored && !run.retried && performance.now() < kSettled) {
                run.retried = true;
                setTimeout(function () {
                    if (!run.over) requeue([run]);
                }, kSettled - performance.now());
                return null;
            }
            // A failed read or write the tool reported: its result tells it.
            if (held || result.writeFailure) return false;
            return gone ? "the browser lost the shifted copy it held: its memory may have run short" :
                "its space for files may be full";
        });
    }).then(function (why) {
        if (why === null) return; // made again
        finish(run);
        if (!why) {
            run.resolve(resultFor(result));
            return;
        }
        const error = new Error("The browser could not store the shifted copy: " + why + ". The command-line " +
                                "tool has no such limit.");
        error.name = "StorageError";
        error.storageLost = result.storageLost;
        run.reject(error);
    });
}

function run(input, ...rest) {
    const args = [];
    let options = {};
    rest.forEach(function (a, i) {
        if (i === rest.length - 1 && typeof a === "function") options = {onProgress: a};
        else if (i === rest.length - 1 && a !== null && typeof a === "object") options = a;
        else args.push(String(a));
    });
    return new Promise(function (resolve, reject) {
        const signal = options.signal || null;
        if (signal && signal.aborted) {
            reject(abortError());
            return;
        }
        const model = input instanceof Blob ? input : new Blob([input]);
        const me = {id: ++lastId, model, size: model.size, args, crc32: !!options.crc32, bytes: !!options.bytes,
                    folder: options.folder ? String(options.folder) : null, onProgress: options.onProgress || null,
                    signal, resolve, reject, over: false, slot: null, job: null, whole: null,
                    onResult: function (result) { deliver(me, result); }};
        enqueue(me);
    });
}

// What the page refers to no more is freed only when its garbage collector
// runs, and until then the browser keeps its storage. Nothing asks a
// collector to run; memory that grows past it quickly does: 96 MiB of
// arrays, at once and let go, made Chromium's collector free a batch's part
// of 2 GiB before the next (measured; 200,000 small objects did not).
function prompt() {
    const junk = [];
    for (let i = 0; i < 96; i++) junk.push(new ArrayBuffer(1 << 20));
    return junk.length;
}

// Lets go of the workers, which may still refer to outputs they made, and
// prompts the collector to free what the caller let go of: a browser frees
// a Blob's storage only once nothing refers to it, and a worker that ends
// refers to nothing. A page that shifts one batch after another calls it
// between them, once it refers to the last one's outputs no more. The next
// run starts new workers.
function release() {
    releaseIdle();
    prompt();
}

function readOffsets(texts) {
    return ask("offsetsRead", "readOffsets", {texts: texts.map(String)});
}

// The bytes go to the worker in a buffer handed over: theirs where they are
// their buffer whole, else a copy of their own (a report of many models is
// too large to copy twice for its CRC).
function crc32(bytes, crc) {
    const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
    return ask("crcSummed", "sumCrc", {bytes: whole.buffer, crc32: crc || 0}, [whole.buffer]);
}

function storesOnDisk() {
    return workersStore();
}

// A plain object, as a page's own would be.
globalThis.Trimshift = {run, readOffsets, crc32, release, storesOnDisk};
