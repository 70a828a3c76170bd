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
/* global mergeInto, LibraryManager, HEAPU8, HEAPU32, trimshiftNode */
mergeInto(LibraryManager.library, {
    $trimshiftNode: {
        positions: {}, // descriptor -> position, for those on a regular file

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

        // A name as the bytes the tool holds, given to the system as they
        // are.
        name: function (p) {
            var end = p;
            while (HEAPU8[end]) end++;
            return Buffer.from(HEAPU8.subarray(p, end));
        },

        put64: function (p, value) {
            var v = BigInt.asUintN(64, value);
            HEAPU32[p >> 2] = Number(v & BigInt(0xffffffff));
            HEAPU32[(p >> 2) + 1] = Number(v >> BigInt(32));
        },

        // A NodeStat (fileio_node.cpp) at p from Node's stats, in bigints.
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
    },

    trimshift_node_open__deps: ["$trimshiftNode"],
    trimshift_node_open: function (name, how, mode) {
        var fs = require("fs"), c = fs.constants, T = trimshiftNode;
        var flags = [c.O_RDONLY, c.O_WRONLY, c.O_WRONLY | c.O_CREAT | c.O_EXCL][how];
        var path = T.name(name);
        return T.call(function () {
            var fd = fs.openSync(path, flags, mode);
            delete T.positions[fd];
            try {
                if (fs.fstatSync(fd).isFile()) T.positions[fd] = 0;
            } catch (e) {
                // Asked again by the caller, which then tells the failure.
            }
            return fd;
        });
    },

    trimshift_node_fstat__deps: ["$trimshiftNode"],
    trimshift_node_fstat: function (fd, p) {
        var fs = require("fs"), T = trimshiftNode;
        return T.call(function () { return T.stat(p, fs.fstatSync(fd, {bigint: true})); });
    },

    trimshift_node_stat__deps: ["$trimshiftNode"],
    trimshift_node_stat: function (name, p) {
        var fs = require("fs"), T = trimshiftNode;
        var path = T.name(name);
        return T.call(function () { return T.stat(p, fs.statSync(path, {bigint: true})); });
    },

    // Linux: the type of the file system that holds the file open on fd,
    // or else named (fd -1), as statfs gives it.
    trimshift_node_fs_type__deps: ["$trimshiftNode"],
    trimshift_node_fs_type: function (fd, name, p) {
        var fs = require("fs"), T = trimshiftNode;
        if (!fs.statfsSync) return -1; // Node before 18.15: no answer
        var path = fd !== -1 ? "/proc/self/fd/" + fd : T.name(name);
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
        var got = T.call(function () { return fs.readSync(fd, HEAPU8, p, n, at === undefined ? null : at); });
        if (got > 0 && at !== undefined) T.positions[fd] = at + got;
        return got;
    },

    // Writes at `at`, or at the descriptor's position where `at` is -1.
    trimshift_node_write__deps: ["$trimshiftNode"],
    trimshift_node_write: function (fd, p, n, at) {
        var fs = require("fs"), T = trimshiftNode;
        var position = T.positions[fd];
        var where = at !== -1 ? at : position === undefined ? null : position;
        var put = T.call(function () { return fs.writeSync(fd, HEAPU8, p, n, where); });
        if (put > 0 && at === -1 && position !== undefined) T.positions[fd] = position + put;
        return put;
    },

    trimshift_node_truncate__deps: ["$trimshiftNode"],
    trimshift_node_truncate: function (fd, size) {
        var fs = require("fs");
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
        return T.call(function () {
            fs.unlinkSync(path);
            return 0;
        });
    },

    // Where the tool's standard streams go: the process's own (the
    // command), or to the caller that keeps them (the library, whose
    // instance is made with `streamsKept`), where no model file can be
    // among them.
    trimshift_node_streams_kept: function () {
        return Module["streamsKept"] ? 1 : 0;
    },

    trimshift_node_on_linux: function () {
        return process.platform === "linux" ? 1 : 0;
    },

    // A file-size limit must fail the write that passes it, not end the
    // process: a listener keeps Node from its default for the signal. Node
    // itself ignores SIGPIPE.
    trimshift_node_ignore_write_signals: function () {
        if (process.platform !== "win32" && process.listenerCount("SIGXFSZ") === 0)
            process.on("SIGXFSZ", function () {});
    },
});
