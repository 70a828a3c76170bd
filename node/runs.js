// The library's runs as state: each run waits in the queue, runs in one
// of a pool of threads, and settles once; each thread is idle, busy with
// one run, or given up. Every step is a function here, driven by what the
// caller does (a run asked for, an abort) and what a thread answers (a
// result, an error, its end), so that each path a caller takes meets the
// same rules (runs.test.js walks them without threads).
//
//   const runs = newRuns({spawn, unblock, size});
//   runs.submit(job, signal) -> Promise of the run's result
//   runs.resize(size)        // at most `size` runs at once, one a thread
//   runs.state()             -> {queued, running, threads}, for tests
//
// spawn(events) starts a thread: {post(message), terminate(), ref(), unref()},
// which answers by events.message(m) ({result} or {error}) and events.gone(error).
// room(alive) says how many threads may be alive at most, where `alive` are
// (the descriptors the process may still open), Infinity where it is not told.
// unblock(pending) opens the other end of a FIFO that a stopped run waits
// to open (control.js).
//
// A run:    queued → running → settled; queued → settled (aborted, never
//           started). Aborted while it runs: stopped (control.js), so that
//           its next read or write fails and it ends; it rejects with an
//           AbortError once it has, or resolves where it made no call after
//           the stop (its result stands). A run that has not answered
//           kStuckAfter ms after its stop rejects then, and its thread, blocked
//           in a call that no stop reaches, is given up and replaced.
// A thread: started only where room() leaves room for it (one always);
//           idle → busy → idle; busy → given up (stuck, or ended); idle
//           threads hold the process open no longer than its own work does.
//           One that ends before its first answer could not start (no
//           descriptor left for it, with others starting at once): the pool
//           is then as large as the threads left, one at least, and its run
//           goes back to the head of the queue, up to kStarts times.
import {newControl, pendingOpen, refused, stop} from "./control.js";

export const kStuckAfter = 100; // milliseconds
export const kStarts = 3; // threads a run is posted to, at most, that end before their first answer

export function abortError(signal, started) {
    const e = new Error(started ?
        "The operation was aborted: the run stopped at its next read or write, and its output holds at most what " +
        "it wrote before" : "The operation was aborted");
    e.name = "AbortError";
    e.code = "ABORT_ERR";
    e.cause = signal.reason;
    return e;
}

function errorFrom(m) {
    const e = new Error(m.message);
    e.name = m.name;
    e.stack = m.stack;
    return e;
}

export function newRuns(options) {
    const spawn = options.spawn, unblock = options.unblock;
    const room = options.room || function () { return Infinity; };
    const timers = options.timers || {setTimeout, clearTimeout};
    let size = options.size;
    const queue = [];
    const threads = []; // {handle, run, timer}
    let next = 1;

    function settle(r, ok, value) {
        if (r.phase === "settled") return;
        r.phase = "settled";
        if (r.signal) r.signal.removeEventListener("abort", r.onAbort);
        if (ok) r.resolve(value);
        else r.reject(value);
    }

    function drop(t) {
        const at = threads.indexOf(t);
        if (at !== -1) threads.splice(at, 1);
        if (t.timer) timers.clearTimeout(t.timer);
        t.timer = null;
    }

    function answered(t, m) {
        const r = t.run;
        t.answered = true;
        if (!r) return;
        t.run = null;
        if (t.timer) timers.clearTimeout(t.timer);
        t.timer = null;
        if (r.signal && r.signal.aborted && refused(r.control)) settle(r, false, abortError(r.signal, true));
        else if (m.error) settle(r, false, errorFrom(m.error));
        else settle(r, true, m.result);
        if (threads.length > size) {
            drop(t);
            t.handle.terminate();
        }
        pump();
    }

    function gone(t, error) {
        if (threads.indexOf(t) === -1) return;
        drop(t);
        const r = t.run;
        t.run = null;
        if (r && !t.answered && r.starts < kStarts) {
            size = Math.max(1, threads.length);
            r.phase = "queued";
            queue.unshift(r);
        } else if (r) {
            settle(r, false, error);
        }
        pump();
    }

    function start() {
        const t = {handle: null, run: null, timer: null, answered: false};
        t.handle = spawn({
            message: function (m) { answered(t, m); },
            gone: function (error) { gone(t, error); },
        });
        threads.push(t);
        return t;
    }

    function pump() {
        while (queue.length) {
            const t = threads.find(function (x) { return !x.run; }) ||
                (threads.length < size && (threads.length === 0 || threads.length < room(threads.length)) ? start() : null);
            if (!t) break;
            const r = queue.shift();
            r.phase = "running";
            r.starts++;
            r.thread = t;
            r.control = newControl();
            t.run = r;
            t.handle.ref();
            t.handle.post({id: r.id, args: r.job.args, control: r.control});
        }
        threads.forEach(function (t) { if (!t.run) t.handle.unref(); });
    }

    function aborted(r) {
        if (r.phase === "queued") {
            queue.splice(queue.indexOf(r), 1);
            settle(r, false, abortError(r.signal, false));
            return;
        }
        if (r.phase !== "running") return;
        stop(r.control);
        const pending = pendingOpen(r.control);
        if (pending) unblock(pending);
        const t = r.thread;
        t.timer = timers.setTimeout(function () {
            t.timer = null;
            if (t.run !== r) return;
            t.run = null;
            settle(r, false, abortError(r.signal, true));
            drop(t);
            t.handle.terminate();
            pump();
        }, kStuckAfter);
    }

    function submit(job, signal) {
        return new Promise(function (resolve, reject) {
            if (signal && signal.aborted) {
                reject(abortError(signal, false));
                return;
            }
            const r = {id: next++, job, signal, phase: "queued", resolve, reject, thread: null, control: null, starts: 0};
            if (signal) {
                r.onAbort = function () { aborted(r); };
                signal.addEventListener("abort", r.onAbort, {once: true});
            }
            queue.push(r);
            pump();
        });
    }

    function resize(n) {
        size = n;
        const idle = threads.filter(function (t) { return !t.run; });
        idle.slice(0, Math.max(0, threads.length - size)).forEach(function (t) {
            drop(t);
            t.handle.terminate();
        });
        pump();
    }

    function state() {
        return {queued: queue.length, running: threads.filter(function (t) { return t.run; }).length,
                threads: threads.length};
    }

    return {submit, resize, state};
}
