// The batch's parts: what runs at once within what each browser holds,
// without a browser, by the capacities storage.js gives.
import test from "node:test";
import assert from "node:assert";
import * as Batch from "./plan.js";
import {kShares as shares} from "../storage/storage.js";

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
