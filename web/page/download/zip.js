// A zip of many files as one Blob, made without a second copy of them.
//
//   make([{name, data: Blob or Uint8Array, crc32, date: Date}, ...]) -> Blob
//
// The Blob's `spans` are where each entry (its header and bytes) and the
// directory lie in it, [start, length], for shared/read.js's holds.
//
// Each file is stored as it is (the models are already what they are), its
// name in UTF-8 with the flag that says so, and its bytes as the Blob it
// is: the zip's Blob is made of the headers and those Blobs, which the
// browser composes without copying them. A file given as bytes goes into
// the buffer of the headers beside its own: a browser composes a Blob of
// many small Blobs slowly (Chromium: 1,000 outputs of the sample, each
// with its header, in about 110 ms) and of a few arrays at once. The
// CRC-32 of each file is given, summed when its bytes were made (by the
// engine, engine/modelfs.js), so no file is read again either. Zip64
// records are written wherever a size, an offset or the number of files
// needs them: a file of 4 GiB or more, a zip past 4 GiB, more than 65,534
// files. An entry without a name of its own, its bytes, its CRC or its
// date is refused: make throws an Error, and writes nothing.
const k32 = 0xFFFFFFFF; // the mark of a field that Zip64 holds instead
const kUtf8 = 0x0800; // general purpose flag: the name is UTF-8
const kMadeBy = (3 << 8) | 45; // Unix, zip 4.5
const kFileMode = 0o100644; // a plain file, read and write for its owner, read for others

// Writes little-endian fields into one buffer, from `at` on.
function Writer(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.at = 0;
}
Writer.prototype.u16 = function (v) {
    this.view.setUint16(this.at, v, true);
    this.at += 2;
};
Writer.prototype.u32 = function (v) {
    this.view.setUint32(this.at, v >>> 0, true);
    this.at += 4;
};
Writer.prototype.u64 = function (v) {
    this.view.setUint32(this.at, v % 0x100000000, true);
    this.view.setUint32(this.at + 4, Math.floor(v / 0x100000000), true);
    this.at += 8;
};
Writer.prototype.raw = function (b) {
    this.bytes.set(b, this.at);
    this.at += b.length;
};

