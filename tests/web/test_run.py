"""Trimshift.run against the native tool, on every case.

A mixin of the engines' TestCases (test_web.py), on harness.Browser."""

import base64
import hashlib
import os
import random


from harness import browser_run
from models import plain_block, filler, sample, cases, native, SAMPLE


class RunTests:
    def chosen_run(self, offsets, keep=False):
        """Trimshift.run on the File chosen in the page; the output's size and
        SHA-256 (or None), and with keep the result stays in window.kept."""
        return self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1], keep = arguments[1];
            var file = document.getElementById("file").files[0];
            Trimshift.run.apply(null, [file].concat(arguments[0])).then(function (r) {
                if (keep) window.kept = r;
                if (r.output === null) return done({status: r.status, stdout: r.stdout, stderr: r.stderr,
                                                    size: null, sha256: null});
                return digest(r.output).then(function (hex) {
                    done({status: r.status, stdout: r.stdout, stderr: r.stderr, size: r.output.size,
                          sha256: hex});
                });
            }).catch(function (e) { done({error: String(e)}); });
            function digest(blob) {
                return blob.arrayBuffer().then(function (b) { return crypto.subtle.digest("SHA-256", b); })
                    .then(function (d) {
                        return Array.from(new Uint8Array(d), function (x) {
                            return x.toString(16).padStart(2, "0"); }).join("");
                    });
            }""", offsets, keep)

    def test_run_gives_the_native_results(self):
        folder = os.path.join(self.tmp, "native")
        os.mkdir(folder)
        for origin, url in self.origins:
            self.load(url)
            for name, data, offsets in cases():
                with self.subTest(origin=origin, case=name):
                    want = native(data, offsets, folder)
                    got = browser_run(self.driver, data, offsets)
                    self.assertTrue(got["untouched"], "the caller's bytes were taken")
                    for key in ("status", "stdout", "stderr"):
                        self.assertEqual(got[key], want[key], key)
                    # A message has its name, as the tool's own table gives it;
                    # the usage line is one too.
                    usage = want["stdout"] == "Trimshift <InFilename> <OutFilename> dx dy dz\n"
                    self.assertEqual(got["message"] is None, want["stderr"] == "" and not usage, got["message"])
                    if usage:
                        self.assertEqual(got["message"], "usage")
                    self.assert_records(got["records"], want["stdout"])
                    self.assertTrue(got["isBlob"], "the output is not a Blob")
                    self.assertTrue(got["output"] == want["output"], "output bytes differ: %s and %s" % (
                        None if got["output"] is None else len(got["output"]),
                        None if want["output"] is None else len(want["output"])))
            # Longer than a Linux argument may be: its leading zeros are
            # nothing, as the native tool reads them.
            with self.subTest(origin=origin, case="offsets of 200,000 characters"):
                zeros = "0" * 199998
                want = native(sample(), ["10", "-2.5", "0.125"], folder)
                got = browser_run(self.driver, sample(), [zeros + "10", "-" + zeros + "2.5", zeros + ".125"])
                self.assertEqual((got["status"], got["stdout"], got["stderr"]),
                                 (want["status"], want["stdout"], want["stderr"]))
                self.assertTrue(got["output"] == want["output"], "output bytes differ")
                read = self.driver.execute_async_script(
                    "Trimshift.readOffsets([arguments[0]]).then(arguments[arguments.length - 1]);", zeros + "10")
                self.assertEqual(read, [10])
            self.assert_no_requests()

    def test_run_gives_small_outputs_as_bytes(self):
        # With options.bytes an output of at most 64 KiB comes as bytes too,
        # its Blob made from a copy of its own: the same bytes, whichever is
        # read first, and a change of the bytes leaves the Blob alone.
        rng = random.Random(7)
        s = sample()
        table = [("the sample", s, ["1", "2", "3"]),
                 ("a cut block", s[:64 + 300], ["1", "2", "3"]),
                 ("64 KiB", filler(16384 - 133, rng) + plain_block() + filler(1, rng), ["1", "2", "3"]),
                 ("past 64 KiB", filler(16384 - 132, rng) + plain_block() + filler(1, rng), ["1", "2", "3"]),
                 ("refused", s, ["1e999", "0", "0"])]
        self.load(self.origins[0][1])
        for name, data, offsets in table:
            with self.subTest(case=name):
                want = native(data, offsets, self.tmp)["output"]
                got = self.driver.execute_async_script("""
                    var done = arguments[arguments.length - 1];
                    var text = atob(arguments[0]), input = new Uint8Array(text.length);
                    for (var i = 0; i < text.length; i++) input[i] = text.charCodeAt(i);
                    function b64(u8) {
                        var s = "";
                        for (var i = 0; i < u8.length; i += 8192)
                            s += String.fromCharCode.apply(null, u8.subarray(i, i + 8192));
                        return btoa(s);
                    }
                    Trimshift.run.apply(null, [input].concat(arguments[1], [{bytes: true}])).then(function (r) {
                        var bytes = r.bytes === null ? null : b64(r.bytes);
                        if (r.bytes !== null) r.bytes.fill(0x55);
                        if (r.output === null) return done({bytes: bytes, output: null});
                        r.output.arrayBuffer().then(function (b) {
                            done({bytes: bytes, output: b64(new Uint8Array(b)), same: r.output === r.output});
                        });
                    }).catch(function (e) { done({error: String(e)}); });""",
                    base64.b64encode(data).decode(), offsets)
                self.assertNotIn("error", got)
                output = None if got["output"] is None else base64.b64decode(got["output"])
                self.assertTrue(output == want, "the Blob differs from the native output")
                small = want is not None and len(want) <= 64 << 10
                self.assertEqual(got["bytes"] is not None, small)
                if small:
                    self.assertTrue(base64.b64decode(got["bytes"]) == want, "the bytes differ")
                    self.assertTrue(got["same"], "each read of output made another Blob")

    def test_run_takes_every_kind_of_input(self):
        # The sample as each kind of input Trimshift.run takes: the same
        # result as the native tool's.
        want = native(sample(), ["10", "-2.5", "0.125"], self.tmp)
        for origin, url in self.origins:
            self.load(url)
            self.choose(os.path.join(SAMPLE, "model.3do"))
            for kind in ("Uint8Array", "ArrayBuffer", "Blob", "File"):
                with self.subTest(origin=origin, kind=kind):
                    got = self.driver.execute_async_script("""
                        var done = arguments[arguments.length - 1], kind = arguments[0];
                        var file = document.getElementById("file").files[0];
                        file.arrayBuffer().then(function (buffer) {
                            var input = {Uint8Array: new Uint8Array(buffer), ArrayBuffer: buffer,
                                         Blob: new Blob([buffer]), File: file}[kind];
                            return Trimshift.run(input, "10", "-2.5", "0.125");
                        }).then(function (r) {
                            return r.output.arrayBuffer().then(function (b) {
                                done([r.status, r.stdout, r.stderr, Array.from(new Uint8Array(b))]);
                            });
                        }).catch(function (e) { done(String(e)); });""", kind)
                    self.assertEqual(got, [want["status"], want["stdout"], want["stderr"],
                                           list(want["output"])])

    def test_run_on_models_of_many_windows(self):
        # The page hands the model to the tool in windows of 16 MiB: blocks
        # across their edges, a model that ends inside a block past the
        # first window, and 64 MiB with the block near its end, each as the
        # native tool gives it.
        window = 16 << 20
        rng = random.Random(64)
        head = filler(1024, rng)
        models = [
            ("64 MiB, block across the second window's edge", 64 << 20, [(0, head), (window - 100, plain_block())]),
            ("64 MiB, block near the end", 64 << 20, [(0, head), ((64 << 20) - 4096, plain_block())]),
            ("40 MiB, cut inside a block past a window", (2 * window) + 200, [(2 * window - 64, plain_block()[:264])]),
            ("a window and a word, no tag", window + 4, [(0, head), (window, b"tail")]),
        ]
        folder = os.path.join(self.tmp, "windows")
        os.makedirs(folder, exist_ok=True)
        for origin, url in self.origins:
            self.load(url)
            for name, size, pieces in models:
                with self.subTest(origin=origin, model=name):
                    path = self.big_sparse("windows.3do", size, pieces)
                    with open(path, "rb") as f:
                        want = native(f.read(), ["1", "2", "3"], folder)
                    self.choose(path)
                    got = self.chosen_run(["1", "2", "3"])
                    self.assertEqual((got["status"], got["stdout"], got["stderr"]),
                                     (want["status"], want["stdout"], want["stderr"]))
                    self.assertEqual(got["sha256"], hashlib.sha256(want["output"]).hexdigest())
                    os.remove(path)

    def test_no_request_can_leave_the_page(self):
        # The page's policy refuses every connection, from the page and from
        # a worker like the tool's; the server sees none of them.
        probe = self.server.url.replace("index.html", "probe")
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                r = self.driver.execute_async_script("""
                    var done = arguments[arguments.length - 1], url = arguments[0];
                    var worker = new Worker(URL.createObjectURL(new Blob([
                        "fetch(" + JSON.stringify(url) + ").then(function () { postMessage('reached'); }," +
                        " function () { postMessage('refused'); });"])));
                    worker.onmessage = function (e) {
                        fetch(url).then(function () { done([e.data, "reached"]); },
                                        function () { done([e.data, "refused"]); });
                    };""", probe)
                self.assertEqual(r, ["refused", "refused"], "worker, page")
        self.assertNotIn("/probe", self.server.paths)

    def test_output_is_the_runs_bytes(self):
        # The output Blob holds what the tool wrote: a byte of the model
        # changed on disk after the run, with its old time put back or not,
        # changes nothing in it.
        path = os.path.join(self.tmp, "snapshot.3do")
        folder = os.path.join(self.tmp, "snapshot-native")
        os.mkdir(folder)
        counting = bytes(range(256)) * 4096  # 1 MiB, never the tag
        data = counting * 6 + plain_block() + counting * 16  # 22 MiB: several stored parts
        with open(path, "wb") as f:
            f.write(data)
        want = native(data, ["1", "2", "3"], folder)
        self.load(self.origins[0][1])
        for restore_time in (True, False):
            with self.subTest(restore_time=restore_time):
                with open(path, "wb") as f:
                    f.write(data)
                self.choose(path)
                got = self.chosen_run(["1", "2", "3"], keep=True)
                self.assertEqual(got["sha256"], hashlib.sha256(want["output"]).hexdigest())
                before = os.stat(path)
                with open(path, "r+b") as f:
                    for at in (100, len(data) // 2, (6 << 20) + 40, len(data) - 5):
                        f.seek(at)
                        f.write(b"\xff")
                if restore_time:
                    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
                again = self.driver.execute_async_script("""
                    var done = arguments[arguments.length - 1];
                    window.kept.output.arrayBuffer().then(function (b) {
                        return crypto.subtle.digest("SHA-256", b);
                    }).then(function (d) {
                        done(Array.from(new Uint8Array(d), function (x) {
                            return x.toString(16).padStart(2, "0"); }).join(""));
                    }, function (e) { done(String(e)); });""")
                self.assertEqual(again, got["sha256"], "the output changed with the model")

    def test_refused_run_has_no_output(self):
        self.load(self.origins[0][1])
        self.choose(os.path.join(SAMPLE, "model.3do"))
        got = self.chosen_run(["1", "+INF", "0"])
        self.assertEqual(got, {"status": 0, "stdout": "", "stderr": "Offset out of range: +INF\n",
                               "size": None, "sha256": None})

    def test_aborted_run_rejects(self):
        self.load(self.origins[0][1])
        r = self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var stop = new AbortController();
            var run = Trimshift.run(new Uint8Array(1 << 20), "1", "2", "3", {signal: stop.signal});
            stop.abort();
            run.then(function () { done("resolved"); }, function (e) { done(e.name); });""")
        self.assertEqual(r, "AbortError")
