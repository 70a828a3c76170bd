// A batch of models shifted at once, as the page runs it: in the parts
// plan.js makes of it within what the browser holds, each part's models
// run side by side (Trimshift.run), a zip of each part's shifted copies
// offered (part-zip.js), and the next part started when the user says so.
// What became of each model and part is the batch's state (state.js),
// which the table of models (table.js), the headline and the report show.
//
//   shiftMany({models, folder, offsets}, onDownloaded)
//
// onDownloaded(paths): the models of a zip whose download started.
import {$} from "../dom.js";
import {current, offer, offerable} from "../download/offer.js";
import {isCopied} from "../outcome.js";
import {begin} from "../run/session.js";
import {showRun} from "../run/shown.js";
import {capacity} from "../storage/storage.js";
import {noteCopy, removeStray} from "../storage/copies.js";
import {roomFacts} from "../storage/others.js";
import {tool} from "../tool.js";
import * as words from "../words.js";
import {namer} from "./names.js";
import {plan, zipName} from "./plan.js";
import {partZip} from "./part-zip.js";
import {partProgress} from "./progress.js";
import {summary} from "./report.js";
import * as S from "./state.js";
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
    return showTable(b.batch, b.state, function (i) {
        const m = b.state.models[i], now = S.rowState(b.state, i);
        $("detail-name").hidden = false;
        $("detail-name").textContent = b.list[i].path + ": " + now;
        $("detail-meaning").hidden = false;
        $("detail-meaning").textContent = words.rowMeaning(now, m.result, b.state.facts);
        showRun(m.result);
    });
}

function summed(b) {
    $("summary").textContent = words.chooseARun(summary(S.tally(b.state)));
}

function headline(b, verdict, className, meaning) {
    $("verdict").textContent = verdict;
    $("verdict").className = className;
    $("meaning").textContent = meaning;
}

// The models of one part, side by side; a Promise that ends with the last.
function runPart(b, k, room) {
    const offsets = b.offsets, indices = b.state.parts[k].indices;
    S.partStarted(b.state, k);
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
        S.ended(b.state, i, r);
        noteCopy(r, S.shifted(b.state, i));
        b.progress.ended(i, m.file.size - read);
    }));
}

// Where the browser fell short of room for a run of part k, what the page
// learns of the room goes into the words of its failures.
async function told(b, k, room) {
    const short = b.state.parts[k].indices.filter(function (i) {
        const r = b.state.models[i].result;
        return r && words.shortOfRoom(r);
    });
    if (!short.length) return;
    b.state.facts = await roomFacts(room);
    short.forEach(function (i) { b.state.models[i].result = words.toldWith(b.state.models[i].result, b.state.facts); });
}

// The verdict where nothing more is offered: cancelled, nothing completed,
// or the browser no longer holds the copies.
function finish(b, k, gone) {
    S.batchEnded(b.state, words.notRun());
    b.table.update();
    const c = S.tally(b.state);
    $("summary").textContent = words.chooseARun(summary(c));
    const end = words.endWords({cancelled: b.signal.aborted, gone, k, count: b.state.parts.length,
                                before: c.shifted + c.copied, dropped: c.dropped});
    headline(b, end.verdict, "failed", end.meaning);
    $("sizes").textContent = words.sizesOfBatch(b.total, null);
    offer(null);
    $("verdict").focus({preventScroll: false});
}

