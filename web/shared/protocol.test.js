// The messages between the page and a worker: one table of kinds, each
// going to one side with its declared fields, and nothing else.
import test from "node:test";
import assert from "node:assert";
import * as P from "./protocol.js";

function target() {
    const sent = [];
    return {sent, postMessage: (message, transfer) => sent.push({message, transfer})};
}

test("every kind goes to the page or the worker, with its fields", () => {
    for (const [kind, k] of Object.entries(P.kinds)) {
        assert.ok(["page", "worker"].includes(k.to), kind);
        assert.ok(["page", "worker"].includes(k.from) && k.from !== k.to, kind);
        assert.ok(Array.isArray(k.fields), kind);
    }
});

test("a message is its kind and the fields given, with what it hands over", () => {
    const t = target(), buffer = new ArrayBuffer(8);
    P.send(t, "window", {id: 3, at: 0, bytes: buffer}, [buffer]);
    assert.deepStrictEqual(t.sent, [{message: {kind: "window", id: 3, at: 0, bytes: buffer}, transfer: [buffer]}]);
    assert.throws(() => P.send(t, "window", {id: 3, size: 1}), /window has no field size/);
    assert.throws(() => P.send(t, "windows", {}), /no message kind windows/);
});

test("a side takes only its own kinds, and has a handler for each", () => {
    const got = [];
    const handlers = {};
    for (const [kind, k] of Object.entries(P.kinds)) {
        if (k.to === "worker" && k.from === "page") handlers[kind] = (m) => got.push(m);
    }
    const onmessage = P.handler("worker", "page", handlers);
    onmessage({data: {kind: "drop", id: 7}});
    assert.deepStrictEqual(got, [{kind: "drop", id: 7}]);
    assert.throws(() => onmessage({data: {kind: "results", results: []}}), /does not go from the page to the worker/);
    assert.throws(() => onmessage({data: {kind: "nothing"}}), /no message kind nothing/);
    const missing = {...handlers};
    delete missing.drop;
    assert.throws(() => P.handler("worker", "page", missing), /no handler for drop/);
});
