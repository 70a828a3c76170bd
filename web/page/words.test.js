// The page's words for a part of a batch and for a batch's end, as the
// capacities storage.js gives them for each engine.
import test from "node:test";
import assert from "node:assert";
import * as Batch from "./words.js";
import {kShares as shares} from "./storage/storage.js";

const GiB = 1 << 30;
const firefox = {bytes: GiB, where: "memory", frees: true, ...shares};
const webkit = {bytes: GiB, where: "memory", frees: false, ...shares};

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

test("a full disk is said as a full disk, with what the site holds, and another page of the site said so", async () => {
    const {browserFailure, headline, restLabel, restByOthers, rowMessage} = await import("./words.js");
    const r = {status: -1, stdout: "", stderr: "ERROR writing 3DO file !\n Aborting...\n", message: "write-file",
               complete: false, outputSize: 1 << 20, readFailure: null, writeFailure: "QuotaExceededError",
               storageLost: false};
    const disk = {onDisk: true, usage: 600 * 2 ** 20, quota: 2 * 2 ** 30, others: 0};
    assert.match(browserFailure(r, disk), /^The site's storage on disk is full \(QuotaExceededError\): the disk, or the share of it the browser gives this site, which holds 600 MiB of at most 2 GiB now\./);
    assert.doesNotMatch(browserFailure(r, disk), /no such limit/);
    assert.strictEqual(headline(r, "m.3do", disk), "Failed: the site's storage on disk is full");
    assert.strictEqual(rowMessage(r, disk), "Failed: the site's storage on disk is full\nERROR writing 3DO file !\n Aborting...");
    // In memory, another page of the site sharing the browser's budget.
    const memory = {onDisk: false, usage: null, quota: null, others: 1};
    assert.match(browserFailure(r, memory), /Another page of this site is open and holds room of its own from the same share: close it, or shift there\./);
    assert.match(browserFailure(r, {...memory, others: 2}), /2 other pages of this site are open/);
    assert.match(browserFailure(r), /no such limit\. No shifted file is offered\.$/);
    // One and many, as a person says them.
    assert.strictEqual(restLabel(1, 2), "Shift only the 1 model not yet shifted: 2 of these were shifted and downloaded before, in this tab");
    assert.strictEqual(restLabel(2, 1), "Shift only the 2 models not yet shifted: 1 of these was shifted and downloaded before, in this tab");
    assert.strictEqual(restByOthers(2, ["1", "2", "3"]), "2 of these were shifted and downloaded before, in this tab, by " +
                       "other offsets (dx 1, dy 2, dz 3): Shift runs them all by the offsets above.");
});

test("a row whose copy the browser no longer holds says so, not only its state", async () => {
    const {rowMessage} = await import("./words.js");
    const {kDone, kLost} = await import("./states.js");
    const r = {status: 0, stdout: "converting...\n", stderr: "", message: null, complete: true, outputSize: 656,
               readFailure: null, writeFailure: null, storageLost: false};
    assert.strictEqual(rowMessage(r, null, kDone), "—");
    assert.strictEqual(rowMessage(r, null, kLost), "Shifted, but the browser no longer holds its copy");
});

test("a part cancelled offers what completed, and says so", () => {
    const base = {k: 0, count: 1, models: 12, inPart: 12, done: 5, copied: 0, room: firefox, folder: "ship",
                  report: "trimshift-report.txt", renamed: false, notRun: [], dropped: 0, cancelled: true};
    const w = Batch.partWords(base);
    assert.strictEqual(w.verdict, "Cancelled: 5 of 12 models shifted before the cancel");
    assert.strictEqual(w.className, "partial");
    assert.match(w.meaning, /The zip holds the 5 models that completed before the cancel, at their own path in ship/);
    assert.strictEqual(Batch.cancelledAfter(0, 3).verdict, "Cancelled: the zip of part 1 of 3 stays offered");
});
