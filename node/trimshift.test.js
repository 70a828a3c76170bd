// The library, as a caller meets it: the package as built
// (TRIMSHIFT_NODE_PACKAGE, else build-web/node/package), run on files in a
// folder of the test's own. The command itself is run by the end-to-end
// suite, as the native tool is.
import test from "node:test";
import assert from "node:assert";
import {execFileSync, spawnSync} from "node:child_process";
import fs from "node:fs";
import {createRequire} from "node:module";
import os from "node:os";
import path from "node:path";
import url from "node:url";
import util from "node:util";

const here = path.dirname(url.fileURLToPath(import.meta.url));
const packageDir = path.resolve(process.env.TRIMSHIFT_NODE_PACKAGE || path.join(here, "..", "build-web", "node", "package"));
// As a caller of CommonJS requires it.
const trimshift = createRequire(import.meta.url)(packageDir);
const sample = path.join(packageDir, "sample");

const folders = [];
test.after(() => folders.forEach((dir) => fs.rmSync(dir, {recursive: true, force: true})));

function folder() {
    folders.push(fs.mkdtempSync(path.join(os.tmpdir(), "trimshift-node-")));
    return folders[folders.length - 1];
}

test("the sample gives the shipped result, as text and as numbers", async () => {
    const out = path.join(folder(), "out.3do");
    const r = await trimshift.run(path.join(sample, "model.3do"), out, 10, "-2.5", 0.125);
    assert.strictEqual(r.status, 0);
    assert.strictEqual(r.message, null);
    assert.strictEqual(r.stderr, "");
    assert.strictEqual(r.stdout, fs.readFileSync(path.join(sample, "model-shifted.txt"), "utf8"));
    assert.ok(fs.readFileSync(out).equals(fs.readFileSync(path.join(sample, "model-shifted.3do"))));
    assert.strictEqual(r.records.length, 32);
    // Each record's numbers are those its report line prints.
    const lines = r.stdout.split("\n").filter((line) => /^\d\d: /.test(line));
    r.records.forEach((record, i) => {
        assert.strictEqual(record[0], i);
        const printed = lines[i].match(/[-+]\d+\.\d+/g).map(Number);
        record.slice(1).forEach((value, k) => assert.ok(Math.abs(value - printed[k]) <= 5e-7, lines[i]));
        // The shift is a sum in single precision.
        for (let k = 0; k < 3; k++) {
            assert.strictEqual(record[4 + k], Math.fround(record[1 + k] + Math.fround([10, -2.5, 0.125][k])));
        }
    });
});

test("refusals and failures are told by name, and runs go on after them", async () => {
    const dir = folder();
    // A model of the test's own: the package's may be another user's,
    // which no run may open for writing.
    const model = path.join(dir, "model.3do");
    fs.copyFileSync(path.join(sample, "model.3do"), model);
    const cases = [
        {args: [path.join(dir, "missing.3do"), path.join(dir, "a.3do"), 1, 2, 3], message: "cannot-open", status: 0},
        {args: [model, model, 1, 2, 3], message: "same-file", status: 0},
        {args: [model, path.join(dir, "b.3do"), "1e39", 2, 3], message: "out-of-range", status: 0},
        {args: [model, "/dev/full", 1, 2, 3], message: "write-file", status: -1},
    ];
    for (const c of cases) {
        const r = await trimshift.run(...c.args);
        assert.strictEqual(r.message, c.message, c.message);
        assert.strictEqual(r.status, c.status, c.message);
        assert.notStrictEqual(r.stderr, "", c.message);
    }
    assert.ok(!fs.existsSync(path.join(dir, "a.3do")));
    assert.ok(!fs.existsSync(path.join(dir, "b.3do")));
    // The instance that ran them runs the next model whole.
    const out = path.join(dir, "after.3do");
    const r = await trimshift.run(model, out, 10, -2.5, 0.125);
    assert.strictEqual(r.status, 0);
    assert.strictEqual(r.records.length, 32);
    assert.ok(fs.readFileSync(out).equals(fs.readFileSync(path.join(sample, "model-shifted.3do"))));
});

