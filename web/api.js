// Trimshift in the browser: the command-line tool, compiled from the same
// sources, run on a model without it leaving the machine.
//
//   Trimshift.run(input, dx, dy, dz[, options]) -> Promise of
//       {status, stdout, stderr, message, records, output, bytes, crc32, readFailure,
//        writeFailure}
//   Trimshift.readOffsets([text...]) -> Promise of [number or null...]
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
// `stdout` and `stderr`, the text the tool wrote to each stream; `message`,
// the name of the message on standard error ("read-helm", "cannot-open":
// src/messages.cpp names them), null where there is none; `records`, the
// report's records, each [index, old x, old y, old z, new x, new y, new z]
// as printed; `output`,
// a Blob of the bytes the tool wrote (after a failure, those that reached
// the output), or null when the tool made no output file (a refused run).
// The Blob holds the run's own bytes: no later change of the model alters
// it; `bytes`, where options.bytes asks for them, the same bytes as a
// Uint8Array when there are at most 64 KiB of them (null otherwise); `crc32`
// their CRC-32, as a zip holds it, where options.crc32 asks for it (null
// otherwise, and without an output). `readFailure` and
// `writeFailure` name the browser's error (such as NotReadableError) where
// it could not read the model or store the output, which the tool then
// reports as a failed read or write; null otherwise.
//
// `options` may be a function, called now and then with the input's bytes
// read and its size, or an object {onProgress, signal, crc32, bytes}: an
// AbortSignal whose abort ends the run and rejects the promise with an
// AbortError; crc32 true to have the output's CRC summed as it is written;
// bytes true to have a small output's bytes too, with its Blob made only
// when `output` is first read (a Blob costs a worker more than a small
// model's run, and a browser composes one of many small Blobs slowly, of
// arrays at once).
// The promise also rejects when the browser cannot run the tool at all,
// and, with an Error named StorageError, when it could not keep the whole
// output the tool wrote.
//
// Runs started together go on side by side, in as many workers as the
// machine has cores, each holding the run under way and the next one, so
// that it never waits for the page between two; the rest wait their turn.
// A worker takes one run after another, each on a fresh instance of the
// engine it compiled once.
//
// readOffsets gives each text as the tool reads it as an offset, by the
// tool's own code: the number (1 for "1,5", 0 for "abc"), or null where
// the tool refuses it as out of range.
//
// The worker is started from text the page already holds, since a page
// opened as a file may not load a worker's script from a file:
// trimshiftWorkerScope, which the build writes around the engine and
// web/worker.js (cmake/web-compose.cmake), is never called on the page;
// its source is the worker's script. Where the browser lets no such
// worker read a Blob, the page reads the model's windows for it (see
// web/worker.js).
var Trimshift = (function () {
    "use strict";

    var kWindow = 16 << 20; // bytes of the model read at a time: few reads, little memory
    var kDepth = 4; // runs a worker holds: the one under way and those next
    var kSmall = 1 << 20; // a model of this size or less goes to the worker read, with its job
    var kBytes = 64 << 10; // an output of this size or less comes as bytes too, where asked
    // Bytes of models that may be under way at once; beyond them, the next
    // model waits for one to end, and one alone may be of any size. The
    // browser stores an output as its run makes it, and Chromium loses
    // outputs made side by side (measured: of 16 models of 64 MiB, two at a
    // time, 7 outputs were kept; of 128 Blobs of 8 MiB made at once, 56),
    // so large models run one at a time.
    var kInFlight = 16 << 20;

    var workerUrl = null;
    var slots = []; // the workers: {worker, runs}, runs in the order the worker takes them
    var waiting = []; // runs that wait for a place in a worker
    var lastId = 0;
    var most = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 16));

    function newSlot() {
        if (workerUrl === null) {
            var source = "(" + trimshiftWorkerScope.toString() + ")();";
            workerUrl = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
        }
        // `posted`: the last job's way to the worker, so that jobs reach it
        // in the order of `runs`, whichever of their models is read first.
        // The first waits for the worker to say whether it reads models
        // itself (`canRead`).
        var slot = {worker: new Worker(workerUrl), runs: [], offsets: [], canRead: false};
        slot.posted = new Promise(function (resolve) { slot.started = resolve; });
        slot.worker.onmessage = function (event) { dispatch(slot, event.data); };
        slot.worker.onerror = function (event) {
            lose(slot, new Error(event.message || "the worker failed"));
        };
        slots.push(slot);
        return slot;
    }

    function runOf(slot, id) {
        for (var i = 0; i < slot.runs.length; i++) {
            if (slot.runs[i].id === id) return slot.runs[i];
        }
        return null;
    }

    function dispatch(slot, m) {
        if (m.ready) {
            slot.canRead = m.ready.canRead;
            slot.started();
            return;
        }
        if (m.offsets) {
            var asked = slot.offsets.shift();
            if (asked) asked.resolve(m.offsets);
            return;
        }
        var key = m.read || m.progress || m.result || m.failure;
        if (m.failure && m.failure.id === null) { // the worker's own, no run's
            lose(slot, new Error(m.failure.text));
            return;
        }
        var run = key ? runOf(slot, key.id) : null;
        if (!run) return; // a run that was cancelled
        if (m.read) run.sendWindow(m.read.at, m.read.length);
        else if (m.progress) run.progress(m.progress.done, m.progress.total);
        else {
            slot.runs.splice(slot.runs.indexOf(run), 1);
            if (m.result) run.done(m.result);
            else run.fail(new Error(m.failure.text));
            pump();
        }
    }

    function inFlight() {
        return slots.reduce(function (n, s) {
            return s.runs.reduce(function (m, r) { return m + r.size; }, n);
        }, 0);
    }

    // Gives waiting runs their places: in a worker that holds fewest runs,
    // or in a new one while there are fewer workers than cores, as long as
    // the models under way leave room for the next.
    function pump() {
        while (waiting.length) {
            var busy = inFlight();
            if (busy > 0 && busy + waiting[0].size > kInFlight) return;
            var slot = null;
            slots.forEach(function (s) {
                if (s.runs.length < kDepth && (!slot || s.runs.length < slot.runs.length)) slot = s;
            });
            if (!slot || (slot.runs.length > 0 && slots.length < most)) {
                if (slots.length < most) slot = newSlot();
                else if (!slot) return;
            }
            var run = waiting.shift();
            slot.runs.push(run);
            slot.posted = run.post(slot, slot.posted);
        }
    }

    // A worker that ended, by a cancel or a failure: its other runs go
    // back to the head of the queue, to start again in another worker.
    function end(slot, except) {
        slot.worker.terminate();
        slots.splice(slots.indexOf(slot), 1);
        var others = slot.runs.filter(function (r) { return r !== except; });
        waiting = others.concat(waiting);
        slot.offsets.forEach(function (asked) { asked.reject(new Error("the worker ended")); });
        pump();
    }

    // A failure of the worker itself: the run under way fails with it.
    function lose(slot, error) {
        var run = slot.runs[0];
        if (run) run.fail(error);
        end(slot, run);
    }

    function abortError() {
        return new DOMException("The run was cancelled", "AbortError");
    }

    function nameOf(e) {
        return String(e && e.name ? e.name : e);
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
            var worker = null;
            var over = false;
            function finish() {
                over = true;
                if (signal) signal.removeEventListener("abort", cancel);
            }
            var me = {
                id: ++lastId,
                size: model.size,
                // Posts the job once the one before it is posted. For a
                // worker that may not read a Blob, a small model is read here
                // first, while the worker runs another, so that it never
                // waits for the page between two.
                post: function (slot, before) {
                    var w = slot.worker;
                    worker = w;
                    return before.then(function () {
                        if (slot.canRead || model.size > kSmall) return null;
                        return model.arrayBuffer().catch(function () { return null; });
                    }).then(function (first) {
                        if (over || worker !== w) return;
                        w.postMessage({job: {id: me.id, model: model, window: kWindow, args: args,
                                             small: model.size <= kSmall, first: first, crc32: !!options.crc32,
                                             bytes: options.bytes ? kBytes : 0}},
                                      first ? [first] : []);
                    });
                },
                // A window the worker may not read itself: the page reads it.
                sendWindow: function (at, length) {
                    var id = me.id, to = worker;
                    model.slice(at, at + length).arrayBuffer().then(function (bytes) {
                        if (!over) to.postMessage({window: {id: id, at: at, bytes: bytes}}, [bytes]);
                    }, function (e) {
                        if (!over) to.postMessage({window: {id: id, at: at, failure: nameOf(e)}});
                    });
                },
                progress: function (done, total) {
                    if (options.onProgress) options.onProgress(done, total);
                },
                done: function (result) {
                    finish();
                    delivered(result);
                },
                fail: function (error) {
                    finish();
                    reject(error);
                },
            };
            // A run under way ends with its worker; one queued in a worker
            // is taken out of its queue.
            function cancel() {
                finish();
                var k = waiting.indexOf(me);
                if (k >= 0) waiting.splice(k, 1);
                slots.slice().forEach(function (slot) {
                    var at = slot.runs.indexOf(me);
                    if (at === 0) {
                        end(slot, me);
                    } else if (at > 0) {
                        slot.runs.splice(at, 1);
                        slot.worker.postMessage({drop: me.id});
                        pump();
                    }
                });
                reject(abortError());
            }
            if (signal) signal.addEventListener("abort", cancel);

            // The result goes to the caller once the browser can read the
            // whole output: an output that it could not store fails here,
            // rather than as a download that never arrives. One of a window
            // or less was made whole in the worker's memory, where a failure
            // would have shown already.
            function delivered(result) {
                var blob = result.output;
                var stored = blob && blob.size > kWindow ? blob.slice(blob.size - 1).arrayBuffer() :
                    Promise.resolve();
                stored.then(function () {
                    delete result.id;
                    if (result.bytes) withBytes(result);
                    resolve(result);
                }, function (e) {
                    var error = new Error("The browser could not store the shifted copy (" + nameOf(e) +
                        "): its space for files may be full. The command-line tool has no such limit.");
                    error.name = "StorageError";
                    reject(error);
                });
            }

            waiting.push(me);
            pump();
        });
    }

    // A small output comes as its bytes alone; its Blob is made from a copy
    // of its own the first time it is asked for, so that a caller who
    // wants only the bytes never waits for one, and one who changes them
    // does not change it.
    function withBytes(result) {
        var own = new Uint8Array(result.bytes), blob = null;
        result.bytes = own.slice();
        Object.defineProperty(result, "output", {enumerable: true, get: function () {
            return blob || (blob = new Blob([own], {type: "application/octet-stream"}));
        }});
    }

    function readOffsets(texts) {
        return new Promise(function (resolve, reject) {
            var slot = slots.length ? slots.reduce(function (a, b) { return b.runs.length < a.runs.length ? b : a; }) :
                newSlot();
            slot.offsets.push({resolve: resolve, reject: reject});
            slot.worker.postMessage({offsets: texts.map(String)});
        });
    }

    return {run: run, readOffsets: readOffsets};
})();
