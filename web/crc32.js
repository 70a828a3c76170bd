// CRC-32 as zip files hold it, for what the page itself puts in a zip
// (the batch's report); the engine sums the outputs' own (src/crc32.cpp).
//
//   trimshiftCrc32(0, bytes) of the whole, or of its parts in turn, each
//   from the last one's value. The polynomial 0xEDB88320, reflected,
//   eight bytes a step.
var trimshiftCrcTables = (function () {
    var t = new Int32Array(8 * 256);
    for (var n = 0; n < 256; n++) {
        var c = n;
        for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c;
    }
    for (var i = 256; i < 8 * 256; i++) t[i] = (t[i - 256] >>> 8) ^ t[t[i - 256] & 255];
    return t;
})();

function trimshiftCrc32(value, bytes) {
    var t = trimshiftCrcTables, c = ~value, i = 0, n = bytes.length;
    for (; i + 8 <= n; i += 8) {
        var x = c ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24);
        c = t[1792 + (x & 255)] ^ t[1536 + ((x >>> 8) & 255)] ^ t[1280 + ((x >>> 16) & 255)] ^
            t[1024 + (x >>> 24)] ^ t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^
            t[bytes[i + 7]];
    }
    for (; i < n; i++) c = t[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return ~c >>> 0;
}

