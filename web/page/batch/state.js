// A batch as data: what became of each model and of each part, and where
// the batch is. Every step from one state to the next is a function here:
// the runner (runner.js) makes them as runs end and the user acts, and the
// table, the headline and the report read the state back through
// rowState() and tally(), so that each says the same of every model.
//
// A model:   waiting → running → ended (its run's result: shifted, copied,
//            failed or refused), or cancelled; waiting → notRun (too large,
//            not held, or the batch ended first). A model that ended shifted
//            keeps its copy while its part is offered; its part let go of,
//            the copy goes with it, downloaded or not.
// A part:    waiting → running → offered → pressed (its download started)
//            → letGo; running → empty (no copy to offer) or lost (the
//            browser no longer held its copies); offered → letGo.
// The batch: running → offering (a part offered, the next not started) →
//            running ... → ended; cancelled, as the user says, at any
//            point (the part under way then offers what of it completed).
import {isCopied, isDone, stateOf} from "../outcome.js";
import {kDone, kDropped, kLost, kNotRun, kShifted} from "../states.js";

// {models, parts, phase, facts}: models[i] {path, size, phase, result,
// part, stored}; parts[k] {indices, phase, zip}; facts, what the page
// learnt of the room once the browser fell short of it (words.js), or null.
export function newBatch(models) {
    return {
        facts: null,
        models: models.map(function (m) {
            return {path: m.path, size: m.file.size, phase: "waiting", result: null, part: -1, stored: null};
        }),
        parts: [],
        phase: "running",
    };
}

// The plan's parts, and its models that do not run, each with why: the
// result the page shows for it ({failure, explanation, tooLarge}).
export function planned(b, parts, notRun) {
    b.parts = parts.map(function (indices) { return {indices, phase: "waiting", zip: null}; });
    parts.forEach(function (indices, k) {
        indices.forEach(function (i) { b.models[i].part = k; });
    });
    notRun.forEach(function (n) {
        const m = b.models[n.index];
        m.phase = "notRun";
        m.result = n.result;
    });
}

export function partStarted(b, k) {
    b.parts[k].phase = "running";
    b.phase = "running";
    b.parts[k].indices.forEach(function (i) {
        if (b.models[i].phase === "waiting") b.models[i].phase = "running";
    });
}

// Model i's run ended with `result` (Trimshift.run's, or words.js's failure
// where it gave none); a run the user cancelled is cancelled.
export function ended(b, i, result) {
    const m = b.models[i];
    m.result = result;
    m.phase = result.cancelled ? "cancelled" : "ended";
}

// The models of part k whose copy the part may offer.
export function offerable(b, k) {
    return b.parts[k].indices.filter(function (i) { return isShifted(b.models[i]); });
}

// Whether model i's run ended with a copy the page may offer: a failed
// run's copy is what the tool wrote before it failed, offered nowhere.
export function shifted(b, i) {
    return isShifted(b.models[i]);
}

function isShifted(m) {
    return m.phase === "ended" && isDone(m.result);
}

// Part k's runs have all ended: it offers a zip of its copies (its name,
// and each model's path in it), or is empty, or its copies were lost.
export function partOffered(b, k, zip, stored) {
    const part = b.parts[k];
    part.phase = "offered";
    part.zip = zip;
    Object.keys(stored).forEach(function (i) { b.models[i].stored = stored[i]; });
    if (b.phase !== "cancelled") b.phase = "offering";
}

export function partEmpty(b, k) {
    b.parts[k].phase = "empty";
}

export function partLost(b, k) {
    b.parts[k].phase = "lost";
}

// Its download started: the copies are the user's.
export function partPressed(b, k) {
    if (b.parts[k].phase === "offered") b.parts[k].phase = "pressed";
}

// A run's result without its copy: what the page keeps of a model whose
// copy it let go of, so that the browser can let go of it too.
function withoutCopy(r) {
    if (r.failure !== undefined) return r;
    return {status: r.status, stdout: r.stdout, stderr: r.stderr, message: r.message, records: r.records,
            complete: r.complete, outputSize: r.outputSize, crc32: r.crc32, bytes: null, output: null,
            readFailure: r.readFailure, writeFailure: r.writeFailure, storageLost: r.storageLost};
}

// The next part starts, and the page lets go of this one's copies: it
// refers to none of them from then on.
export function partLetGo(b, k) {
    const part = b.parts[k];
    part.downloaded = part.phase === "pressed";
    part.phase = "letGo";
    part.indices.forEach(function (i) {
        const m = b.models[i];
        if (m.result) m.result = withoutCopy(m.result);
    });
    b.phase = "running";
}

// The user cancelled: what runs is cancelled, what waits is not run; a part
// under way offers what of it completed, as any part does.
export function cancelled(b, notRunResult) {
    b.phase = "cancelled";
    b.models.forEach(function (m) {
        if (m.phase === "running") m.phase = "cancelled";
        if (m.phase === "waiting") {
            m.phase = "notRun";
            m.result = notRunResult;
        }
    });
}

// The batch offers nothing more: the models never run are not run.
export function batchEnded(b, notRunResult) {
    b.models.forEach(function (m) {
        if (m.phase === "waiting" || m.phase === "running") {
            m.phase = "notRun";
            m.result = notRunResult;
        }
    });
    if (b.phase !== "cancelled") b.phase = "ended";
}

// What the page calls a shifted copy, by its part: Done only where it is
// offered or was downloaded.
function copyState(part) {
    switch (part.phase) {
    case "offered":
    case "pressed":
        return kDone;
    case "letGo":
        return part.downloaded ? kDone : kDropped;
    case "lost":
        return kLost;
    default:
        return kShifted; // its part's zip is yet to be made
    }
}

// What the page calls model i, in its row and its report, or null while it
// has not run.
export function rowState(b, i) {
    const m = b.models[i];
    if (m.phase === "waiting" || m.phase === "running") return null;
    if (m.phase === "cancelled" || m.phase === "notRun") return kNotRun;
    if (isShifted(m)) return copyState(b.parts[m.part]);
    return stateOf(m.result);
}

// The batch's counts, from the rows: shifted, copied unchanged (no tag),
// failed, not run, and shifted in a part let go of undownloaded (dropped).
export function tally(b) {
    const c = {shifted: 0, copied: 0, failed: 0, notRun: 0, dropped: 0};
    b.models.forEach(function (m, i) {
        const state = rowState(b, i);
        if (state === null) return;
        if (state === kDone || state === kShifted) c[isCopied(m.result) ? "copied" : "shifted"]++;
        else if (state === kDropped) c.dropped++;
        else if (state === kNotRun) c.notRun++;
        else c.failed++;
    });
    return c;
}
