// Trimshift's worker: one run of the tool, `trimshift /model/in.3do
// /model/out.3do ARGS...`, on a model given as a Blob (a File, or bytes the
// page made into one).
//
// This file runs only inside the worker, from text. The build places it
// after the engine (TrimshiftModule, the tool compiled by Emscripten) in
// one function, whose source the page hands to a new worker (see
// cmake/web-compose.cmake and web/api.js). So it may use nothing but
// TrimshiftModule and what every worker has: no name from the page, from
// api.js or from any other script.
//
// The tool's two files live in a file system of this worker's own, ModelFS:
//
// - the input reads the model as the tool asks for it, a window of 32 MiB
//   at a time, so the model is never held whole, whatever its size; a read
//   that the browser refuses is an I/O error (EIO) that the tool reports;
// - the output keeps a copy of the bytes the tool writes, stored in a Blob
//   every 16 MiB. The run's result is one Blob of those: the bytes of this
//   run, which no later change of the model on disk can alter, held where
//   the browser keeps Blobs (in memory, and on disk beyond its limit).
//
// Messages: the page sends {input: Blob, args: [text...]}; the worker sends
// {progress, total} now and then, and once {status, stdout, stderr,
// output: Blob or null} or {failure: text}.

var kWindow = 32 << 20; // bytes read from the model at a time: few reads, each a call to the browser
var kPart = 8 << 20; // bytes of output gathered in one array
var kParts = 2; // arrays stored in one Blob: each Blob stored lets the browser take it in while the run goes on

// The engine's error numbers (WASI's, which Emscripten uses).
var kEINVAL = 28;
var kEIO = 29;
var kENOENT = 44;
var kEPERM = 63;

var S_IFDIR = 0x4000;
var S_IFREG = 0x8000;

