// Trimshift in the browser: the command-line tool, compiled from the same
// sources, run on a model without it leaving the machine.
//
//   Trimshift.run(input, dx, dy, dz[, options]) -> Promise of
//       {status, stdout, stderr, message, records, complete, output, outputSize, bytes, crc32,
//        readFailure, writeFailure}
//   Trimshift.readOffsets([text...]) -> Promise of [number or null...]
//   Trimshift.crc32(bytes[, crc]) -> Promise of the CRC-32 of a Uint8Array, as a zip holds
//       it, after crc, the CRC of the bytes before them (its buffer is handed over, and
//       left empty)
//   Trimshift.release() -> lets go of the workers, so that the browser may free what the
//       caller no longer refers to
//   Trimshift.storesOnDisk() -> Promise of whether the workers here may write outputs
//       into a folder of the origin's private file system (options.folder)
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
// the name of the message the tool chose ("read-helm", "cannot-open",
// "usage": src/core/messages.cpp names them), null where it chose none;
// `records`, each record the report told, [index, x, y, z before the
// shift, x, y, z after it], as numbers; `complete`, whether the output is
// the whole shifted copy (status 0 with no message); `output`, a Blob of the bytes the
// tool wrote (after a failure, those that reached the output), or null
// when the tool made no output file (a refused run), and `outputSize`,
// their count (or null). The Blob holds the run's own bytes: no later
// change of the model alters it. `bytes`, where
// options.bytes asks for them, the same bytes as a Uint8Array when there
// are at most 64 KiB of them (null otherwise); `crc32`, their CRC-32 as a
// zip holds it, where options.crc32 asks for it (null otherwise, and
// without an output). `readFailure` and `writeFailure` name the browser's
// error (such as NotReadableError) where it could not read the model or
// store the output, which the tool then reports as a failed read or
// write; null otherwise. `storageLost` is true where the browser failed
// because it lost everything it held (its process for Blobs ended, as one
// does when memory runs short), not because of the model.
//
// `options` may be a function, called now and then with the input's bytes
// read and its size, or an object {onProgress, signal, crc32, bytes, folder}: an
// AbortSignal whose abort ends the run and rejects the promise with an
// AbortError; crc32 true to have the output's CRC summed as it is written;
// bytes true to have a small output's bytes too, with its Blob made only
// when `output` is first read (a browser composes one of many small Blobs
// slowly, and of arrays at once); folder, where storesOnDisk() is true,
// the name of a folder the caller made in the origin's private file
// system (navigator.storage.getDirectory()), for an output of more than
// 64 KiB to be written into as a file, read back whole, and handed on as
// that file: the browser keeps it on disk, not in memory. The caller
// removes it once it needs it no more.
// The promise also rejects when the browser cannot run the tool at all,
// and, with an Error named StorageError (its storageLost as above), when
// it could not keep every part of the output the tool wrote; an output it
// could not keep in its first seconds is made again once, after them.
//
// Runs started together go on side by side, in as many workers as the
// machine has cores. Small models go to a worker many at a time, read
// together; a worker holds the job under way and the next one, so that it
// never waits for the page between two. A worker takes one run after
// another on one instance of the engine it compiled once, each run from
// main, as a process of the tool starts (engine/worker.js). The messages
// between the page and a worker are those of shared/protocol.js.
//
// readOffsets gives each text as the tool reads it as an offset, by the
// tool's own code: the number (1 for "1,5", 0 for "abc"), or null where
// the tool refuses it as out of range.
//
// The worker is started from text the page already holds, since a page
// opened as a file may not load a worker's script from a file:
// trimshiftWorkerScope, which the build writes around the engine and its
// scripts (cmake/web-compose.cmake), is never called on the page; its
// source is the worker's script.
/* global TrimshiftProtocol, TrimshiftLimits, TrimshiftRead, TrimshiftDelivery, trimshiftWorkerScope */
/* exported Trimshift */
var Trimshift = (function () {
    "use strict";

    var P = TrimshiftProtocol, L = TrimshiftLimits;
    var kDepth = 2; // jobs a worker holds: the one under way and the next
    // Bytes of models that may be under way at once; beyond them, the next
    // model waits for one to end, and one alone may be of any size.
    // Measured in Chromium, settled: 16 models of 64 MiB, or 8 of 256 MiB,
    // this much at a time, kept every output, in about half the time that
    // one at a time took.
    var kInFlight = 1 << 30;
    // For its first seconds a browser may keep much less than it keeps
    // later (Chromium: about 500 MiB of Blobs for 2 to 3 s after it
    // starts). An output it could not keep by then is made again once.
    var kSettled = 5000; // milliseconds after the page started
    // A Blob made as the page starts, and kept: where it cannot be read,
    // the browser has lost what it held (its process for them ended, as
    // one does when memory runs short), and no model is to blame.
    var canary = new Blob([new Uint8Array(64)]);

    var workerUrl = null;
    var slots = []; // the workers: {worker, jobs, ...}, jobs in the order the worker takes them
    // Runs that wait for a place in a worker, in order: waiting[head] is the
    // first (taking from the front of a long array moves all of it).
    var waiting = [], head = 0;
    var under = new Map(); // id -> run, for the runs in a worker
    var inFlight = 0; // bytes of the models in workers
    var lastId = 0;
    var most = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 16));
    var bySignal = new WeakMap(); // AbortSignal -> the Set of its runs not yet over

    function newSlot() {
        if (workerUrl === null) {
            var source = "(" + trimshiftWorkerScope.toString() + ")();";
            workerUrl = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
        }
        // `posted`: the last job's way to the worker, so that jobs reach it
        // in the order of `jobs`, whichever of their models is read first.
        // The first waits for the worker to say whether it reads models
        // itself (`canRead`). `asked`: the answers it owes, by kind.
        var slot = {worker: new Worker(workerUrl), jobs: [], canRead: false, canStore: false, isReady: false,
                    asked: {offsetsRead: [], crcSummed: []}};
        slot.ready = new Promise(function (resolve) { slot.started = resolve; });
        slot.posted = slot.ready;
        slot.worker.onmessage = P.handler("page", "worker", handlers(slot));
        slot.worker.onerror = function (event) {
            lose(slot, new Error(event.message || "the worker failed"));
        };
        slots.push(slot);
        return slot;
    }

    function answer(slot, kind, value) {
        var asked = slot.asked[kind].shift();
        if (asked) asked.resolve(value);
    }

    function handlers(slot) {
        return {
            ready: function (m) {
                slot.canRead = m.canRead;
                slot.canStore = m.canStore;
                slot.isReady = true;
                slot.started();
            },
            read: function (m) {
                var run = under.get(m.id);
                if (!run) return; // a run that was cancelled
                TrimshiftRead.window(run.model, m.at, m.length).then(function (w) {
                    if (!run.over) P.send(slot.worker, "window", {id: m.id, at: w.at, bytes: w.bytes, failure: w.failure},
                                          w.bytes ? [w.bytes] : []);
                });
            },
            progress: function (m) {
                var run = under.get(m.id);
                if (run && run.onProgress) run.onProgress(m.done, m.total);
            },
            results: function (m) {
                m.results.forEach(function (result) {
                    var run = under.get(result.id);
                    if (!run) return;
                    leave(run);
                    delivered(run, result);
                });
                pump();
            },
            failed: function (m) {
                if (m.id === null) { // the worker's own, no run's
                    lose(slot, new Error(m.text));
                    return;
                }
                var run = under.get(m.id);
                if (!run) return;
                leave(run);
                finish(run);
                run.reject(new Error(m.text));
                pump();
            },
            offsetsRead: function (m) { answer(slot, "offsetsRead", m.values); },
            crcSummed: function (m) { answer(slot, "crcSummed", m.crc32); },
        };
    }

    // A run leaves its worker: its job ends with its last run.
    function leave(run) {
        under.delete(run.id);
        inFlight -= run.size;
        var slot = run.slot, job = run.job;
        job.splice(job.indexOf(run), 1);
        if (!job.length) slot.jobs.splice(slot.jobs.indexOf(job), 1);
    }

    // The next job for a worker from the head of the queue: small models
    // together, as many as a job holds; any other alone.
    function nextJob() {
        var job = [waiting[head++]], bytes = job[0].size;
        if (bytes <= L.small) {
            while (head < waiting.length && job.length < L.jobModels) {
                var run = waiting[head];
                if (run.size > L.small || bytes + run.size > L.jobBytes ||
                    inFlight + bytes + run.size > kInFlight) break;
                job.push(run);
                head++;
                bytes += run.size;
            }
        }
        if (head > 1024 && head * 2 > waiting.length) {
            waiting = waiting.slice(head);
            head = 0;
        }
        return job;
    }

    // Runs that go back to the head of the queue.
    function requeue(runs) {
        waiting = runs.concat(waiting.slice(head));
        head = 0;
    }

    // Gives waiting runs their places: in a worker that holds fewest jobs,
    // or in a new one while there are fewer workers than cores, as long as
    // the models under way leave room for the next.
    function pump() {
        while (head < waiting.length) {
            if (inFlight > 0 && inFlight + waiting[head].size > kInFlight) return;
            var slot = null;
            slots.forEach(function (s) {
                if (s.jobs.length < kDepth && (!slot || s.jobs.length < slot.jobs.length)) slot = s;
            });
            if (!slot || (slot.jobs.length > 0 && slots.length < most)) {
                if (slots.length < most) slot = newSlot();
                else if (!slot) return;
            }
            var job = nextJob();
            job.forEach(function (run) {
                run.slot = slot;
                run.job = job;
                under.set(run.id, run);
                inFlight += run.size;
            });
            slot.jobs.push(job);
            post(slot, job);
        }
    }

    // Posts a job once the one before it is posted. For a worker that may
    // not read a Blob, its small models are read here first, while the
    // worker runs another job, so that it never waits for the page.
    function post(slot, job) {
        var w = slot.worker;
        slot.posted = slot.posted.then(function () {
            var small = job.filter(function (run) { return run.size <= L.small; });
            if (slot.canRead || !small.length) return [];
            return TrimshiftRead.wholes(small.map(function (run) { return run.model; })).then(function (wholes) {
                small.forEach(function (run, i) { run.whole = wholes[i]; });
            });
        }).then(function () {
            var live = job.filter(function (run) { return !run.over && run.slot === slot; });
            if (slot.worker !== w || !live.length) return;
            var buffers = [];
            P.send(w, "runs", {runs: live.map(function (run) {
                var whole = run.whole || null;
                run.whole = null;
                if (whole) buffers.push(whole);
                return {id: run.id, model: run.model, args: run.args, whole: whole, crc32: run.crc32,
                        bytes: run.bytes ? L.bytes : 0,
                        folder: slot.canStore && run.size > L.bytes ? run.folder : null};
            })}, buffers);
        });
    }

    // A worker that ended, by a cancel or a failure: its other runs go
    // back to the head of the queue, to start again in another worker.
    function end(slot, except) {
        slot.worker.terminate();
        slot.started(); // whatever waits for it to start waits no more
        slots.splice(slots.indexOf(slot), 1);
        var others = [];
        slot.jobs.forEach(function (job) {
            job.forEach(function (run) {
                under.delete(run.id);
                inFlight -= run.size;
                run.slot = run.job = null;
                if (!except.has(run)) others.push(run);
            });
        });
        slot.jobs = [];
        requeue(others);
        ["offsetsRead", "crcSummed"].forEach(function (kind) {
            slot.asked[kind].forEach(function (asked) { asked.reject(new Error("the worker ended")); });
        });
        pump();
    }

    // A failure of the worker itself: the runs of its job under way fail
    // with it.
    function lose(slot, error) {
        var failed = new Set(slot.jobs.length ? slot.jobs[0] : []);
        failed.forEach(function (run) {
            finish(run);
            run.reject(error);
        });
        end(slot, failed);
    }

    function abortError() {
        return new DOMException("The run was cancelled", "AbortError");
    }

    // The runs of a signal that was aborted: those under way end with
    // their worker, those queued in a worker are taken out of its queue.
    function cancel(runs) {
        runs = new Set(runs);
        runs.forEach(function (run) {
            finish(run);
            run.reject(abortError());
        });
        waiting = waiting.slice(head).filter(function (run) { return !runs.has(run); });
        head = 0;
        slots.slice().forEach(function (slot) {
            if (slot.jobs.length && slot.jobs[0].some(function (run) { return runs.has(run); })) {
                end(slot, runs);
                return;
            }
            slot.jobs.slice(1).forEach(function (job) {
                job.slice().forEach(function (run) {
                    if (!runs.has(run)) return;
                    leave(run);
                    P.send(slot.worker, "drop", {id: run.id});
                });
            });
        });
        pump();
    }

    function watch(signal, run) {
        var runs = bySignal.get(signal);
        if (!runs) {
            runs = new Set();
            bySignal.set(signal, runs);
            signal.addEventListener("abort", function () { cancel(runs); }, {once: true});
        }
        runs.add(run);
    }

    function finish(run) {
        run.over = true;
        if (run.signal) bySignal.get(run.signal).delete(run);
    }

    // Whether the browser has lost what it held.
    function lost() {
        return canary.slice(0, 1).arrayBuffer().then(function () { return false; }, function () { return true; });
    }

    // The result goes to the caller once the browser holds every stored
    // part of the output: an output that it could not keep fails here,
    // rather than as a download that never arrives. One that failed in
    // the browser's first seconds is made again once, after them. Where the
    // browser failed, the result says whether it lost all it held.
    function delivered(run, result) {
        result.storageLost = false;
        var checked = result.stored !== null ? result.stored : TrimshiftRead.holds(result.output);
        Promise.resolve(checked).then(function (held) {
            var stored = held && !result.writeFailure;
            if (stored && !result.readFailure) return false;
            return lost().then(function (gone) {
                result.storageLost = gone;
                if (!stored && !run.retried && performance.now() < kSettled) {
                    run.retried = true;
                    setTimeout(function () {
                        if (run.over) return;
                        requeue([run]);
                        pump();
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
                run.resolve(TrimshiftDelivery.result(result));
                return;
            }
            var error = new Error("The browser could not store the shifted copy: " + why + ". The command-line " +
                                  "tool has no such limit.");
            error.name = "StorageError";
            error.storageLost = result.storageLost;
            run.reject(error);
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
            var signal = options.signal || null;
            if (signal && signal.aborted) {
                reject(abortError());
                return;
            }
            var model = input instanceof Blob ? input : new Blob([input]);
            var me = {id: ++lastId, model: model, size: model.size, args: args, crc32: !!options.crc32,
                      bytes: !!options.bytes, folder: options.folder ? String(options.folder) : null,
                      onProgress: options.onProgress || null, signal: signal,
                      resolve: resolve, reject: reject, over: false, slot: null, job: null, whole: null};
            if (signal) watch(signal, me);
            waiting.push(me);
            pump();
        });
    }

    // Asks a worker (the least busy, or a new one) for an answer of `kind`.
    function ask(kind, question, fields, transfer) {
        return new Promise(function (resolve, reject) {
            var slot = slots.length ? slots.reduce(function (a, b) { return b.jobs.length < a.jobs.length ? b : a; }) :
                newSlot();
            slot.asked[kind].push({resolve: resolve, reject: reject});
            P.send(slot.worker, question, fields, transfer);
        });
    }

    // What the page refers to no more is freed only when its garbage
    // collector runs, and until then the browser keeps its storage.
    // Nothing asks a collector to run; memory that grows past it quickly
    // does: 96 MiB of arrays, at once and let go, made Chromium's collector
    // free a batch's part of 2 GiB before the next (measured; 200,000 small
    // objects did not).
    function prompt() {
        var junk = [];
        for (var i = 0; i < 96; i++) junk.push(new ArrayBuffer(1 << 20));
        return junk.length;
    }

    // Lets go of the workers, which may still refer to outputs they made,
    // and prompts the collector to free what the caller let go of: a
    // browser frees a Blob's storage only once nothing refers to it, and a
    // worker that ends refers to nothing. A page that shifts one batch
    // after another calls it between them, once it refers to the last
    // one's outputs no more. The next run starts new workers.
    function release() {
        slots.slice().forEach(function (slot) {
            // One with runs under way goes on, and one not yet started,
            // which holds nothing, is asked whether it may store on disk.
            if (slot.jobs.length || !slot.isReady) return;
            slot.worker.terminate();
            slots.splice(slots.indexOf(slot), 1);
        });
        prompt();
    }

    function readOffsets(texts) {
        return ask("offsetsRead", "readOffsets", {texts: texts.map(String)});
    }

    // The bytes' buffer is handed to the worker, whole: afterwards it is
    // empty (a report of many models is too large to copy for its CRC).
    function crc32(bytes, crc) {
        var whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes :
            bytes.slice();
        return ask("crcSummed", "sumCrc", {bytes: whole.buffer, crc32: crc || 0}, [whole.buffer]);
    }

    function storesOnDisk() {
        var slot = slots[0] || newSlot();
        return slot.ready.then(function () { return slot.canStore; });
    }

    return {run: run, readOffsets: readOffsets, crc32: crc32, release: release, storesOnDisk: storesOnDisk};
})();