test("the library keeps its streams: they write into no file, even where the process's do", () => {
    // The command refuses an output that its standard output writes into;
    // run() keeps the report, so the same output is no stream's.
    const dir = folder();
    const out = path.join(dir, "out.3do");
    const fd = fs.openSync(out, "w");
    const script = "require(process.argv[1]).run(...process.argv.slice(2))" +
                   ".then((r) => process.stderr.write(r.status + ' ' + r.message + ' ' + r.records.length))";
    const child = spawnSync(
        process.execPath, ["-e", script, packageDir, path.join(sample, "model.3do"), out, "10", "-2.5", "0.125"],
        {stdio: ["ignore", fd, "pipe"]});
    fs.closeSync(fd);
    assert.strictEqual(child.stderr.toString(), "0 null 32");
    assert.ok(fs.readFileSync(out).equals(fs.readFileSync(path.join(sample, "model-shifted.3do"))));
});

test("a negative zero offset is the tool's -0, as typed", async () => {
    // A zero offset keeps the sign of the coordinate it is added to only
    // where it is -0: -0 + -0 is -0, +0 + -0 is +0.
    const dir = folder();
    // The sample with its first record's y a negative zero: record 00 is
    // (1, 0, 0), the only such twelve bytes in the sample.
    const bytes = fs.readFileSync(path.join(sample, "model.3do"));
    const at = bytes.indexOf(Buffer.from([0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0]));
    assert.ok(at > 0);
    bytes.writeUInt32LE(0x80000000, at + 4);
    const model = path.join(dir, "model.3do");
    fs.writeFileSync(model, bytes);
    const typed = await trimshift.run(model, path.join(dir, "typed.3do"), "-0", "-0", "-0");
    const given = await trimshift.run(model, path.join(dir, "given.3do"), -0, -0, -0);
    assert.strictEqual(given.stdout, typed.stdout);
    assert.ok(fs.readFileSync(path.join(dir, "given.3do")).equals(fs.readFileSync(path.join(dir, "typed.3do"))));
    assert.deepStrictEqual(given.records[0], [0, 1, -0, 0, 1, -0, 0]);
    const plus = await trimshift.run(model, path.join(dir, "plus.3do"), 0, 0, 0);
    assert.deepStrictEqual(plus.records[0], [0, 1, -0, 0, 1, 0, 0]);
});

test("the import form gives the same exports", async () => {
    const form = await import(path.join(packageDir, "lib", "trimshift.mjs"));
    const {run} = form;
    assert.strictEqual(form.default, trimshift);
    // Every export of require("trimshift") by its own name, none else.
    assert.deepStrictEqual(Object.keys(form).filter((k) => k !== "default").sort(), Object.keys(trimshift).sort());
    for (const name of Object.keys(trimshift)) assert.strictEqual(form[name], trimshift[name], name);
    const r = await run(path.join(sample, "model.3do"), path.join(folder(), "out.3do"), 10, -2.5, 0.125);
    assert.strictEqual(r.status, 0);
});

test("arguments are checked as Node's own calls check theirs, before any file is touched", async () => {
    const dir = folder();
    const model = path.join(sample, "model.3do"), out = path.join(dir, "out.3do");
    const cases = [
        {args: [model, out, 1, 2], code: "ERR_MISSING_ARGS"},
        {args: [], code: "ERR_MISSING_ARGS"},
        {args: [model, out, 1, 2, 3, {}, 7], code: "ERR_INVALID_ARG_COUNT"},
        {args: [model + "\0.bak", out, 1, 2, 3], code: "ERR_INVALID_ARG_VALUE"},
        {args: [model, out + "\0/../x", 1, 2, 3], code: "ERR_INVALID_ARG_VALUE"},
        {args: [model, Buffer.from(out + "\0"), 1, 2, 3], code: "ERR_INVALID_ARG_VALUE"},
        {args: [model, out, "1\0", 2, 3], code: "ERR_INVALID_ARG_VALUE"},
        {args: [42, out, 1, 2, 3], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, null, 1, 2, 3], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, new URL("http://example.com/out.3do"), 1, 2, 3], code: "ERR_INVALID_URL_SCHEME"},
        {args: [model, out, undefined, 2, 3], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, out, 1, null, 3], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, out, 1, 2, true], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, out, 1n, 2, 3], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, out, 1, 2, 3, "options"], code: "ERR_INVALID_ARG_TYPE"},
        {args: [model, out, 1, 2, 3, {signal: {}}], code: "ERR_INVALID_ARG_TYPE"},
    ];
    for (const c of cases) {
        await assert.rejects(trimshift.run(...c.args), (e) => e instanceof TypeError && e.code === c.code,
                             c.code + ": " + c.args.length + " arguments");
    }
    assert.deepStrictEqual(fs.readdirSync(dir), []);
});

