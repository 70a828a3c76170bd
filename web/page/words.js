// The page's words, in one place: what a run's outcome is called and
// means, how a part of a batch and a batch end, and the lines the page
// shows as it goes. Each is a function of what it tells; outcome.js says
// what each outcome is, report.js writes the zip's report.
import {bytes, count, plural, size} from "./format.js";
import {isCopied, isDone, shiftedName} from "./outcome.js";
import {kDropped, kFailed, kLost, kNotRun, kShifted} from "./states.js";
import {escaped} from "./batch/names.js";

// ---- One run ----

const kMeanings = {
    "out-of-range": "An offset is infinite, not a number, or larger than the largest single-precision value " +
        "(about 3.4e38), so the tool did not run. Nothing was written. Change the offset named in the message " +
        "below.",
    "read-helm": "The file ends inside the Helm coordinate block: after its SZYX tag come fewer than the 3 " +
        "header words and 32 records (524 bytes, 528 with the tag) that a block holds. The model is cut short " +
        "or damaged, so no shifted file is offered.",
};

// Where the page's copies are, as storage/others.js tells it once the
// browser fell short of room: {onDisk (the site's storage on disk), usage
// and quota (what the site holds and may hold, or null), others (how many
// other pages of the site are open, or null)}.
const kNoFacts = {onDisk: false, usage: null, quota: null, others: null};

// Another page of the site holding room of its own, where there is one.
function othersHold(facts) {
    if (!facts.others) return "";
    return " " + (facts.others === 1 ? "Another page of this site is open" : count(facts.others) + " other pages of " +
        "this site are open") + " and holds room of its own from the same share: close " +
        (facts.others === 1 ? "it" : "them") + ", or shift there.";
}

// The browser's own failure, where it had one: the tool reports it as a
// failed read or write of a model that may well be whole.
export function browserFailure(r, facts) {
    const f = facts || kNoFacts;
    if (r.storageLost)
        return "The browser lost all it held while the tool ran (" + (r.readFailure || r.writeFailure) + "): " +
            "its memory may have run short. The model itself is not to blame. Shift fewer models at once, or " +
            "use the command-line tool." + othersHold(f) + " No shifted file is offered.";
    if (r.readFailure)
        return "The browser could not read the model to its end (" + r.readFailure + ": it may have changed " +
            "or moved on the disk since it was chosen), so no shifted file is offered. The model itself may be " +
            "whole: choose it again and retry.";
    if (r.writeFailure && f.onDisk)
        return "The site's storage on disk is full (" + r.writeFailure + "): the disk, or the share of it the " +
            "browser gives this site" + (f.usage !== null ? ", which holds " + size(f.usage) + (f.quota !== null ?
                " of at most " + size(f.quota) : "") + " now" : "") + ". Free space on the disk, or shift fewer " +
            "models at once." + othersHold(f) + " What the tool wrote of it is removed; no shifted file is offered.";
    if (r.writeFailure)
        return "The browser could not store the shifted copy (" + r.writeFailure + "): its space for downloads " +
            "may be full. The command-line tool has no such limit." + othersHold(f) + " No shifted file is offered.";
    return null;
}

// Whether the browser fell short of room for the run: the words of its
// failure then tell what the page learns of the room (storage/others.js).
export function shortOfRoom(r) {
    return Boolean(r.storage || r.storageLost || r.writeFailure);
}

// The failure of a run the browser fell short of room for, told with what
// the page learnt of the room.
export function toldWith(r, facts) {
    return r.storage ? failure(r.storage, false, facts) : r;
}

// What a row of the table says of a model's run: the browser's own failure
// where it had one, else the tool's message; of a copy the browser lost
// after the run (its row's state), that.
export function rowMessage(r, facts, state) {
    if (state === kLost) return "Shifted, but the browser no longer holds its copy";
    if (r.failure !== undefined) return r.failure;
    const head = r.storageLost || r.readFailure || r.writeFailure ? headline(r, "", facts) : null;
    const said = r.stderr.replace(/\n$/, "");
    return head ? head + (said ? "\n" + said : "") : said || "—";
}

