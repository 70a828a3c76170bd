// Trimshift for Node: the tool compiled to WebAssembly (engine.js), its
// files those of the system, read and written a buffer at a time as the
// native tool does, so that a model of any size takes little memory.
//
//   const trimshift = require("trimshift");
//   const r = await trimshift.run("model.3do", "model-shifted.3do", 10, -2.5, 0.125, {signal});
//   r.status    // 0 where the copy completed or was refused, -1 where it did not complete
//   r.stdout    // the report, as the command prints it
//   r.stderr    // the message, as the command prints it, or ""
//   r.message   // which message that is ("cannot-open", "same-file", ...), or null
//   r.records   // each record reported: [index, x, y, z before, x, y, z after]
//   r.complete  // whether the output is the whole shifted copy
//
// run() checks its arguments as Node's own file calls check theirs, before
// any file is touched, and rejects with a TypeError where one is wrong:
// paths as strings, Buffers or file: URLs, without NUL; offsets as numbers
// or as text read by the tool's own syntax ("1e-3", "-0"), a number given
// to the tool as its shortest decimal text, -0 as "-0", NaN and the
// infinities as "+NAN", "+INF" and "-INF", which it refuses as out of
// range. A relative path is taken from the folder the process is in when
// run() is called. The runs go one after another, in a thread of their
// own (worker.js), so that the caller's event loop goes on meanwhile; an
// AbortSignal stops a run: one not yet started never starts, one under way
// fails its next read or write, as a failed call, and either rejects with
// an AbortError (an output left by a stopped run is no result). A run that
// fails for the engine itself rejects with its error, and the runs after
// it go on, on a new instance.
//
// main(args) is the command itself, on the calling thread: the tool's
// standard streams are the process's own, and it gives a Promise of the
// exit status. The package's README lists the names of the messages, and
// index.d.ts declares both.
import {Buffer} from "node:buffer";
import process from "node:process";
import url from "node:url";
import util from "node:util";
import {Worker} from "node:worker_threads";
import {instance} from "./instance.js";

// ---- The arguments, checked as Node's own calls check theirs ----

function typeError(code, message) {
    const e = new TypeError(message);
    e.code = code;
    return e;
}

function received(value) {
    if (value === null || value === undefined) return "Received " + value;
    if (typeof value === "function") return "Received function " + value.name;
    if (typeof value === "object") return "Received an instance of " + (value.constructor ? value.constructor.name : "Object");
    return "Received type " + typeof value + " (" + util.inspect(value) + ")";
}

// A path's bytes, from the caller's folder now where it is relative.
function pathBytes(value, name) {
    if (value instanceof URL) value = url.fileURLToPath(value); // Node's own errors for another scheme
    let bytes;
    if (typeof value === "string") bytes = Buffer.from(value);
    else if (value instanceof Uint8Array) bytes = Buffer.from(value);
    else throw typeError("ERR_INVALID_ARG_TYPE", "The \"" + name + "\" argument must be of type string or an " +
                         "instance of Buffer or URL. " + received(value));
    if (bytes.includes(0))
        throw typeError("ERR_INVALID_ARG_VALUE", "The argument '" + name + "' must be a string, Uint8Array, or URL " +
                        "without null bytes. Received " + util.inspect(value));
    return bytes;
}

// An offset as the tool's argument: text as it is, a number as the text
// that reads back as it.
function offsetText(value, name) {
    if (typeof value === "number") {
        if (Number.isNaN(value)) return "+NAN";
        if (value === Infinity) return "+INF";
        if (value === -Infinity) return "-INF";
        return Object.is(value, -0) ? "-0" : String(value);
    }
    if (typeof value !== "string")
        throw typeError("ERR_INVALID_ARG_TYPE", "The \"" + name + "\" argument must be of type number or string. " +
                        received(value));
    if (value.includes("\0"))
        throw typeError("ERR_INVALID_ARG_VALUE", "The argument '" + name + "' must be a string without null " +
                        "bytes. Received " + util.inspect(value));
    return value;
}