test("a path may be a string, a Buffer or a file: URL; a relative one is the system's to resolve", async () => {
    const dir = folder();
    const model = path.join(sample, "model.3do"), shipped = fs.readFileSync(path.join(sample, "model-shifted.3do"));
    for (const [name, out] of [["buffer", Buffer.from(path.join(dir, "buffer.3do"))],
                               ["url", url.pathToFileURL(path.join(dir, "url.3do"))]]) {
        const r = await trimshift.run(model, out, 10, -2.5, 0.125);
        assert.strictEqual(r.complete, true, name);
        assert.ok(fs.readFileSync(path.join(dir, name + ".3do")).equals(shipped), name);
    }
    const before = process.cwd();
    try {
        // Relative names from the folder the process is in, after a chdir too.
        fs.mkdirSync(path.join(dir, "sub"));
        process.chdir(dir);
        assert.strictEqual((await trimshift.run(model, "here.3do", 10, -2.5, 0.125)).complete, true);
        process.chdir("sub");
        assert.strictEqual((await trimshift.run("../here.3do", "there.3do", 0, 0, 0)).complete, true);
        assert.ok(fs.readFileSync(path.join(dir, "here.3do")).equals(shipped));
        assert.ok(fs.readFileSync(path.join(dir, "sub", "there.3do")).equals(shipped));
        // A working folder whose name is near the system's limit, and a
        // relative name that would take the two past it together.
        process.chdir(dir);
        const steps = [];
        for (let length = dir.length; length < 4045; length += steps[steps.length - 1].length + 1) {
            steps.push("d".repeat(Math.min(200, 4045 - length - 1)));
            fs.mkdirSync(steps[steps.length - 1]);
            process.chdir(steps[steps.length - 1]);
        }
        assert.strictEqual(process.cwd().length, 4045);
        const long = "n".repeat(240) + ".3do";
        const r = await trimshift.run(model, long, 10, -2.5, 0.125);
        assert.strictEqual(r.complete, true, r.stderr);
        assert.ok(fs.readFileSync(long).equals(shipped));
        // Taken down from inside: no name of it from outside is short enough.
        fs.unlinkSync(long);
        for (const step of steps.reverse()) {
            process.chdir("..");
            fs.rmdirSync(step);
        }
        // The working folder removed: absolute names still run.
        const gone = path.join(dir, "gone");
        fs.mkdirSync(gone);
        process.chdir(gone);
        fs.rmdirSync(gone);
        const absolute = await trimshift.run(model, path.join(dir, "absolute.3do"), 10, -2.5, 0.125);
        assert.strictEqual(absolute.complete, true, absolute.stderr);
    } finally {
        process.chdir(before);
    }
});

test("offsets that are no finite number are refused by the tool, as +NAN, +INF and -INF are", async () => {
    const dir = folder();
    for (const [value, named] of [[NaN, "+NAN"], [Infinity, "+INF"], [-Infinity, "-INF"], [1e39, "1e+39"]]) {
        const out = path.join(dir, "out.3do");
        const r = await trimshift.run(path.join(sample, "model.3do"), out, 0, value, 0);
        assert.strictEqual(r.status, 0, named);
        assert.strictEqual(r.message, "out-of-range", named);
        assert.strictEqual(r.stderr, "Offset out of range: " + named + "\n");
        assert.strictEqual(r.complete, false);
        assert.ok(!fs.existsSync(out), named);
    }
});

test("offsets of any length are read whole", async () => {
    const zeros = "0".repeat(200000);
    const dir = folder();
    const long = await trimshift.run(path.join(sample, "model.3do"), path.join(dir, "long.3do"), zeros + "10",
                                     "-" + zeros + "2.5", zeros + "0.125");
    assert.strictEqual(long.complete, true);
    assert.ok(fs.readFileSync(path.join(dir, "long.3do")).equals(fs.readFileSync(path.join(sample, "model-shifted.3do"))));
    const huge = await trimshift.run(path.join(sample, "model.3do"), path.join(dir, "huge.3do"), "1" + zeros, 0, 0);
    assert.strictEqual(huge.message, "out-of-range");
});

