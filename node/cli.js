// The command: `trimshift IN OUT dx dy dz`, as the native tool. Its
// standard streams are the process's own, and its exit status is the
// tool's (255 to a shell for -1). The package's bin/trimshift.js starts it
// (launcher.cjs).
import fs from "node:fs";
import process from "node:process";
import {instance} from "./instance.js";

// SIGUSR1 ends the command, as it ends the native tool: Node's own
// default would start its debugger, and say so on standard error. A
// listener of one's own, once let go, leaves the system's default.
const none = function () {};
process.on("SIGUSR1", none);
process.off("SIGUSR1", none);

// Where the engine itself fails (out of memory, no descriptor left for
// Node's own files): a message, and never the status of a finished copy.
function fail(error) {
    process.stderr.write("trimshift: " + (error && error.message ? error.message : error) + "\n");
    process.exitCode = -1;
}

// The arguments as the system gave them: Node decodes them as UTF-8, with
// U+FFFD for bytes that are not, so on Linux their bytes are taken from
// /proc/self/cmdline, where they end the list, each ending with a NUL.
// Elsewhere, or where that does not read as the arguments Node gave, they
// are Node's text, and a name that may have lost bytes opens no file. So
// too under npm's exec (npx), which decodes the arguments the same way
// before the command starts: the system's bytes are then already its
// text, and U+FFFD in a name may stand for a byte that was lost.
function systemArguments() {
    const given = process.argv.slice(2);
    const throughNpm = process.env.npm_command === "exec";
    if (process.platform === "linux") {
        try {
            const list = fs.readFileSync("/proc/self/cmdline");
            const all = [];
            for (let at = 0; at < list.length;) {
                const end = list.indexOf(0, at);
                if (end === -1) break;
                all.push(list.subarray(at, end));
                at = end + 1;
            }
            const bytes = all.slice(all.length - given.length);
            if (bytes.length === given.length && bytes.every((b, i) => b.toString() === given[i]))
                return {args: bytes, lossy: throughNpm};
        } catch {
            // Read as Node gave them.
        }
    }
    return {args: given, lossy: true};
}

const {args, lossy} = systemArguments();
Promise.resolve().then(function () {
    return instance({kept: false});
}).then(function (engine) {
    return engine.run(args, {lossy});
}).then(function (status) {
    process.exitCode = status;
}, fail);
