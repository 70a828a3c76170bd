// A batch of models shifted at once: the parts it runs in, each within
// what the browser holds, each part's zip, and the words for how a part
// and the batch ended. The page (page.js) runs the parts and shows them.
//
//   TrimshiftBatch.plan(sizes, room) -> {parts: [[index...]...], tooLarge: [index...],
//       tooLargeInParts: [index...], notHeld: [index...]}
//   TrimshiftBatch.zipName(base, k, count) -> the zip of part k (from 0) of count
//   TrimshiftBatch.reportName(k, count) -> the report in that zip
//   TrimshiftBatch.makeZip(batch, indices, results, readings, offerable) -> Promise of {zip, stored, report}
//   TrimshiftBatch.partWords(w) -> {verdict, className, meaning}: a part offered
//   TrimshiftBatch.endWords(w) -> {verdict, meaning}: a batch that offers nothing more
//
// room is TrimshiftStorage.capacity()'s: how much the browser holds, and
// the shares of it that a batch in one part and a part of several may
// take.
/* global Trimshift, TrimshiftFormat, TrimshiftNames, TrimshiftOutcome, TrimshiftReport, TrimshiftZip */
var TrimshiftBatch = (function () {
    "use strict";

    var N = TrimshiftNames;

    // The parts, in order, each of models whose shifted copies come to at
    // most `most` bytes (a model larger than that alone in a part of its
    // own), and the models larger than `largest`, more than the browser
    // holds at all.
    function split(sizes, most, largest) {
        var parts = [], tooLarge = [], part = [], bytes = 0;
        sizes.forEach(function (size, i) {
            if (size > largest) {
                tooLarge.push(i);
                return;
            }
            if (part.length && bytes + size > most) {
                parts.push(part);
                part = [];
                bytes = 0;
            }
            part.push(i);
            bytes += size;
        });
        if (part.length) parts.push(part);
        return {parts: parts, tooLarge: tooLarge};
    }

    // A batch that the browser holds at once, or of one model, is one part;
    // else it runs in parts of the share of what it holds that a part may
    // take, and a model larger than a part may not run in it: a part of its
    // own would be more than the browser holds beside the part next to it,
    // which it frees only a while after the next has started (Firefox ended
    // so with a part of 1 GiB in 3 GiB of memory). Where the browser frees
    // nothing while the page is open, only the first part runs: the rest
    // are not held.
    function plan(sizes, room) {
        var total = sizes.reduce(function (n, s) { return n + s; }, 0);
        var whole = total <= room.bytes * room.wholeShare || !room.frees || sizes.length === 1;
        var most = room.bytes * (whole ? room.wholeShare : room.partShare);
        var tooLarge = [], inParts = [];
        var fits = sizes.map(function (size, i) {
            if (size > room.bytes) tooLarge.push(i);
            else if (!whole && size > most) inParts.push(i);
            else return size;
            return Infinity;
        });
        var planned = split(fits, most, room.bytes);
        var notHeld = [];
        if (!room.frees) {
            planned.parts.slice(1).forEach(function (part) { notHeld = notHeld.concat(part); });
            planned.parts = planned.parts.slice(0, 1);
        }
        return {parts: planned.parts, tooLarge: tooLarge, tooLargeInParts: inParts, notHeld: notHeld};
    }

    function ofCount(k, count) {
        return count > 1 ? "-" + (k + 1) + "-of-" + count : "";
    }

    function zipName(base, k, count) {
        return base + "-shifted" + ofCount(k, count) + ".zip";
    }

    // Each part's report has a name of its own, so that the parts' zips
    // unpack into one folder.
    function reportName(k, count) {
        return "trimshift-report" + ofCount(k, count) + ".txt";
    }

    // The zip of the models of `indices` that completed, and the report of
    // them; the batch's namer (names.js) gives each its entry, unique in
    // the whole batch. A Promise of {zip (offerable's, or null where the
    // browser no longer holds it all), stored, report}, stored by model
    // index.
    function makeZip(batch, indices, results, readings, offerable) {
        var O = TrimshiftOutcome;
        var done = indices.filter(function (i) { return O.isDone(results[i]); });
        var report = batch.part ? reportName(batch.part[0] - 1, batch.part[1]) : reportName(0, 1);
        var names = batch.namer.entries(done.map(function (i) { return batch.models[i].parts; }), report);
        var stored = {};
        done.forEach(function (i, k) { stored[i] = names.paths[k]; });
        var model = function (i) { return batch.models[i]; };
        var part = {folder: batch.folder, offsets: batch.offsets, part: batch.part, models: indices.map(model),
                    dropped: (batch.dropped || []).map(model), notRun: (batch.notRun || []).map(model)};
        var parts = TrimshiftReport.bytes(part, indices.map(function (i) { return results[i]; }),
                                          indices.map(function (i) { return i in stored ? stored[i] : null; }),
                                          readings);
        var text = new Blob(parts, {type: "text/plain"}); // before the parts go to have their CRC summed
        var summed = parts.reduce(function (crc, piece) {
            return crc.then(function (value) { return Trimshift.crc32(piece, value); });
        }, Promise.resolve(0));
        return summed.then(function (crc) {
            var now = new Date();
            var files = done.map(function (i) {
                var r = results[i];
                return {name: stored[i], data: r.bytes || r.output, crc32: r.crc32, date: now};
            });
            files.push({name: names.report, data: text, crc32: crc, date: now});
            var zip = TrimshiftZip.make(files);
            return offerable(zip, zip.spans).then(function (made) {
                return {zip: made, stored: stored, report: names.report};
            });
        });
    }

    // The words for models of the batch that no zip offered holds: those not
    // run, and those shifted in a part let go of before it was downloaded.
    function missing(w) {
        var F = TrimshiftFormat, said = [];
        if (w.notRun.length) said.push(F.plural(w.notRun.length, "model", "models") + " not run");
        if (w.dropped) said.push(F.plural(w.dropped, "model", "models") + " of earlier parts shifted, not downloaded");
        return said.length ? "; " + said.join(", ") : "";
    }

    // A part offered: w is {k, count, models (in the batch), inPart, done,
    // copied, room, folder, report, renamed, notRun (their paths), dropped
    // (how many)}.
    function partWords(w) {
        var F = TrimshiftFormat;
        var named = w.count > 1, all = w.done === w.inPart && !w.notRun.length && !w.dropped;
        var shifted = w.done - w.copied, also = w.copied ? ", " + F.count(w.copied) + " copied unchanged" : "";
        var verdict = (named ?
            "Done: part " + (w.k + 1) + " of " + w.count + ", " + F.count(shifted) + " of " +
            F.plural(w.inPart, "model", "models") + " shifted" + also :
            all && w.done === w.models ? "Done: all " + F.plural(w.done, "model", "models") +
                (w.copied ? ": " + F.count(shifted) + " shifted" + also : " shifted") :
            "Done: " + F.count(shifted) + " of " + F.plural(w.models, "model", "models") + " shifted" + also) + missing(w);
        var meaning = (named ? "This browser holds about " + F.size(w.room.bytes) +
            " of shifted copies at once, in " + w.room.where + ", so the models are shifted in " + w.count +
            " parts, each a zip of its own: download this one" +
            (w.k + 1 < w.count ? ", then shift the next; the page lets go of this part's copies as it does. " :
                ". ") : "") +
            "The zip holds every model of " + (named ? "the part" : "the batch") + " that completed, at its " +
            "own path" + (w.folder ? " in " + w.folder : "") + ", and " + w.report + ": the " +
            "tool's messages and report for each. " + (all ? "" : "A model that failed or was not run is not in the zip. ") +
            (w.renamed ? "Names that not every system can hold, or that would meet another's, are changed in " +
                "the zip; their rows and the report say how. " : "") +
            (w.notRun.length ? "Not in the zip, since they were not run: " + w.notRun.slice(0, 5).map(N.escaped).join(", ") +
                (w.notRun.length > 5 ? " and " + F.count(w.notRun.length - 5) + " more" : "") + "; their rows say why. " +
                "After downloading it, reload the page and choose the same models or folder again: the page " +
                "offers to shift only those not yet shifted. " : "");
        return {verdict: verdict, className: all ? "ok" : "partial", meaning: meaning.replace(/ $/, "")};
    }

    // A batch that offers nothing more: w is {cancelled, gone, k (the part
    // it ended in), count, before (models completed in parts before),
    // dropped (of them, how many were let go of undownloaded)}.
    function endWords(w) {
        var before = w.k > 0 && w.before > 0;
        var verdict = w.cancelled ? "Cancelled" : w.gone ? "Failed: the browser no longer holds the shifted copies" :
            before ? "Failed: no model of part " + (w.k + 1) + " of " + w.count + " was shifted" :
            "Failed: no model was shifted";
        var meaning = w.cancelled ? "The runs were stopped before they ended; nothing more is offered." :
            w.gone ? "The browser no longer holds the shifted copies: shift again, or fewer at once." :
            "No model " + (before ? "of this part " : "") + "completed, so no zip is offered" +
            (before ? " for it" : "") + "; the table says what became of each.";
        if (w.dropped) meaning += " " + TrimshiftFormat.plural(w.dropped, "model was", "models were") +
            " shifted in a part let go of before its zip was downloaded: no copy of them is offered any more.";
        return {verdict: verdict, meaning: meaning};
    }

    return {plan: plan, zipName: zipName, reportName: reportName, makeZip: makeZip, partWords: partWords,
            endWords: endWords};
})();
if (typeof module === "object") module.exports = TrimshiftBatch;
