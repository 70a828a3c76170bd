// The parts a batch of models runs in, each within what the browser holds
// (storage.js's capacity: how much it holds, and the shares of it that a
// batch in one part and a part of several may take), and the names of each
// part's zip and report.
//
//   plan(sizes, room) -> {parts: [[index...]...], tooLarge: [index...],
//       tooLargeInParts: [index...], notHeld: [index...]}

// The parts, in order, each of models whose shifted copies come to at most
// `most` bytes (a model larger than that alone in a part of its own), and
// the models larger than `largest`, more than the browser holds at all.
function split(sizes, most, largest) {
    const parts = [], tooLarge = [];
    let part = [], bytes = 0;
    sizes.forEach(function (size, i) {
        if (size > largest) {
            tooLarge.push(i);
            return;
        }
        if (part.length && bytes + size > most) {
            parts.push(part);
            part = [];
            bytes = 0;
        }
        part.push(i);
        bytes += size;
    });
    if (part.length) parts.push(part);
    return {parts, tooLarge};
}

// A batch that the browser holds at once, or of one model, is one part;
// else it runs in parts of the share of what it holds that a part may
// take, and a model larger than a part may not run in it: a part of its
// own would be more than the browser holds beside the part next to it,
// which it frees only a while after the next has started (Firefox ended so
// with a part of 1 GiB in 3 GiB of memory). Where the browser frees
// nothing while the page is open, only the first part runs: the rest are
// not held.
export function plan(sizes, room) {
    const total = sizes.reduce(function (n, s) { return n + s; }, 0);
    const whole = total <= room.bytes * room.wholeShare || !room.frees || sizes.length === 1;
    const most = room.bytes * (whole ? room.wholeShare : room.partShare);
    const tooLarge = [], inParts = [];
    const fits = sizes.map(function (size, i) {
        if (size > room.bytes) tooLarge.push(i);
        else if (!whole && size > most) inParts.push(i);
        else return size;
        return Infinity;
    });
    const planned = split(fits, most, room.bytes);
    let notHeld = [];
    if (!room.frees) {
        planned.parts.slice(1).forEach(function (part) { notHeld = notHeld.concat(part); });
        planned.parts = planned.parts.slice(0, 1);
    }
    return {parts: planned.parts, tooLarge, tooLargeInParts: inParts, notHeld};
}

function ofCount(k, count) {
    return count > 1 ? "-" + (k + 1) + "-of-" + count : "";
}

// The zip of part k (from 0) of count.
export function zipName(base, k, count) {
    return base + "-shifted" + ofCount(k, count) + ".zip";
}

// Each part's report has a name of its own, so that the parts' zips unpack
// into one folder.
export function reportName(k, count) {
    return "trimshift-report" + ofCount(k, count) + ".txt";
}
