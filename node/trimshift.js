// Trimshift for Node: the tool compiled to WebAssembly (engine.js), its
// files those of the system, read and written a buffer at a time as the
// native tool does, so that a model of any size takes little memory.
//
//   const trimshift = require("trimshift");
//   const r = await trimshift.run("model.3do", "model-shifted.3do", 10, -2.5, 0.125);
//   r.status    // 0 where the copy completed, -1 where it did not
//   r.stdout    // the report, as the command prints it
//   r.stderr    // the message, as the command prints it, or ""
//   r.message   // which message that is ("cannot-open", "same-file", ...), or null
//   r.records   // each record reported: [index, x, y, z before, x, y, z after]
//
// The offsets are the tool's own arguments: text as typed on a command
// line ("1e-3", "-0"), or numbers, each given as its shortest decimal
// text (-0 as "-0"). The package's README lists the names of the
// messages; a caller tells a refusal from a failed copy by them, and a
// completed copy by status 0 with message null. The result has the same
// fields as the browser's Trimshift.run.
//
// One instance of the engine runs one model after another, each run from
// main, its notes cleared, as a process of the tool starts. An instance
// that a run left other than by main's return is not used again. The
// command (main) writes to the process's own standard streams; run()
// keeps them in the result, and its streams then write into no file.
"use strict";
const fs = require("fs");
const TrimshiftResult = require("./result.js");
const TrimshiftNodeEngine = require("./engine.js");

// The engine's error number for an I/O error: a stream's write that the
// system refused.
const kEIO = 29;

// Each write of a standard stream, as the tool hands it on: kept, or
// written to the process's descriptor.
function keep(writes) {
    return function (stream, buffer, offset, length) {
        writes.push(buffer.slice(offset, offset + length));
        return length;
    };
}

function writeTo(module, fd) {
    return function (stream, buffer, offset, length) {
        for (let done = 0; done < length;) {
            try {
                done += fs.writeSync(fd, buffer, offset + done, length - done);
            } catch (e) {
                if (e.code === "EINTR" || e.code === "EAGAIN") continue;
                throw new module.FS.ErrnoError(kEIO);
            }
        }
        return length;
    };
}

// A new instance, its standard streams kept in `streams` ({out, err},
// arrays each run replaces), or the process's own where `streams` is null:
// a Promise of it, ready to run.
function newEngine(streams) {
    return TrimshiftNodeEngine({
        streamsKept: streams !== null,
        // A run's end is main's return, never the process's.
        quit: function (status, toThrow) {
            throw toThrow;
        },
        preRun: [
            function (module) {
                const none = function () {};
                module.FS.init(null, none, none);
                module.FS.getStream(1).stream_ops.write = streams ? keep(streams.out) : writeTo(module, 1);
                module.FS.getStream(2).stream_ops.write = streams ? keep(streams.err) : writeTo(module, 2);
            },
        ],
    }).ready;
}

// An argument as the tool reads it: a number as its shortest decimal
// text, which String gives for all but negative zero.
function argument(value) {
    return Object.is(value, -0) ? "-0" : String(value);
}

// One run of the tool on an instance: its status, what main returned.
function callMain(module, args) {
    const stack = module.stackSave();
    try {
        return module.callMain(args.map(argument));
    } finally {
        module._fflush(0); // the report, as at the end of a process
        module.stackRestore(stack); // where callMain put the arguments
    }
}

let library = null; // {module: Promise of the instance, streams}

function run(input, output, dx, dy, dz) {
    if (!library) {
        const streams = {out: [], err: []};
        library = {streams: streams, module: newEngine(streams)};
    }
    const kept = library;
    return kept.module.then(function (module) {
        kept.streams.out.length = 0;
        kept.streams.err.length = 0;
        let status;
        try {
            status = callMain(module, [input, output, dx, dy, dz]);
        } catch (e) {
            if (library === kept) library = null;
            throw e;
        }
        return TrimshiftResult.of(module, status, kept.streams.out, kept.streams.err);
    });
}

// The command, on its arguments: a Promise of its exit status.
function main(args) {
    return newEngine(null).then(function (module) {
        return callMain(module, args);
    });
}

module.exports = {run: run, main: main};
