// The workers of Trimshift.run on the page, and the runs that wait for
// them: as many workers as the machine has cores; small models to a
// worker many at a time (a job), read together; each worker holding the
// job under way and the next, so that it never waits for the page between
// two. The messages between the page and a worker are those of
// shared/protocol.js.
//
// A run is the object trimshift.js makes: {id, model, size, args, crc32,
// bytes, folder, onProgress, signal, onResult, reject, over, ...}; the pool
// hands each result to run.onResult, and rejects a run whose worker failed.
//
// A worker is started from text the page already holds, since a page
// opened as a file may not load a worker's script from a file: the
// worker's script (engine/worker.js with the engine inside), which the
// build makes first and joins into this one as text.
import workerSource from "trimshift-worker.txt";
import * as P from "../shared/protocol.js";
import {kBytes, kJobBytes, kJobModels, kSmall} from "../shared/limits.js";
import {readSpan, wholes} from "../shared/read.js";

const kDepth = 2; // jobs a worker holds: the one under way and the next
// Bytes of models that may be under way at once; beyond them, the next
// model waits for one to end, and one alone may be of any size. Measured
// in Chromium, settled: 16 models of 64 MiB, or 8 of 256 MiB, this much at
// a time, kept every output, in about half the time that one at a time
// took.
const kInFlight = 1 << 30;

let workerUrl = null;
const slots = []; // the workers: {worker, jobs, ...}, jobs in the order the worker takes them
// Runs that wait for a place in a worker, in order: waiting[head] is the
// first (taking from the front of a long array moves all of it).
let waiting = [], head = 0;
const under = new Map(); // id -> run, for the runs in a worker
let inFlight = 0; // bytes of the models in workers
const most = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 16));
const bySignal = new WeakMap(); // AbortSignal -> the Set of its runs not yet over

