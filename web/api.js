// Trimshift in the browser: the command-line tool, compiled from the same
// sources, run on a model without it leaving the machine.
//
//   Trimshift.run(input, dx, dy, dz[, options]) -> Promise of
//       {status, stdout, stderr, output, readFailure, writeFailure}
//
// Runs `trimshift IN OUT dx dy dz` in a Web Worker, exactly as the command
// line does. `input` is a File or Blob (read as the tool needs it, so a
// model of any size the command line takes, 4 GiB and more), or a
// Uint8Array or ArrayBuffer (copied; the caller keeps its bytes). The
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
// whose abort ends the run and rejects the promise with an AbortError.
// The promise also rejects when the browser cannot run the tool at all,
// and, with an Error named StorageError, when it could not keep the whole
// output the tool wrote.
//
// Runs started together go on side by side, as many at once as the
// machine has cores; the rest wait their turn. A worker takes one run
// after another, each on a fresh instance of the engine it compiled once.
//
// The worker is started from text the page already holds, since a page
// opened as a file may not load a worker's script from a file:
// trimshiftWorkerScope, which the build writes around the engine and
// web/worker.js (cmake/web-compose.cmake), is never called on the page;
// its source is the worker's script. The page reads the model and hands
// the worker its windows as the tool asks for them (see web/worker.js).
var Trimshift = (function () {
    "use strict";

    var kWindow = 16 << 20; // bytes of the model in one message: few messages, little memory

    var workerUrl = null;
    var idle = []; // workers whose engine is ready for the next run
    var started = 0; // workers alive, idle or running
    var waiting = []; // runs that wait for a worker
    var lastId = 0;
    var most = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 16));

    function newWorker() {
        if (workerUrl === null) {
            var source = "(" + trimshiftWorkerScope.toString() + ")();";
            workerUrl = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
        }
        started++;
        return new Worker(workerUrl);
    }

    // Hands a worker to the run that waits longest, or keeps it idle.
    function release(worker) {
        if (waiting.length) waiting.shift()(worker);
        else idle.push(worker);
    }

    // Calls start with a worker as soon as one is free.
    function withWorker(start) {
        if (idle.length) start(idle.pop());
        else if (started < most) start(newWorker());
        else waiting.push(start);
    }

    // A worker that has ended: its place goes to the next run waiting.
    function ended(worker) {
        worker.terminate();
        started--;
        if (waiting.length && started < most) waiting.shift()(newWorker());
    }

    function abortError() {
        return new DOMException("The run was cancelled", "AbortError");
    }

    function nameOf(e) {
        return String(e && e.name ? e.name : e);
    }

    // Reads the bytes at..at+length of the model and posts them to the
    // worker, or why they could not be read.
    function sendWindow(worker, id, model, at, length, live) {
        return model.slice(at, at + length).arrayBuffer().then(function (bytes) {
            if (live()) worker.postMessage({window: {id: id, at: at, bytes: bytes}}, [bytes]);
        }, function (e) {
            if (live()) worker.postMessage({window: {id: id, at: at, failure: nameOf(e)}});
        });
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
            var id = ++lastId;
            var worker = null;
            var over = false;
            function live() {
                return !over;
            }
            function finish() {
                over = true;
                if (signal) signal.removeEventListener("abort", cancel);
            }
            function cancel() {
                finish();
                var i = waiting.indexOf(start);
                if (i >= 0) waiting.splice(i, 1);
                if (worker) ended(worker);
                reject(abortError());
            }
            if (signal) signal.addEventListener("abort", cancel);

            function start(w) {
                worker = w;
                worker.onmessage = function (event) {
                    var m = event.data;
                    if (over) return;
                    if (m.read !== undefined) {
                        if (m.read.id === id) sendWindow(worker, id, model, m.read.at, m.read.length, live);
                    } else if (m.progress !== undefined) {
                        if (options.onProgress) options.onProgress(m.progress, m.total);
                    } else if (m.failure !== undefined) {
                        finish();
                        ended(worker);
                        reject(new Error(m.failure));
                    } else {
                        finish();
                        release(worker);
                        delivered(m.result);
                    }
                };
                worker.onerror = function (event) {
                    if (over) return;
                    finish();
                    ended(worker);
                    reject(new Error(event.message || "the worker failed"));
                };
                // The first window goes with the job: a model of that size
                // or less needs no message more.
                model.slice(0, kWindow).arrayBuffer().then(function (bytes) {
                    return {id: id, at: 0, bytes: bytes};
                }, function (e) {
                    return {id: id, at: 0, failure: nameOf(e)};
                }).then(function (first) {
                    if (over) return;
                    var job = {id: id, size: model.size, window: kWindow, args: args, first: first};
                    worker.postMessage({job: job}, first.bytes ? [first.bytes] : []);
                });
            }

            // The result goes to the caller once the browser can read the
            // whole output: an output that it could not store fails here,
            // rather than as a download that never arrives.
            function delivered(result) {
                var blob = result.output;
                var stored = blob && blob.size ? blob.slice(blob.size - 1).arrayBuffer() : Promise.resolve();
                stored.then(function () {
                    resolve(result);
                }, function (e) {
                    var error = new Error("The browser could not store the shifted copy (" + nameOf(e) +
                        "): its space for files may be full. The command-line tool has no such limit.");
                    error.name = "StorageError";
                    reject(error);
                });
            }

            withWorker(start);
        });
    }

    return {run: run};
})();
