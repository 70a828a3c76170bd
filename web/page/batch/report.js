// The batch's report, trimshift-report.txt in its zip: what ran, with
// which offsets, and for each model its name as chosen and as stored, its
// outcome and what the tool wrote to each stream, as it wrote it.
//
//   reportBytes(batch, results, stored, readings) -> [Uint8Array...], its UTF-8 in parts
//   reportText(...)                                -> the same as one text
//
// batch: {models: [{path}], folder, offsets, part, dropped, notRun, counts,
// states}; results[i]: the run of models[i]; stored[i]: its path in the
// zip, or null where it is not in it; readings: the offsets as the tool
// read them, or null; part, where the batch ran in parts, [which, of how
// many]; dropped and notRun, where given, the batch's other models
// ([{path}]) in no zip: shifted in a part let go of undownloaded, and not
// run. counts and states, where given, are the whole batch's counts and
// what each of these models is called, as the page has them (state.js);
// else they are the results' own.
//
// A name may hold any character a file system allows, a newline too: each
// is written escaped (names.js's escaped), so that it cannot break a
// section, and the report says how. What the tool wrote is as it wrote it.
import {count, plural, shortest} from "../format.js";
import {browserFailure} from "../words.js";
import {isCopied, stateOf} from "../outcome.js";
import {kDone, kFailed} from "../states.js";
import {escaped, kLongPath} from "./names.js";

// The batch's counts: shifted, copied unchanged (no tag), failed, not
// run, and shifted in a part let go of undownloaded (dropped).
export function counts(results) {
    const c = {shifted: 0, copied: 0, failed: 0, notRun: 0, dropped: 0};
    results.forEach(function (r) {
        const state = stateOf(r);
        if (state === kDone) c[isCopied(r) ? "copied" : "shifted"]++;
        else if (state === kFailed) c.failed++;
        else c.notRun++;
    });
    return c;
}

export function summary(c) {
    return count(c.shifted) + " shifted, " + count(c.copied) + " copied unchanged (no SZYX tag), " +
        count(c.failed) + " failed, " + count(c.notRun) + " not run" +
        (c.dropped ? ", " + count(c.dropped) + " shifted, not downloaded" : "");
}

// The batch's models that no zip holds though they were chosen with this
// part's: those of earlier parts let go of undownloaded, and those not
// run at all.
function elsewhere(batch, put) {
    [[batch.dropped, "Shifted in an earlier part, not downloaded: the page let go of them before their " +
                     "zip was downloaded, and holds no copy"],
     [batch.notRun, "Not run, too large for this browser or more than it holds at once; in no zip"]]
        .forEach(function (list) {
            if (!list[0] || !list[0].length) return;
            put("\n" + list[1] + ":\n");
            list[0].forEach(function (m) { put("  " + escaped(m.path) + "\n"); });
        });
}

// Writes the report, a piece of text at a time, to `put`.
function write(batch, results, stored, readings, put) {
    const models = batch.models, offsets = batch.offsets, c = batch.counts || counts(results);
    const inZip = stored.filter(function (p) { return p !== null; }).length;
    put("Trimshift: " + (batch.part ? "part " + batch.part[0] + " of " + batch.part[1] + ", " : "") +
        plural(models.length, "model", "models") +
        (batch.folder ? " from " + escaped(batch.folder) : "") + ", shifted by dx " + escaped(offsets[0]) +
        ", dy " + escaped(offsets[1]) + ", dz " + escaped(offsets[2]) +
        (readings ? " (the tool read " + readings.map(function (v) {
            return v === null ? "out of range" : shortest(v);
        }).join(", ") + ")" : "") + ".\n" + summary(c) + "; the zip holds the " +
        plural(inZip, "model that completed", "models that completed") + ".\n" +
        "Each model's section gives its name as chosen and as stored in the zip. In names, a backslash\n" +
        "is written \\\\, a line feed \\n, a carriage return \\r, a tab \\t and any other control character,\n" +
        "and any character that shows as nothing or turns the text's direction, \\xHH or \\uHHHH; what the\n" +
        "tool wrote is as it wrote it.\n");
    elsewhere(batch, put);
    models.forEach(function (m, i) {
        const r = results[i];
        const path = stored[i];
        put("\n== " + escaped(m.path) + "\nResult: " + (batch.states ? batch.states[i] : stateOf(r)) +
            (r.failure === undefined ? ", status " + r.status : "") + "\nIn the zip: " +
            (path === null ? "not stored" : escaped(path)) + "\n" +
            (path !== null && path.length > kLongPath ? "Its path in the zip is " + path.length +
                " characters, more than the " + kLongPath + " that Windows' own unzipping takes.\n" : ""));
        if (r.failure !== undefined) {
            put(r.failure + ": " + r.explanation + "\n");
            return;
        }
        const browser = browserFailure(r, batch.facts);
        if (browser) put("The browser: " + browser + "\n");
        put("Standard error:" + (r.stderr === "" ? " nothing\n" : "\n"));
        put(r.stderr);
        put("Standard output:" + (r.stdout === "" ? " nothing\n" : "\n"));
        put(r.stdout);
    });
}

export function reportText(batch, results, stored, readings) {
    const parts = [];
    write(batch, results, stored, readings, function (t) { parts.push(t); });
    return parts.join("");
}

// The report's UTF-8 in parts of about a MiB: the report of a batch of
// tens of thousands of models is as large as their reports, and is
// never held as one text, nor as one array.
export function reportBytes(batch, results, stored, readings) {
    const kPart = 1 << 20, encoder = new TextEncoder(), parts = [];
    let part = new Uint8Array(kPart), at = 0;
    write(batch, results, stored, readings, function (t) {
        while (t !== "") {
            const done = encoder.encodeInto(t, part.subarray(at));
            at += done.written;
            t = t.slice(done.read);
            if (t !== "") {
                parts.push(part.subarray(0, at));
                part = new Uint8Array(Math.max(kPart, 3 * t.length));
                at = 0;
            }
        }
    });
    parts.push(part.slice(0, at));
    return parts;
}