// What the outcome means, in plain words. The browser's own failures come
// first.
export function meaning(r, facts) {
    if (r.failure !== undefined) return r.explanation;
    if (isDone(r))
        return isCopied(r) ? "The file has no SZYX tag at a 4-byte boundary, so it is copied unchanged." :
            "The 32 records of the first SZYX block are shifted; every other byte is as it was.";
    const browser = browserFailure(r, facts);
    if (browser) return browser;
    // The tool's message by its name (src/core/messages.cpp), as the engine tells it.
    const explained = kMeanings[r.message];
    if (explained) return explained;
    if (r.status !== 0) return "The tool failed, so no shifted file is offered.";
    return "The tool refused to run; nothing was written.";
}

// What a model of a batch means, as its row calls it (batch/state.js):
// what became of its copy after the run, or the run's own meaning.
export function rowMeaning(state, r, facts) {
    if (state === kDropped)
        return "It was shifted, but the page let go of it with its part before the part's zip was downloaded: " +
            "no copy of it is offered any more. Shift it again.";
    if (state === kShifted) return "It is shifted; its copy is offered with its part's zip, once the part has run.";
    if (state === kLost)
        return "It was shifted, but the browser no longer holds its copy: shift it again, or fewer models at once.";
    return meaning(r, facts);
}

// The browser's own failures are told apart from the model's.
export function headline(r, name, facts) {
    if (isDone(r)) return "Done: " + shiftedName(name);
    if (r.failure !== undefined) return r.failure;
    if (r.storageLost) return "Failed: the browser lost what it held";
    if (r.readFailure) return "Failed: the browser could not read " + (name || "the model");
    if (r.writeFailure && facts && facts.onDisk) return "Failed: the site's storage on disk is full";
    if (r.writeFailure) return "Failed: the browser could not store the shifted copy";
    return r.status === 0 ? kNotRun : kFailed + ": " + name + " is not a complete model";
}

// What the page shows when Trimshift.run gave no result. `asFile`: the page
// was opened as a file; `facts`, where the browser fell short of room.
export function failure(error, asFile, facts) {
    if (error.name === "AbortError")
        return {failure: "Cancelled", cancelled: true, explanation: "The run was stopped before it ended; " +
            "nothing is offered."};
    if (error.name === "StorageError")
        return {failure: error.storageLost ? "Failed: the browser lost what it held" :
                    "Failed: the browser could not store the shifted copy", storage: error,
                explanation: error.message + othersHold(facts || kNoFacts) + " No shifted file is offered."};
    return {failure: "Failed: the browser could not run the tool",
            explanation: "The browser stopped the tool before it could run (" + error.message + "). " +
                (asFile ? "Some browsers run less from a page opened as a file: open it through a local server " +
                    "instead (in this page's folder, run python3 -m http.server 8000, then visit " +
                    "http://127.0.0.1:8000/), or use another browser." :
                    "Reload the page and try again, or use another browser.")};
}

// A model whose shifted copy is more than this browser can hold for its
// download (storage.js): not run.
export function tooLarge(room, modelSize) {
    return {failure: "Not run: too large for this browser", tooLarge: true,
            explanation: "Its shifted copy (" + size(modelSize) + ") is more than this browser can hold for its " +
                "download: about " + size(room.bytes) + ", in " + room.where + ". Nothing was run. " +
                (room.engine === "chromium" || room.folder ?
                    "Give the browser more free disk space, or use the command-line tool." :
                    "Use Chrome or Edge, which keep shifted copies on disk too, or the command-line tool.")};
}

