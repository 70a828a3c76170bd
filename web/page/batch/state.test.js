// A batch's state on every path a user takes, without a browser: what each
// row says, what the headline counts, what stays offered, as runs end,
// parts are offered, downloaded and let go of, and the user cancels.
import test from "node:test";
import assert from "node:assert";
import * as S from "./state.js";
import {notRun, failure} from "../words.js";

function ran(fields) {
    const r = {status: 0, stdout: "", stderr: "", message: null, records: [[0, 1, 0, 0, 2, 0, 0]], outputSize: 656,
               output: {size: 656}, bytes: new Uint8Array(4), readFailure: null, writeFailure: null, storageLost: false,
               ...fields};
    r.complete = r.status === 0 && r.message === null;
    return r;
}
const shifted = ran({}), copied = ran({records: []}), cut = ran({status: -1, message: "read-helm", stderr: "ERROR\n"});
const full = ran({status: -1, message: "write-file", stderr: "ERROR\n", writeFailure: "QuotaExceededError"});
const cancelled = failure(new DOMException("stopped", "AbortError"), false);

// A batch of `n` models, planned in `parts`, the rest not run for `why`.
function batch(n, parts, notRunIndices = []) {
    const b = S.newBatch(Array.from({length: n}, (_, i) => ({path: "m" + i + ".3do", file: {size: 656}})));
    S.planned(b, parts, notRunIndices.map((index) => ({index, result: {failure: "Not run: too large", tooLarge: true}})));
    return b;
}

function rows(b) {
    return b.models.map((m, i) => S.rowState(b, i));
}

test("a row is Done only once its part offers its copy; a let-go part's copies undownloaded are never Done", () => {
    const b = batch(4, [[0, 1], [2, 3]]);
    S.partStarted(b, 0);
    assert.deepStrictEqual(rows(b), [null, null, null, null]);
    S.ended(b, 0, shifted);
    S.ended(b, 1, cut);
    assert.deepStrictEqual(rows(b).slice(0, 2), ["Shifted", "Failed"]);
    assert.deepStrictEqual(S.offerable(b, 0), [0]);
    S.partOffered(b, 0, "models-shifted-1-of-2.zip", {0: "m0.3do"});
    assert.deepStrictEqual(rows(b).slice(0, 2), ["Done", "Failed"]);
    // Let go of undownloaded, as the next part starts.
    S.partLetGo(b, 0);
    S.partStarted(b, 1);
    assert.deepStrictEqual(rows(b).slice(0, 2), ["Shifted, not downloaded", "Failed"]);
    S.ended(b, 2, copied);
    S.ended(b, 3, shifted);
    S.partOffered(b, 1, "models-shifted-2-of-2.zip", {2: "m2.3do", 3: "m3 (2).3do"});
    S.partPressed(b, 1);
    assert.deepStrictEqual(rows(b), ["Shifted, not downloaded", "Failed", "Done", "Done"]);
    // The page refers to no copy of a part it let go of.
    assert.deepStrictEqual([b.models[0].result.output, b.models[0].result.bytes], [null, null]);
    assert.deepStrictEqual(S.tally(b), {shifted: 1, copied: 1, failed: 1, notRun: 0, dropped: 1});
    // The zip name of each row stays its own part's.
    assert.deepStrictEqual(b.models.map((m) => m.stored), ["m0.3do", null, "m2.3do", "m3 (2).3do"]);
});

test("a part downloaded before it is let go of keeps its rows Done", () => {
    const b = batch(2, [[0], [1]]);
    S.partStarted(b, 0);
    S.ended(b, 0, shifted);
    S.partOffered(b, 0, "a.zip", {0: "m0.3do"});
    S.partPressed(b, 0);
    S.partLetGo(b, 0);
    S.partStarted(b, 1);
    assert.strictEqual(S.rowState(b, 0), "Done");
});

test("cancel mid-part: what completed stays to be offered, the runs under way and waiting are not run", () => {
    const b = batch(5, [[0, 1, 2, 3], [4]]);
    S.partStarted(b, 0);
    S.ended(b, 0, shifted);
    S.ended(b, 1, copied);
    S.ended(b, 2, cancelled); // its run rejected as the user cancelled
    S.cancelled(b, notRun());
    assert.deepStrictEqual(rows(b), ["Shifted", "Shifted", "Not run", "Not run", "Not run"]);
    // The part offers exactly the two that completed.
    assert.deepStrictEqual(S.offerable(b, 0), [0, 1]);
    S.partOffered(b, 0, "models-shifted-1-of-2.zip", {0: "m0.3do", 1: "m1.3do"});
    assert.deepStrictEqual(rows(b), ["Done", "Done", "Not run", "Not run", "Not run"]);
    assert.deepStrictEqual(S.tally(b), {shifted: 1, copied: 1, failed: 0, notRun: 3, dropped: 0});
    assert.strictEqual(b.phase, "cancelled");
});

test("a cancel where nothing completed offers nothing, and says no row is Done", () => {
    const b = batch(3, [[0, 1, 2]]);
    S.partStarted(b, 0);
    S.ended(b, 0, cut);
    S.cancelled(b, notRun());
    assert.deepStrictEqual(S.offerable(b, 0), []);
    S.partEmpty(b, 0);
    S.batchEnded(b, notRun());
    assert.deepStrictEqual(rows(b), ["Failed", "Not run", "Not run"]);
});

test("copies the browser no longer holds are lost, never Done", () => {
    const b = batch(2, [[0, 1]]);
    S.partStarted(b, 0);
    S.ended(b, 0, shifted);
    S.ended(b, 1, full);
    // What the tool wrote before the disk filled is kept for no one.
    assert.deepStrictEqual([S.shifted(b, 0), S.shifted(b, 1)], [true, false]);
    S.partLost(b, 0);
    S.batchEnded(b, notRun());
    assert.deepStrictEqual(rows(b), ["Lost", "Failed"]);
    assert.deepStrictEqual(S.tally(b), {shifted: 0, copied: 0, failed: 2, notRun: 0, dropped: 0});
});

test("the plan's models not run are counted from the start, and a batch's count is one count", () => {
    const b = batch(8, [[0]], [1, 2, 3, 4, 5, 6, 7]);
    assert.deepStrictEqual(rows(b), [null, "Not run", "Not run", "Not run", "Not run", "Not run", "Not run", "Not run"]);
    S.partStarted(b, 0);
    S.ended(b, 0, shifted);
    S.partOffered(b, 0, "models-shifted.zip", {0: "m0.3do"});
    assert.deepStrictEqual(S.tally(b), {shifted: 1, copied: 0, failed: 0, notRun: 7, dropped: 0});
});

test("a second batch starts from nothing of the first", () => {
    const first = batch(2, [[0, 1]]);
    S.partStarted(first, 0);
    S.ended(first, 0, shifted);
    const second = batch(2, [[0, 1]]);
    assert.deepStrictEqual(rows(second), [null, null]);
    assert.strictEqual(second.facts, null);
});
