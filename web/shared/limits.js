// The sizes that the page's client and the engine's worker agree on, in
// one place: both are built with this file.

// Bytes of a model read at a time: few reads, little memory. The worker
// holds at most two such windows of a model.
export const kWindow = 16 << 20;
// A model of this size or less is read whole, ahead of its run, and runs
// with others of its size in one job: a browser reads a File in about the
// time that the tool takes to shift a small one, and reads many at once
// faster than one after another.
export const kSmall = 1 << 20;
// The most models in one such job, and the most bytes of them.
export const kJobModels = 64;
export const kJobBytes = 1 << 20;
// An output of this size or less comes back as bytes too, where the caller
// asks for them: a Blob costs a worker about a millisecond, more than a
// small model's run.
export const kBytes = 64 << 10;
// The output is gathered in arrays of this size, stored in a Blob `kParts`
// at a time: each Blob stored lets the browser take it in while the run
// goes on.
export const kPart = 8 << 20;
export const kParts = 2;