// A model larger than a part of a batch that runs in parts: not run.
export function tooLargeForParts(room, modelSize) {
    return {failure: "Not run: too large for a batch of parts", tooLarge: true,
            explanation: "Its shifted copy (" + size(modelSize) + ") is more than a part of this batch may " +
                "hold: this browser holds about " + size(room.bytes) + " of shifted copies, in " + room.where +
                ", and a part at most about " + size(Math.floor(room.bytes * room.partShare)) + ", since the " +
                "browser frees the part before only a while after the next has started. Nothing was run. Shift " +
                "this model alone, or use Chrome or Edge, or the command-line tool."};
}

// A model past what a browser that frees nothing while the page is open
// holds for one batch (storage.js's `frees`): not run.
export function notHeld(room) {
    return {failure: "Not run: more than this browser holds at once", tooLarge: true,
            explanation: "This browser keeps every shifted copy until the page is reloaded, and about " +
                size(room.bytes) + " at once, in " + room.where + "; the models before this one fill it. Nothing " +
                "was run. Download the zip, reload the page and choose the same models or folder again: the " +
                "page offers to shift those not yet shifted. " +
                (room.folder ? "Or give the browser more free disk space, " : "Or use Chrome or Edge, ") +
                "or the command-line tool."};
}

// A model not run because the batch ended first (cancelled, or it could
// offer nothing more).
export function notRun() {
    return {failure: kNotRun, cancelled: true,
            explanation: "The batch ended before this model's turn came: it was not run, and nothing of it is " +
                "offered."};
}

// The line under the result of one model.
export function sizesOfOne(modelSize, outputSize, done) {
    return "Model: " + bytes(modelSize) + (done ? "; output: " + bytes(outputSize) + "." : "; no file is offered.");
}

// Says that the browser no longer holds what it was to offer: {verdict, meaning}.
export function gone(what) {
    return {verdict: "Failed: the browser no longer holds the shifted " + what,
            meaning: "The browser no longer holds the shifted " + what + ": shift again, or fewer at once. " +
                "Nothing is offered."};
}

// ---- A batch ----

export function shifting(models) {
    return "Shifting " + plural(models, "model", "models") + "…";
}

export function shiftingPart(k, count) {
    return "Shifting part " + (k + 1) + " of " + count + "…";
}

// The progress of a part: models and bytes done.
export function progress(finished, models, read, total) {
    return "Shifting… " + count(finished) + " of " + plural(models, "model", "models") + ", " + count(read) +
        " of " + bytes(total) + (total ? " (" + Math.floor(100 * read / total) + " %)" : "");
}

export function progressOfOne(done, total) {
    return "Shifting… " + Math.floor(100 * done / total) + " %";
}

export function chooseARun(summary) {
    return summary + ". Choose a model to see its run.";
}

export function nextPart(k, count) {
    return "Shift part " + (k + 2) + " of " + count;
}

// The warning where the zip of part k was not downloaded, and the button's
// words then: {warning, button}.
export function undownloaded(k, done) {
    return {warning: "The zip of part " + (k + 1) + " (" + plural(done, "model", "models") + ") has not been " +
                "downloaded: the page lets go of it as the next part starts. Download it first, or press again " +
                "to go on without it.",
            button: "Let part " + (k + 1) + " go undownloaded, and shift part " + (k + 2)};
}

export function zipFailed(error) {
    return {verdict: "Failed: the zip could not be made",
            meaning: "The page could not put the shifted copies together (" + error.message + "), so nothing is " +
                "offered. Shift again, or fewer models at once."};
}

export function sizesOfBatch(total, zipSize) {
    return "Models: " + bytes(total) + (zipSize === null ? "; no file is offered." : "; the zip: " + bytes(zipSize) +
        ".");
}

export function downloadZip(zipName, done, zipSize) {
    return "Download " + zipName + " (" + plural(done, "model", "models") + ", " + bytes(zipSize) + ")";
}

export function downloadOne(name, outputSize) {
    return "Download " + name + " (" + bytes(outputSize) + ")";
}

