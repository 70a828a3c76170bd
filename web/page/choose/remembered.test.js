// What the tab remembers of a choice shifted before: its models, and the
// offsets they were shifted by, so that the rest is shifted by the same.
import test from "node:test";
import assert from "node:assert";
import {recalled, remember, sameOffsets} from "./remembered.js";

// The tab's sessionStorage, as a reload keeps it.
function tab() {
    const kept = new Map();
    globalThis.sessionStorage = {getItem: (k) => (kept.has(k) ? kept.get(k) : null), setItem: (k, v) => kept.set(k, v)};
    return kept;
}

const choice = {folder: "ship", models: ["a.3do", "b.3do", "c.3do"].map((path) => ({path, file: {size: 656, lastModified: 1}}))};

test("the models shifted are remembered with their offsets, for the same choice only", () => {
    tab();
    assert.deepStrictEqual(recalled(choice), {paths: new Set(), offsets: null});
    remember(choice, new Set(["a.3do", "b.3do"]), ["1", "2", "3"]);
    assert.deepStrictEqual(recalled(choice), {paths: new Set(["a.3do", "b.3do"]), offsets: ["1", "2", "3"]});
    const changed = {...choice, models: choice.models.map((m) => ({...m, file: {size: 657, lastModified: 1}}))};
    assert.deepStrictEqual(recalled(changed).paths, new Set(), "another model of the same name is another choice");
});

test("the rest is the same batch only by the same offsets as typed", () => {
    assert.ok(sameOffsets(["1", "2", "3"], [" 1", "2 ", "3"]));
    assert.ok(!sameOffsets(["1", "2", "3"], ["1", "2", "4"]));
    assert.ok(!sameOffsets(null, ["1", "2", "3"]));
});

test("a tab that keeps nothing remembers nothing, and fails no choice", () => {
    globalThis.sessionStorage = {getItem: () => { throw new Error("SecurityError"); }, setItem: () => { throw new Error("x"); }};
    assert.deepStrictEqual(recalled(choice), {paths: new Set(), offsets: null});
    remember(choice, new Set(["a.3do"]), ["1", "2", "3"]);
});
