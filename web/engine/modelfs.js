// The engine's two files in the browser, in a file system of the worker's
// own, mounted once on an instance and used by its runs in turn:
// /model/in.3do, read from the run's model a window at a time, and
// /model/out.3do, the output, kept as the bytes the tool writes.
//
//   const files = mount(module);
//   files.begin(modelWindows(model, whole, fetch), sumCrc, onRead[, disk]);
//   ... runMain(module, ["/model/in.3do", "/model/out.3do", ...]) ...
//   files.output(most)     // {blob, bytes, size, crc32, failure, held}, or null where no output was made
//   files.readFailure()    // the browser's name for why it could not read the model, or null
//   files.end();           // the next run starts with no output
//
// A window that could not be read is an I/O error (EIO) of the input,
// which the tool reports as a failed read. The tool reads synchronously,
// so where the window it asks for has not arrived yet, the run sleeps
// (Emscripten's Asyncify) until it comes, and goes on from the same place.
// The output keeps a copy of what the tool writes, stored in a Blob every
// 16 MiB: the bytes of this run, which no later change of the model on
// disk can alter, held where the browser keeps Blobs. Where the run is
// given a file on disk (`disk`, engine/diskfile.js's), the output is
// written there instead, and read back whole once the tool has ended:
// `held` says whether the file holds every byte the tool wrote.
import * as E from "../shared/errno.js";
import {kPart, kParts, kWindow} from "../shared/limits.js";
import {errorName} from "../shared/read.js";
import {readBack as readDiskBack} from "./diskfile.js";

const S_IFDIR = 0x4000;
const S_IFREG = 0x8000;

// The model's windows: window k holds the bytes from k * window on.
// Each is asked for without waiting for it (`fetch(at, length)` gives
// a Promise of {at, bytes} or {at, failure}), the next as soon as one
// is taken; the run sleeps for a window only where it has not come
// yet. At most two are held, whatever the model's size. `whole`, where
// given, is the whole model, read ahead of the run: every window is a
// part of it.
export function modelWindows(model, whole, fetch) {
    const size = model.size, windowSize = kWindow;
    const arrived = {}; // k -> Uint8Array, or {failure}
    const asked = {};
    let waiting = null; // {k, wakeUp} of a run asleep until window k arrives

    function arrive(w) {
        const k = Math.round(w.at / windowSize);
        arrived[k] = w.bytes ? new Uint8Array(w.bytes) : {failure: w.failure};
        if (waiting && waiting.k === k) {
            const wakeUp = waiting.wakeUp;
            waiting = null;
            wakeUp();
        }
    }

    function ask(k) {
        if (asked[k] || k * windowSize >= size) return;
        asked[k] = true;
        const at = k * windowSize;
        fetch(at, Math.min(windowSize, size - at)).then(arrive);
    }

    if (whole) {
        const all = new Uint8Array(whole);
        return {
            size: size,
            take: function (k) { return all.subarray(k * windowSize, (k + 1) * windowSize); },
            whenHere: function (k, wakeUp) { wakeUp(); },
        };
    }
    ask(0);
    return {
        size: size,
        // Window k if it is here, or undefined; taking it drops the one
        // before it and asks for the one after it.
        take: function (k) {
            const w = arrived[k];
            if (w !== undefined) {
                delete arrived[k - 1];
                ask(k + 1);
            }
            return w;
        },
        // Calls wakeUp once window k is here.
        whenHere: function (k, wakeUp) {
            ask(k);
            if (arrived[k] !== undefined) wakeUp();
            else waiting = {k: k, wakeUp: wakeUp};
        },
    };
}

