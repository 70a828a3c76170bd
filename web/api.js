    return TrimshiftModule;
}

// Trimshift.run(input, dx, dy, dz[, onProgress]): runs the tool on a model,
// exactly as `trimshift IN OUT dx dy dz` does, in a Web Worker of its own.
//
// `input` is a Uint8Array, an ArrayBuffer, or a Blob or File; dx, dy and dz
// are the offsets as text, passed to the tool as its arguments. The promise
// gives {status, stdout, stderr, output}: the status that main returns (0 or
// -1), the text the tool wrote to its two streams, and the bytes of the
// output file (after a failure, the bytes that reached it). onProgress, if
// given, is called now and then with the input's bytes read and its size.
var Trimshift = (function () {
    "use strict";

    // The worker's side: a fresh instance of the tool for the one run, on
    // Emscripten's in-memory files, its streams caught byte for byte.
    function workerMain(engine) {
        var factory = engine();
        self.onmessage = function (event) {
            var job = event.data;
            var streams = [[], []];
            function catcher(k) {
                return function (c) {
                    if (c !== null && c !== undefined) streams[k].push(c);
                };
            }
            // The tool starts while the input is read.
            var started = factory({
                preRun: [
                    function (module) {
                        module.FS.init(null, catcher(0), catcher(1));
                    },
                ],
            });
            var read =
                job.input instanceof Blob ? job.input.arrayBuffer() : Promise.resolve(job.input);
            Promise.all([read, started])
                .then(function (both) {
                    var result = runTool(both[1], new Uint8Array(both[0]), job.offsets, streams);
                    self.postMessage(result, [result.output.buffer]);
                })
                .catch(function (e) {
                    self.postMessage({failure: String(e && e.stack ? e.stack : e)});
                });
        };

        function runTool(module, bytes, offsets, streams) {
            var fs = module.FS;
            // The input is the bytes themselves, not a copy; readable and
            // writable, as a new output takes the input's permissions.
            fs.createDataFile("/", "in.3do", bytes, true, true, true);
            var total = bytes.length;
            // The in-memory files grow by an eighth at a time, copying all
            // they hold each time; the output, never longer than the input,
            // gets the input's size at its first growth instead.
            var ops = fs.lookupPath("/in.3do").node.stream_ops;
            var fsWrite = ops.write;
            ops.write = function (stream, array, offset, length, position) {
                var node = stream.node;
                var capacity = node.contents ? node.contents.length : 0;
                if (position + length > capacity) {
                    var grown = new Uint8Array(Math.max(total, position + length));
                    if (node.contents) grown.set(node.contents.subarray(0, node.usedBytes));
                    node.contents = grown;
                }
                return fsWrite.apply(this, arguments);
            };
            // Progress: how far the tool has read its input.
            var fsRead = fs.read;
            var last = Date.now();
            fs.read = function (stream) {
                var n = fsRead.apply(fs, arguments);
                if (stream.path === "/in.3do" && Date.now() - last > 100) {
                    last = Date.now();
                    self.postMessage({progress: stream.position, total: total});
                }
                return n;
            };
            var status = module.callMain(["/in.3do", "/out.3do"].concat(offsets));
            var output = new Uint8Array(0);
            var made = fs.analyzePath("/out.3do");
            if (made.exists && made.object.contents) {
                // The file's bytes as they are held (maybe a view of the memory
                // they were written from, and signed), as bytes.
                var held = made.object.contents;
                output = new Uint8Array(held.buffer, held.byteOffset, made.object.usedBytes);
                if (output.byteOffset !== 0 || output.byteLength !== held.buffer.byteLength)
                    output = output.slice();
            }
            var decoder = new TextDecoder();
            return {
                status: status,
                stdout: decoder.decode(new Uint8Array(streams[0])),
                stderr: decoder.decode(new Uint8Array(streams[1])),
                output: output,
            };
        }
    }

    var workerSource = null;

    function run(input, dx, dy, dz, onProgress) {
        return new Promise(function (resolve, reject) {
            if (workerSource === null) {
                workerSource = "(" + workerMain.toString() + ")(" + trimshiftEngine.toString() + ");";
            }
            var url = URL.createObjectURL(new Blob([workerSource], {type: "text/javascript"}));
            var worker = new Worker(url);
            function finish() {
                worker.terminate();
                URL.revokeObjectURL(url);
            }
            worker.onmessage = function (event) {
                var m = event.data;
                if (m.progress !== undefined) {
                    if (onProgress) onProgress(m.progress, m.total);
                    return;
                }
                finish();
                if (m.failure !== undefined) {
                    reject(new Error(m.failure));
                } else {
                    resolve(m);
                }
            };
            worker.onerror = function (event) {
                finish();
                reject(new Error(event.message || "the worker failed"));
            };
            // The caller keeps its own bytes: the worker gets a copy (a Blob
            // is handed over as it is, and read there).
            var data = input;
            if (input instanceof ArrayBuffer) data = input.slice(0);
            else if (ArrayBuffer.isView(input))
                data = input.buffer.slice(input.byteOffset, input.byteOffset + input.byteLength);
            var transfer = data instanceof ArrayBuffer ? [data] : [];
            worker.postMessage({input: data, offsets: [String(dx), String(dy), String(dz)]}, transfer);
        });
    }

    return {run: run};
})();
