// An instance of the engine for Node (the package's lib/engine.js, the
// tool compiled to WebAssembly, its files those of the system through
// Node's fs), ready to run the tool one time after another, each run from
// main as a process of the tool starts (shared/run.js).
//
//   const engine = await instance({kept: true});
//   await engine.run(args, {lossy, control})
//     -> {status, stdout, stderr, message, records} where kept, else the status
//
// kept: the tool's standard streams are kept for the result (the library),
// where they write into no file; else they are the process's own (the
// command). args: the tool's arguments after its name, strings or Buffers
// of their bytes; a relative name goes to the system as it is. lossy: the
// names may have lost bytes on their way (U+FFFD in their place), so that
// a name that holds U+FFFD opens no file. control: the run's control block
// (control.js), through which another thread stops the run: its next read
// or write of a file then fails, as a failed call does, and the tool ends
// as it does after one; a FIFO is then read and written without waiting
// in the system, so that a stop reaches a run that waits on one. An
// instance whose run rejected is not to be used again.
import {Buffer} from "node:buffer";
import fs from "node:fs";
import {isatty} from "node:tty";
import {kForReading, kForWriting, opened, opening, refuses} from "./control.js";
import TrimshiftNodeEngine from "./engine.js";
import {EBADF, EIO} from "../web/shared/errno.js";
import {resultOf} from "../web/shared/result.js";
import {runMain} from "../web/shared/run.js";

// Each write of a standard stream, as the tool hands it on: kept, or
// written to the process's descriptor.
function keepIn(writes) {
    return function (stream, buffer, offset, length) {
        writes.push(buffer.slice(offset, offset + length));
        return length;
    };
}

function put(module, fd, bytes) {
    for (let done = 0; done < bytes.length;) {
        try {
            done += fs.writeSync(fd, bytes, done, bytes.length - done);
        } catch (e) {
            if (e.code === "EINTR" || e.code === "EAGAIN") continue;
            throw new module.FS.ErrnoError(EIO); // a write the system refused
        }
    }
}

// The process's stream fd as the native tool's C library writes it: a
// closed one (one Node opened for a closed stream, fileio_node.js) takes
// nothing; standard error goes out at each write; standard output waits
// for a line on a terminal, else for its block size (a file's, a pipe's),
// and the rest goes at the run's end (flush()), so that a report and a
// message on one file come in the native tool's order.
function writeTo(module, fd) {
    let held = [], heldBytes = 0, tty = false, block = 4096;
    if (fd === 1) {
        try {
            tty = isatty(fd);
            block = fs.fstatSync(fd).blksize || block;
        } catch {
            // Written as it comes.
        }
    }
    function flush() {
        const all = Buffer.concat(held);
        held = [];
        heldBytes = 0;
        put(module, fd, all);
    }
    function write(stream, buffer, offset, length) {
        if (module.closedStreams && module.closedStreams[fd]) throw new module.FS.ErrnoError(EBADF);
        const bytes = Buffer.from(buffer.subarray(offset, offset + length));
        if (fd !== 1) {
            put(module, fd, bytes);
            return length;
        }
        held.push(bytes);
        heldBytes += length;
        if (tty ? bytes.includes(10) : heldBytes >= block) {
            const all = Buffer.concat(held), out = tty ? all.length : all.length - all.length % block;
            held = [all.subarray(out)];
            heldBytes = all.length - out;
            put(module, fd, all.subarray(0, out));
        }
        return length;
    }
    return {write, flush};
}

// What the file layer (fileio_node.js) asks of a run's control block.
function controlOf(control) {
    return {
        refuses: function () { return refuses(control); },
        opening: function (name, write) { opening(control, name, write ? kForWriting : kForReading); },
        opened: function () { opened(control); },
    };
}

export function instance(options) {
    const streams = {out: [], err: []};
    const kept = Boolean(options && options.kept);
    const said = []; // what the engine itself says of a failure: the run's error, never the caller's stderr
    let out = null; // the command's standard output, as it holds what waits
    const made = TrimshiftNodeEngine({
        streamsKept: kept,
        print: function () {},
        printErr: function (text) {
            said.push(text);
        },
        // A run's end is main's return, never the process's.
        quit: function (status, toThrow) {
            throw toThrow;
        },
        preRun: [
            function (module) {
                const none = function () {};
                module.FS.init(null, none, none);
                if (kept) {
                    module.FS.getStream(1).stream_ops.write = keepIn(streams.out);
                    module.FS.getStream(2).stream_ops.write = keepIn(streams.err);
                } else {
                    out = writeTo(module, 1);
                    module.FS.getStream(1).stream_ops.write = out.write;
                    module.FS.getStream(2).stream_ops.write = writeTo(module, 2).write;
                }
            },
        ],
    });
    // The factory gives the instance, compiled as it is called, in the form
    // its Emscripten gives it: with a Promise of it as its `ready` (3.1.6),
    // or as itself (3.1.69), or as a Promise (an engine compiled later).
    return Promise.resolve(made.ready || made).then(function (module) {
        function run(args, how) {
            streams.out.length = 0;
            streams.err.length = 0;
            said.length = 0;
            module.namesLossy = Boolean(how && how.lossy);
            module.runControl = how && how.control ? controlOf(how.control) : null;
            return runMain(module, args).then(function (status) {
                if (kept) return resultOf(module, status, streams.out, streams.err);
                // What waits goes as the process ends; a stream that no
                // longer takes it loses the report, never the status.
                try {
                    out.flush();
                } catch {
                    // The report is a courtesy.
                }
                return status;
            }, function (error) {
                if (said.length && error instanceof Error) error.message += " (" + said.join("; ") + ")";
                throw error;
            });
        }
        return {run};
    });
}