// A sparse model of `size` bytes with the sample's block at its end: a run
// long enough to be seen running.
function bigModel(dir, size) {
    const model = path.join(dir, "big.3do"), block = fs.readFileSync(path.join(sample, "model.3do"));
    const fd = fs.openSync(model, "w");
    fs.writeSync(fd, block, 0, block.length, size - block.length);
    fs.closeSync(fd);
    return model;
}

test("a run leaves the caller's event loop free", async () => {
    const dir = folder();
    const model = bigModel(dir, 768 << 20);
    let ticks = 0;
    const timer = setInterval(() => ticks++, 5);
    const started = Date.now();
    const r = await trimshift.run(model, path.join(dir, "out.3do"), 1, 2, 3);
    const took = Date.now() - started;
    clearInterval(timer);
    assert.strictEqual(r.complete, true);
    // The timer went on through the run, at a tick every few milliseconds.
    assert.ok(ticks >= took / 25, ticks + " ticks in " + took + " ms");
});

test("an AbortSignal stops a run, and the runs after it go on", async (t) => {
    // One thread: the second run waits for the first.
    trimshift.setThreads(1);
    t.after(() => trimshift.setThreads(os.availableParallelism()));
    const dir = folder();
    const model = bigModel(dir, 1 << 30);
    const already = AbortSignal.abort();
    await assert.rejects(trimshift.run(model, path.join(dir, "never.3do"), 1, 2, 3, {signal: already}),
                         {name: "AbortError", code: "ABORT_ERR"});
    const stop = new AbortController(), queued = new AbortController();
    const running = assert.rejects(trimshift.run(model, path.join(dir, "stopped.3do"), 1, 2, 3, {signal: stop.signal}),
                                   {name: "AbortError"});
    const waiting = assert.rejects(trimshift.run(model, path.join(dir, "waiting.3do"), 1, 2, 3, {signal: queued.signal}),
                                   {name: "AbortError"});
    queued.abort();
    setTimeout(() => stop.abort(), 20);
    await running;
    await waiting;
    // The stopped run failed part way: what it left is shorter than the model.
    assert.ok(fs.statSync(path.join(dir, "stopped.3do")).size < 1 << 30);
    assert.ok(!fs.existsSync(path.join(dir, "never.3do")) && !fs.existsSync(path.join(dir, "waiting.3do")));
    const r = await trimshift.run(path.join(sample, "model.3do"), path.join(dir, "after.3do"), 10, -2.5, 0.125);
    assert.strictEqual(r.complete, true);
});

test("a number offset is rounded once, to the nearest single-precision value", async () => {
    // 1 + 2^-24 is halfway between 1 and the next single; it rounds to
    // even, 1. Its shortest text, 1.0000000596046448, is past the half.
    const dir = folder(), model = path.join(sample, "model.3do");
    const number = await trimshift.run(model, path.join(dir, "number.3do"), 1 + 2 ** -24, 0, 0);
    const one = await trimshift.run(model, path.join(dir, "one.3do"), "1", 0, 0);
    const shortest = await trimshift.run(model, path.join(dir, "shortest.3do"), String(1 + 2 ** -24), 0, 0);
    assert.strictEqual(number.records[0][4], 2);
    assert.ok(fs.readFileSync(path.join(dir, "number.3do")).equals(fs.readFileSync(path.join(dir, "one.3do"))));
    assert.strictEqual(number.stdout, one.stdout);
    assert.strictEqual(shortest.records[0][4], Math.fround(1 + Math.fround(1 + 2 ** -23)));
    // Past single precision by a hair (the halfway point to 2^128 and
    // above), a number is refused; below it, it is the largest single.
    const top = 2 ** 128 - 2 ** 103;
    assert.strictEqual((await trimshift.run(model, path.join(dir, "top.3do"), top, 0, 0)).message, "out-of-range");
    const below = await trimshift.run(model, path.join(dir, "below.3do"), top - 2 ** 75, 0, 0);
    assert.strictEqual(below.records[0][4], Math.fround(2 ** 128 - 2 ** 104));
});

