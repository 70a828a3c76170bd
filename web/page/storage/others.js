// What the page can learn of the room it shares, once the browser fell
// short of it: how much the site's storage holds, and whether other pages
// of the site are open, which hold room of their own from the same share
// (Chromium gives every page of an origin one budget for Blobs). Each page
// holds a lock of its own (navigator.locks) for as long as it is open, by
// which the others count it.
//
//   holdPage()               // as the page starts
//   roomFacts(room) -> Promise of {onDisk, usage, quota, others} (words.js's facts)
const kPrefix = "trimshift-page-";
let mine = null;

export function holdPage() {
    if (typeof navigator.locks !== "object" || typeof navigator.locks.request !== "function") return;
    mine = kPrefix + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
    // Held until the page goes: the Promise the lock waits on never ends.
    navigator.locks.request(mine, function () { return new Promise(function () {}); }).catch(function () {});
}

function otherPages() {
    if (!mine || typeof navigator.locks.query !== "function") return Promise.resolve(null);
    return navigator.locks.query().then(function (state) {
        return (state.held || []).filter(function (l) { return l.name.indexOf(kPrefix) === 0 && l.name !== mine; })
            .length;
    }, function () {
        return null;
    });
}

function estimate() {
    if (!navigator.storage || typeof navigator.storage.estimate !== "function") return Promise.resolve(null);
    return navigator.storage.estimate().catch(function () { return null; });
}

export function roomFacts(room) {
    return Promise.all([estimate(), otherPages()]).then(function (got) {
        const e = got[0];
        return {onDisk: Boolean(room && room.folder),
                usage: e && typeof e.usage === "number" ? e.usage : null,
                quota: e && typeof e.quota === "number" ? e.quota : null, others: got[1]};
    });
}
