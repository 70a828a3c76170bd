// The library's runs on every path a caller takes, without threads: fake
// threads that answer when the test says, and timers the test fires.
import test from "node:test";
import assert from "node:assert";
import {getEventListeners} from "node:events";
import {opening, kForReading, refuses} from "./control.js";
import {kStuckAfter, newRuns} from "./runs.js";

// A pool of `size` fake threads: each run posted is in `posted`, answered
// by answer(i, m) or ended by gone(i); timers wait in `timers` for fire().
function pool(size) {
    const threads = [], posted = [], timers = [], unblocked = [];
    const runs = newRuns({
        size,
        spawn: function (events) {
            const t = {events, terminated: false, refs: 0, messages: []};
            t.handle = {
                post: function (m) {
                    t.messages.push(m);
                    posted.push({thread: t, m});
                },
                terminate: function () { t.terminated = true; },
                ref: function () { t.refs = 1; },
                unref: function () { t.refs = 0; },
            };
            threads.push(t);
            return t.handle;
        },
        unblock: function (pending) { unblocked.push(pending); },
        timers: {
            setTimeout: function (f, ms) {
                const timer = {f, ms, cleared: false};
                timers.push(timer);
                return timer;
            },
            clearTimeout: function (timer) { timer.cleared = true; },
        },
    });
    return {
        runs, threads, posted, timers, unblocked,
        answer: function (i, m) { posted[i].thread.events.message(m); },
        fire: function () { timers.filter((t) => !t.cleared).forEach((t) => { t.cleared = true; t.f(); }); },
    };
}

const job = (n) => ({args: ["in" + n + ".3do", "out" + n + ".3do", "1", "2", "3"]});
const result = {status: 0, stdout: "converting...\n", stderr: "", message: null, records: [], complete: true};

// Whether a promise has settled, and how, after the microtasks so far.
async function outcome(promise) {
    const seen = {state: "pending"};
    promise.then((v) => { seen.state = "resolved"; seen.value = v; }, (e) => { seen.state = "rejected"; seen.error = e; });
    await new Promise((r) => setImmediate(r));
    return seen;
}

test("runs go side by side up to the pool's size, the rest wait, and each thread takes the next", async () => {
    const p = pool(2);
    const all = [0, 1, 2, 3].map((n) => p.runs.submit(job(n)));
    assert.strictEqual(p.threads.length, 2);
    assert.deepStrictEqual(p.runs.state(), {queued: 2, running: 2, threads: 2});
    p.answer(1, {result});
    assert.strictEqual((await outcome(all[1])).state, "resolved");
    // The thread that answered runs the next one; no third thread.
    assert.strictEqual(p.posted[2].thread, p.threads[1]);
    assert.strictEqual(p.threads.length, 2);
    p.answer(0, {result});
    p.answer(2, {result});
    p.answer(3, {result});
    assert.deepStrictEqual((await Promise.all(all)).map((r) => r.complete), [true, true, true, true]);
    // Idle, the threads hold the process open no more.
    assert.deepStrictEqual(p.threads.map((t) => t.refs), [0, 0]);
});

test("an abort before a run starts: it never starts, rejects, and the queue goes on", async () => {
    const p = pool(1);
    const first = p.runs.submit(job(0));
    const stop = new AbortController();
    const second = p.runs.submit(job(1), stop.signal);
    const third = p.runs.submit(job(2));
    stop.abort();
    const seen = await outcome(second);
    assert.strictEqual(seen.state, "rejected");
    assert.strictEqual(seen.error.name, "AbortError");
    assert.strictEqual(seen.error.message, "The operation was aborted");
    assert.strictEqual(getEventListeners(stop.signal, "abort").length, 0);
    p.answer(0, {result});
    await first;
    // The third run is the next one posted: the second never was.
    assert.deepStrictEqual(p.posted.map((x) => x.m.args[0]), ["in0.3do", "in2.3do"]);
    p.answer(1, {result});
    assert.strictEqual((await third).complete, true);
    // Aborted already as it is asked for: rejected, nothing posted.
    await assert.rejects(p.runs.submit(job(3), AbortSignal.abort()), {name: "AbortError"});
    assert.strictEqual(p.posted.length, 2);
});

test("an abort while a run runs: its calls are refused, and it rejects once the thread answers", async () => {
    const p = pool(1);
    const stop = new AbortController();
    const running = p.runs.submit(job(0), stop.signal);
    const next = p.runs.submit(job(1));
    const control = p.posted[0].m.control;
    stop.abort("enough");
    // The thread's next read or write is refused, and the run ends as
    // after a failed call.
    assert.strictEqual(refuses(control), true);
    p.answer(0, {result: {...result, status: -1, complete: false}});
    const seen = await outcome(running);
    assert.strictEqual(seen.state, "rejected");
    assert.strictEqual(seen.error.name, "AbortError");
    assert.strictEqual(seen.error.cause, "enough");
    assert.match(seen.error.message, /output holds at most what it wrote before/);
    assert.strictEqual(getEventListeners(stop.signal, "abort").length, 0);
    // The same thread, not given up, runs the next.
    assert.strictEqual(p.posted[1].thread, p.threads[0]);
    assert.strictEqual(p.threads[0].terminated, false);
    p.answer(1, {result});
    assert.strictEqual((await next).complete, true);
});

test("an abort that comes after the run's last call: its result stands", async () => {
    const p = pool(1);
    const stop = new AbortController();
    const running = p.runs.submit(job(0), stop.signal);
    stop.abort();
    // No read or write was asked for after the stop: the output is whole.
    p.answer(0, {result});
    assert.strictEqual((await running).complete, true);
    // A later abort of a settled run changes nothing.
    const again = new AbortController();
    const done = p.runs.submit(job(1), again.signal);
    p.answer(1, {result});
    await done;
    again.abort();
    assert.strictEqual(getEventListeners(again.signal, "abort").length, 0);
});

