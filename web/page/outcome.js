// What a run's outcome is to the page, in one place: whether it is done,
// copied unchanged, let go of undownloaded, and its state in a table of
// models. A run is what Trimshift.run gave, or {failure, explanation}
// where it gave nothing (cancelled, or the browser could not run the
// tool). What each outcome is called is states.js's, and what it means
// words.js's.
import {kDone, kDropped, kFailed, kNotRun} from "./states.js";

// The engine's own word that the output is whole (shared/result.js), with
// an output the browser made.
export function isDone(r) {
    return r.failure === undefined && r.complete === true && r.outputSize !== null;
}

// A model without the tag is copied as it is: done, and nothing shifted.
export function isCopied(r) {
    return isDone(r) && r.records.length === 0;
}

// Shifted, but let go of with its part before its zip was downloaded: the
// user holds no copy of it.
export function isDropped(r) {
    return isDone(r) && r.letGo === true && r.downloaded === false;
}

// Done, Failed or Not run: a run refused before it wrote is not run. A
// copy let go of undownloaded is never Done.
export function stateOf(r) {
    if (isDropped(r)) return kDropped;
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
