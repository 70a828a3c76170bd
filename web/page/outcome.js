// What a run's outcome is to the page, in one place: whether it is done,
// copied unchanged, and what the run alone makes of it. A run is what
// Trimshift.run gave, or {failure, explanation} where it gave nothing
// (cancelled, or the browser could not run the tool). What becomes of a
// model of a batch after its run (its copy offered, downloaded or let go
// of) is the batch's state (batch/state.js); what each outcome is called
// is states.js's, and what it means words.js's.
import {kDone, kFailed, kNotRun} from "./states.js";

// The engine's own word that the output is whole (shared/result.js), with
// an output the browser made.
export function isDone(r) {
    return r.failure === undefined && r.complete === true && r.outputSize !== null;
}

// A model without the tag is copied as it is: done, and nothing shifted.
export function isCopied(r) {
    return isDone(r) && r.records.length === 0;
}

// Done, Failed or Not run, as its run ended: a run refused before it wrote
// is not run.
export function stateOf(r) {
    if (isDone(r)) return kDone;
    if (r.failure !== undefined) return r.cancelled || r.tooLarge ? kNotRun : kFailed;
    return r.status === 0 && !r.readFailure && !r.writeFailure ? kNotRun : kFailed;
}

// model.3do gives model-shifted.3do; a name without an extension gets
// -shifted at its end.
export function shiftedName(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) + "-shifted" + name.slice(dot) : name + "-shifted";
}
