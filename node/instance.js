// An instance of the engine for Node (the package's lib/engine.js, the
// tool compiled to WebAssembly, its files those of the system through
// Node's fs), ready to run the tool one time after another, each run from
// main as a process of the tool starts (shared/run.js).
//
//   const engine = await instance({kept: true});
//   await engine.run(args, {base, lossy, stop})
//     -> {status, stdout, stderr, message, records} where kept, else the status
//
// kept: the tool's standard streams are kept for the result (the library),
// where they write into no file; else they are the process's own (the
// command). args: the tool's arguments after its name, strings or Buffers
// of their bytes. base: a Buffer, the folder a relative name is taken from
// (the caller's when it called), else the process's at the run. lossy: the
// names may have lost bytes on their way (U+FFFD in their place), so that
// a name that holds U+FFFD opens no file. stop: an Int32Array on shared
// memory, which another thread sets to 1 to stop the run: its next read or
// write of a file then fails, as a failed call does, and the tool ends as
// it does after one. An instance whose run rejected is not to be used
// again.
import fs from "node:fs";
import TrimshiftNodeEngine from "./engine.js";
import {EIO} from "../web/shared/errno.js";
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

function writeTo(module, fd) {
    return function (stream, buffer, offset, length) {
        for (let done = 0; done < length;) {
            try {
                done += fs.writeSync(fd, buffer, offset + done, length - done);
            } catch (e) {
                if (e.code === "EINTR" || e.code === "EAGAIN") continue;
                throw new module.FS.ErrnoError(EIO); // a write the system refused
            }
        }
        return length;
    };
}

export function instance(options) {
    const streams = {out: [], err: []};
    const kept = Boolean(options && options.kept);
    const said = []; // what the engine itself says of a failure: the run's error, never the caller's stderr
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
                module.FS.getStream(1).stream_ops.write = kept ? keepIn(streams.out) : writeTo(module, 1);
                module.FS.getStream(2).stream_ops.write = kept ? keepIn(streams.err) : writeTo(module, 2);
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
            module.namesBase = how && how.base ? how.base : null;
            module.namesLossy = Boolean(how && how.lossy);
            module.runStop = how && how.stop ? how.stop : null;
            return runMain(module, args).then(function (status) {
                return kept ? resultOf(module, status, streams.out, streams.err) : status;
            }, function (error) {
                if (said.length && error instanceof Error) error.message += " (" + said.join("; ") + ")";
                throw error;
            });
        }
        return {run};
    });
}
