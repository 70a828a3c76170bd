// Whether the browser still holds a Blob: every part read back, the small
// ones together, a few reads at a time, and any read that fails found.
import test from "node:test";
import assert from "node:assert";
import {kWindow} from "./limits.js";
import * as R from "./read.js";

// A stand-in for a Blob that records each range read, how many reads were
// under way at once, and fails a read that takes in the byte at `lost`.
function stored(size, lost) {
    const blob = {size, reads: [], most: 0, now: 0};
    blob.slice = (start, end) => ({
        arrayBuffer() {
            blob.reads.push([start, end]);
            blob.most = Math.max(blob.most, ++blob.now);
            return new Promise((resolve, reject) => setTimeout(() => {
                blob.now--;
                if (lost !== undefined && start <= lost && lost < end) reject(new Error("NotReadableError"));
                else resolve(new ArrayBuffer(end - start));
            }, 0));
        },
    });
    return blob;
}

test("the small parts of a zip are read whole, together, a few reads at a time", async () => {
    const spans = [];
    for (let i = 0; i < 70000; i++) spans.push([i * 700, 700]);
    const blob = stored(70000 * 700);
    assert.strictEqual(await R.holds(blob, spans), true);
    let covered = 0;
    for (const [start, end] of blob.reads) {
        assert.ok(end - start <= 1 << 20, "a read of more than a MiB");
        assert.strictEqual(start, covered, "a part left unread");
        covered = end;
    }
    assert.strictEqual(covered, 70000 * 700);
    assert.ok(blob.reads.length < 70, blob.reads.length + " reads");
    assert.ok(blob.most <= 16, blob.most + " reads at once");
});

test("a large output is read a byte a window, and its last byte", async () => {
    const size = 3 * kWindow + 5;
    const blob = stored(size);
    assert.strictEqual(await R.holds(blob), true);
    assert.deepStrictEqual(blob.reads, [[0, 1], [kWindow, kWindow + 1], [2 * kWindow, 2 * kWindow + 1],
                                        [3 * kWindow, 3 * kWindow + 1], [size - 1, size]]);
});

test("a part the browser lost is found, wherever it is", async () => {
    const spans = [[0, 700], [700, 5 * kWindow], [700 + 5 * kWindow, 700], [1400 + 5 * kWindow, 46]];
    const size = 1446 + 5 * kWindow;
    for (const lost of [0, 699, 700, 700 + 2 * kWindow, 700 + 5 * kWindow - 1, 700 + 5 * kWindow, size - 1]) {
        assert.strictEqual(await R.holds(stored(size, lost), spans), false, "lost at " + lost);
    }
    assert.strictEqual(await R.holds(stored(size), spans), true);
    assert.strictEqual(await R.holds(stored(0), [[0, 0]]), true);
});