test("main() checks its arguments as run() does, before any file is touched", async () => {
    const dir = folder();
    const cases = [
        {args: [], code: "ERR_INVALID_ARG_TYPE"},
        {args: ["s.3do"], code: "ERR_INVALID_ARG_TYPE"},
        {args: [[path.join(dir, "a.3do"), 1]], code: "ERR_INVALID_ARG_TYPE"},
        {args: [[path.join(dir, "a.3do"), path.join(dir, "b\0.3do"), "1", "2", "3"]], code: "ERR_INVALID_ARG_VALUE"},
        {args: [[Buffer.from("a\0")]], code: "ERR_INVALID_ARG_VALUE"},
    ];
    for (const c of cases) {
        await assert.rejects(trimshift.main(...c.args), (e) => e instanceof TypeError && e.code === c.code,
                             c.code + ": " + util.inspect(c.args));
    }
    assert.deepStrictEqual(fs.readdirSync(dir), []);
    for (const count of [0, 1.5, "2", -1]) {
        assert.throws(() => trimshift.setThreads(count), {name: "RangeError", code: "ERR_OUT_OF_RANGE"});
    }
});

function fifo(dir, name) {
    const p = path.join(dir, name);
    execFileSync("mkfifo", [p]);
    return p;
}

// How many descriptors of this process, but `mine`, are open on the file `p`.
function openOn(p, mine) {
    return fs.readdirSync("/proc/self/fd").filter((fd) => {
        try {
            return Number(fd) !== mine && fs.readlinkSync("/proc/self/fd/" + fd) === p;
        } catch {
            return false;
        }
    }).length;
}

async function until(check, what) {
    for (const end = Date.now() + 20000; !check();) {
        if (Date.now() > end) assert.fail("never: " + what);
        await new Promise((r) => setTimeout(r, 10));
    }
}

test("runs go side by side, each in a thread of its own", {skip: process.platform !== "linux"}, async (t) => {
    // Three runs, each reading a FIFO of its own that holds nothing yet:
    // all three have theirs open at once, each in a thread of its own,
    // and each completes once fed.
    trimshift.setThreads(3);
    t.after(() => trimshift.setThreads(os.availableParallelism()));
    const dir = folder(), shipped = fs.readFileSync(path.join(sample, "model-shifted.3do"));
    const fifos = [0, 1, 2].map((i) => fifo(dir, "in" + i));
    const writers = fifos.map((f) => fs.openSync(f, fs.constants.O_RDWR));
    const runs = fifos.map((f, i) => trimshift.run(f, path.join(dir, "out" + i + ".3do"), 10, -2.5, 0.125));
    await until(() => fifos.every((f, i) => openOn(f, writers[i]) > 0), "three runs reading at once");
    writers.forEach((w) => {
        fs.writeSync(w, fs.readFileSync(path.join(sample, "model.3do")));
        fs.closeSync(w);
    });
    for (const r of await Promise.all(runs)) assert.strictEqual(r.complete, true);
    for (const i of [0, 1, 2]) assert.ok(fs.readFileSync(path.join(dir, "out" + i + ".3do")).equals(shipped));
});

test("an abort reaches a run that waits on a FIFO, to open, read or write it", {skip: process.platform !== "linux"},
     async (t) => {
    trimshift.setThreads(1); // the run after it waits for its thread
    t.after(() => trimshift.setThreads(os.availableParallelism()));
    const dir = folder(), model = path.join(sample, "model.3do");
    const big = bigModel(dir, 64 << 20);
    const c = fs.constants;
    const cases = [
        // No writer ever comes.
        {what: "open to read", run: () => [fifo(dir, "a"), path.join(dir, "a.3do")]},
        // A writer that holds it open and writes a part, then nothing.
        {what: "read", run: () => {
            const f = fifo(dir, "b");
            const held = fs.openSync(f, c.O_RDWR);
            fs.writeSync(held, fs.readFileSync(model).subarray(0, 100));
            return [f, path.join(dir, "b.3do"), held];
        }},
        // No reader ever comes.
        {what: "open to write", run: () => [model, fifo(dir, "c")]},
        // A reader that never reads: the pipe fills.
        {what: "write", run: () => {
            const f = fifo(dir, "d");
            return [big, f, fs.openSync(f, c.O_RDONLY | c.O_NONBLOCK)];
        }},
    ];
    for (const k of cases) {
        const [input, output, held] = k.run();
        const stop = new AbortController();
        const running = trimshift.run(input, output, 1, 2, 3, {signal: stop.signal});
        const after = trimshift.run(model, path.join(dir, "after.3do"), 10, -2.5, 0.125);
        await new Promise((r) => setTimeout(r, 300)); // well inside its wait
        const aborted = Date.now();
        stop.abort();
        await assert.rejects(running, {name: "AbortError"}, k.what);
        const took = Date.now() - aborted;
        // Within a second, not when the other end moves (it never does).
        assert.ok(took < 1000, k.what + ": " + took + " ms");
        assert.strictEqual((await after).complete, true, k.what);
        if (held !== undefined) fs.closeSync(held);
    }
});

