// A batch of models shifted at once, as the page runs it: in the parts
// plan.js makes of it within what the browser holds, each part's models
// run side by side (Trimshift.run), a zip of each part's shifted copies
// offered (part-zip.js), and the next part started when the user says so.
// The table of models (table.js) shows each model as its run ends.
//
//   shiftMany({models, folder, offsets}, onDownloaded)
//
// onDownloaded(paths): the models of a zip whose download started.
import {$} from "../dom.js";
import {current, offer, offerable} from "../download/offer.js";
import {isCopied, isDone, stateOf} from "../outcome.js";
import {begin} from "../run/session.js";
import {showRun} from "../run/shown.js";
import {capacity} from "../storage/storage.js";
import {noteCopy} from "../storage/copies.js";
import {tool} from "../tool.js";
import * as words from "../words.js";
import {namer} from "./names.js";
import {plan, zipName} from "./plan.js";
import {partZip} from "./part-zip.js";
import {partProgress} from "./progress.js";
import {counts, summary} from "./report.js";
import {showTable} from "./table.js";

// The batch's first screen: its headline, and a table of its models.
function shown(b) {
    $("result").hidden = false;
    $("batch-part").hidden = false;
    $("verdict").textContent = words.shifting(b.list.length);
    $("verdict").className = "";
    $("meaning").textContent = "";
    $("sizes").textContent = "";
    $("summary").textContent = "";
    $("detail-name").hidden = true;
    $("detail-meaning").hidden = true;
    offer(null);
    showRun({failure: ""});
    return showTable(b.batch, b.results, function (i) {
        const r = b.results[i];
        $("detail-name").hidden = false;
        $("detail-name").textContent = b.list[i].path + ": " + stateOf(r);
        $("detail-meaning").hidden = false;
        $("detail-meaning").textContent = words.meaning(r);
        showRun(r);
    });
}

function summed(b) {
    $("summary").textContent = words.chooseARun(summary(counts(b.results.filter(function (r) { return r; }))));
}

// The models of one part, side by side; a Promise that ends with the last.
function runPart(b, indices, room) {
    const offsets = b.offsets;
    b.progress.start(indices.reduce(function (n, i) { return n + b.list[i].file.size; }, 0), indices.length);
    return Promise.all(indices.map(async function (i) {
        const m = b.list[i];
        let read = 0, r;
        try {
            r = await tool().run(m.file, offsets[0], offsets[1], offsets[2], {
                signal: b.signal,
                crc32: true, // for the zip, with small outputs as bytes
                bytes: true,
                folder: room.folder,
                onProgress: function (done) {
                    b.progress.read(done - read);
                    read = done;
                },
            });
        } catch (error) {
            r = words.failure(error, location.protocol === "file:");
        }
        noteCopy(r, isDone(r));
        b.results[i] = r;
        b.progress.ended(i, m.file.size - read);
    }));
}

// A part's outputs, once the next part runs: the page lets go of them, so
// that the browser can too. Those of a zip not downloaded are shifted, not
// downloaded, from then on: never Done.
function letGo(b, indices, downloaded) {
    indices.forEach(function (i) {
        const r = b.results[i];
        if (r.failure !== undefined) return;
        if (!downloaded && isDone(r)) b.dropped.push(i);
        b.results[i] = {status: r.status, stdout: r.stdout, stderr: r.stderr, message: r.message, records: r.records,
                        complete: r.complete, outputSize: r.outputSize, crc32: r.crc32, bytes: null, output: null,
                        readFailure: r.readFailure, writeFailure: r.writeFailure, storageLost: r.storageLost,
                        letGo: true, downloaded};
    });
}

// The verdict where nothing more is offered: cancelled, nothing completed,
// or the browser no longer holds the copies.
function finish(b, k, gone) {
    b.results.forEach(function (r, i) {
        if (!r) {
            b.results[i] = words.notRun();
            b.table.update(i);
        }
    });
    const c = counts(b.results);
    $("summary").textContent = words.chooseARun(summary(c));
    const end = words.endWords({cancelled: b.signal.aborted, gone, k, count: b.parts.length,
                                before: c.shifted + c.copied, dropped: b.dropped.length});
    $("verdict").textContent = end.verdict;
    $("verdict").className = "failed";
    $("meaning").textContent = end.meaning;
    $("sizes").textContent = words.sizesOfBatch(b.total, null);
    offer(null);
    $("verdict").focus({preventScroll: false});
}

