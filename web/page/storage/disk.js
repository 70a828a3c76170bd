// The page's folder for its shifted copies on disk, where the browser
// gives the engine's workers the origin's private file system
// (Trimshift.storesOnDisk): the copies are written there, checked there,
// and downloaded from there, and the browser holds none of them in memory.
//
//   sweep([again]) -> Promise: the folders of pages no longer open removed, as the page
//       starts, and looked at again `again` ms later (3 s; 0: not) where a page held one
//   folder() -> Promise of the folder's name, or null where the copies stay Blobs
//   room() -> Promise of the bytes the origin may still store, or null if not told
//   remove(files) -> Promise: the copies among `files` (outputs) removed from it
//
// Each open page has a folder of its own, made as its first run starts
// and held by a lock of its name (navigator.locks) for as long as the page
// is open. As a page starts, it removes every page's folder whose lock no
// page holds: the copies of a page that was closed or reloaded. A folder is never removed while
// its page is open, since a copy that is downloading is read from it to
// the download's end (in Firefox, a download whose file was removed
// stopped where it was, and stayed unfinished).
import {tool} from "../tool.js";

const kPrefix = "trimshift-copies-";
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

// The folders of pages no longer open, each removed once its lock is
// taken here, so that no page that opens meanwhile takes it as its own:
// a Promise of how many were held by a page, and left.
function removeLeft(root) {
    return names(root).then(function (all) {
        return Promise.all(all.filter(function (n) { return n.indexOf(kPrefix) === 0; }).map(function (n) {
            return navigator.locks.request(n, {ifAvailable: true}, function (lock) {
                if (!lock) return 1;
                const none = function () { return 0; };
                return root.removeEntry(n, {recursive: true}).then(none, none);
            });
        }));
    }).then(function (held) {
        return held.filter(function (n) { return n; }).length;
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
    return navigator.storage.getDirectory().then(function (root) {
        return removeLeft(root).then(function (held) {
            if (!held || again === 0) return null;
            return new Promise(function (resolve) { setTimeout(resolve, again || kAgain); }).then(function () {
                return removeLeft(root);
            });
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

// Only files of this page's folder: a copy there is a File named for
// it, where a copy in memory is a Blob.
export function remove(files) {
    if (!made) return Promise.resolve();
    return made.then(function (f) {
        if (!f) return null;
        return Promise.all(files.filter(function (file) { return file instanceof File; }).map(function (file) {
            return f.dir.removeEntry(file.name).catch(function () {});
        }));
    });
}