test("a stopped run that waits to open a FIFO has its other end opened for it", async () => {
    const p = pool(1);
    const stop = new AbortController();
    const running = p.runs.submit(job(0), stop.signal);
    opening(p.posted[0].m.control, Buffer.from("/tmp/fifo"), kForReading);
    stop.abort();
    assert.deepStrictEqual(p.unblocked.map((u) => [Buffer.from(u.name).toString(), u.how]), [["/tmp/fifo", kForReading]]);
    refuses(p.posted[0].m.control);
    p.answer(0, {result: {...result, status: -1}});
    await assert.rejects(running, {name: "AbortError"});
});

test("a stopped run that never answers rejects after its wait, and its thread is replaced", async () => {
    const p = pool(1);
    const stop = new AbortController();
    const stuck = p.runs.submit(job(0), stop.signal);
    const next = p.runs.submit(job(1));
    stop.abort();
    assert.strictEqual((await outcome(stuck)).state, "pending");
    assert.strictEqual(p.timers[0].ms, kStuckAfter);
    p.fire();
    const seen = await outcome(stuck);
    assert.strictEqual(seen.state, "rejected");
    assert.strictEqual(seen.error.name, "AbortError");
    assert.strictEqual(p.threads[0].terminated, true);
    // A new thread runs the queue on; the old one's late answer is no one's.
    assert.strictEqual(p.threads.length, 2);
    assert.strictEqual(p.posted[1].thread, p.threads[1]);
    p.answer(0, {result});
    p.answer(1, {result});
    assert.strictEqual((await next).complete, true);
    assert.deepStrictEqual(p.runs.state(), {queued: 0, running: 0, threads: 1});
});

test("a thread that fails or ends fails its run alone; the next runs on a new thread", async () => {
    const p = pool(1);
    const failing = p.runs.submit(job(0));
    const next = p.runs.submit(job(1));
    p.answer(0, {error: {name: "RuntimeError", message: "memory access out of bounds", stack: ""}});
    await assert.rejects(failing, {name: "RuntimeError", message: "memory access out of bounds"});
    const ending = p.runs.submit(job(2));
    p.posted[1].thread.events.gone(new Error("the engine's thread ended (1)"));
    await assert.rejects(next, /thread ended/);
    assert.strictEqual(p.threads.length, 2);
    p.answer(2, {result});
    assert.strictEqual((await ending).complete, true);
});

test("one signal over many runs keeps no listener of theirs", async () => {
    const p = pool(4);
    const signal = new AbortController().signal;
    const all = Array.from({length: 5000}, (_, n) => p.runs.submit(job(n), signal));
    for (let i = 0; i < 5000; i++) p.answer(i, {result});
    await Promise.all(all);
    assert.strictEqual(getEventListeners(signal, "abort").length, 0);
});

test("a smaller pool lets idle threads go, and busy ones as they finish", async () => {
    const p = pool(3);
    const all = [0, 1, 2].map((n) => p.runs.submit(job(n)));
    p.answer(0, {result});
    await all[0];
    p.runs.resize(1);
    assert.strictEqual(p.threads[0].terminated, true);
    p.answer(1, {result});
    await all[1];
    assert.deepStrictEqual(p.threads.map((t) => t.terminated), [true, true, false]);
    assert.deepStrictEqual(p.runs.state(), {queued: 0, running: 1, threads: 1});
    p.answer(2, {result});
    await all[2];
});

test("a thread that ends before its first answer: its run goes back to the head of the queue, for the threads left", async () => {
    const p = pool(3);
    const all = [0, 1, 2, 3].map((n) => p.runs.submit(job(n)));
    const refused = Object.assign(new Error("Worker initialization failure: EMFILE"), {code: "ERR_WORKER_INIT_FAILED"});
    p.posted[2].thread.events.gone(refused);
    assert.deepStrictEqual(p.runs.state(), {queued: 2, running: 2, threads: 2});
    p.answer(0, {result});
    p.answer(1, {result});
    // The two threads left take the two runs that wait, the refused one first.
    assert.deepStrictEqual(p.posted.slice(3).map((x) => x.m.args[0]), ["in2.3do", "in3.3do"]);
    p.answer(3, {result});
    p.answer(4, {result});
    assert.deepStrictEqual((await Promise.all(all)).map((r) => r.complete), [true, true, true, true]);
    assert.strictEqual(p.threads.length, 3); // the refused one, and the two that ran
    // Every thread gone so: a thread of its own, again, up to three times.
    const q = pool(2);
    const lone = q.runs.submit(job(0));
    for (let k = 0; k < 3; k++) q.posted[k].thread.events.gone(refused);
    await assert.rejects(lone, /EMFILE/);
    assert.strictEqual(q.posted.length, 3);
    // A thread that answered once and then ends fails its run: no second try.
    const r = pool(1);
    const first = r.runs.submit(job(0)), second = r.runs.submit(job(1));
    r.answer(0, {result});
    await first;
    r.posted[1].thread.events.gone(new Error("out of memory"));
    await assert.rejects(second, /out of memory/);
});

test("threads start only where the descriptors left leave room for them", async () => {
    const seen = [];
    const runs = newRuns({size: 8, spawn: (events) => { seen.push(events); return {post() {}, terminate() {}, ref() {}, unref() {}}; },
                          unblock() {}, room: (alive) => (alive < 2 ? 2 : 0)});
    [0, 1, 2, 3].forEach((n) => runs.submit(job(n)));
    assert.strictEqual(seen.length, 2);
    assert.deepStrictEqual(runs.state(), {queued: 2, running: 2, threads: 2});
});
