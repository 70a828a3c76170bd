// The names the zip gives the models it holds: paths that unpack the same
// way on every system the page's users unpack them on, one entry for each
// model, and a report beside them whose name none of them takes.
//
//   const namer = namer();          // one for a whole batch, all its parts
//   namer.entries([[part, ...], ...], report)     -> {paths: [path...], report}
//   entries([[part, ...], ...])    -> the same, for a batch of one part
//   escaped(text)                  -> the text, every character that could pass for another written out
//   kLongPath                      -> the longest path Windows' own unzipping takes
//
// Each model is given as the parts of its path as chosen (its folders and
// its name). Every part becomes a name that Windows and macOS hold as it
// is: never empty, "." or "..", with `_` in place of each character that
// Windows refuses or either reads otherwise (\ / : * ? " < > |), of each
// control character and character that turns the direction of the text
// (a name could then show as another), and of each dot or space that
// would end it, and `_` after a name that Windows keeps for a device (CON,
// NUL, COM1 and the like, with or without an extension). Two entries that
// one of those systems takes for one name, by case (Unicode's full
// folding: ẞ, ß and ss are one) or by Unicode normalization, or a model's
// name that is another's folder, do not both keep it: the later one gets
// " (2)", " (3)", ... before its extension. The names are unique across all
// the parts of a batch, so that its zips unpack into one folder. Every name
// stays at most 255 bytes of UTF-8, the limit of the common file systems,
// cut before its extension where it must be, and never ending in a dot or
// a space.
import {direction, invisible} from "./characters.js";

// Ranges of code points as a regular expression's class.
function classOf(ranges) {
    return ranges.map(function (r) {
        return r.map(function (c) { return "\\u" + c.toString(16).padStart(4, "0"); }).join("-");
    }).join("");
}
// What Windows refuses in a name or reads otherwise, control characters,
// and characters that turn the direction of what follows.
const kRefused = new RegExp("[\\\\/:*?\"<>|\\u0000-\\u001f\\u007f-\\u009f" + classOf(direction) + "]", "g");
// Characters that show as nothing, or turn the direction of what
// follows, so that a name could pass for another where it is shown.
const kUnseen = new RegExp("[\\\\\\u0000-\\u001f\\u007f-\\u009f" + classOf(direction) +
                           classOf(invisible) + "]", "g");
export const kLongPath = 260;
const kDevice = /^(con|prn|aux|nul|com[0-9\u00b9\u00b2\u00b3]|lpt[0-9\u00b9\u00b2\u00b3])$/i;
const kMaxBytes = 255;
const encoder = new TextEncoder();

function byteLength(text) {
    return encoder.encode(text).length;
}

// The first code points of `text` that fit in `most` bytes of UTF-8.
function cut(text, most) {
    if (text.length * 3 <= most || byteLength(text) <= most) return text;
    let out = "";
    for (var c of text) {
        if (byteLength(out + c) > most) break;
        out += c;
    }
    return out;
}

// Each dot or space that would end a name as `_`.
function noEnd(name) {
    return name.replace(/[. ]+$/, function (end) { return end.replace(/./g, "_"); });
}

// One part of a path as a name that every system holds. A name too
// long is cut before its extension, which it keeps.
export function portable(part) {
    if (part === "" || part === "." || part === "..") return part.replace(/\./g, "_") || "_";
    let name = noEnd(part.replace(kRefused, "_"));
    const dot = name.indexOf("."), base = (dot < 0 ? name : name.slice(0, dot)).replace(/ +$/, "");
    if (kDevice.test(base)) name = base + "_" + name.slice(base.length);
    if (byteLength(name) <= kMaxBytes) return name;
    const last = name.lastIndexOf(".");
    let ext = last > 0 ? name.slice(last) : "";
    if (byteLength(ext) > 32) ext = ""; // no extension, but the end of a long name
    return noEnd(cut(ext ? name.slice(0, last) : name, kMaxBytes - byteLength(ext))) + ext;
}

// The name with " (n)" before its extension, cut to fit.
function numbered(name, n) {
    const dot = name.lastIndexOf("."), mark = " (" + n + ")";
    const stem = dot > 0 ? name.slice(0, dot) : name;
    let ext = dot > 0 ? name.slice(dot) : "";
    if (byteLength(ext + mark) >= kMaxBytes) ext = "";
    return cut(stem, kMaxBytes - byteLength(mark + ext)) + mark + ext;
}

// A name as the systems that ignore case and normalization compare it:
// folded more widely than any of them folds (Unicode's full folding,
// ẞ to ß to ss, as lower, upper and lower case again give it), so that
// no two entries are one name anywhere.
function key(path) {
    return path.normalize("NFC").toLowerCase().toUpperCase().toLowerCase().normalize("NFC");
}

// Names for the entries of one batch's zips, every part's: what one part
// took, no later part takes.
export function namer() {
    const taken = new Set(); // the keys of every file and folder entry so far
    const folders = new Map(); // a folder as chosen (its parts) -> its path in the zip
    return {entries: function (models, report) { return named(taken, folders, models, report); }};
}

export function entries(models) {
    return namer().entries(models, "trimshift-report.txt");
}

function named(taken, folders, models, report) {
    function join(folder, name) {
        return folder ? folder + "/" + name : name;
    }
    // The first of name, "name (2)", ... free in the folder.
    function free(folder, name) {
        let path = join(folder, name);
        for (var n = 2; taken.has(key(path)); n++) path = join(folder, numbered(name, n));
        taken.add(key(path));
        return path;
    }

    const paths = models.map(function (parts) {
        let folder = "";
        for (var i = 0; i < parts.length - 1; i++) {
            const chosen = JSON.stringify(parts.slice(0, i + 1));
            if (!folders.has(chosen)) folders.set(chosen, free(folder, portable(parts[i])));
            folder = folders.get(chosen);
        }
        return free(folder, portable(parts[parts.length - 1]));
    });
    return {paths: paths, report: free("", report)};
}

// Text in which no character can break a line, pass for nothing or
// turn the direction of what follows, so that no name shows as
// another: a backslash written \\, a line feed \n, a carriage return
// \r, a tab \t, any other control character \xHH (below U+0080) or
// \uHHHH, and so each character that shows as nothing or turns the
// text (a zero-width space, a soft hyphen, a direction's mark, embedding,
// override or isolate, the line and paragraph separators).
export function escaped(text) {
    return text.replace(kUnseen, function (c) {
        const named = {"\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}[c];
        if (named) return named;
        const code = c.charCodeAt(0);
        return code < 0x80 ? "\\x" + code.toString(16).padStart(2, "0") :
            "\\u" + code.toString(16).padStart(4, "0");
    });
}
