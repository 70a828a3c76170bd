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
//   trimshift.setThreads(n)  // at most n runs at once (os.availableParallelism() by default)
//
// run() checks its arguments as Node's own file calls check theirs, before
// any file is touched, and rejects with a TypeError where one is wrong:
// paths as strings, Buffers or file: URLs, without NUL; offsets as numbers
// or as text read by the tool's own syntax ("1e-3", "-0"), a number given
// to the tool as its exact decimal value, so that the tool rounds it once,
// to the nearest single-precision value, -0 as "-0", NaN and the
// infinities as "+NAN", "+INF" and "-INF", which it refuses as out of
// range. A relative path goes to the system as it is, which takes it from
// the folder the process is in as the run opens it, as for the command.
// The runs go side by side, each in a thread of its own (worker.js,
// runs.js), so that the caller's event loop goes on meanwhile; an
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
import fs from "node:fs";
import os from "node:os";
import url from "node:url";
import util from "node:util";
import {Worker} from "node:worker_threads";
import {kForReading} from "./control.js";
import {exactDecimal} from "./decimal.js";
import {instance} from "./instance.js";
import {newRuns} from "./runs.js";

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

// A path's bytes, as the caller gave them.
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

// An offset as the tool's argument: text as it is, a number as its exact
// value, which the tool rounds once to single precision. The shortest
// text that reads back as the number is a decimal near it, not it: the
// tool rounding that could land on the other side of a halfway point
// (1 + 2^-24 is 1 in single precision; "1.0000000596046448" is above the
// half). A number far past single precision is given as its shortest
// text, which the tool refuses as the number it is.
function offsetText(value, name) {
    if (typeof value === "number") {
        if (Number.isNaN(value)) return "+NAN";
        if (value === Infinity) return "+INF";
        if (value === -Infinity) return "-INF";
        if (Object.is(value, -0)) return "-0";
        return Math.abs(value) >= 2 ** 128 ? String(value) : exactDecimal(value);
    }
    if (typeof value !== "string")
        throw typeError("ERR_INVALID_ARG_TYPE", "The \"" + name + "\" argument must be of type number or string. " +
                        received(value));
    if (value.includes("\0"))
        throw typeError("ERR_INVALID_ARG_VALUE", "The argument '" + name + "' must be a string without null " +
                        "bytes. Received " + util.inspect(value));
    return value;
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
    return {args: tool, signal: options.signal};
}

// ---- The runs, side by side, each in a thread of its own ----

function spawn(events) {
    const worker = new Worker(new URL("./worker.js", import.meta.url));
    worker.on("message", events.message);
    // A thread that ended (out of memory, say) fails its run; the next run
    // gets a new one.
    worker.on("error", events.gone);
    worker.on("exit", function (code) { events.gone(new Error("trimshift: the engine's thread ended (" + code + ")")); });
    return {
        post: function (m) { worker.postMessage(m); },
        terminate: function () { worker.terminate(); },
        ref: function () { worker.ref(); },
        unref: function () { worker.unref(); },
    };
}

// A stopped run that waits to open a FIFO: its other end, opened here
// without waiting and closed, lets the open return.
function unblock(pending) {
    const c = fs.constants;
    if (c.O_NONBLOCK === undefined) return; // no FIFOs
    try {
        const name = Buffer.from(pending.name);
        if (!fs.statSync(name).isFIFO()) return;
        fs.closeSync(fs.openSync(name, (pending.how === kForReading ? c.O_WRONLY : c.O_RDONLY) | c.O_NONBLOCK));
    } catch {
        // The open returned meanwhile, or its end went: nothing waits.
    }
}

// How many threads may be alive, where `alive` are, as the descriptors
// the process may still open leave room (Linux tells both): each thread
// takes about 6 (4 of its own, and its run's two files), and 4 are kept
// spare. What the rest of the process holds is what it held as the first
// thread started, or more since.
const kPerThread = 6, kSpare = 4;
let ownAtStart = -1;

function room(alive) {
    try {
        const limit = /\nMax open files\s+(\d+|unlimited)/.exec(fs.readFileSync("/proc/self/limits", "latin1"));
        if (!limit || limit[1] === "unlimited") return Infinity;
        const open = fs.readdirSync("/proc/self/fd").length - 1; // the listing's own
        if (ownAtStart === -1) ownAtStart = open;
        const own = Math.max(ownAtStart, open - kPerThread * alive);
        return Math.floor((Number(limit[1]) - own - kSpare) / kPerThread);
    } catch {
        return Infinity; // not told: as many as asked for
    }
}

function cores() {
    return typeof os.availableParallelism === "function" ? os.availableParallelism() : os.cpus().length || 1;
}

const runs = newRuns({spawn, unblock, room, size: cores()});

export function run(...args) {
    return new Promise(function (resolve) {
        const job = checked(args);
        resolve(runs.submit(job, job.signal));
    });
}

// At most `count` runs at once, each in a thread of its own.
export function setThreads(count) {
    if (!Number.isInteger(count) || count < 1) {
        const e = new RangeError("The value of \"count\" is out of range. It must be an integer >= 1. Received " +
                                 util.inspect(count));
        e.code = "ERR_OUT_OF_RANGE";
        throw e;
    }
    runs.resize(count);
}

// The command's arguments, checked as run() checks its own.
function commandArgs(args) {
    if (!Array.isArray(args))
        throw typeError("ERR_INVALID_ARG_TYPE", "The \"args\" argument must be an instance of Array. " + received(args));
    return args.map(function (a, i) {
        const name = "args[" + i + "]";
        if (typeof a !== "string" && !(a instanceof Uint8Array))
            throw typeError("ERR_INVALID_ARG_TYPE", "The \"" + name + "\" argument must be of type string or an " +
                            "instance of Buffer or Uint8Array. " + received(a));
        if (typeof a === "string" ? a.includes("\0") : a.includes(0))
            throw typeError("ERR_INVALID_ARG_VALUE", "The argument '" + name + "' must be a string or Uint8Array " +
                            "without null bytes. Received " + util.inspect(a));
        return typeof a === "string" ? a : Buffer.from(a);
    });
}

// The command, on its arguments (strings, or Buffers of their bytes): a
// Promise of its exit status.
export function main(args) {
    return new Promise(function (resolve) {
        const checkedArgs = commandArgs(args);
        resolve(instance({kept: false}).then(function (engine) {
            return engine.run(checkedArgs);
        }));
    });
}
