// The zip writer: stored entries with UTF-8 names, Zip64 wherever a size,
// an offset or the count needs it, and no entry without what it needs.
// Each zip is read back here field by field, and where they are installed,
// by Python's zipfile and Info-ZIP's unzip too.
import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {spawnSync} from "node:child_process";
import * as Zip from "./zip.js";

const kDate = new Date(2026, 11, 25, 10, 30, 44);

// The CRC-32 of a zip, summed here the plain way, bit by bit.
function crc32(bytes) {
    let c = ~0;
    for (const b of bytes) {
        c ^= b;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return ~c >>> 0;
}

function entry(name, text) {
    const data = new TextEncoder().encode(text);
    return {name, data, crc32: crc32(data), date: kDate};
}

async function bytesOf(blob) {
    return new Uint8Array(await blob.arrayBuffer());
}

// The central directory as a reader finds it from the end: each entry's
// name, flags, sizes, offset and the extra fields, Zip64's read in.
// `bytes` are the zip's last bytes, from `base` on (all of it by default).
function central(bytes, base = 0) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = bytes.length - 22;
    assert.strictEqual(v.getUint32(end, true), 0x06054b50, "no end of central directory");
    let count = v.getUint16(end + 10, true), size = v.getUint32(end + 12, true), at = v.getUint32(end + 16, true);
    let zip64 = false;
    if (v.getUint32(end - 20, true) === 0x07064b50) {
        const record = Number(v.getBigUint64(end - 12, true)) - base;
        assert.strictEqual(v.getUint32(record, true), 0x06064b50);
        count = Number(v.getBigUint64(record + 32, true));
        size = Number(v.getBigUint64(record + 40, true));
        at = Number(v.getBigUint64(record + 48, true));
        zip64 = true;
    }
    at -= base;
    const entries = [];
    for (let i = 0, p = at; i < count; i++) {
        assert.strictEqual(v.getUint32(p, true), 0x02014b50, "entry " + i);
        const e = {flags: v.getUint16(p + 8, true), method: v.getUint16(p + 10, true), crc: v.getUint32(p + 16, true),
                   compressed: v.getUint32(p + 20, true), size: v.getUint32(p + 24, true),
                   offset: v.getUint32(p + 42, true)};
        const nameLength = v.getUint16(p + 28, true), extraLength = v.getUint16(p + 30, true);
        e.name = new TextDecoder().decode(bytes.subarray(p + 46, p + 46 + nameLength));
        for (let x = p + 46 + nameLength; x < p + 46 + nameLength + extraLength;) {
            const id = v.getUint16(x, true), length = v.getUint16(x + 2, true);
            if (id === 1) {
                let f = x + 4;
                if (e.size === 0xffffffff) { e.size = Number(v.getBigUint64(f, true)); f += 8; }
                if (e.compressed === 0xffffffff) { e.compressed = Number(v.getBigUint64(f, true)); f += 8; }
                if (e.offset === 0xffffffff) { e.offset = Number(v.getBigUint64(f, true)); f += 8; }
                e.zip64 = true;
            }
            x += 4 + length;
        }
        entries.push(e);
        p += 46 + nameLength + extraLength + v.getUint16(p + 32, true);
    }
    assert.strictEqual(entries.length, count);
    return {entries, zip64, size};
}

// What another reader makes of the zip, where it is installed.
function readers(bytes) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "trimshift-zip-"));
    const file = path.join(dir, "t.zip");
    fs.writeFileSync(file, bytes);
    const out = {};
    const python = spawnSync("python3", ["-c", "import sys, zipfile, json\n" +
        "z = zipfile.ZipFile(sys.argv[1]); bad = z.testzip()\n" +
        "print(json.dumps({'bad': bad, 'names': z.namelist(), 'data': [z.read(n).decode('utf-8', 'replace') for n in z.namelist()[:50]]}))",
        file], {encoding: "utf-8", maxBuffer: 1 << 28});
    if (!python.error) out.python = python.status === 0 ? JSON.parse(python.stdout) : {failed: python.stderr};
    const unzip = spawnSync("unzip", ["-tqq", file], {encoding: "utf-8"});
    if (!unzip.error) out.unzip = unzip.status;
    fs.rmSync(dir, {recursive: true});
    return out;
}

