// A run's control block: shared memory between the caller's thread
// (runs.js) and the thread that runs the tool (worker.js, instance.js),
// through which the caller stops a run that may be blocked in a call of
// the system, and learns whether the stop came before the run's end.
//
//   Int32 [kStop]     1 once the caller stops the run: every read and write
//                     of a file fails from then on
//   Int32 [kRefused]  1 once a read or write failed for the stop: the run's
//                     result is then no result; a run that made no call
//                     after the stop ended as it would have without it
//   Int32 [kOpening]  0, or how a name is being opened (kForReading,
//                     kForWriting): a FIFO's open waits for its other end
//   Int32 [kLength]   the byte length of that name, which follows
//   bytes from kNameAt: the name, as the system is given it
//
// A FIFO opened for reading waits until a writer opens it, and the other
// way round: the caller, stopping such a run, opens the other end itself
// without waiting, and closes it, so that the open returns and the run
// meets its stop.
const kStop = 0, kRefused = 1, kOpening = 2, kLength = 3;
const kNameAt = 16;
const kNameRoom = 8192; // past any name a system opens (PATH_MAX, 4096)

export const kForReading = 1, kForWriting = 2;

export function newControl() {
    return new SharedArrayBuffer(kNameAt + kNameRoom);
}

function ints(control) {
    return new Int32Array(control, 0, kNameAt / 4);
}

export function stop(control) {
    Atomics.store(ints(control), kStop, 1);
}

// Asked before each read and write: true, and the call refused, once the
// run is stopped.
export function refuses(control) {
    const v = ints(control);
    if (Atomics.load(v, kStop) === 0) return false;
    Atomics.store(v, kRefused, 1);
    return true;
}

export function refused(control) {
    return Atomics.load(ints(control), kRefused) !== 0;
}

// Before an open: the name (its bytes) and how. A name too long to hold
// is not told; no system opens it.
export function opening(control, name, how) {
    if (name.length > kNameRoom) return;
    new Uint8Array(control, kNameAt, name.length).set(name);
    const v = ints(control);
    Atomics.store(v, kLength, name.length);
    Atomics.store(v, kOpening, how);
}

export function opened(control) {
    Atomics.store(ints(control), kOpening, 0);
}

// What is being opened as the run was stopped: {name, how}, or null.
export function pendingOpen(control) {
    const v = ints(control);
    const how = Atomics.load(v, kOpening);
    if (how === 0) return null;
    return {name: new Uint8Array(control, kNameAt, Atomics.load(v, kLength)).slice(), how};
}