test("a process whose run was stopped on a FIFO that stays open ends as its work does", {skip: process.platform !== "linux"},
     () => {
    const dir = folder();
    const f = fifo(dir, "held");
    const held = fs.openSync(f, fs.constants.O_RDWR); // a writer that never writes, nor closes
    const script = "const t = require(process.argv[1]); const stop = new AbortController();" +
                   "t.run(process.argv[2], process.argv[3], 1, 2, 3, {signal: stop.signal})" +
                   ".catch((e) => process.stdout.write(e.name));" +
                   "setTimeout(() => stop.abort(), 200);";
    const child = spawnSync(process.execPath, ["-e", script, packageDir, f, path.join(dir, "out.3do")],
                            {timeout: 20000, encoding: "utf8"});
    fs.closeSync(held);
    assert.strictEqual(child.error, undefined, "the process never ended");
    assert.strictEqual(child.stdout, "AbortError");
    assert.strictEqual(child.status, 0);
});

test("under a low limit of descriptors, the runs take the threads that could start", {skip: process.platform !== "linux"},
     () => {
    // Node takes about 20 descriptors, and each thread 6 with its run's
    // two files: at 40, three threads start and a fourth cannot; all 20
    // runs complete on the three.
    const dir = folder();
    const script = "const t = require(process.argv[1]);" +
                   "Promise.all(Array.from({length: 20}, (_, i) => t.run(process.argv[2], process.argv[3] + i + '.3do', 1, 2, 3)))" +
                   ".then((rs) => process.stdout.write(rs.filter((r) => r.complete).length + ' complete'), " +
                   "(e) => process.stdout.write(e.message));";
    const child = spawnSync("bash", ["-c", "ulimit -n 40 && exec \"$@\"", "bash", process.execPath, "-e", script, packageDir,
                                     path.join(sample, "model.3do"), path.join(dir, "out")], {encoding: "utf8", timeout: 60000});
    assert.strictEqual(child.stdout, "20 complete", child.stderr);
});

test("process.exit() while a run is under way ends it where it is, and nothing says so", () => {
    // The run's thread ends with the process: its output holds what it
    // wrote by then, and no promise settles.
    const dir = folder();
    const model = bigModel(dir, 256 << 20), out = path.join(dir, "out.3do");
    const script = "const t = require(process.argv[1]);" +
                   "t.run(process.argv[2], process.argv[3], 1, 2, 3).then(() => process.stdout.write('settled'));" +
                   "const fs = require('fs');" +
                   "const timer = setInterval(() => { if (fs.existsSync(process.argv[3])) process.exit(0); }, 1);";
    const child = spawnSync(process.execPath, ["-e", script, packageDir, model, out], {encoding: "utf8", timeout: 60000});
    assert.strictEqual(child.status, 0);
    assert.strictEqual(child.stdout, "");
    assert.strictEqual(child.stderr, "");
    assert.ok(fs.statSync(out).size < 256 << 20, "the run completed before the process ended");
});

test("the README names every message the tool has, by its name, and no other", () => {
    const source = fs.readFileSync(path.join(here, "..", "src", "core", "messages.cpp"), "utf8");
    const tool = [...source.matchAll(/\{"([a-z-]+)", k\w+\}/g)].map((m) => m[1]).sort();
    const readme = fs.readFileSync(path.join(packageDir, "README.md"), "utf8");
    const paragraph = /The messages' names:([^]*?)\n\n/.exec(readme);
    assert.ok(paragraph, "the README has no list of the messages' names");
    const named = [...paragraph[1].matchAll(/`([a-z-]+)`/g)].map((m) => m[1]).sort();
    assert.ok(tool.length > 10);
    assert.deepStrictEqual(named, tool);
});
