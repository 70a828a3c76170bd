// The calls of the file layer under Node (fileio_node.cpp), made to Node's
// own `fs`: the engine's file descriptors are the process's own, so a model
// file, a standard stream and the comparisons of one with another are
// those of the system, as for the native tool. Each call answers as the
// system call it stands for: a count or 0 where it did something, -1 where
// it failed, and -2 where a name denotes no file.
//
// Node has no lseek, so each descriptor that this layer opened on a
// regular file has its position kept here, and every read and write of it
// names that position. A pipe, a FIFO or a device has no position: its
// reads and writes go where the system takes them.
//
// A name goes to the system as the tool holds it, relative or not, so
// that the system resolves it as it opens it. What the instance is made
// with (node/instance.js) says the rest: `namesLossy`, set where the names
// reached the tool decoded from text that may have lost bytes (U+FFFD in
// their place), which then opens no file, rather than another file of
// that altered name. The library's own standard streams (`streamsKept`)
// keep what the tool writes, and answer as a character device: they write
// into no file. `runControl`, the library's run's control block
// (node/control.js): once the caller stops the run, every read and write
// of a file fails; each open first tells the block the name it opens, so
// that the caller can open a FIFO's other end for it; and a FIFO (or a
// pipe) is read and written through a second descriptor of it that never
// waits in the system, the calls made again, a little later each time,
// until they go through or the run is stopped.
//
// Node opens each closed standard stream on /dev/null, read and write,
// before any script runs; the native tool fills one with the read end of
// a pipe whose writer is gone (fileio_posix.cpp). The command's streams
// that Node so opened (no shell's redirection opens /dev/null read and
// write) are taken for closed, and answer as that pipe does: a FIFO of
// their own that takes no write, and whose name (/dev/fd/N, /dev/stderr,
// /proc/self/fd/N) opens it, to read as empty or to be refused for what
// it is.
/* global mergeInto, LibraryManager, HEAPU8, HEAPU32, trimshiftNode */
mergeInto(LibraryManager.library, {
    $trimshiftNode: {
        positions: {}, // descriptor -> position, for those on a regular file
        fifos: {}, // descriptor -> its second descriptor that never waits, for a FIFO or pipe
        closed: {}, // standard stream -> true, where Node opened it for a closed one
        named: {}, // descriptor -> the closed stream whose name it was opened by
        nextNamed: 1 << 30, // past any descriptor the system gives

        // Runs call again while a signal interrupts it; gives what it
        // answers, or -2 for a name that denotes no file, or -1.
        call: function (call) {
            for (;;) {
                try {
                    return call();
                } catch (e) {
                    if (e.code === "EINTR") continue;
                    return e.code === "ENOENT" || e.code === "ENOTDIR" ? -2 : -1;
                }
            }
        },

        // A name as the bytes the tool holds, from the folder it is taken
        // from; null for one that may have lost bytes on its way.
        name: function (p) {
            var end = p;
            while (HEAPU8[end]) end++;
            var bytes = Buffer.from(HEAPU8.subarray(p, end));
            if (Module["namesLossy"] && bytes.includes("\ufffd")) return null;
            return bytes;
        },

        put64: function (p, value) {
            var v = BigInt.asUintN(64, value);
            HEAPU32[p >> 2] = Number(v & BigInt(0xffffffff));
            HEAPU32[(p >> 2) + 1] = Number(v >> BigInt(32));
        },

        // A NodeStat (fileio_node.cpp, which checks these offsets) at p
        // from Node's stats, in bigints.
        stat: function (p, st) {
            var put64 = trimshiftNode.put64;
            put64(p, st.dev);
            put64(p + 8, st.ino);
            put64(p + 16, st.rdev);
            put64(p + 24, st.size);
            put64(p + 32, st.mtimeNs);
            put64(p + 40, st.ctimeNs);
            HEAPU32[(p + 48) >> 2] = Number(st.mode);
            return 0;
        },

        // The library's kept streams: a character device of no file.
        kept: function () {
            var zero = BigInt(0);
            return {dev: zero, ino: zero, rdev: zero, size: zero, mtimeNs: zero, ctimeNs: zero, mode: 0o20666};
        },

        // The closed stream as the tool sees it: a FIFO of its own, empty.
        closedStat: function (n) {
            var zero = BigInt(0);
            return {dev: zero, ino: BigInt(Number.MAX_SAFE_INTEGER - n), rdev: zero, size: zero, mtimeNs: zero,
                    ctimeNs: zero, mode: 0o10600};
        },

        // The closed stream that a descriptor is, or was opened by the name of; or -1.
        streamAt: function (fd) {
            var T = trimshiftNode;
            if (fd >= 0 && fd <= 2 && T.closed[fd]) return fd;
            return T.named[fd] !== undefined ? T.named[fd] : -1;
        },

        // The closed stream whose name `bytes` is (its last step
        // /proc/self/fd/N, or this process's by any of the names Linux
        // gives it, through any symbolic link), or -1. Relative names are
        // followed from the working folder, by the system.
        streamOf: function (bytes) {
            var fs = require("fs"), T = trimshiftNode;
            if (bytes === null || !(T.closed[0] || T.closed[1] || T.closed[2])) return -1;
            var own = String(process.pid), text = bytes.toString("latin1");
            var steps = function (t) { return t.split("/").filter(function (c) { return c !== "" && c !== "."; }); };
            var parts = steps(text), at = text.charAt(0) === "/" ? "" : ".", hops = 0;
            while (parts.length) {
                var step = parts.shift();
                if (step === "..") {
                    // An absolute prefix holds no link by now: its parent is its own.
                    at = at.charAt(0) === "/" ? at.slice(0, at.lastIndexOf("/")) : at + "/..";
                    continue;
                }
                var next = at + "/" + step;
                var m = /^\/proc\/(?:self|thread-self|(\d+)(?:\/task\/(\d+))?)\/fd\/(\d+)$/.exec(next);
                if (m && parts.length === 0 && (m[1] === undefined || (m[1] === own && (m[2] === undefined || m[2] === own))))
                    return T.closed[Number(m[3])] ? Number(m[3]) : -1;
                var name = Buffer.from(next, "latin1"), link;
                try {
                    if (!fs.lstatSync(name).isSymbolicLink()) {
                        at = next;
                        continue;
                    }
                    link = fs.readlinkSync(name, {encoding: "buffer"}).toString("latin1");
                } catch (e) {
                    return -1;
                }
                if (++hops > 40) return -1;
                parts = steps(link).concat(parts);
                if (link.charAt(0) === "/") at = "";
            }
            return -1;
        },

        // Whether the run has been stopped: the call asking is refused.
        stopped: function () {
            var control = Module["runControl"];
            return Boolean(control) && control.refuses();
        },

        pause: function (milliseconds) {
            Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
        },

        // A call on a FIFO or pipe of a run that can be stopped: made on its
        // second descriptor, which answers EAGAIN where the call would wait,
        // again after 50 us, then twice as long each time up to 5 ms, until
        // it goes through or the run is stopped. Elsewhere (a file, or no
        // second descriptor to be had) the call as it is.
        onFifo: function (fd, call) {
            var T = trimshiftNode, twin = T.fifos[fd];
            if (twin === undefined || twin === -1) return T.call(function () { return call(fd); });
            for (var wait = 0.05;; wait = Math.min(wait * 2, 5)) {
                if (T.stopped()) return -1;
                try {
                    return call(twin);
                } catch (e) {
                    if (e.code !== "EAGAIN" && e.code !== "EINTR") return -1;
                }
                T.pause(wait);
            }
        },

        // A FIFO or pipe just opened on fd, for reading or writing: its
        // second descriptor, where a run can be stopped (Linux names every
        // open file in /proc/self/fd).
        twin: function (fd, write) {
            var fs = require("fs"), c = fs.constants, T = trimshiftNode;
            T.fifos[fd] = -1;
            if (!Module["runControl"] || process.platform !== "linux") return;
            try {
                T.fifos[fd] = fs.openSync(T.fdPath(fd), (write ? c.O_WRONLY : c.O_RDONLY) | c.O_NONBLOCK | c.O_NOCTTY);
            } catch (e) {
                // Read and written as it is: a stop reaches it at its next call.
            }
        },

        // Where the system names a descriptor's file.
        fdPath: function (fd) {
            return "/proc/self/fd/" + fd;
        },
    },

    // The command's standard streams that Node opened for closed ones: on
    // /dev/null (1:3), read and write, as /proc/self/fdinfo tells.
    trimshift_node_keep_streams__deps: ["$trimshiftNode"],
    trimshift_node_keep_streams: function () {
        var fs = require("fs"), T = trimshiftNode;
        T.closed = {};
        Module["closedStreams"] = T.closed;
        if (Module["streamsKept"] || process.platform !== "linux") return;
        for (var n = 0; n <= 2; n++) {
            try {
                var st = fs.fstatSync(n);
                if (!st.isCharacterDevice() || st.rdev !== 0x103) continue;
                var flags = /\nflags:\s*([0-7]+)/.exec(fs.readFileSync("/proc/self/fdinfo/" + n, "latin1"));
                if (flags && (parseInt(flags[1], 8) & 3) === 2) T.closed[n] = true;
            } catch (e) {
                // Open as it is.
            }
        }
    },

    trimshift_node_open__deps: ["$trimshiftNode"],
    trimshift_node_open: function (name, how, mode) {
        var fs = require("fs"), c = fs.constants, T = trimshiftNode;
        var flags = [c.O_RDONLY, c.O_WRONLY, c.O_WRONLY | c.O_CREAT | c.O_EXCL][how];
        var path = T.name(name);
        if (path === null) return -2;
        var stream = T.streamOf(path);
        if (stream !== -1) {
            T.named[T.nextNamed] = stream;
            return T.nextNamed++;
        }
        var control = Module["runControl"];
        if (control) control.opening(path, how !== 0);
        var fd = T.call(function () { return fs.openSync(path, flags, mode); });
        if (control) control.opened();
        if (fd < 0) return fd;
        delete T.positions[fd];
        delete T.fifos[fd];
        try {
            var st = fs.fstatSync(fd);
            if (st.isFile()) T.positions[fd] = 0;
            if (st.isFIFO()) T.twin(fd, how !== 0);
        } catch (e) {
            // Asked again by the caller, which then tells the failure.
        }
        return fd;
    },

    trimshift_node_fstat__deps: ["$trimshiftNode"],
    trimshift_node_fstat: function (fd, p) {
        var fs = require("fs"), T = trimshiftNode;
        if (Module["streamsKept"] && fd <= 2) return T.stat(p, T.kept());
        var stream = T.streamAt(fd);
        if (stream !== -1) return T.stat(p, T.closedStat(stream));
        return T.call(function () { return T.stat(p, fs.fstatSync(fd, {bigint: true})); });
    },

    trimshift_node_stat__deps: ["$trimshiftNode"],
    trimshift_node_stat: function (name, p) {
        var fs = require("fs"), T = trimshiftNode;
        var path = T.name(name);
        if (path === null) return -2;
        var stream = T.streamOf(path);
        if (stream !== -1) return T.stat(p, T.closedStat(stream));
        return T.call(function () { return T.stat(p, fs.statSync(path, {bigint: true})); });
    },

    // Linux: the type of the file system that holds the file open on fd,
    // or else named (fd -1), as statfs gives it.
    trimshift_node_fs_type__deps: ["$trimshiftNode"],
    trimshift_node_fs_type: function (fd, name, p) {
        var fs = require("fs"), T = trimshiftNode;
        if (!fs.statfsSync) return -1; // Node before 18.15: no answer
        var path = fd !== -1 ? T.fdPath(fd) : T.name(name);
        if (path === null) return -1;
        if (fd !== -1 ? T.streamAt(fd) !== -1 : T.streamOf(path) !== -1) {
            T.put64(p, BigInt(0x50495045)); // a pipe's
            return 0;
        }
        return T.call(function () {
            T.put64(p, fs.statfsSync(path, {bigint: true}).type);
            return 0;
        });
    },

    // Linux: the file behind the loop device MAJOR:MINOR, as sysfs names
    // it, stat'ed into p: 1 where there is one, 0 where the device has
    // none, -1 where the system does not say.
    trimshift_node_loop_file__deps: ["$trimshiftNode"],
    trimshift_node_loop_file: function (major, minor, p) {
        var fs = require("fs"), T = trimshiftNode;
        var text = T.call(function () {
            return fs.readFileSync("/sys/dev/block/" + major + ":" + minor + "/loop/backing_file");
        });
        if (text === -2) return 0;
        if (text === -1) return -1;
        // The name ends with a newline; a file removed since ends in
        // " (deleted)", which no stat finds: no answer.
        var path = text.subarray(0, text.length - 1);
        var r = T.call(function () { return T.stat(p, fs.statSync(path, {bigint: true})); });
        return r === 0 ? 1 : -1;
    },

    trimshift_node_read__deps: ["$trimshiftNode"],
    trimshift_node_read: function (fd, p, n) {
        var fs = require("fs"), T = trimshiftNode;
        var at = T.positions[fd];
        if (T.stopped()) return -1;
        if (T.named[fd] !== undefined) return 0; // a pipe whose writer is gone
        var got = T.onFifo(fd, function (d) { return fs.readSync(d, HEAPU8, p, n, at === undefined ? null : at); });
        if (got > 0 && at !== undefined) T.positions[fd] = at + got;
        return got;
    },

    // Writes at `at`, or at the descriptor's position where `at` is -1.
    trimshift_node_write__deps: ["$trimshiftNode"],
    trimshift_node_write: function (fd, p, n, at) {
        var fs = require("fs"), T = trimshiftNode;
        var position = T.positions[fd];
        var where = at !== -1 ? at : position === undefined ? null : position;
        if (T.stopped()) return -1;
        if (T.named[fd] !== undefined) return -1; // the read end of a pipe
        var put = T.onFifo(fd, function (d) { return fs.writeSync(d, HEAPU8, p, n, where); });
        if (put > 0 && at === -1 && position !== undefined) T.positions[fd] = position + put;
        return put;
    },

    trimshift_node_truncate__deps: ["$trimshiftNode"],
    trimshift_node_truncate: function (fd, size) {
        var fs = require("fs");
        if (trimshiftNode.named[fd] !== undefined) return -1;
        return trimshiftNode.call(function () {
            fs.ftruncateSync(fd, size);
            return 0;
        });
    },

    trimshift_node_rewind__deps: ["$trimshiftNode"],
    trimshift_node_rewind: function (fd) {
        var T = trimshiftNode;
        if (T.positions[fd] === undefined) return -1; // nothing to go back on
        T.positions[fd] = 0;
        return 0;
    },

    // A close is not made again: the descriptor is gone whatever it answers.
    trimshift_node_close__deps: ["$trimshiftNode"],
    trimshift_node_close: function (fd) {
        var fs = require("fs"), T = trimshiftNode;
        delete T.positions[fd];
        if (T.named[fd] !== undefined) {
            delete T.named[fd];
            return 0;
        }
        if (T.fifos[fd] !== undefined && T.fifos[fd] !== -1) {
            try {
                fs.closeSync(T.fifos[fd]);
            } catch (e) {
                // Only the descriptor given is the caller's to know of.
            }
        }
        delete T.fifos[fd];
        try {
            fs.closeSync(fd);
            return 0;
        } catch (e) {
            return -1;
        }
    },

    trimshift_node_unlink__deps: ["$trimshiftNode"],
    trimshift_node_unlink: function (name) {
        var fs = require("fs"), T = trimshiftNode;
        var path = T.name(name);
        if (path === null) return -1;
        return T.call(function () {
            fs.unlinkSync(path);
            return 0;
        });
    },

    trimshift_node_on_linux: function () {
        return process.platform === "linux" ? 1 : 0;
    },

    // The time in milliseconds since the epoch, to the microsecond.
    trimshift_node_now: function () {
        return performance.timeOrigin + performance.now();
    },

    trimshift_node_sleep__deps: ["$trimshiftNode"],
    trimshift_node_sleep: function (milliseconds) {
        trimshiftNode.pause(milliseconds);
    },

    // Linux: the empty output open on `output` made a clone of the whole
    // input open on `input`, where their file system shares blocks. Node's
    // copy of a file by name is given the names the system has for the two
    // descriptors, which reach the files already open and checked. It
    // sets the output's permission bits to the input's first: it is tried
    // only where that can take bits away and add none (the input's bits are
    // among the output's), and the output's own are put back after. And
    // never on a file system that shares no blocks, where its emptying of
    // the output would make the output's close write it all out (ext4).
    trimshift_node_clone__deps: ["$trimshiftNode"],
    trimshift_node_clone: function (input, output) {
        var fs = require("fs"), T = trimshiftNode;
        // XFS, btrfs, bcachefs, ZFS, OCFS2
        var kShares = [0x58465342, 0x9123683e, 0xca451a4e, 0x2fc12fc1, 0x7461636f];
        var bits = null, cloned = false;
        try {
            var from = fs.fstatSync(input), to = fs.fstatSync(output);
            if (!from.isFile() || !to.isFile() || to.size !== 0 || (from.mode & 0o7777 & ~to.mode) !== 0) return -1;
            if (!kShares.includes(fs.statfsSync(T.fdPath(output)).type)) return -1;
            bits = to.mode & 0o7777;
            fs.copyFileSync(T.fdPath(input), T.fdPath(output), fs.constants.COPYFILE_FICLONE_FORCE);
            cloned = true;
        } catch (e) {
            // A clone refused (another file system, no room): the output
            // stays empty, and the caller copies.
        }
        // Its bits as they were, clone or none. A clone whose bits cannot be
        // put back is given up, the output emptied again; one that cannot
        // be emptied stays a clone, with fewer bits than it had.
        try {
            if (bits !== null && (fs.fstatSync(output).mode & 0o7777) !== bits) fs.fchmodSync(output, bits);
        } catch (e) {
            if (!cloned) return -1;
            try {
                fs.ftruncateSync(output, 0);
                return -1;
            } catch (e) {
                return 0;
            }
        }
        return cloned ? 0 : -1;
    },
});