function abortError(signal) {
    const e = new Error("The operation was aborted");
    e.name = "AbortError";
    e.code = "ABORT_ERR";
    e.cause = signal.reason;
    return e;
}

// The run's arguments for the tool and its options, or a TypeError.
function checked(args) {
    const names = ["input", "output", "dx", "dy", "dz"];
    if (args.length < 5)
        throw typeError("ERR_MISSING_ARGS", "The \"" + names[args.length] + "\" argument must be specified");
    if (args.length > 6)
        throw typeError("ERR_INVALID_ARG_COUNT", "run takes input, output, dx, dy, dz and options: " +
                        args.length + " arguments were given");
    const options = args[5] === undefined ? {} : args[5];
    if (typeof options !== "object" || options === null)
        throw typeError("ERR_INVALID_ARG_TYPE", "The \"options\" argument must be of type object. " + received(options));
    if (options.signal !== undefined && !(options.signal instanceof AbortSignal))
        throw typeError("ERR_INVALID_ARG_TYPE", "The \"options.signal\" property must be an instance of " +
                        "AbortSignal. " + received(options.signal));
    const tool = [pathBytes(args[0], "input"), pathBytes(args[1], "output")];
    for (let i = 2; i < 5; i++) tool.push(offsetText(args[i], names[i]));
    return {args: tool, signal: options.signal, base: Buffer.from(process.cwd())};
}

// ---- The runs, one after another, in a thread of their own ----

let host = null; // {worker, stop}: the thread, and the stop of the run under way
const queue = []; // runs that wait: {job, resolve, reject}
let running = null;
let next = 1;

function startHost() {
    const worker = new Worker(new URL("./worker.js", import.meta.url));
    const h = {worker};
    worker.on("message", function (m) {
        const r = running;
        running = null;
        if (m.error) {
            const e = new Error(m.error.message);
            e.name = m.error.name;
            e.stack = m.error.stack;
            r.reject(e);
        } else if (r.job.signal && r.job.signal.aborted) {
            r.reject(abortError(r.job.signal));
        } else {
            r.resolve(m.result);
        }
        pump();
    });
    // A thread that ended (out of memory, say) fails its run; the next run
    // gets a new one.
    worker.on("error", function (error) { lost(h, error); });
    worker.on("exit", function (code) { lost(h, new Error("trimshift: the engine's thread ended (" + code + ")")); });
    return h;
}

function lost(h, error) {
    if (host !== h) return;
    host = null;
    if (running) {
        running.reject(error);
        running = null;
    }
    pump();
}

function pump() {
    if (running) return;
    if (!queue.length) {
        if (host) host.worker.unref();
        return;
    }
    host = host || startHost();
    host.worker.ref();
    running = queue.shift();
    const stop = new Int32Array(new SharedArrayBuffer(4));
    running.stop = stop;
    if (running.job.signal) running.job.signal.addEventListener("abort", function () { Atomics.store(stop, 0, 1); }, {once: true});
    host.worker.postMessage({id: next++, args: running.job.args, base: running.job.base, stop: stop});
}

export function run(...args) {
    return new Promise(function (resolve, reject) {
        const job = checked(args);
        const signal = job.signal;
        if (signal && signal.aborted) throw abortError(signal);
        const waiting = {job, resolve, reject};
        queue.push(waiting);
        // A run stopped while it waits never starts.
        if (signal) {
            signal.addEventListener("abort", function () {
                const at = queue.indexOf(waiting);
                if (at === -1) return;
                queue.splice(at, 1);
                reject(abortError(signal));
            }, {once: true});
        }
        pump();
    });
}

// The command, on its arguments (strings, or Buffers of their bytes): a
// Promise of its exit status.
export function main(args) {
    return instance({kept: false}).then(function (engine) {
        return engine.run(args);
    });
}
