// The sizes that the page's client and the engine's worker agree on, in
// one place: both are built with this file.
var TrimshiftLimits = (function () {
    "use strict";
    return {
        // Bytes of a model read at a time: few reads, little memory. The
        // worker holds at most two such windows of a model.
        window: 16 << 20,
        // A model of this size or less is read whole, ahead of its run, and
        // runs with others of its size in one job: a browser reads a File
        // in about the time that the tool takes to shift a small one, and
        // reads many at once faster than one after another.
        small: 1 << 20,
        // The most models in one such job, and the most bytes of them.
        jobModels: 64,
        jobBytes: 1 << 20,
        // An output of this size or less comes back as bytes too, where the
        // caller asks for them: a Blob costs a worker about a millisecond,
        // more than a small model's run.
        bytes: 64 << 10,
        // The output is gathered in arrays of this size, stored in a Blob
        // `parts` at a time: each Blob stored lets the browser take it in
        // while the run goes on.
        part: 8 << 20,
        parts: 2,
    };
})();
if (typeof module === "object") module.exports = TrimshiftLimits;