function startModelFS(FS, model, onRead) {
    var reader = new FileReaderSync();
    var output = null; // the output file, once the tool has made it

    function node(parent, name, mode) {
        var n = FS.createNode(parent, name, mode, 0);
        n.node_ops = nodeOps;
        n.stream_ops = mode & S_IFDIR ? {} : fileOps;
        n.timestamp = Date.now();
        n.size = 0;
        return n;
    }

    var nodeOps = {
        getattr: function (n) {
            var time = new Date(n.timestamp);
            return {dev: 1, ino: n.id, mode: n.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size: n.size,
                    atime: time, mtime: time, ctime: time, blksize: 4096,
                    blocks: Math.ceil(n.size / 4096)};
        },
        setattr: function (n, attr) {
            if (attr.size !== undefined && attr.size !== n.size) throw new FS.ErrnoError(kEPERM);
            if (attr.mode !== undefined) n.mode = attr.mode;
            if (attr.timestamp !== undefined) n.timestamp = attr.timestamp;
        },
        lookup: function () {
            throw new FS.ErrnoError(kENOENT);
        },
        // The one file the tool may create is its output.
        mknod: function (parent, name, mode) {
            if (output || name !== "out.3do" || !(mode & S_IFREG)) throw new FS.ErrnoError(kEPERM);
            output = node(parent, name, mode);
            output.blobs = []; // the output's bytes stored so far
            output.parts = []; // full arrays not yet in a Blob
            output.spare = []; // arrays whose bytes are in a Blob already
            output.part = new Uint8Array(kPart);
            output.fill = 0;
            parent.contents[name] = output;
            return output;
        },
        readdir: function (n) {
            return [".", ".."].concat(Object.keys(n.contents));
        },
    };
    ["rename", "unlink", "rmdir", "symlink", "readlink"].forEach(function (op) {
        nodeOps[op] = function () {
            throw new FS.ErrnoError(kEPERM);
        };
    });

    function readInput(n, buffer, offset, length, position) {
        if (position >= n.size) return 0;
        var end = Math.min(n.size, position + length);
        if (!(position >= n.windowAt && end <= n.windowAt + n.window.length)) {
            try {
                var bytes = reader.readAsArrayBuffer(model.slice(position,
                    Math.min(n.size, position + Math.max(length, kWindow))));
            } catch (e) {
                n.failure = String(e && e.name ? e.name : e);
                throw new FS.ErrnoError(kEIO);
            }
            n.window = new Uint8Array(bytes);
            n.windowAt = position;
        }
        // As bytes, whatever view of the engine's memory `buffer` is.
        new Uint8Array(buffer.buffer, buffer.byteOffset + offset, end - position)
            .set(n.window.subarray(position - n.windowAt, end - n.windowAt));
        onRead(end, n.size);
        return end - position;
    }

    // Stores the full arrays in one Blob, which copies them: the worker
    // then holds at most kParts arrays of the output.
    function storeParts(n) {
        try {
            n.blobs.push(new Blob(n.parts));
        } catch (e) {
            n.failure = String(e && e.name ? e.name : e);
            throw new FS.ErrnoError(kEIO);
        }
        n.spare = n.parts; // copied: they may be filled again
        n.parts = [];
    }

    // The tool writes its output from start to end, in copies of what it
    // wrote: the engine's memory changes as it goes on.
    function writeOutput(n, buffer, offset, length, position) {
        if (position !== n.size) throw new FS.ErrnoError(kEIO);
        var bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
        for (var done = 0; done < length;) {
            var take = Math.min(length - done, kPart - n.fill);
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

    var fileOps = {
        read: function (stream, buffer, offset, length, position) {
            if (stream.node === output) throw new FS.ErrnoError(kEPERM);
            return readInput(stream.node, buffer, offset, length, position);
        },
        write: function (stream, buffer, offset, length, position) {
            if (stream.node !== output) throw new FS.ErrnoError(kEPERM);
            return writeOutput(stream.node, buffer, offset, length, position);
        },
        llseek: function (stream, offset, whence) {
            var position = whence === 1 ? stream.position + offset : whence === 2 ? stream.node.size + offset
                                                                                   : offset;
            if (position < 0) throw new FS.ErrnoError(kEINVAL);
            return position;
        },
    };

    var type = {
        mount: function () {
            var root = node(null, "/", S_IFDIR | 511);
            root.contents = {};
            // The model may be read and written by its owner, as a new
            // output takes the input's permission bits.
            var input = node(root, "in.3do", S_IFREG | 384);
            input.size = model.size;
            input.window = new Uint8Array(0);
            input.windowAt = 0;
            root.contents["in.3do"] = input;
            type.input = input;
            return root;
        },
    };
    FS.mkdir("/model");
    FS.mount(type, {}, "/model");

    return {
        // Why a read of the model failed, if one did.
        readFailure: function () {
            return type.input.failure || null;
        },
        // The bytes the tool wrote, or null if it made no output.
        output: function () {
            if (!output) return null;
            var rest = output.parts.concat([output.part.subarray(0, output.fill)]);
            var blob = new Blob(output.blobs.concat(rest), {type: "application/octet-stream"});
            return {blob: blob, failure: output.failure};
        },
    };
}

// The engine starts as soon as the worker does, before the job arrives, so
// that a worker started ahead of a run is ready when it comes.
var streams = [[], []];
function catcher(k) {
    return function (c) {
        if (c !== null && c !== undefined) streams[k].push(c);
    };
}
var engine = TrimshiftModule({
    preRun: [
        function (module) {
            module.FS.init(null, catcher(0), catcher(1));
        },
    ],
});

function runJob(job) {
    var last = 0;
    function onRead(done, total) {
        var now = Date.now();
        if (now - last < 100) return;
        last = now;
        postMessage({progress: done, total: total});
    }
    engine.then(function (module) {
        var files = startModelFS(module.FS, job.input, onRead);
        var status = module.callMain(["/model/in.3do", "/model/out.3do"].concat(job.args));
        var output = files.output();
        var decoder = new TextDecoder();
        var result = {
            status: status,
            stdout: decoder.decode(new Uint8Array(streams[0])),
            stderr: decoder.decode(new Uint8Array(streams[1])),
            output: output ? output.blob : null,
            readFailure: files.readFailure(),
            writeFailure: output ? output.failure || null : null,
        };
        // The result goes to the page once the browser can read the whole
        // output: an output that it could not store fails here, with a
        // message, rather than as a download that never arrives.
        var blob = result.output;
        var built = blob && blob.size ? blob.slice(blob.size - 1).arrayBuffer() : Promise.resolve();
        return built.then(function () {
            postMessage(result);
        }, function (e) {
            postMessage({failure: "The browser could not store the shifted copy (" + (e && e.name) +
                "): its space for files may be full. The command-line tool has no such limit."});
        });
    }).catch(function (e) {
        postMessage({failure: String(e && e.stack ? e.stack : e)});
    });
}

onmessage = function (event) {
    runJob(event.data);
};
