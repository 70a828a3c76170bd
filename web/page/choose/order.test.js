// The models in the order a person lists them: numbers by their value.
import test from "node:test";
import assert from "node:assert";
import {byPath} from "./order.js";

function sorted(paths) {
    return paths.map((path) => ({path})).sort(byPath).map((m) => m.path);
}

test("runs of digits go by their numbers, the rest by code point", () => {
    assert.deepStrictEqual(sorted(["b10.3do", "b2.3do", "b1.3do", "b11.3do"]), ["b1.3do", "b2.3do", "b10.3do", "b11.3do"]);
    assert.deepStrictEqual(sorted(["part9/x.3do", "part10/a.3do", "part9/b.3do"]),
                           ["part9/b.3do", "part9/x.3do", "part10/a.3do"]);
    // One number written with more zeros comes after, so that no two paths are equal.
    assert.deepStrictEqual(sorted(["m002.3do", "m2.3do", "m01.3do"]), ["m01.3do", "m2.3do", "m002.3do"]);
    // Beyond the digits, code point order, capitals first.
    assert.deepStrictEqual(sorted(["a.3do", "B.3do", "A.3do", "\u00e9.3do"]), ["A.3do", "B.3do", "a.3do", "\u00e9.3do"]);
    assert.deepStrictEqual(sorted(["2000000000000000000001.3do", "2000000000000000000000.3do", "3.3do"]),
                           ["3.3do", "2000000000000000000000.3do", "2000000000000000000001.3do"]);
});
