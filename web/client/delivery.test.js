// A result as Trimshift.run hands it on: the run's own fields left out,
// the records made from their values, a small output's bytes a copy of
// their own, its Blob made from them and unchanged by the caller's edits.
import test from "node:test";
import assert from "node:assert";
import {resultFor} from "./delivery.js";

// A result as a worker posts it: a small output as its bytes alone.
function posted(fields) {
    return {id: 7, status: 0, stdout: "converting...\n", stderr: "", message: null, complete: true,
            values: new Float32Array([1, 2, 3, 2, 3, 4, -0, 0.5, NaN, 0, 1.5, NaN]), output: null,
            bytes: new Uint8Array([1, 2, 3, 4]).buffer, stored: true, outputSize: 4, crc32: 123, ...fields};
}

test("the run's own fields stay behind; the caller's are all there", () => {
    const r = resultFor(posted());
    assert.deepStrictEqual(Object.keys(r).sort(),
                           ["complete", "crc32", "message", "outputSize", "status", "stderr", "stdout"]);
    assert.deepStrictEqual([r.status, r.stdout, r.complete, r.outputSize, r.crc32],
                           [0, "converting...\n", true, 4, 123]);
    for (const own of ["id", "values", "stored"]) assert.strictEqual(r[own], undefined, own);
});

test("records are the values' records, six values a record, every bit kept", () => {
    const r = resultFor(posted());
    assert.deepStrictEqual(r.records, [[0, 1, 2, 3, 2, 3, 4], [1, -0, 0.5, NaN, 0, 1.5, NaN]]);
    assert.ok(Object.is(r.records[1][1], -0));
    assert.strictEqual(r.records, r.records, "made once");
    assert.deepStrictEqual(resultFor(posted({values: new Float32Array(0)})).records, []);
});

test("a small output's bytes are the caller's own copy, and its Blob holds the run's bytes", async () => {
    const r = resultFor(posted());
    const bytes = r.bytes;
    assert.deepStrictEqual([...bytes], [1, 2, 3, 4]);
    bytes[0] = 99;
    assert.strictEqual(r.bytes[0], 99, "the same copy each time it is asked for");
    const blob = r.output;
    assert.strictEqual(blob.type, "application/octet-stream");
    assert.deepStrictEqual([...new Uint8Array(await blob.arrayBuffer())], [1, 2, 3, 4]);
    assert.strictEqual(r.output, blob, "made once");
});

test("a large output is its Blob alone; no output is null", async () => {
    const stored = new Blob([new Uint8Array([5, 6])]);
    const large = resultFor(posted({bytes: null, output: stored}));
    assert.strictEqual(large.output, stored);
    assert.strictEqual(large.bytes, null);
    const none = resultFor(posted({bytes: null, output: null, outputSize: null, status: 0, message: "cannot-open",
                                  complete: false}));
    assert.strictEqual(none.output, null);
    assert.strictEqual(none.bytes, null);
});