// The words for models of the batch that no zip offered holds: those not
// run, and those shifted in a part let go of before it was downloaded.
function missing(w) {
    const said = [];
    if (w.notRun.length) said.push(plural(w.notRun.length, "model", "models") + " not run");
    if (w.dropped) said.push(plural(w.dropped, "model", "models") + " of earlier parts shifted, not downloaded");
    return said.length ? "; " + said.join(", ") : "";
}

// A part offered: w is {k, count, models (in the batch), inPart, done,
// copied, room, folder, report, renamed, notRun (their paths), dropped (how
// many)}. {verdict, className, meaning}.
export function partWords(w) {
    if (w.cancelled) return cancelledPart(w);
    const named = w.count > 1, all = w.done === w.inPart && !w.notRun.length && !w.dropped;
    const shifted = w.done - w.copied, also = w.copied ? ", " + count(w.copied) + " copied unchanged" : "";
    const verdict = (named ?
        "Done: part " + (w.k + 1) + " of " + w.count + ", " + count(shifted) + " of " +
        plural(w.inPart, "model", "models") + " shifted" + also :
        all && w.done === w.models ? "Done: " + (w.done === 1 ? "the " : "all ") + plural(w.done, "model", "models") +
            (w.copied ? ": " + count(shifted) + " shifted" + also : " shifted") :
        "Done: " + count(shifted) + " of " + plural(w.models, "model", "models") + " shifted" + also) + missing(w);
    const meaning = (named ? "This browser holds about " + size(w.room.bytes) + " of shifted copies at once, in " +
        w.room.where + ", so the models are shifted in " + w.count + " parts, each a zip of its own: download " +
        "this one" + (w.k + 1 < w.count ? ", then shift the next; the page lets go of this part's copies as it " +
            "does. " : ". ") : "") +
        "The zip holds every model of " + (named ? "the part" : "the batch") + " that completed, at its own path" +
        (w.folder ? " in " + w.folder : "") + ", and " + w.report + ": the tool's messages and report for each. " +
        (all ? "" : "A model that failed or was not run is not in the zip. ") +
        (w.renamed ? "Names that not every system can hold, or that would meet another's, are changed in the " +
            "zip; their rows and the report say how. " : "") +
        (w.notRun.length ? "Not in the zip, since they were not run: " + w.notRun.slice(0, 5).map(escaped).join(", ") +
            (w.notRun.length > 5 ? " and " + count(w.notRun.length - 5) + " more" : "") + "; their rows say why. " +
            "After downloading it, reload the page and choose the same models or folder again: the page offers " +
            "to shift only those not yet shifted. " : "");
    return {verdict, className: all ? "ok" : "partial", meaning: meaning.replace(/ $/, "")};
}

// A part cancelled as it ran, which offers what of it completed: w as for
// partWords.
function cancelledPart(w) {
    const shifted = w.done - w.copied, also = w.copied ? ", " + count(w.copied) + " copied unchanged" : "";
    const named = w.count > 1;
    return {verdict: "Cancelled: " + count(shifted) + " of " + plural(w.inPart, "model", "models") + " shifted" +
                (named ? " in part " + (w.k + 1) + " of " + w.count : "") + also + " before the cancel",
            className: "partial",
            meaning: "The runs still under way were stopped, and the rest were not run. The zip holds the " +
                plural(w.done, "model that completed", "models that completed") + " before the cancel, at " +
                (w.done === 1 ? "its" : "their") + " own path" + (w.folder ? " in " + w.folder : "") + ", and " +
                w.report + ": the tool's messages and report for each. The rows of the others say why they are " +
                "not in it."};
}

// A cancel while the zip of part k + 1 is offered and the next part waits.
export function cancelledAfter(k, parts) {
    return {verdict: "Cancelled: the zip of part " + (k + 1) + " of " + parts + " stays offered",
            meaning: "The parts after it were not run. The zip of part " + (k + 1) + " is offered still: download " +
                "it before you shift anything else."};
}

