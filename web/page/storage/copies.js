// The shifted copies of the page's last run that wait on disk, in the
// page's folder (disk.js), so that they go once the page offers them no
// more.
//
//   noteCopy(r, offered)    // r's output, where it is a copy on disk; offered: in what the page offers
//   removeCopies(pressed)   // the copies go, but where `pressed`, those offered
//   removeStray()           // every file of the folder goes but the copies offered
import {remove, removeAllBut} from "./disk.js";

let copies = []; // {file, offered}

export function noteCopy(r, offered) {
    if (r.output instanceof File) copies.push({file: r.output, offered});
}

// Those offered in a download already started (`pressed`) may still be
// read by it: they go when the page next starts.
export function removeCopies(pressed) {
    remove(copies.filter(function (c) { return !pressed || !c.offered; }).map(function (c) { return c.file; }));
    copies = [];
}

// What runs that did not complete left in the page's folder goes at once:
// a cancelled run's partial copy, a failed run's, one the disk was full
// for. The copies offered stay.
export function removeStray() {
    copies = copies.filter(function (c) { return c.offered; });
    return removeAllBut(copies.map(function (c) { return c.file; }));
}
