// The page's numbers: a record's values as the report prints them with
// "%+f", checked against Python's "%+f", which rounds the exact binary
// value to six places with ties to even, as C's printf does.
import test from "node:test";
import assert from "node:assert";
import {spawnSync} from "node:child_process";
import * as F from "./format.js";

// Single-precision values of every kind: ties at the sixth place, the
// largest, subnormals, integers past 2^53, zeros.
function values() {
    const out = [0, 1, -2.5, 1 / 128, 3 / 128, -5 / 128, 0.1, 1e-7, 5e-7, 123456.789, 16777217, 2 ** 60 + 2 ** 40,
                 3.4028234663852886e38, -3.4028234663852886e38, 2 ** -149, 2 ** -126, 999999.9999995];
    let seed = 2026;
    for (let i = 0; i < 2000; i++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const bits = new Uint32Array([seed]);
        const v = new Float32Array(bits.buffer)[0];
        if (Number.isFinite(v)) out.push(v);
    }
    return out.map(Math.fround);
}

test("values print as %+f prints them", (t) => {
    const list = values();
    const python = spawnSync("python3", ["-c", "import sys, json\nfor v in json.load(sys.stdin): print('%+f' % v)"],
                             {input: JSON.stringify(list), encoding: "utf-8", maxBuffer: 1 << 26});
    if (python.error) {
        t.skip("no python3 to compare with");
        return;
    }
    const want = python.stdout.trim().split("\n");
    list.forEach((v, i) => assert.strictEqual(F.printed(v), want[i], String(v)));
});

test("zeros, infinities and NaN", () => {
    assert.strictEqual(F.printed(0), "+0.000000");
    assert.strictEqual(F.printed(-0), "-0.000000");
    assert.strictEqual(F.printed(Infinity), "+inf");
    assert.strictEqual(F.printed(-Infinity), "-inf");
    assert.strictEqual(F.printed(NaN), "nan");
});

test("counts, sizes and the shortest single-precision decimal", () => {
    assert.strictEqual(F.count(1234567), "1,234,567");
    assert.strictEqual(F.count(999), "999");
    assert.strictEqual(F.bytes(656), "656 bytes");
    assert.strictEqual(F.plural(1, "model", "models"), "1 model");
    assert.strictEqual(F.plural(2000, "model", "models"), "2,000 models");
    for (const [v, want] of [[Math.fround(0.1), "0.1"], [-0, "-0"], [0, "0"], [Math.fround(16777217), "16777216"],
                             [Math.fround(3.4e38), "3.4e+38"], [Math.fround(1e-45), "1e-45"]])
        assert.strictEqual(F.shortest(v), want);
});
