// Whether the page asks before a reload or a closed tab: while it runs,
// while it offers a copy not yet downloaded, and while a download of its
// copies may still be reading them; never else.
import test from "node:test";
import assert from "node:assert";
import {asks, readUntil} from "./leaving.js";

const idle = {busy: false, offered: false, download: null};

test("the page asks while a batch runs, and while a copy waits to be downloaded", () => {
    assert.strictEqual(asks(idle, 0), false);
    assert.strictEqual(asks({...idle, busy: true}, 0), true);
    assert.strictEqual(asks({...idle, offered: true}, 0), true);
});

test("after a download starts, the page asks for as long as it may still read the copies", () => {
    const size = 6.44e9, at = 1e12;
    const download = {size, pressedAt: at};
    const until = readUntil(size, at);
    // A 6.44 GB zip at the slowest a browser was seen to read one: minutes, with a margin.
    assert.ok(until - at >= size / 20e6 * 1000, String(until - at));
    assert.strictEqual(asks({...idle, download}, at + 1000), true);
    assert.strictEqual(asks({...idle, download}, until - 1), true);
    assert.strictEqual(asks({...idle, download}, until + 1), false);
    // A small zip: a few seconds' margin, then nothing.
    assert.strictEqual(asks({...idle, download: {size: 1000, pressedAt: at}}, at + 5e3), true);
    assert.strictEqual(asks({...idle, download: {size: 1000, pressedAt: at}}, at + 20e3), false);
});
