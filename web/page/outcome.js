// What a run's outcome means to the page, in one place: whether it is
// done, its state in a table of models, its headline and its meaning in
// plain words. A run is what Trimshift.run gave, or {failure, explanation}
// where it gave nothing (cancelled, or the browser could not run the tool).
/* global TrimshiftFormat */
var TrimshiftOutcome = (function () {
    "use strict";

    // The engine's own word that the output is whole (shared/result.js),
    // with an output the browser made.
    function isDone(r) {
        return r.failure === undefined && r.complete === true && r.outputSize !== null;
    }

    // A model without the tag is copied as it is: done, and nothing shifted.
    function isCopied(r) {
        return isDone(r) && r.records.length === 0;
    }

    // Shifted, but let go of with its part before its zip was downloaded:
    // the user holds no copy of it.
    function isDropped(r) {
        return isDone(r) && r.letGo === true && r.downloaded === false;
    }

    // Done, Failed or Not run: a run refused before it wrote is not run. A
    // copy let go of undownloaded is never Done.
    function stateOf(r) {
        if (isDropped(r)) return "Shifted, not downloaded";
        if (isDone(r)) return "Done";
        if (r.failure !== undefined) return r.cancelled || r.tooLarge ? "Not run" : "Failed";
        return r.status === 0 && !r.readFailure && !r.writeFailure ? "Not run" : "Failed";
    }

    // model.3do gives model-shifted.3do; a name without an extension gets
    // -shifted at its end.
    function shiftedName(name) {
        var dot = name.lastIndexOf(".");
        return dot > 0 ? name.slice(0, dot) + "-shifted" + name.slice(dot) : name + "-shifted";
    }

    var meanings = {
        "out-of-range": "An offset is infinite, not a number, or larger than the largest single-precision " +
            "value (about 3.4e38), so the tool did not run. Nothing was written. Change the offset " +
            "named in the message below.",
        "read-helm": "The file ends inside the Helm coordinate block: after its SZYX tag come fewer than " +
            "the 3 header words and 32 records (524 bytes, 528 with the tag) that a block holds. " +
            "The model is cut short or damaged, so no shifted file is offered.",
    };

    // The browser's own failure, where it had one: the tool reports it as a
    // failed read or write of a model that may well be whole.
    function browserFailure(r) {
        if (r.storageLost)
            return "The browser lost all it held while the tool ran (" + (r.readFailure || r.writeFailure) + "): " +
                "its memory may have run short. The model itself is not to blame. Shift fewer models at once, or " +
                "use the command-line tool. No shifted file is offered.";
        if (r.readFailure)
            return "The browser could not read the model to its end (" + r.readFailure + ": it may have " +
                "changed or moved on the disk since it was chosen), so no shifted file is offered. The " +
                "model itself may be whole: choose it again and retry.";
        if (r.writeFailure)
            return "The browser could not store the shifted copy (" + r.writeFailure + "): its space for " +
                "downloads may be full. The command-line tool has no such limit. No shifted file is offered.";
        return null;
    }

    // What the outcome means, in plain words. The browser's own failures
    // come first.
    function meaning(r) {
        if (r.failure !== undefined) return r.explanation;
        if (isDropped(r))
            return "It was shifted, but the page let go of it with its part before the part's zip was downloaded: " +
                "no copy of it is offered any more. Shift it again.";
        if (isDone(r))
            return isCopied(r) ? "The file has no SZYX tag at a 4-byte boundary, so it is copied unchanged." :
                "The 32 records of the first SZYX block are shifted; every other byte is as it was.";
        var browser = browserFailure(r);
        if (browser) return browser;
        // The tool's message by its name (src/core/messages.cpp), as the engine tells it.
        var explained = meanings[r.message];
        if (explained) return explained;
        if (r.status !== 0) return "The tool failed, so no shifted file is offered.";
        return "The tool refused to run; nothing was written.";
    }

    // The browser's own failures are told apart from the model's.
    function headline(r, name) {
        if (isDone(r)) return "Done: " + shiftedName(name);
        if (r.failure !== undefined) return r.failure;
        if (r.storageLost) return "Failed: the browser lost what it held";
        if (r.readFailure) return "Failed: the browser could not read " + name;
        if (r.writeFailure) return "Failed: the browser could not store the shifted copy";
        return r.status === 0 ? "Not run" : "Failed: " + name + " is not a complete model";
    }

    // What the page shows when Trimshift.run gave no result.
    function failure(error) {
        if (error.name === "AbortError")
            return {failure: "Cancelled", cancelled: true,
                    explanation: "The run was stopped before it ended; nothing is offered."};
        if (error.name === "StorageError")
            return {failure: error.storageLost ? "Failed: the browser lost what it held" :
                        "Failed: the browser could not store the shifted copy",
                    explanation: error.message + " No shifted file is offered."};
        return {failure: "Failed: the browser could not run the tool",
                explanation: "The browser stopped the tool before it could run (" + error.message + "). " +
                    (location.protocol === "file:" ?
                        "Some browsers run less from a page opened as a file: open it through a local " +
                        "server instead (in this page's folder, run python3 -m http.server 8000, then " +
                        "visit http://127.0.0.1:8000/), or use another browser." :
                        "Reload the page and try again, or use another browser.")};
    }

    // A model whose shifted copy is more than this browser can hold for its
    // download (TrimshiftStorage): not run.
    function tooLarge(room, size) {
        return {failure: "Not run: too large for this browser", tooLarge: true,
                explanation: "Its shifted copy (" + TrimshiftFormat.size(size) + ") is more than this browser " +
                    "can hold for its download: about " + TrimshiftFormat.size(room.bytes) + ", in " + room.where +
                    ". Nothing was run. " + (room.engine === "chromium" || room.folder ?
                    "Give the browser more free disk space, or use the command-line tool." :
                    "Use Chrome or Edge, which keep shifted copies on disk too, or the command-line tool.")};
    }

    // A model larger than a part of a batch that runs in parts: not run.
    function tooLargeForParts(room, size) {
        return {failure: "Not run: too large for a batch of parts", tooLarge: true,
                explanation: "Its shifted copy (" + TrimshiftFormat.size(size) + ") is more than a part of this " +
                    "batch may hold: this browser holds about " + TrimshiftFormat.size(room.bytes) + " of shifted " +
                    "copies, in " + room.where + ", and a part at most about " +
                    TrimshiftFormat.size(Math.floor(room.bytes * room.partShare)) + ", since the browser frees the part " +
                    "before only a while after the next has started. Nothing was run. Shift this model alone, " +
                    "or use Chrome or Edge, or the command-line tool."};
    }

    // A model past what a browser that frees nothing while the page is open
    // holds for one batch (TrimshiftStorage's `frees`): not run.
    function notHeld(room) {
        return {failure: "Not run: more than this browser holds at once", tooLarge: true,
                explanation: "This browser keeps every shifted copy until the page is reloaded, and about " +
                    TrimshiftFormat.size(room.bytes) + " at once, in " + room.where + "; the models before this " +
                    "one fill it. Nothing was run. Download the zip, reload the page and choose the same models " +
                    "or folder again: the page offers to shift those not yet shifted. " +
                    (room.folder ? "Or give the browser more free disk space, " : "Or use Chrome or Edge, ") +
                    "or the command-line tool."};
    }

    return {isDone: isDone, isDropped: isDropped, tooLarge: tooLarge, tooLargeForParts: tooLargeForParts,
            notHeld: notHeld, isCopied: isCopied, stateOf: stateOf,
            shiftedName: shiftedName, browserFailure: browserFailure, meaning: meaning, headline: headline,
            failure: failure};
})();
if (typeof module === "object") module.exports = TrimshiftOutcome;