// MS-DOS time and date, in local time, as zip files hold them.
function dosTime(date) {
    if (date.getFullYear() < 1980) date = new Date(1980, 0, 1);
    return {
        time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
        date: ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
}

// Every entry has a name of its own, its bytes, a CRC-32 and a date:
// one without is an error of whoever made the list, never a zero in
// the zip.
function check(files) {
    const names = new Set();
    files.forEach(function (f, i) {
        const what = "zip entry " + i + (typeof f.name === "string" ? " (" + f.name + ")" : "");
        if (typeof f.name !== "string" || f.name === "") throw new Error(what + " has no name");
        if (names.has(f.name)) throw new Error(what + ": the name is taken by another entry");
        names.add(f.name);
        if (!(f.data instanceof Uint8Array) && !(f.data instanceof Blob)) throw new Error(what + " has no bytes");
        if (!Number.isInteger(f.crc32) || f.crc32 < 0 || f.crc32 > k32) throw new Error(what + " has no CRC-32");
        if (!(f.date instanceof Date) || isNaN(f.date.getTime())) throw new Error(what + " has no date");
    });
}

export function make(files) {
    check(files);
    const encoder = new TextEncoder();
    const when = files.map(function (f) { return dosTime(f.date); });
    const names = files.map(function (f) { return encoder.encode(f.name); });
    const inline = files.map(function (f) { return f.data instanceof Uint8Array; });
    const sizes = files.map(function (f, i) { return inline[i] ? f.data.length : f.data.size; });
    // Where each file's header goes, and how large the headers are:
    // the local headers, with the files given as bytes, in one buffer,
    // the central directory in another.
    const offsets = [];
    let localSize = 0, centralSize = 0, offset = 0;
    files.forEach(function (f, i) {
        const big = sizes[i] >= k32, far = offset >= k32;
        const local = 30 + names[i].length + (big ? 20 : 0);
        const extra = (big ? 16 : 0) + (far ? 8 : 0);
        offsets.push({at: offset, local: localSize, big: big, far: far, extra: extra});
        localSize += local + (inline[i] ? sizes[i] : 0);
        centralSize += 46 + names[i].length + (extra ? 4 + extra : 0);
        offset += local + sizes[i];
    });
    const locals = new Uint8Array(localSize), central = new Writer(new Uint8Array(centralSize));
    const parts = [];
    let from = 0; // the headers from `from` on are not in `parts` yet
    // The fields that the local header and the central directory's
    // entry share, in the same order: from the version needed to
    // extract to the name's length.
    function described(w, version, i) {
        const size = offsets[i].big ? k32 : sizes[i];
        w.u16(version);
        w.u16(kUtf8);
        w.u16(0); // stored
        w.u16(when[i].time);
        w.u16(when[i].date);
        w.u32(files[i].crc32);
        w.u32(size);
        w.u32(size);
        w.u16(names[i].length);
    }
    files.forEach(function (f, i) {
        const o = offsets[i], name = names[i], size = sizes[i];
        const version = o.big || o.far ? 45 : 20;
        const end = i + 1 < files.length ? offsets[i + 1].local : localSize;
        const header = locals.subarray(o.local, end);

        // The local header: the sizes are known, so no data descriptor.
        const local = new Writer(header);
        local.u32(0x04034b50);
        described(local, version, i);
        local.u16(o.big ? 20 : 0);
        local.raw(name);
        if (o.big) {
            local.u16(0x0001);
            local.u16(16);
            local.u64(size);
            local.u64(size);
        }
        if (inline[i]) {
            local.raw(f.data);
        } else {
            parts.push(locals.subarray(from, end), f.data);
            from = end;
        }

        central.u32(0x02014b50);
        central.u16(kMadeBy);
        described(central, version, i);
        central.u16(o.extra ? 4 + o.extra : 0);
        central.u16(0); // no comment
        central.u16(0); // disk
        central.u16(0); // internal attributes
        central.u32(kFileMode * 0x10000);
        central.u32(o.far ? k32 : o.at);
        central.raw(name);
        if (o.extra) {
            central.u16(0x0001);
            central.u16(o.extra);
            if (o.big) {
                central.u64(size);
                central.u64(size);
            }
            if (o.far) central.u64(o.at);
        }
    });

    const count = files.length;
    const zip64 = count >= 0xFFFF || centralSize >= k32 || offset >= k32;
    const end = new Writer(new Uint8Array((zip64 ? 56 + 20 : 0) + 22));
    if (zip64) {
        const record = offset + centralSize;
        end.u32(0x06064b50);
        end.u64(44); // the size of the rest of the record
        end.u16(kMadeBy);
        end.u16(45);
        end.u32(0);
        end.u32(0);
        end.u64(count);
        end.u64(count);
        end.u64(centralSize);
        end.u64(offset);
        end.u32(0x07064b50);
        end.u32(0);
        end.u64(record);
        end.u32(1);
    }
    end.u32(0x06054b50);
    end.u16(0);
    end.u16(0);
    end.u16(Math.min(count, 0xFFFF));
    end.u16(Math.min(count, 0xFFFF));
    end.u32(centralSize >= k32 ? k32 : centralSize);
    end.u32(offset >= k32 ? k32 : offset);
    end.u16(0);
    parts.push(locals.subarray(from), central.bytes, end.bytes);
    const zip = new Blob(parts, {type: "application/zip"});
    // Where each entry and the directory lie in it, for whoever checks
    // that the browser still holds every part (shared/read.js's holds).
    zip.spans = offsets.map(function (o, i) {
        const next = i + 1 < offsets.length ? offsets[i + 1].at : offset;
        return [o.at, next - o.at];
    }).concat([[offset, zip.size - offset]]);
    return zip;
}
