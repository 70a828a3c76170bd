// How much of the shifted copies this browser can hold for their download,
// by where it keeps them, as measured in each engine (doc/performance.md):
//
//   capacity() -> Promise of {bytes, engine, where, frees, wholeShare, partShare,
//       folder}: about how many bytes it holds at once, where, whether it frees what the page
//       lets go of, the shares of that a batch and a part may take, and the page's folder on
//       disk for them (disk.js's), or null
//   kShares -> {wholeShare, partShare}, the same in every browser
//
// Where the browser gives the page a folder on disk (Firefox, and
// Chromium from a server), it holds there what the origin may still
// store, as navigator.storage.estimate tells it, and downloads a zip of
// them from there, in almost no memory (Firefox: 4 GiB in 11 MiB). The
// copies stay there while the page is open, since a download may be
// reading them (disk.js): a batch holds what one part holds (`frees`).
// Elsewhere they are Blobs:
//
// Chromium keeps the Blobs a page makes in memory up to 2 GiB, then on the
// disk that holds its profile up to a tenth of that disk; past that, it
// loses not only the last of them but most of those it held. The quota of
// navigator.storage.estimate is that disk's size where it is less than
// 10 GiB, and 10 GiB beyond; there the disk holds more than any batch
// needs, unless it is nearly full, which no page is told (the page finds
// it out when it checks every output before it offers it). Firefox keeps
// them in the page's process, frees a part's only a while after the page
// lets go of them, and copies a zip into its own process as it downloads
// it: a part of 1 GiB took up to 5.2 GiB at once. WebKit (Safari) keeps
// them in memory too, at about 1.7 times their size, in a process that the
// system ends first when memory runs short. What a download needs is less
// than the machine's free memory, which no page is told either; these are
// amounts that held whole where the browser had 4 to 5.5 GiB of memory.
// WebKit frees a page's Blobs only when its collector runs, which no page
// can ask for: 8 models of 512 MiB in parts of one each, every part let go
// of before the next, still took 530 MiB more a part, until the system
// ended its process. There a batch holds what one part holds (`frees`).
//
// Of what a browser holds, a batch in one part takes at most `wholeShare`,
// a margin below the amounts that held in those measurements; where one
// part will not do, a part takes at most `partShare`, half of that, since
// a browser that frees what the page lets go of may do so only a while
// after the next part has started, and then holds two parts at once within
// the same margin (Firefox held two parts at once; Chromium, on a busy
// machine, lost two models of its second part where each part took half of
// all it holds).
import {folder as diskFolder, room as diskRoom} from "./disk.js";

const GiB = 1 << 30;
const WHOLE_SHARE = 0.85;
export const kShares = {wholeShare: WHOLE_SHARE, partShare: WHOLE_SHARE / 2};

function engine() {
    const agent = navigator.userAgent;
    if (/\bFirefox\//.test(agent)) return "firefox";
    if (/(Chrome|Chromium)\//.test(agent)) return "chromium"; // HeadlessChrome too
    return "webkit";
}

// A room set on the page as it is shown (its root element's
// data-trimshift-room, {bytes, frees}, gone with the page) stands in for
// the browser's own: the browser tests shift batches in parts so, with
// models of a few bytes each. It can only make the page hold less, in
// memory.
function setForPage() {
    try {
        const set = JSON.parse(document.documentElement.dataset.trimshiftRoom || "null");
        if (set && Number.isFinite(set.bytes) && typeof set.frees === "boolean")
            return Object.assign({bytes: set.bytes, engine: engine(), where: "memory", frees: set.frees, folder: null},
                                 kShares);
    } catch {
        // None set: the browser's own
    }
    return null;
}

export function capacity() {
    const set = setForPage();
    if (set) return Promise.resolve(set);
    return diskFolder().then(function (folder) {
        if (!folder) return inBlobs();
        return diskRoom().then(function (bytes) {
            return Object.assign({bytes: bytes === null ? 0 : bytes, engine: engine(),
                                  where: "the site's storage on disk", frees: false, folder: folder}, kShares);
        });
    });
}

function inBlobs() {
    const e = engine();
    const shares = Object.assign({folder: null}, kShares);
    if (e === "firefox")
        return Promise.resolve(Object.assign({bytes: 1 * GiB, engine: e, where: "memory", frees: true}, shares));
    if (e === "webkit")
        return Promise.resolve(Object.assign({bytes: 1 * GiB, engine: e, where: "memory", frees: false}, shares));
    const estimate = navigator.storage && navigator.storage.estimate ? navigator.storage.estimate() :
        Promise.reject(new Error("no estimate"));
    return estimate.then(function (e) {
        return e.quota < 10 * GiB ? e.quota / 10 : Infinity;
    }, function () {
        return Infinity;
    }).then(function (disk) {
        return Object.assign({bytes: 2 * GiB + disk, engine: e, where: "memory and on disk", frees: true}, shares);
    });
}