function newSlot() {
    if (workerUrl === null) workerUrl = URL.createObjectURL(new Blob([workerSource], {type: "text/javascript"}));
    // `posted`: the last job's way to the worker, so that jobs reach it in
    // the order of `jobs`, whichever of their models is read first. The
    // first waits for the worker to say whether it reads models itself
    // (`canRead`). `asked`: the answers it owes, by kind.
    const slot = {worker: new Worker(workerUrl), jobs: [], canRead: false, canStore: false, isReady: false,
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
    const asked = slot.asked[kind].shift();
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
            const run = under.get(m.id);
            if (!run) return; // a run that was cancelled
            readSpan(run.model, m.at, m.length).then(function (w) {
                if (!run.over) P.send(slot.worker, "window", {id: m.id, at: w.at, bytes: w.bytes, failure: w.failure},
                                      w.bytes ? [w.bytes] : []);
            });
        },
        progress: function (m) {
            const run = under.get(m.id);
            if (run && run.onProgress) run.onProgress(m.done, m.total);
        },
        results: function (m) {
            m.results.forEach(function (result) {
                const run = under.get(result.id);
                if (!run) return;
                leave(run);
                run.onResult(result);
            });
            pump();
        },
        failed: function (m) {
            if (m.id === null) { // the worker's own, no run's
                lose(slot, new Error(m.text));
                return;
            }
            const run = under.get(m.id);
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
    const slot = run.slot, job = run.job;
    job.splice(job.indexOf(run), 1);
    if (!job.length) slot.jobs.splice(slot.jobs.indexOf(job), 1);
}

// The next job for a worker from the head of the queue: small models
// together, as many as a job holds; any other alone.
function nextJob() {
    const job = [waiting[head++]];
    let bytes = job[0].size;
    if (bytes <= kSmall) {
        while (head < waiting.length && job.length < kJobModels) {
            const run = waiting[head];
            if (run.size > kSmall || bytes + run.size > kJobBytes || inFlight + bytes + run.size > kInFlight) break;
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

// Runs that go back to the head of the queue, to start again.
export function requeue(runs) {
    waiting = runs.concat(waiting.slice(head));
    head = 0;
    pump();
}

// A run to queue: it starts as soon as a worker has room for it.
export function enqueue(run) {
    if (run.signal) watch(run.signal, run);
    waiting.push(run);
    pump();
}

// Gives waiting runs their places: in a worker that holds fewest jobs, or
// in a new one while there are fewer workers than cores, as long as the
// models under way leave room for the next.
function pump() {
    while (head < waiting.length) {
        if (inFlight > 0 && inFlight + waiting[head].size > kInFlight) return;
        let slot = null;
        slots.forEach(function (s) {
            if (s.jobs.length < kDepth && (!slot || s.jobs.length < slot.jobs.length)) slot = s;
        });
        if (!slot || (slot.jobs.length > 0 && slots.length < most)) {
            if (slots.length < most) slot = newSlot();
            else if (!slot) return;
        }
        const job = nextJob();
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

// Posts a job once the one before it is posted. For a worker that may not
// read a Blob, its small models are read here first, while the worker runs
// another job, so that it never waits for the page.
function post(slot, job) {
    const w = slot.worker;
    slot.posted = slot.posted.then(function () {
        const small = job.filter(function (run) { return run.size <= kSmall; });
        if (slot.canRead || !small.length) return [];
        return wholes(small.map(function (run) { return run.model; })).then(function (read) {
            small.forEach(function (run, i) { run.whole = read[i]; });
        });
    }).then(function () {
        const live = job.filter(function (run) { return !run.over && run.slot === slot; });
        if (slot.worker !== w || !live.length) return;
        const buffers = [];
        P.send(w, "runs", {runs: live.map(function (run) {
            const whole = run.whole || null;
            run.whole = null;
            if (whole) buffers.push(whole);
            return {id: run.id, model: run.model, args: run.args, whole, crc32: run.crc32,
                    bytes: run.bytes ? kBytes : 0, folder: slot.canStore && run.size > kBytes ? run.folder : null};
        })}, buffers);
    });
}

// A worker that ended, by a cancel or a failure: its other runs go back to
// the head of the queue, to start again in another worker.
function end(slot, except) {
    slot.worker.terminate();
    slot.started(); // whatever waits for it to start waits no more
    slots.splice(slots.indexOf(slot), 1);
    const others = [];
    slot.jobs.forEach(function (job) {
        job.forEach(function (run) {
            under.delete(run.id);
            inFlight -= run.size;
            run.slot = run.job = null;
            if (!except.has(run)) others.push(run);
        });
    });
    slot.jobs = [];
    ["offsetsRead", "crcSummed"].forEach(function (kind) {
        slot.asked[kind].forEach(function (asked) { asked.reject(new Error("the worker ended")); });
    });
    requeue(others);
}

// A failure of the worker itself: the runs of its job under way fail with
// it.
function lose(slot, error) {
    const failed = new Set(slot.jobs.length ? slot.jobs[0] : []);
    failed.forEach(function (run) {
        finish(run);
        run.reject(error);
    });
    end(slot, failed);
}

export function abortError() {
    return new DOMException("The run was cancelled", "AbortError");
}

// The runs of a signal that was aborted: those under way end with their
// worker, those queued in a worker are taken out of its queue.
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
    let runs = bySignal.get(signal);
    if (!runs) {
        runs = new Set();
        bySignal.set(signal, runs);
        signal.addEventListener("abort", function () { cancel(runs); }, {once: true});
    }
    runs.add(run);
}

// A run is over: it is no longer its signal's.
export function finish(run) {
    run.over = true;
    if (run.signal) bySignal.get(run.signal).delete(run);
}

// Asks a worker (the least busy, or a new one) for an answer of `kind`.
export function ask(kind, question, fields, transfer) {
    return new Promise(function (resolve, reject) {
        const slot = slots.length ? slots.reduce(function (a, b) { return b.jobs.length < a.jobs.length ? b : a; }) :
            newSlot();
        slot.asked[kind].push({resolve, reject});
        P.send(slot.worker, question, fields, transfer);
    });
}

// Whether the workers here may write outputs into the origin's private
// file system, as the first of them says.
export function storesOnDisk() {
    const slot = slots[0] || newSlot();
    return slot.ready.then(function () { return slot.canStore; });
}

// Lets go of the idle workers, which may still refer to outputs they made.
// One with runs under way goes on, and one not yet started, which holds
// nothing, is asked whether it may store on disk.
export function releaseIdle() {
    slots.slice().forEach(function (slot) {
        if (slot.jobs.length || !slot.isReady) return;
        slot.worker.terminate();
        slots.splice(slots.indexOf(slot), 1);
    });
}
