// How a model's bytes are read, wherever they are read: in the engine's
// worker where the browser lets it read a Blob, on the page where it does
// not (Safari's engine, for a page opened as a file); whether the browser
// still holds what it was given to keep; and the name of a browser's
// error, as the page tells it.
import {kWindow} from "./limits.js";

// The browser's own name for why it failed (NotReadableError, ...).
export function errorName(e) {
    return String(e && e.name ? e.name : e);
}

// The bytes of `length` bytes of the model from `at` on: {at, bytes} (an
// ArrayBuffer), or {at, failure} with the browser's name for why it could
// not read them.
export function readSpan(model, at, length) {
    return model.slice(at, at + length).arrayBuffer().then(function (bytes) {
        return {at, bytes};
    }, function (e) {
        return {at, failure: errorName(e)};
    });
}

// Small models, each read whole: an ArrayBuffer for each, or null for one
// that could not be read (its run reads it again, and tells why). A
// browser reads many small Files as one Blob of them in about half the
// time it takes to read them one by one; where that read fails, each is
// read alone, so that a failure stays with its own model.
function whole(model) {
    return model.arrayBuffer().catch(function () { return null; });
}

export function wholes(models) {
    if (models.length === 1) return Promise.all([whole(models[0])]);
    return new Blob(models).arrayBuffer().then(function (all) {
        let at = 0;
        return models.map(function (m) {
            at += m.size;
            return all.slice(at - m.size, at);
        });
    }, function () {
        return Promise.all(models.map(whole));
    });
}

// Whether the browser still holds every stored part of a Blob: a byte of
// each window's worth of it read back (an output is stored a window at a
// time, and a zip is made of outputs). A browser that ran short of memory
// or of space for files may have lost any part of it, and says so only
// when that part is read.
//
// `spans`, where given, are the [start, length] of the parts the Blob was
// made of (a zip's entries, its directory), each read so. Parts of a MiB
// or less that follow one another are read together, whole, and a few
// reads are under way at once: a zip of 70,000 small models read a byte
// of each entry at once ended Chromium's tab.
const kTogether = 1 << 20;
const kAtOnce = 16;

export function holds(blob, spans) {
    const ranges = [];
    let run = null;
    (spans || [[0, blob.size]]).forEach(function (span) {
        const start = span[0], end = span[0] + span[1];
        if (end <= start) return;
        if (end - start <= kTogether) {
            if (run && run[1] === start && end - run[0] <= kTogether) {
                run[1] = end;
            } else {
                run = [start, end];
                ranges.push(run);
            }
            return;
        }
        run = null;
        for (let at = start; at < end; at += kWindow) ranges.push([at, at + 1]);
        ranges.push([end - 1, end]);
    });
    let next = 0;
    function more() {
        if (next >= ranges.length) return true;
        const reads = ranges.slice(next, next + kAtOnce).map(function (r) {
            return blob.slice(r[0], r[1]).arrayBuffer();
        });
        next += kAtOnce;
        return Promise.all(reads).then(more);
    }
    return Promise.resolve().then(more).then(function () { return true; }, function () { return false; });
}
