// The batch's parts: what runs at once within what each browser holds,
// without a browser, by the capacities storage.js gives; and the words of
// a part and of a batch's end.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
globalThis.TrimshiftFormat = require("./format.js");
globalThis.TrimshiftNames = require("./names.js");
const Batch = require("./batch.js");
const {shares} = require("./storage.js");

const GiB = 1 << 30, MiB = 1 << 20;
// The capacities as storage.js gives them for each engine (Chromium's with
// a profile's disk of 100 GiB: 2 GiB in memory and a tenth of the disk).
const firefox = {bytes: GiB, where: "memory", frees: true, ...shares};
const webkit = {bytes: GiB, where: "memory", frees: false, ...shares};
const chromium = {bytes: 12 * GiB, where: "memory and on disk", frees: true, ...shares};

test("a batch that the browser holds at once is one part", () => {
    for (const room of [firefox, webkit, chromium]) {
        const plan = Batch.plan([300 * MiB, 200 * MiB, 100 * MiB, 1000], room);
        assert.deepStrictEqual(plan, {parts: [[0, 1, 2, 3]], tooLarge: [], tooLargeInParts: [], notHeld: []});
    }
});

test("a larger batch runs in parts of under half what the browser holds, where it frees a part let go of", () => {
    // Two parts at once, the one let go of and the next, take no more than
    // a batch in one part may.
    assert.ok(2 * shares.partShare <= shares.wholeShare);
    const sizes = Array(8).fill(400 * MiB);
    assert.deepStrictEqual(Batch.plan(sizes, firefox).parts, [[0], [1], [2], [3], [4], [5], [6], [7]]);
    assert.deepStrictEqual(Batch.plan(Array(8).fill(200 * MiB), firefox).parts, [[0, 1], [2, 3], [4, 5], [6, 7]]);
    assert.deepStrictEqual(Batch.plan(Array(8).fill(512 * MiB), firefox).tooLargeInParts, [0, 1, 2, 3, 4, 5, 6, 7]);
    // A model over a part's share would be a part more than the browser
    // holds beside the part before: not run in parts; more than all of it
    // is too large anywhere. Alone, a model of 1 GiB runs.
    const plan = Batch.plan([700 * MiB, 100 * MiB, GiB + 1, 300 * MiB], firefox);
    assert.deepStrictEqual(plan, {parts: [[1, 3]], tooLarge: [2], tooLargeInParts: [0], notHeld: []});
    assert.deepStrictEqual(Batch.plan([GiB, 600 * MiB], firefox).tooLargeInParts, [0, 1]);
    assert.deepStrictEqual(Batch.plan([GiB], firefox).parts, [[0]]);
    assert.deepStrictEqual(Batch.plan(Array(30).fill(GiB), chromium).parts.map((p) => p.length),
                           [5, 5, 5, 5, 5, 5]);
});

test("where the browser frees nothing, the first part runs and the rest are not held", () => {
    const plan = Batch.plan([600 * MiB, 600 * MiB, 100 * MiB, 2 * GiB], webkit);
    assert.deepStrictEqual(plan, {parts: [[0]], tooLarge: [3], tooLargeInParts: [], notHeld: [1, 2]});
});

test("each part's zip is named for its part", () => {
    assert.strictEqual(Batch.zipName("ship", 0, 1), "ship-shifted.zip");
    assert.strictEqual(Batch.zipName("models", 1, 3), "models-shifted-2-of-3.zip");
    assert.strictEqual(Batch.reportName(0, 1), "trimshift-report.txt");
    assert.strictEqual(Batch.reportName(2, 3), "trimshift-report-3-of-3.txt");
});

test("models in no zip are said in the headline and named in the note, never plain Done", () => {
    // WebKit frees nothing: 3 of 8 run, the rest are not, and not green.
    const held = Batch.partWords({k: 0, count: 1, models: 8, inPart: 3, done: 3, copied: 0, room: webkit,
                                  folder: "ship", report: "trimshift-report.txt", renamed: false, dropped: 0,
                                  notRun: ["d.3do", "e.3do", "f.3do", "g.3do", "h.3do"]});
    assert.strictEqual(held.verdict, "Done: 3 of 8 models shifted; 5 models not run");
    assert.strictEqual(held.className, "partial");
    assert.match(held.meaning, /Not in the zip, since they were not run: d\.3do, e\.3do, f\.3do, g\.3do, h\.3do;/);
    assert.match(held.meaning, /offers to shift only those not yet shifted\.$/);
    // A part let go of undownloaded: the next part's headline says so.
    const after = Batch.partWords({k: 1, count: 2, models: 4, inPart: 2, done: 2, copied: 0, room: firefox,
                                   folder: null, report: "trimshift-report-2-of-2.txt", renamed: false,
                                   notRun: [], dropped: 2});
    assert.strictEqual(after.verdict, "Done: part 2 of 2, 2 of 2 models shifted; 2 models of earlier parts shifted, " +
                       "not downloaded");
    assert.strictEqual(after.className, "partial");
    assert.match(Batch.endWords({k: 1, count: 2, before: 2, dropped: 2}).meaning,
                 /2 models were shifted in a part let go of before its zip was downloaded/);
});

test("a part's words and a batch's end", () => {
    const base = {k: 0, count: 1, models: 3, inPart: 3, done: 3, copied: 1, room: firefox, folder: "ship",
                  report: "trimshift-report.txt", renamed: false, notRun: [], dropped: 0};
    assert.deepStrictEqual([Batch.partWords(base).verdict, Batch.partWords(base).className],
                           ["Done: all 3 models: 2 shifted, 1 copied unchanged", "ok"]);
    const part = Batch.partWords({...base, k: 1, count: 3, inPart: 2, done: 1, copied: 0, renamed: true});
    assert.strictEqual(part.verdict, "Done: part 2 of 3, 1 of 2 models shifted");
    assert.strictEqual(part.className, "partial");
    assert.match(part.meaning, /in 3 parts, each a zip of its own: download this one, then shift the next/);
    assert.match(part.meaning, /A model that failed or was not run is not in the zip\. Names that not every/);
    assert.strictEqual(Batch.endWords({cancelled: true, k: 0, count: 1, before: 0}).verdict, "Cancelled");
    assert.strictEqual(Batch.endWords({k: 2, count: 3, before: 4}).verdict, "Failed: no model of part 3 of 3 was shifted");
    assert.strictEqual(Batch.endWords({gone: true, k: 0, count: 1, before: 0}).verdict,
                       "Failed: the browser no longer holds the shifted copies");
});