// The zip of part k made and offered, of the models `done`: whether the
// browser held it. Nothing that waits for the next part may refer to this
// one's zip, or the browser keeps it: only this function does, and only
// while it runs.
async function offerZip(b, k, done, room) {
    const named = b.state.parts.length > 1, indices = b.state.parts[k].indices;
    const made = await partZip(Object.assign({part: named ? [k + 1, b.state.parts.length] : null, namer: b.namer,
                                              state: b.state, notRun: b.notRun}, b.batch),
                               indices, b.readings, offerable);
    if (made.zip === null) return false;
    const name = zipName(b.batch.folder || "models", k, b.state.parts.length);
    S.partOffered(b.state, k, name, made.stored);
    b.table.update();
    const c = S.tally(b.state);
    const w = words.partWords({
        k, count: b.state.parts.length, models: b.list.length, inPart: indices.length, done: done.length, room,
        dropped: c.dropped, notRun: b.notRun.map(function (i) { return b.list[i].path; }),
        copied: done.filter(function (i) { return isCopied(b.state.models[i].result); }).length,
        folder: b.batch.folder, report: made.report, cancelled: b.signal.aborted,
        renamed: Object.keys(made.stored).some(function (i) { return made.stored[i] !== b.list[i].path; }),
    });
    headline(b, w.verdict, w.className, w.meaning);
    $("sizes").textContent = words.sizesOfBatch(b.total, made.zip.size);
    offer(made.zip, name, words.downloadZip(name, done.length, made.zip.size), function () {
        S.partPressed(b.state, k);
        b.onDownloaded(done.map(function (i) { return b.list[i].path; }));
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
        $("next-part").textContent = words.nextPart(k, b.state.parts.length);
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

// A cancel while part k's zip is offered and the next waits: the zip stays
// offered, the rest is not run.
function cancelledOffering(b, k) {
    S.cancelled(b.state, words.notRun());
    b.table.update();
    summed(b);
    const w = words.cancelledAfter(k, b.state.parts.length);
    headline(b, w.verdict, "partial", w.meaning);
}

// Part k, run, zipped and offered: whether the batch goes on to the next.
async function part(b, k, room) {
    $("next-part").hidden = true;
    if (b.state.parts.length > 1) $("verdict").textContent = words.shiftingPart(k, b.state.parts.length);
    await runPart(b, k, room);
    if (b.signal.aborted) S.cancelled(b.state, words.notRun());
    // The copies of runs that did not complete go from the site's storage at once.
    await removeStray();
    await told(b, k, room);
    b.progress.draw(true);
    summed(b);
    const done = S.offerable(b.state, k), last = k + 1 === b.state.parts.length;
    if (done.length === 0) {
        S.partEmpty(b.state, k);
        // A part that kept nothing offers nothing; the next goes on.
        if (!last && !b.signal.aborted) return true;
        finish(b, k);
        return false;
    }
    if (!(await offerZip(b, k, done, room))) {
        S.partLost(b.state, k);
        finish(b, k, true);
        return false;
    }
    if (last || b.signal.aborted) return false;
    const next = await nextPressed(b, k, done.length);
    if (!next) {
        cancelledOffering(b, k);
        return false;
    }
    S.partLetGo(b.state, k);
    offer(null);
    tool().release();
    return true;
}

export async function shiftMany(batch, onDownloaded) {
    const run = begin();
    const list = batch.models;
    const b = {batch, list, offsets: batch.offsets, onDownloaded, signal: run.signal, state: S.newBatch(list),
               total: list.reduce(function (n, m) { return n + m.file.size; }, 0), readings: null, table: null,
               progress: null, namer: namer(), notRun: []};
    tool().readOffsets(batch.offsets).then(function (v) { b.readings = v; }, function () {});
    b.table = shown(b);
    b.progress = partProgress(b.table);
    try {
        const room = await capacity();
        const p = plan(list.map(function (m) { return m.file.size; }), room);
        const why = [].concat(
            p.tooLarge.map(function (i) { return {index: i, result: words.tooLarge(room, list[i].file.size)}; }),
            p.tooLargeInParts.map(function (i) {
                return {index: i, result: words.tooLargeForParts(room, list[i].file.size)};
            }),
            p.notHeld.map(function (i) { return {index: i, result: words.notHeld(room)}; }));
        S.planned(b.state, p.parts, why);
        b.notRun = why.map(function (n) { return n.index; });
        b.table.update();
        if (!p.parts.length) finish(b, -1);
        for (let k = 0; k < p.parts.length && await part(b, k, room); k++) {
            // each part in turn, while the batch goes on
        }
    } catch (error) {
        const w = words.zipFailed(error);
        headline(b, w.verdict, "failed", w.meaning);
        offer(null);
    } finally {
        $("next-part").hidden = true;
        $("next-warning").hidden = true;
        run.end();
    }
}
