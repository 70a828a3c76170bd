// Trimshift in the browser: the command-line tool, compiled from the same
// sources, run on a model without it leaving the machine.
//
//   Trimshift.run(input, dx, dy, dz[, options]) -> Promise of
//       {status, stdout, stderr, output}
//
// Runs `trimshift IN OUT dx dy dz` in a Web Worker of its own, exactly as
// the command line does. `input` is a File or Blob (read as the tool needs
// it, so a model of any size the command line takes, 4 GiB and more), or
// a Uint8Array or ArrayBuffer (copied; the caller keeps its bytes). The
// offsets are passed as text, as the tool's arguments: with fewer or more
// than three the tool prints its usage line and returns 0, as the command
// line does with that many arguments.
//
// The result: `status`, what main returns (0, or -1 after a failed copy);
// `stdout` and `stderr`, the text the tool wrote to each stream; `output`,
// a Blob of the bytes the tool wrote (after a failure, those that reached
// the output), or null when the tool made no output file (a refused run).
// The Blob holds the run's own bytes: no later change of the model alters
// it. `readFailure` and `writeFailure` name the browser's error (such as
// NotReadableError) where it could not read the model or store the output,
// which the tool then reports as a failed read or write; null otherwise.
//
// `options` may be a function, called now and then with the input's bytes
// read and its size, or an object {onProgress, signal}: an AbortSignal
// whose abort ends the worker and rejects the promise with an AbortError.
// The promise also rejects when the browser cannot run the tool at all.
//
// The worker is started from text the page already holds, since a page
// opened as a file may not load a worker's script from a file:
// trimshiftWorkerScope, which the build writes around the engine and
// web/worker.js (cmake/web-compose.cmake), is never called on the page;
// its source is the worker's script.
var Trimshift = (function () {
    "use strict";

    var workerUrl = null;
    var spare = null; // a worker started ahead, its engine ready for the next run

    function newWorker() {
        if (workerUrl === null) {
            var source = "(" + trimshiftWorkerScope.toString() + ")();";
            workerUrl = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
        }
        return new Worker(workerUrl);
    }

    // Each run has a worker, and an instance of the tool, of its own; the
    // next one starts when a run ends, so as not to slow it down.
    function takeWorker() {
        var worker = spare || newWorker();
        spare = null;
        return worker;
    }

    function startSpare() {
        if (spare === null) spare = newWorker();
    }

    function abortError() {
        return new DOMException("The run was cancelled", "AbortError");
    }

    function run(input) {
        var args = [];
        var options = {};
        for (var i = 1; i < arguments.length; i++) {
            var a = arguments[i];
            if (i === arguments.length - 1 && typeof a === "function") options = {onProgress: a};
            else if (i === arguments.length - 1 && a !== null && typeof a === "object") options = a;
            else args.push(String(a));
        }
        return new Promise(function (resolve, reject) {
            var signal = options.signal;
            if (signal && signal.aborted) {
                reject(abortError());
                return;
            }
            var model = input instanceof Blob ? input : new Blob([input]);
            var worker = takeWorker();
            function finish() {
                worker.terminate();
                if (signal) signal.removeEventListener("abort", cancel);
                startSpare();
            }
            function cancel() {
                finish();
                reject(abortError());
            }
            if (signal) signal.addEventListener("abort", cancel);
            worker.onmessage = function (event) {
                var m = event.data;
                if (m.progress !== undefined) {
                    if (options.onProgress) options.onProgress(m.progress, m.total);
                    return;
                }
                finish();
                if (m.failure !== undefined) reject(new Error(m.failure));
                else resolve(m);
            };
            worker.onerror = function (event) {
                finish();
                reject(new Error(event.message || "the worker failed"));
            };
            worker.postMessage({input: model, args: args});
        });
    }

    return {run: run};
})();
