// What the page calls each outcome of a model in a batch, in its table, its
// headline and its report: outcome.js tells which one a run is, and the
// browser tests take them from here too (tests/web/models.py).
export const kDone = "Done";
export const kFailed = "Failed";
export const kNotRun = "Not run";
export const kDropped = "Shifted, not downloaded";
// Shifted, its copy waiting for its part's zip.
export const kShifted = "Shifted";
// Shifted, but the browser no longer holds the copy.
export const kLost = "Lost";
