// The names the zip gives the models it holds: paths that unpack the same
// way on every system the page's users unpack them on, one entry for each
// model, and a report beside them whose name none of them takes.
//
//   TrimshiftNames.entries([[part, ...], ...]) -> {paths: [path...], report}
//   TrimshiftNames.escaped(text)                -> the text with its control characters written out
//
// Each model is given as the parts of its path as chosen (its folders and
// its name). Every part becomes a name that Windows and macOS hold as it
// is: never empty, "." or "..", with `_` in place of each character that
// Windows refuses or either reads otherwise (\ / : * ? " < > |), of each
// control character and of each dot or space that would end it, and `_`
// after a name that Windows keeps for a device (CON, NUL, COM1 and the
// like, with or without an extension). Two entries that one of those
// systems takes for one name, by case or by Unicode normalization, or a
// model's name that is another's folder, do not both keep it: the later
// one gets " (2)", " (3)", ... before its extension. Every name stays at
// most 255 bytes of UTF-8, the limit of the common file systems.
var TrimshiftNames = (function () {
    "use strict";

    // eslint-disable-next-line no-control-regex -- control characters are what it looks for
    var kRefused = /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g;
    var kDevice = /^(con|prn|aux|nul|com[0-9\u00b9\u00b2\u00b3]|lpt[0-9\u00b9\u00b2\u00b3])$/i;
    var kMaxBytes = 255;
    var encoder = new TextEncoder();

    function byteLength(text) {
        return encoder.encode(text).length;
    }

    // The first code points of `text` that fit in `most` bytes of UTF-8.
    function cut(text, most) {
        if (text.length * 3 <= most || byteLength(text) <= most) return text;
        var out = "";
        for (var c of text) {
            if (byteLength(out + c) > most) break;
            out += c;
        }
        return out;
    }

    // One part of a path as a name that every system holds.
    function portable(part) {
        if (part === "" || part === "." || part === "..") return part.replace(/\./g, "_") || "_";
        var name = part.replace(kRefused, "_").replace(/[. ]+$/, function (end) {
            return end.replace(/./g, "_");
        });
        var dot = name.indexOf("."), base = (dot < 0 ? name : name.slice(0, dot)).replace(/ +$/, "");
        if (kDevice.test(base)) name = base + "_" + name.slice(base.length);
        return cut(name, kMaxBytes);
    }

    // The name with " (n)" before its extension, cut to fit.
    function numbered(name, n) {
        var dot = name.lastIndexOf("."), mark = " (" + n + ")";
        var stem = dot > 0 ? name.slice(0, dot) : name, ext = dot > 0 ? name.slice(dot) : "";
        if (byteLength(ext + mark) >= kMaxBytes) ext = "";
        return cut(stem, kMaxBytes - byteLength(mark + ext)) + mark + ext;
    }

    // A name as the systems that ignore case and normalization compare it:
    // folded more widely than any of them folds, so that no two entries
    // are one name anywhere.
    function key(path) {
        return path.normalize("NFC").toUpperCase().toLowerCase().normalize("NFC");
    }

    function entries(models) {
        var taken = new Set(); // the keys of every file and folder entry so far
        var folders = new Map(); // a folder as chosen (its parts) -> its path in the zip

        function join(folder, name) {
            return folder ? folder + "/" + name : name;
        }
        // The first of name, "name (2)", ... free in the folder.
        function free(folder, name) {
            var path = join(folder, name);
            for (var n = 2; taken.has(key(path)); n++) path = join(folder, numbered(name, n));
            taken.add(key(path));
            return path;
        }

        var paths = models.map(function (parts) {
            var folder = "";
            for (var i = 0; i < parts.length - 1; i++) {
                var chosen = JSON.stringify(parts.slice(0, i + 1));
                if (!folders.has(chosen)) folders.set(chosen, free(folder, portable(parts[i])));
                folder = folders.get(chosen);
            }
            return free(folder, portable(parts[parts.length - 1]));
        });
        return {paths: paths, report: free("", "trimshift-report.txt")};
    }

    // Text in which a newline or another control character cannot break a
    // line: a backslash written \\, a line feed \n, a carriage return \r, a
    // tab \t, any other control character \xHH (below U+0080) or \uHHHH, and
    // the Unicode line and paragraph separators \u2028 and \u2029.
    function escaped(text) {
        // eslint-disable-next-line no-control-regex -- control characters are what it escapes
        return text.replace(/[\\\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, function (c) {
            var named = {"\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}[c];
            if (named) return named;
            var code = c.charCodeAt(0);
            return code < 0x80 ? "\\x" + code.toString(16).padStart(2, "0") :
                "\\u" + code.toString(16).padStart(4, "0");
        });
    }

    return {entries: entries, escaped: escaped, portable: portable};
})();
if (typeof module === "object") module.exports = TrimshiftNames;
