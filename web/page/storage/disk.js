// The page's folder for its shifted copies on disk, where the browser
// gives the engine's workers the origin's private file system
// (Trimshift.storesOnDisk): the copies are written there, checked there,
// and downloaded from there, and the browser holds none of them in memory.
//
//   sweep([again]) -> Promise: the folders of pages no longer open removed, as the page
//       starts, and looked at again `again` ms later (3 s; 0: not) where a page held one,
//       and once a download may read one no more
//   folder() -> Promise of the folder's name, or null where the copies stay Blobs
//   room() -> Promise of the bytes the origin may still store, or null if not told
//   remove(files) -> Promise: the copies among `files` (outputs) removed from it
//   removeAllBut(files) -> Promise: every file of it removed but the copies among `files`
//   markRead(until) -> Promise: the folder marked as read by a download until then (ms since the
//       epoch), which no page removes before
//
// Each open page has a folder of its own, made as its first run starts
// and held by a lock of its name (navigator.locks) for as long as the page
// is open. As a page starts, it removes every page's folder whose lock no
// page holds: the copies of a page that was closed or reloaded. A folder is
// never removed while its page is open, nor while a download of its copies
// may still read them, which the page marks it with as the download starts
// (leaving.js says how long): a copy that is downloading is read from it
// to the download's end, and in Firefox a download whose file was removed
// stopped where it was, and stayed unfinished.
import {tool} from "../tool.js";

const kPrefix = "trimshift-copies-";
const kReadUntil = ".read-until-"; // a marker's name: this, then the time
const kAgain = 3000; // milliseconds
let made = null; // Promise of {root, dir, name}, or of null

function hasFoldersAndLocks() {
    return typeof navigator.storage === "object" && typeof navigator.storage.getDirectory === "function" &&
        typeof navigator.locks === "object" && typeof navigator.locks.request === "function";
}

// The names of the root's entries.
function names(root) {
    const all = [], it = root.keys();
    function next() {
        return it.next().then(function (step) {
            if (step.done) return all;
            all.push(step.value);
            return next();
        });
    }
    return next();
}

// Until when the folder `name` is marked as read by a download: a time,
// or 0 where it is not (or no more).
function readUntilOf(root, name) {
    return root.getDirectoryHandle(name).then(names).then(function (all) {
        return all.reduce(function (until, n) {
            const t = n.indexOf(kReadUntil) === 0 ? Number(n.slice(kReadUntil.length)) : 0;
            return t > Date.now() && t > until ? t : until;
        }, 0);
    }, function () {
        return 0;
    });
}

// The folders of pages no longer open, each removed once its lock is
// taken here, so that no page that opens meanwhile takes it as its own,
// but for those a download may still read: a Promise of {held, until}, how
// many were held by a page, and the soonest a download may read one left
// no more (0: none left), when the next look removes it.
function removeLeft(root) {
    return names(root).then(function (all) {
        return Promise.all(all.filter(function (n) { return n.indexOf(kPrefix) === 0; }).map(function (n) {
            return navigator.locks.request(n, {ifAvailable: true}, function (lock) {
                if (!lock) return {held: 1, until: 0};
                return readUntilOf(root, n).then(function (until) {
                    const left = {held: 0, until};
                    return until ? left : root.removeEntry(n, {recursive: true}).then(function () { return left; },
                                                                                       function () { return left; });
                });
            });
        }));
    }).then(function (folders) {
        return folders.reduce(function (sum, f) {
            const until = sum.until && f.until ? Math.min(sum.until, f.until) : sum.until || f.until;
            return {held: sum.held + f.held, until};
        }, {held: 0, until: 0});
    });
}

function make() {
    if (!hasFoldersAndLocks()) return Promise.resolve(null);
    return tool().storesOnDisk().then(function (stores) {
        if (!stores) return null;
        const name = kPrefix + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
        return new Promise(function (resolve, reject) {
            // Held until the page goes: the Promise the lock waits on never ends.
            navigator.locks.request(name, function () {
                resolve();
                return new Promise(function () {});
            }).catch(reject);
        }).then(function () {
            return navigator.storage.getDirectory();
        }).then(function (root) {
            return root.getDirectoryHandle(name, {create: true}).then(function (dir) {
                return {root: root, dir: dir, name: name};
            });
        });
    }).catch(function () {
        return null;
    });
}

// Asks no worker: a page opened only to look starts none. The page
// before this one, reloaded or left, lets go of its lock only as it
// goes, which may be after this one has started (Chromium): a folder
// still held then is looked at once more, a while later.
export function sweep(again) {
    if (!hasFoldersAndLocks()) return Promise.resolve();
    return navigator.storage.getDirectory().then(removeLeft).then(function (left) {
        // A folder a download may still read is looked at once it may no
        // more, while this page is open, at either look (one let go of
        // after this page started may be read still at the second), and
        // each look leaves the next for those it left.
        if (left.until) setTimeout(function () { sweep(0); }, left.until - Date.now() + 1000);
        if (!left.held || again === 0) return null;
        return new Promise(function (resolve) { setTimeout(resolve, again || kAgain); }).then(function () {
            return sweep(0);
        });
    }).catch(function () {});
}

export function folder() {
    made = made || make();
    return made.then(function (f) { return f && f.name; });
}

export function room() {
    if (!navigator.storage || !navigator.storage.estimate) return Promise.resolve(null);
    return navigator.storage.estimate().then(function (e) {
        return typeof e.quota === "number" && typeof e.usage === "number" ? Math.max(0, e.quota - e.usage) : null;
    }, function () {
        return null;
    });
}

// A file a worker has just let go of (its run ended with the worker) may
// be held for a moment more: its removal is tried again a few times.
function removeEntry(dir, name) {
    let tries = 0;
    function attempt() {
        return dir.removeEntry(name).catch(function (e) {
            if (e && e.name === "NotFoundError" || ++tries >= 5) return null;
            return new Promise(function (resolve) { setTimeout(resolve, 200 * tries); }).then(attempt);
        });
    }
    return attempt();
}

// Only files of this page's folder: a copy there is a File named for
// it, where a copy in memory is a Blob.
export function remove(files) {
    if (!made) return Promise.resolve();
    return made.then(function (f) {
        if (!f) return null;
        return Promise.all(files.filter(function (file) { return file instanceof File; }).map(function (file) {
            return removeEntry(f.dir, file.name);
        }));
    });
}

// The folder's files but those `files` are: what runs that did not
// complete left there (a cancelled run's, or one the disk was too full
// for), which nothing offers.
export function removeAllBut(files) {
    if (!made) return Promise.resolve();
    const kept = new Set(files.filter(function (file) { return file instanceof File; }).map(function (file) {
        return file.name;
    }));
    return made.then(function (f) {
        if (!f) return null;
        return names(f.dir).then(function (all) {
            return Promise.all(all.filter(function (n) {
                return !kept.has(n) && n.indexOf(kReadUntil) !== 0;
            }).map(function (n) {
                return removeEntry(f.dir, n);
            }));
        });
    }).catch(function () {});
}

export function markRead(until) {
    if (!made) return Promise.resolve();
    return made.then(function (f) {
        if (!f) return null;
        return names(f.dir).then(function (all) {
            return Promise.all(all.filter(function (n) { return n.indexOf(kReadUntil) === 0; }).map(function (n) {
                return f.dir.removeEntry(n);
            }));
        }).then(function () {
            return f.dir.getFileHandle(kReadUntil + until, {create: true});
        });
    }).catch(function () {});
}