test("entries are stored, with their names in UTF-8, and read back whole", async () => {
    const files = [entry("model-shifted.3do", "SZYX and the rest"), entry("sub/\u043c\u043e\u0434\u0435\u043b\u044c.3do", ""),
                   {...entry("\u{1f680}.txt", "as a Blob"), data: new Blob(["as a Blob"])}];
    const zip = Zip.make(files);
    const bytes = await bytesOf(zip);
    const {entries, zip64} = central(bytes);
    assert.strictEqual(zip64, false);
    // The spans: each entry from its header on, then the directory, one
    // after another over the whole zip.
    assert.strictEqual(zip.spans.length, files.length + 1);
    zip.spans.reduce((at, [start, length], i) => {
        assert.strictEqual(start, at);
        if (i < files.length) assert.strictEqual(start, entries[i].offset);
        return start + length;
    }, 0);
    assert.strictEqual(zip.spans.at(-1)[0] + zip.spans.at(-1)[1], zip.size);
    assert.deepStrictEqual(entries.map((e) => e.name), files.map((f) => f.name));
    for (const [i, e] of entries.entries()) {
        assert.strictEqual(e.method, 0);
        assert.ok(e.flags & 0x800, "no UTF-8 flag on " + e.name);
        assert.strictEqual(e.crc, files[i].crc32);
    }
    const other = readers(bytes);
    if (other.python) {
        assert.strictEqual(other.python.bad, null);
        assert.deepStrictEqual(other.python.names, files.map((f) => f.name));
        assert.deepStrictEqual(other.python.data, ["SZYX and the rest", "", "as a Blob"]);
    }
    if (other.unzip !== undefined) assert.strictEqual(other.unzip, 0);
});

test("more than 65,534 entries are counted in Zip64 records", async () => {
    const files = [];
    for (let i = 0; i < 70000; i++) files.push(entry("m/" + i + ".3do", String(i)));
    const bytes = await bytesOf(Zip.make(files));
    const {entries, zip64} = central(bytes);
    assert.strictEqual(zip64, true);
    assert.strictEqual(entries.length, 70000);
    assert.strictEqual(entries[69999].name, "m/69999.3do");
    const other = readers(bytes);
    if (other.python) {
        assert.strictEqual(other.python.bad, null);
        assert.strictEqual(other.python.names.length, 70000);
    }
    if (other.unzip !== undefined) assert.strictEqual(other.unzip, 0);
});

// An entry of 4 GiB or more, and one past 4 GiB into the zip, without
// 4 GiB of memory: while the zip is made, a Blob is a list of its parts,
// and the large entry a Blob that only says how large it is. The zip's
// last parts, its central directory and its end, are read here.
test("an entry of 4 GiB or more, and entries past 4 GiB, have Zip64 fields", () => {
    const real = globalThis.Blob;
    class Parts {
        constructor(parts) {
            this.parts = parts || [];
        }
        get size() {
            return this.parts.reduce((n, p) => n + (p instanceof Uint8Array ? p.length : p.size), 0);
        }
    }
    class Sized extends Parts {
        constructor(size) {
            super([]);
            this.claimed = size;
        }
        get size() {
            return this.claimed;
        }
    }
    globalThis.Blob = Parts;
    let zip;
    const big = 4 * 2 ** 30 + 12;
    try {
        zip = Zip.make([{name: "big.3do", data: new Sized(big), crc32: 1234, date: kDate}, entry("after.3do", "after")]);
    } finally {
        globalThis.Blob = real;
    }
    const tail = Buffer.concat(zip.parts.slice(-2));
    const {entries, zip64} = central(tail, zip.size - tail.length);
    assert.strictEqual(zip64, true);
    assert.strictEqual(entries[0].size, big);
    assert.strictEqual(entries[0].compressed, big);
    assert.ok(entries[0].zip64);
    assert.strictEqual(entries[0].offset, 0);
    assert.strictEqual(entries[1].offset, 30 + "big.3do".length + 20 + big);
    assert.ok(entries[1].zip64, "an offset past 4 GiB needs its Zip64 field");
    assert.strictEqual(entries[1].size, 5);
});

test("an entry without what it needs is refused, and no zip is made", () => {
    const good = entry("good.3do", "x"), other = entry("other.3do", "y");
    const table = [
        ["no CRC", {...other, crc32: undefined}, /no CRC-32/],
        ["a CRC of null", {...other, crc32: null}, /no CRC-32/],
        ["a CRC past 32 bits", {...other, crc32: 2 ** 32}, /no CRC-32/],
        ["a negative CRC", {...other, crc32: -1}, /no CRC-32/],
        ["no bytes", {...other, data: null}, /no bytes/],
        ["bytes as text", {...other, data: "x"}, /no bytes/],
        ["no name", {...other, name: ""}, /no name/],
        ["no date", {...other, date: new Date(NaN)}, /no date/],
    ];
    for (const [what, bad, error] of table) assert.throws(() => Zip.make([good, bad]), error, what);
    assert.throws(() => Zip.make([good, {...good}]), /taken by another entry/);
});
