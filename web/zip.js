// A zip of many files as one Blob, made without a second copy of them.
//
//   TrimshiftZip.make([{name, data: Blob, crc32, date: Date}, ...]) -> Blob
//
// Each file is stored as it is (the models are already what they are), its
// name in UTF-8 with the flag that says so, and its bytes as the Blob it
// is: the zip's Blob is made of the headers and those Blobs, which the
// browser composes without copying them. The CRC-32 of each file is given,
// summed when its bytes were made (web/worker.js), so no file is read
// again either. Zip64 records are written wherever a size, an offset or
// the number of files needs them: a file of 4 GiB or more, a zip past
// 4 GiB, more than 65,534 files.
var TrimshiftZip = (function () {
    "use strict";

    var k32 = 0xFFFFFFFF; // the mark of a field that Zip64 holds instead
    var kUtf8 = 0x0800; // general purpose flag: the name is UTF-8
    var kMadeBy = (3 << 8) | 45; // Unix, zip 4.5
    var kFileMode = 0o100644; // a plain file, read and write for its owner, read for others

    function Writer(size) {
        this.bytes = new Uint8Array(size);
        this.view = new DataView(this.bytes.buffer);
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

    function make(files) {
        var encoder = new TextEncoder();
        var parts = [];
        var central = [];
        var offset = 0;
        files.forEach(function (f) {
            var name = encoder.encode(f.name);
            var size = f.data.size;
            var big = size >= k32;
            var far = offset >= k32;
            var when = dosTime(f.date);
            var version = big || far ? 45 : 20;

            // The local header: the sizes are known, so no data descriptor.
            var local = new Writer(30 + name.length + (big ? 20 : 0));
            local.u32(0x04034b50);
            local.u16(version);
            local.u16(kUtf8);
            local.u16(0); // stored
            local.u16(when.time);
            local.u16(when.date);
            local.u32(f.crc32);
            local.u32(big ? k32 : size);
            local.u32(big ? k32 : size);
            local.u16(name.length);
            local.u16(big ? 20 : 0);
            local.raw(name);
            if (big) {
                local.u16(0x0001);
                local.u16(16);
                local.u64(size);
                local.u64(size);
            }
            parts.push(local.bytes, f.data);

            var extra = (big ? 16 : 0) + (far ? 8 : 0);
            var entry = new Writer(46 + name.length + (extra ? 4 + extra : 0));
            entry.u32(0x02014b50);
            entry.u16(kMadeBy);
            entry.u16(version);
            entry.u16(kUtf8);
            entry.u16(0);
            entry.u16(when.time);
            entry.u16(when.date);
            entry.u32(f.crc32);
            entry.u32(big ? k32 : size);
            entry.u32(big ? k32 : size);
            entry.u16(name.length);
            entry.u16(extra ? 4 + extra : 0);
            entry.u16(0); // no comment
            entry.u16(0); // disk
            entry.u16(0); // internal attributes
            entry.u32(kFileMode * 0x10000);
            entry.u32(far ? k32 : offset);
            entry.raw(name);
            if (extra) {
                entry.u16(0x0001);
                entry.u16(extra);
                if (big) {
                    entry.u64(size);
                    entry.u64(size);
                }
                if (far) entry.u64(offset);
            }
            central.push(entry.bytes);
            offset += local.bytes.length + size;
        });

        var centralSize = central.reduce(function (n, b) { return n + b.length; }, 0);
        var count = files.length;
        var zip64 = count >= 0xFFFF || centralSize >= k32 || offset >= k32;
        var end = new Writer((zip64 ? 56 + 20 : 0) + 22);
        if (zip64) {
            var record = offset + centralSize;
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
        return new Blob(parts.concat(central, [end.bytes]), {type: "application/zip"});
    }

    return {make: make};
})();