// The zip of part k made and offered: whether it was. Nothing that waits
// for the next part may refer to this one's zip, or the browser keeps it:
// only this function does, and only while it runs.
async function offerZip(b, k, indices, done, room) {
    const named = b.parts.length > 1;
    const made = await partZip(Object.assign({part: named ? [k + 1, b.parts.length] : null, namer: b.namer,
                                              dropped: b.dropped.slice(), notRun: b.notRun}, b.batch),
                               indices, b.results, b.readings, offerable);
    b.table.stored(made.stored);
    if (made.zip === null) return false;
    // A model without the tag is done, but copied, not shifted.
    const w = words.partWords({
        k, count: b.parts.length, models: b.list.length, inPart: indices.length, done, room,
        dropped: b.dropped.length, notRun: b.notRun.map(function (i) { return b.list[i].path; }),
        copied: indices.filter(function (i) { return isCopied(b.results[i]); }).length,
        folder: b.batch.folder, report: made.report,
        renamed: Object.keys(made.stored).some(function (i) { return made.stored[i] !== b.list[i].path; }),
    });
    $("verdict").textContent = w.verdict;
    $("verdict").className = w.className;
    $("meaning").textContent = w.meaning;
    $("sizes").textContent = words.sizesOfBatch(b.total, made.zip.size);
    const name = zipName(b.batch.folder || "models", k, b.parts.length);
    offer(made.zip, name, words.downloadZip(name, done, made.zip.size), function () {
        b.onDownloaded(indices.filter(function (i) { return isDone(b.results[i]); }).map(function (i) {
            return b.list[i].path;
        }));
    });
    $("download").focus({preventScroll: false});
    return true;
}

// Waits for the user to start part k + 2: {downloaded}, whether the zip of
// part k + 1 was downloaded first, or null where the batch was cancelled.
// A zip not downloaded goes only once the user has said so.
function nextPressed(b, k, done) {
    return new Promise(function (resolve) {
        function stop() { resolve(null); }
        $("next-part").hidden = false;
        $("next-part").textContent = words.nextPart(k, b.parts.length);
        let warned = false;
        $("next-part").onclick = function () {
            // This part's zip is the one offered until the next part starts.
            const offered = current();
            const downloaded = offered !== null && offered.pressed;
            if (!downloaded && !warned) {
                warned = true;
                const w = words.undownloaded(k, done);
                $("next-warning").hidden = false;
                $("next-warning").textContent = w.warning;
                $("next-part").textContent = w.button;
                return;
            }
            $("next-part").onclick = null;
            $("next-warning").hidden = true;
            b.signal.removeEventListener("abort", stop);
            resolve({downloaded});
        };
        b.signal.addEventListener("abort", stop);
    });
}

// Part k, run, zipped and offered: whether the batch goes on to the next.
async function part(b, k, room) {
    const indices = b.parts[k];
    $("next-part").hidden = true;
    if (b.parts.length > 1) $("verdict").textContent = words.shiftingPart(k, b.parts.length);
    await runPart(b, indices, room);
    b.progress.draw(true);
    summed(b);
    const done = indices.filter(function (i) { return isDone(b.results[i]); }).length;
    const last = k + 1 === b.parts.length;
    // A part that kept nothing offers nothing; the next goes on.
    if (done === 0 && !last && !b.signal.aborted) return true;
    if (b.signal.aborted || done === 0) {
        finish(b, k);
        return false;
    }
    if (!(await offerZip(b, k, indices, done, room))) {
        finish(b, k, true);
        return false;
    }
    if (last) return false;
    const next = await nextPressed(b, k, done);
    if (!next) {
        finish(b, k);
        return false;
    }
    letGo(b, indices, next.downloaded);
    offer(null);
    tool().release();
    return true;
}

export async function shiftMany(batch, onDownloaded) {
    const run = begin();
    const list = batch.models;
    const b = {batch, list, offsets: batch.offsets, onDownloaded, signal: run.signal, results: new Array(list.length),
               total: list.reduce(function (n, m) { return n + m.file.size; }, 0), readings: null, table: null,
               progress: null, namer: namer(), dropped: [], parts: [], notRun: []};
    tool().readOffsets(batch.offsets).then(function (v) { b.readings = v; }, function () {});
    b.table = shown(b);
    b.progress = partProgress(b.table);
    try {
        const room = await capacity();
        const planned = plan(list.map(function (m) { return m.file.size; }), room);
        const notRun = function (indices, result) {
            indices.forEach(function (i) {
                b.results[i] = result(i);
                b.table.update(i);
            });
        };
        notRun(planned.tooLarge, function (i) { return words.tooLarge(room, list[i].file.size); });
        notRun(planned.tooLargeInParts, function (i) { return words.tooLargeForParts(room, list[i].file.size); });
        notRun(planned.notHeld, function () { return words.notHeld(room); });
        b.parts = planned.parts;
        b.notRun = planned.tooLarge.concat(planned.tooLargeInParts, planned.notHeld);
        if (!b.parts.length) finish(b, -1);
        for (let k = 0; k < b.parts.length && await part(b, k, room); k++) {
            // each part in turn, while the batch goes on
        }
    } catch (error) {
        const w = words.zipFailed(error);
        $("verdict").textContent = w.verdict;
        $("verdict").className = "failed";
        $("meaning").textContent = w.meaning;
        offer(null);
    } finally {
        $("next-part").hidden = true;
        $("next-warning").hidden = true;
        run.end();
    }
}
