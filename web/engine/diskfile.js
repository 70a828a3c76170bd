// An output kept on disk: a file of the origin's private file system
// (navigator.storage.getDirectory()), written from the worker through a
// synchronous access handle, which is what lets the tool's synchronous
// writes go straight to it. A browser that offers one keeps a copy there
// in no memory of its own, and downloads it from there (Firefox: a batch
// of 4 GiB took 11 MiB above idle).
//
//   mayStore() -> Promise of whether this worker may write outputs so
//   open(folder, name) -> Promise of {folder, handle, access} (a file made
//       empty), or {failure}, the browser's name for why it could not
//   readBack(access, size, piece, check) -> whether the file is `size` bytes
//       long and could be read, a piece at a time into `piece`, each handed
//       to check(count) in turn, which refused none (false)
//
// `folder` is one the page made in the origin's private file system, for
// its own outputs; `name` the output's. Some browsers offer none in a
// worker (the engine of Safari), some none to a page opened as a file
// (Chromium: SecurityError); there the outputs stay Blobs.
import {errorName} from "../shared/read.js";

function namedHere() {
    return typeof navigator === "object" && navigator.storage && typeof navigator.storage.getDirectory === "function" &&
        typeof FileSystemFileHandle === "function" && "createSyncAccessHandle" in FileSystemFileHandle.prototype;
}

export function open(folder, name) {
    if (!namedHere()) return Promise.resolve({failure: "NotSupportedError"});
    return navigator.storage.getDirectory().then(function (root) {
        return root.getDirectoryHandle(folder);
    }).then(function (dir) {
        return dir.getFileHandle(name, {create: true}).then(function (handle) {
            return handle.createSyncAccessHandle().then(function (access) {
                access.truncate(0);
                return {folder: dir, handle: handle, access: access};
            });
        });
    }).catch(function (e) {
        return {failure: errorName(e)};
    });
}

// Where the worker is given the site's file system: a browser that names
// it but gives none refuses here (Chromium opened as a file:
// SecurityError). Nothing is written to find out, since every worker
// asks as it starts, many at once.
export function mayStore() {
    if (!namedHere()) return Promise.resolve(false);
    return navigator.storage.getDirectory().then(function () { return true; }, function () { return false; });
}

// Reads the file into `piece` (a view of at most its size, and of one
// byte at least), a piece at a time, from its start.
export function readBack(access, size, piece, check) {
    access.flush();
    if (access.getSize() !== size) return false;
    for (var at = 0; at < size;) {
        const want = Math.min(piece.length, size - at);
        if (access.read(piece.subarray(0, want), {at: at}) !== want || check(want) === false) return false;
        at += want;
    }
    return true;
}