// A batch that offers nothing more: w is {cancelled, gone, k (the part it
// ended in), count, before (models completed in parts before), dropped (of
// them, how many were let go of undownloaded)}. {verdict, meaning}.
export function endWords(w) {
    const before = w.k > 0 && w.before > 0;
    const verdict = w.cancelled ? "Cancelled" : w.gone ? "Failed: the browser no longer holds the shifted copies" :
        before ? "Failed: no model of part " + (w.k + 1) + " of " + w.count + " was shifted" :
        "Failed: no model was shifted";
    let meaning = w.cancelled ? "The runs were stopped before they ended; nothing more is offered." :
        w.gone ? "The browser no longer holds the shifted copies: shift again, or fewer at once." :
        "No model " + (before ? "of this part " : "") + "completed, so no zip is offered" + (before ? " for it" : "") +
            "; the table says what became of each.";
    if (w.dropped) meaning += " " + plural(w.dropped, "model was", "models were") + " shifted in a part let go of " +
        "before its zip was downloaded: no copy of them is offered any more.";
    return {verdict, meaning};
}

// ---- Choosing ----

export const kChooseFirst = "Choose a model file first.";
export const kBusy = "Models are being shifted: wait for them, or cancel, before you choose others.";
export const kDropFailed = "The browser could not read the dropped folder; choose it with the button.";
export const kNoFolder = "No folder chosen";

// The line that says what is chosen: `list` the models, `folder` their
// folder's name or null, `left` how many files of it are no models.
export function chosenLine(list, folder, left) {
    const all = list.reduce(function (n, m) { return n + m.file.size; }, 0);
    if (list.length === 0)
        return left ? "The folder holds no .3do file; " + plural(left, "other file was", "other files were") +
            " left out." : "Choose one model or several, or a folder, or drop them anywhere on this page.";
    if (list.length === 1 && !folder) return "Chosen: " + list[0].path + " (" + bytes(all) + ")";
    return "Chosen: " + plural(list.length, "model", "models") + (folder ? " from " + folder : "") + " (" +
        bytes(all) + ")" + (left ? "; " + plural(left, "file", "files") + " without the .3do ending left out" : "") +
        ".";
}

export function restLabel(rest, before) {
    return "Shift only the " + plural(rest, "model", "models") + " not yet shifted: " + count(before) + " of these " +
        (before === 1 ? "was" : "were") + " shifted and downloaded before, in this tab";
}

// An offset as typed, or the 0 the field shows where nothing was.
function typed(text) {
    return text.trim() === "" ? "0" : escaped(text.trim());
}

// Models of the choice shifted and downloaded before by other offsets.
export function restByOthers(before, offsets) {
    return count(before) + " of these " + (before === 1 ? "was" : "were") + " shifted and downloaded before, in this " +
        "tab, by other offsets (dx " + typed(offsets[0]) + ", dy " + typed(offsets[1]) + ", dz " + typed(offsets[2]) +
        "): Shift runs them all by the offsets above.";
}

// ---- The table of models ----

export function pageOfModels(from, to, listed, onlyNotDone) {
    return listed === 0 ? "No model is listed." :
        "Models " + count(from + 1) + "–" + count(to) + " of " + count(listed) + (onlyNotDone ? " not done" : "");
}

// The note under a model's path: its name in the zip, where that differs,
// and a path too long for Windows' own unzipping.
export function storedNote(path, renamed, long, longest) {
    return (renamed ? "in the zip: " + escaped(path) : "") + (long ? (renamed ? "; " : "") + "its path in the zip " +
        "is " + count(path.length) + " characters, more than the " + longest + " that Windows' own unzipping takes" :
        "");
}

// ---- The offsets ----

export const kRefused = "out of range: the tool refuses it";

export function readAs(text) {
    return "read as " + text;
}