export function mount(module) {
    const FS = module.FS;
    const Asyncify = module.Asyncify;
    const windowSize = kWindow;
    // The run's: its model's windows, whether to sum the output's CRC,
    // what to tell of its reads; the output file, once the tool has
    // made it; why a window could not be read, if one could not.
    let windows = null, sumCrc = false, onRead = null, disk = null;
    let output = null;
    let failure = null;
    let input = null, root = null;

    function node(parent, name, mode) {
        const n = FS.createNode(parent, name, mode, 0);
        n.node_ops = nodeOps;
        n.stream_ops = mode & S_IFDIR ? {} : fileOps;
        n.timestamp = Date.now();
        n.size = 0;
        return n;
    }

    const nodeOps = {
        getattr: function (n) {
            const time = new Date(n.timestamp);
            return {dev: 1, ino: n.id, mode: n.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size: n.size,
                    atime: time, mtime: time, ctime: time, blksize: 4096,
                    blocks: Math.ceil(n.size / 4096)};
        },
        setattr: function (n, attr) {
            if (attr.size !== undefined && attr.size !== n.size) throw new FS.ErrnoError(E.EPERM);
            if (attr.mode !== undefined) n.mode = attr.mode;
            if (attr.timestamp !== undefined) n.timestamp = attr.timestamp;
        },
        lookup: function () {
            throw new FS.ErrnoError(E.ENOENT);
        },
        // The one file the tool may create is its output.
        mknod: function (parent, name, mode) {
            if (output || name !== "out.3do" || !(mode & S_IFREG)) throw new FS.ErrnoError(E.EPERM);
            if (disk && disk.failure) throw new FS.ErrnoError(E.EIO);
            output = node(parent, name, mode);
            output.crc = 0;
            output.disk = disk;
            parent.contents[name] = output;
            if (disk) return output;
            output.blobs = []; // the output's bytes stored so far
            output.parts = []; // full arrays not yet in a Blob
            output.spare = []; // arrays whose bytes are in a Blob already
            // An output is as long as its model: a small one needs no
            // array of kPart bytes, nor the time to clear one.
            output.part = new Uint8Array(Math.min(kPart, windows.size));
            output.fill = 0;
            return output;
        },
        readdir: function (n) {
            return [".", ".."].concat(Object.keys(n.contents));
        },
    };
    ["rename", "unlink", "rmdir", "symlink", "readlink"].forEach(function (op) {
        nodeOps[op] = function () {
            throw new FS.ErrnoError(E.EPERM);
        };
    });

    // A read returns at most the rest of one window. Where that window
    // has not arrived, the run sleeps until it has, and this read is
    // made again from its start. The tool reads with read(), one buffer
    // to a call, so a call that sleeps has read nothing before it.
    function readInput(n, buffer, offset, length, position) {
        if (position >= n.size || length === 0) return 0;
        const k = Math.floor(position / windowSize);
        let w = windows.take(k);
        if (w === undefined || Asyncify.state === Asyncify.State.Rewinding) {
            Asyncify.handleSleep(function (wakeUp) {
                windows.whenHere(k, wakeUp);
            });
            if (Asyncify.state === Asyncify.State.Unwinding) return 0; // not seen: the run sleeps
            w = windows.take(k);
        }
        if (w.failure !== undefined) {
            failure = failure || w.failure;
            throw new FS.ErrnoError(E.EIO);
        }
        const from = position - k * windowSize;
        const count = Math.min(length, w.length - from);
        // As bytes, whatever view of the engine's memory `buffer` is.
        new Uint8Array(buffer.buffer, buffer.byteOffset + offset, count).set(w.subarray(from, from + count));
        onRead(position + count, n.size);
        return count;
    }

    // Stores the full arrays in one Blob, which copies them: the worker
    // then holds at most `parts` arrays of the output.
    function storeParts(n) {
        try {
            n.blobs.push(new Blob(n.parts));
        } catch (e) {
            n.failure = errorName(e);
            throw new FS.ErrnoError(E.EIO);
        }
        n.spare = n.parts; // copied: they may be filled again
        n.parts = [];
    }

    // The tool writes its output from start to end, in copies of what
    // it wrote: the engine's memory changes as it goes on.
    function writeOutput(n, buffer, offset, length, position) {
        if (position !== n.size) throw new FS.ErrnoError(E.EIO);
        // The engine sums the CRC, where it is asked for, where the
        // bytes are, in its own memory, where every write of the tool
        // comes from.
        if (buffer.buffer !== module.HEAPU8.buffer) throw new FS.ErrnoError(E.EIO);
        // A copy on disk is read back against it.
        if (sumCrc || n.disk) n.crc = module._trimshift_crc32(n.crc, buffer.byteOffset + offset, length) >>> 0;
        const bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
        if (n.disk) return writeDisk(n, bytes);
        for (var done = 0; done < length;) {
            if (n.fill === n.part.length) { // a first array that the output outgrew
                const larger = new Uint8Array(kPart);
                larger.set(n.part);
                n.part = larger;
            }
            const take = Math.min(length - done, n.part.length - n.fill);
            n.part.set(bytes.subarray(done, done + take), n.fill);
            n.fill += take;
            done += take;
            n.size += take;
            if (n.fill === kPart) {
                n.parts.push(n.part);
                n.part = n.spare.pop() || new Uint8Array(kPart);
                n.fill = 0;
                if (n.parts.length === kParts) storeParts(n);
            }
        }
        return length;
    }

    function writeDisk(n, bytes) {
        let wrote;
        try {
            wrote = n.disk.access.write(bytes, {at: n.size});
        } catch (e) {
            n.failure = errorName(e);
            throw new FS.ErrnoError(E.EIO);
        }
        n.size += wrote;
        if (wrote !== bytes.length) {
            n.failure = "QuotaExceededError"; // a short write: its disk or its share of it is full
            throw new FS.ErrnoError(E.EIO);
        }
        return wrote;
    }

    // Whether the file on disk holds what the tool wrote to it: its
    // length, and its CRC summed again from what is read back.
    function readBack(n) {
        const piece = Math.min(n.size, 1 << 20), at = module._malloc(Math.max(piece, 1));
        let crc = 0;
        try {
            const whole = readDiskBack(n.disk.access, n.size, module.HEAPU8.subarray(at, at + piece),
                                                   function (count) {
                                                       crc = module._trimshift_crc32(crc, at, count) >>> 0;
                                                   });
            return whole && crc === n.crc;
        } catch (e) {
            n.failure = n.failure || errorName(e);
            return false;
        } finally {
            module._free(at);
        }
    }

    const fileOps = {
        read: function (stream, buffer, offset, length, position) {
            if (stream.node === output) throw new FS.ErrnoError(E.EPERM);
            return readInput(stream.node, buffer, offset, length, position);
        },
        write: function (stream, buffer, offset, length, position) {
            if (stream.node !== output) throw new FS.ErrnoError(E.EPERM);
            return writeOutput(stream.node, buffer, offset, length, position);
        },
        llseek: function (stream, offset, whence) {
            const position = whence === 1 ? stream.position + offset :
                whence === 2 ? stream.node.size + offset : offset;
            if (position < 0) throw new FS.ErrnoError(E.EINVAL);
            return position;
        },
    };

    const type = {
        mount: function () {
            root = node(null, "/", S_IFDIR | 511);
            root.contents = {};
            // The model may be read and written by its owner, as a new
            // output takes the input's permission bits.
            input = node(root, "in.3do", S_IFREG | 384);
            root.contents["in.3do"] = input;
            return root;
        },
    };
    FS.mkdir("/model");
    FS.mount(type, {}, "/model");

    return {
        begin: function (runWindows, runSumCrc, runOnRead, runDisk) {
            disk = runDisk || null;
            windows = runWindows;
            sumCrc = runSumCrc;
            onRead = runOnRead;
            input.size = windows.size;
            input.timestamp = Date.now();
        },
        end: function () {
            if (output) {
                delete root.contents["out.3do"];
                FS.destroyNode(output);
            }
            windows = onRead = output = failure = disk = null;
        },
        readFailure: function () {
            return failure;
        },
        // The bytes the tool wrote, or null if it made no output: as an
        // ArrayBuffer of their own where they are at most `most` bytes,
        // all in the last array, and as a Blob otherwise; their count.
        // An output on disk is neither: it is read back, and `held`
        // says whether it holds them.
        output: function (most) {
            if (!output) return null;
            if (output.disk) {
                const held = readBack(output);
                return {blob: null, bytes: null, size: output.size, crc32: sumCrc ? output.crc : null,
                        failure: output.failure || null, held: held};
            }
            const last = output.part.subarray(0, output.fill);
            const whole = output.size <= most && output.size === last.length;
            const blob = whole ? null :
                new Blob(output.blobs.concat(output.parts, [last]), {type: "application/octet-stream"});
            return {blob: blob, bytes: whole ? last.slice().buffer : null, size: output.size,
                    crc32: sumCrc ? output.crc : null, failure: output.failure || null};
        },
    };
}
