#!/usr/bin/python3
"""The browser build in Chromium, Firefox and WebKit, driven as a user drives it.

    tests/web/test_web.py --web build-web/web --tool build/trimshift --shots build-web/screenshots
        [--engine chromium,firefox,webkit] [unittest's arguments]

Trimshift.run must give, on every case below, the status, standard output,
standard error and output bytes of the native tool on the same bytes, run
side by side here. The page is loaded from file:// and from a local HTTP
server on 127.0.0.1, and used with the mouse and with the keyboard alone;
it must make no network request after it has loaded, and none for an
icon while it loads. A screenshot of each state is written to the
--shots folder, a folder for each engine.

Needs Debian's python3-selenium (run with /usr/bin/python3, which sees
it), and for each engine what tests/web/browsers.py names: chromium and
chromium-driver; firefox-esr; webkit2gtk-driver, libwebkit2gtk-4.1-0 and,
without a display, xvfb and xauth (the tests then start themselves again
under xvfb-run).
"""

import argparse
import base64
import functools
import hashlib
import http.server
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import browsers
import limits

ARGS = None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE = os.path.join(ROOT, "sample")


# ---- Models, made here byte by byte ------------------------------------

def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def block(records, header=(1, 2, 3)):
    """The tag, three header words and 32 records of raw (x, y, z, dummy) bits."""
    out = b"SZYX" + b"".join(word(h) for h in header)
    for x, y, z, dummy in records:
        out += word(x) + word(y) + word(z) + word(dummy)
    return out


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def plain_block():
    return block([(float_bits(i), float_bits(i / 2), float_bits(-i), 0x7F800001 + i)
                  for i in range(32)])


def filler(count, rng):
    """Words that are never the tag."""
    words = []
    while len(words) < count:
        w = rng.getrandbits(32)
        if word(w) != b"SZYX":
            words.append(word(w))
    return b"".join(words)


def sample():
    with open(os.path.join(SAMPLE, "model.3do"), "rb") as f:
        return f.read()


def shipped_result():
    """The sample's shifted copy and report, as the sources ship them."""
    with open(os.path.join(SAMPLE, "model-shifted.3do"), "rb") as f:
        shipped = f.read()
    with open(os.path.join(SAMPLE, "model-shifted.txt")) as f:
        return shipped, f.read()


def special_block():
    """Coordinates that are NaN, infinite, subnormal, signalling NaN, zeros."""
    values = [0x7FC00000, 0xFFC12345, 0x7F800000, 0xFF800000, 0x00000001, 0x807FFFFF,
              0x7F800001, 0xFFA00000, 0x80000000, 0x00000000, 0x7F7FFFFF, 0x00800000]
    records = []
    for i in range(32):
        v = values[i % len(values)]
        records.append((v, values[(i + 3) % len(values)], values[(i + 7) % len(values)], v ^ i))
    return block(records)


def cases():
    """(name, input bytes, [dx, dy, dz])."""
    rng = random.Random(2026)
    s = sample()
    std = ["10", "-2.5", "0.125"]
    out = [
        ("the sample", s, std),
        ("empty", b"", std),
        ("no tag", filler(300, rng), std),
        ("tag off the word grid", b"abSZYXcd" + filler(200, rng), std),
        ("only a block", plain_block(), ["1.5", "-2", "0.25"]),
        ("special coordinates", filler(5, rng) + special_block() + filler(3, rng), ["1", "-1", "0"]),
        ("special coordinates, -0", special_block(), ["-0", "-0", "-0"]),
        ("special coordinates, 0", special_block(), ["0", "0", "0"]),
    ]
    for cut in (4, 6, 15, 16, 31, 100, 527):
        out.append(("block cut after %d bytes" % cut, s[:64 + cut], std))
    for tail in (b"x", b"xy", b"xyz"):
        out.append(("%d tail bytes" % len(tail), s + tail, std))
        out.append(("%d tail bytes, no tag" % len(tail), filler(9, rng) + tail, std))
    offsets = ["abc", "+2.5", "1e1", "1e", "1e+", "1e-", ".5", "5.", "1.5mm", "1,5", "0x10", "inf",
               "INF", "-0", "-abc", "-inf", "0.1", " \t7", "1e-50", "-1e-50", "1e-45",
               "\uff11.\uff15", "-\uff13", "\u22121", "1.000000059604644775390625" + "0" * 300 + "1",
               "3.4028234663852886e38", ""]
    for text in offsets:
        out.append(("offset %r" % text[:40], s, [text, "1", "-1"]))
    for bad in (["+INF", "0", "0"], ["1", "-NAN", "1e39"], ["1", "2", "-3.5e38"]):
        out.append(("out of range %s" % bad, s, bad))
    # Nearly as long as a Linux argument may be (128 KiB).
    zeros = "0" * 131000
    out.append(("offsets of 131,001 characters", s, [zeros + "1", "-" + zeros + "2.5", zeros]))
    out.append(("an offset of 131,001 digits", s, ["1" + zeros, "0", "0"]))
    for args in ([], ["1"], ["1", "2"], ["1", "2", "3", "4"]):
        out.append(("%d offsets" % len(args), s, args))
    for i in range(6):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 3000)))
        if i % 2:
            at = rng.randrange(0, len(data) // 4 + 1) * 4
            data = data[:at] + plain_block() + data[at:]
        out.append(("random file %d" % i, data, ["%.3f" % rng.uniform(-100, 100), "-0.5", "7"]))
    return out


def native(data, offsets, folder):
    """The native tool's status, streams and output bytes on these bytes."""
    src = os.path.join(folder, "in.3do")
    dst = os.path.join(folder, "out.3do")
    with open(src, "wb") as f:
        f.write(data)
    if os.path.exists(dst):
        os.remove(dst)
    p = subprocess.run([ARGS.tool, src, dst] + offsets, capture_output=True, timeout=60)
    output = None  # no file made
    if os.path.exists(dst):
        with open(dst, "rb") as f:
            output = f.read()
    status = p.returncode - 256 if p.returncode > 127 else p.returncode
    return {"status": status, "stdout": p.stdout.decode("utf-8"),
            "stderr": p.stderr.decode("utf-8"), "output": output}


def mixed_set():
    """(relative path, bytes): models of every kind, names in several scripts."""
    rng = random.Random(28)
    s = sample()
    return [
        ("complete.3do", s),
        ("no tag.3do", filler(200, rng)),
        ("cut block.3do", s[:300]),
        ("cut header.3do", s[:64 + 8]),
        ("empty.3do", b""),
        ("two tags.3do", plain_block() + filler(10, rng) + plain_block()),
        # past the size whose bytes the zip takes beside its headers, so
        # that a Blob comes between them
        ("midsize.3do", filler(20000, rng) + plain_block() + filler(1000, rng)),
        ("\u043c\u043e\u0434\u0435\u043b\u044c.3do", s),
        ("\u6a21\u578b.3do", filler(7, rng) + plain_block()),
        ("\U0001f680 ship.3do", s),
    ]


def write_tree(root, files):
    for path, data in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 24), b""):
            digest.update(chunk)
    return digest.hexdigest()


def state_of(result):
    """What the page calls a run the native tool ended so."""
    if result["status"] == 0 and result["stderr"] == "":
        return "Done"
    return "Not run" if result["status"] == 0 else "Failed"


def escaped(text):
    """A name as the report writes it, each control character written out."""
    named = {"\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}

    def one(c):
        if c in named:
            return named[c]
        if ord(c) < 0x20 or ord(c) == 0x7F:
            return "\\x%02x" % ord(c)
        if 0x80 <= ord(c) <= 0x9F or c in "\u2028\u2029":
            return "\\u%04x" % ord(c)
        return c

    return "".join(one(c) for c in text)


def hostile_folder():
    """A folder of models whose names are legal on Linux, but not elsewhere,
    or one name elsewhere: [(path inside the folder, bytes, its name in the
    zip where that is not the path)], in the order the page lists them (by
    path). A name changes visibly: `_` for each character that Windows or
    macOS refuse or read otherwise, " (2)" for the later of two models that
    would meet."""
    rng = random.Random(32)
    s = sample()
    cut = s[:300]
    deep = "/".join("\u043f\u0430\u043f\u043a\u0430-%02d" % i for i in range(12))  # past 255 bytes
    long_name = "\u6a21\u578b" * 40 + ".3do"  # 244 bytes
    models = [
        ("..\\..\\evil.3do", s, ".._.._evil.3do"),
        ("A.3do", plain_block(), None),
        ("CON.3do", s, "CON_.3do"),
        ("X.3DO/inner.3do", s, None),
        ("a.3do", s, "a (2).3do"),
        ("back/slash.3do", cut, None),
        ("back\\slash.3do", s, "back_slash.3do"),
        ("bell\x07.3do", s, "bell_.3do"),
        ("caf\u00e9.3do", s, "caf\u00e9 (2).3do"),
        ("cafe\u0301.3do", filler(40, rng) + plain_block(), None),
        ("colon:name.3do", s, "colon_name.3do"),
        ("com1.3do", s, "com1_.3do"),
        ("line\nbreak.3do", s, "line_break.3do"),
        ("trail. /inside.3do", s, "trail__/inside.3do"),
        ("trimshift-report.txt/inside.3do", s, None),
        ("x" * 251 + ".3do", s, None),
        ("x.3do", s, "x (2).3do"),
        ("\u043c\u043e\u0434\u0435\u043b\u044c.3do", s, None),
        ("\u6a21\u578b.3do", filler(7, rng) + plain_block(), None),
        ("\U0001f680 ship.3do", s, None),
        (deep + "/" + long_name, s, None),
    ]
    return sorted(models, key=lambda m: m[0])


def summary_of(results):
    """The page's count of what became of a batch the native tool ran so."""
    results = list(results)
    shifted = sum(state_of(r) == "Done" and r["stdout"] != "" for r in results)
    copied = sum(state_of(r) == "Done" and r["stdout"] == "" for r in results)
    failed = sum(state_of(r) == "Failed" for r in results)
    return "%d shifted, %d copied unchanged (no SZYX tag), %d failed, %d not run" % (
        shifted, copied, failed, len(results) - shifted - copied - failed)


# ---- The browser ------------------------------------------------------

class Server:
    """The page's folder on http://127.0.0.1, for the runs over HTTP, and
    pages of the tests' own (`extra`: path -> bytes)."""

    def __init__(self, folder):
        self.paths = []
        self.extra = {}
        paths, extra = self.paths, self.extra

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                paths.append(self.path)
                if self.path in extra:
                    data = extra[self.path]
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                    return
                super().do_GET()

        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.url = self.base + "index.html"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


RUN_SCRIPT = """
var done = arguments[arguments.length - 1];
var text = atob(arguments[0]);
var bytes = new Uint8Array(text.length);
for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
Trimshift.run.apply(null, [bytes].concat(arguments[1])).then(function (r) {
    var read = r.output === null ? Promise.resolve(null) : r.output.arrayBuffer();
    return read.then(function (buffer) {
        var s = null;
        if (buffer !== null) {
            var out = new Uint8Array(buffer);
            s = "";
            for (var i = 0; i < out.length; i += 8192)
                s += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
        }
        done({status: r.status, stdout: r.stdout, stderr: r.stderr, message: r.message,
              records: r.records.map(function (record) {
                  return record.map(function (v) { return Object.is(v, -0) ? "-0" : String(v); });
              }),
              output: s === null ? null : btoa(s),
              isBlob: r.output === null || r.output instanceof Blob,
              untouched: bytes.length === text.length});
    });
}).catch(function (e) { done({error: String(e)}); });
"""


def browser_run(driver, data, offsets):
    r = driver.execute_async_script(RUN_SCRIPT, base64.b64encode(data).decode(), offsets)
    if "error" in r:
        raise AssertionError("Trimshift.run failed: " + r["error"])
    if r["output"] is not None:
        r["output"] = base64.b64decode(r["output"])
    return r


class Browser(unittest.TestCase):
    """The tests, in the engine of a subclass (see engine_cases)."""

    engine = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="trimshift-web-%s-" % cls.engine)
        cls.session = browsers.start(cls.engine, os.path.join(cls.tmp, "browser"))
        cls.driver = cls.session.driver
        cls.downloads = cls.session.downloads
        cls.server = Server(ARGS.web)
        cls.shots = os.path.join(ARGS.shots, cls.engine)
        os.makedirs(cls.shots, exist_ok=True)
        cls.origins = [("file", "file://" + os.path.join(ARGS.web, "index.html")),
                       ("http", cls.server.url)]

    @classmethod
    def tearDownClass(cls):
        cls.session.quit()
        cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def load(self, url, width=1280, frame=None):
        """Opens the page; with `frame`, a page that holds it in the iframe of that id."""
        self.driver.set_window_size(max(width, self.session.narrowest), 1000)
        self.driver.get(url)
        if frame:
            self.driver.switch_to.frame(self.driver.find_element(By.ID, frame))
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return typeof Trimshift === 'object'"))
        self.requests_since()  # what loading the page asked for is not counted
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def requests_since(self):
        """The URLs that the page requested since the last call: all of them
        where the engine tells (Chromium), else those that reached the server."""
        urls = self.session.requests()
        served, self.server.paths[:] = list(self.server.paths), []
        if urls is None:
            urls = [self.server.base.rstrip("/") + path for path in served]
        return urls

    def shot(self, name):
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        width = self.driver.get_window_size()["width"]
        self.driver.set_window_size(width, min(max(height + 100, 600), 6000))
        self.driver.save_screenshot(os.path.join(self.shots, name + ".png"))

    def choose(self, paths, field="file"):
        """Chooses one file, or several (a list), or a folder (field "folder"),
        as the system's dialog would: in place of what was chosen before."""
        element = self.driver.find_element(By.ID, field)
        element.clear()
        element.send_keys("\n".join(paths) if isinstance(paths, list) else paths)

    def type_offsets(self, offsets):
        for name, text in zip(("dx", "dy", "dz"), offsets):
            field = self.driver.find_element(By.ID, name)
            field.clear()
            if text:  # WebKit's driver takes no empty text to type
                field.send_keys(text)

    def shift(self, path, offsets, wait=True):
        """Chooses the model, types the offsets and presses Shift, as a user does."""
        self.choose(path)
        self.type_offsets(offsets)
        self.driver.find_element(By.ID, "shift").click()
        if wait:
            self.wait_result()

    def wait_result(self):
        WebDriverWait(self.driver, 120).until(
            lambda d: d.find_element(By.ID, "result").is_displayed()
            and not d.find_element(By.ID, "shift").get_attribute("disabled"))

    def downloaded(self, name):
        """The bytes of a download, once the browser has finished writing it
        (each engine writes beside it a file of its own until then)."""
        path = os.path.join(self.downloads, name)
        deadline = time.time() + 30
        while time.time() < deadline:
            others = [n for n in os.listdir(self.downloads) if n != name]
            if os.path.exists(path) and not others:
                with open(path, "rb") as f:
                    data = f.read()
                time.sleep(0.2)
                if os.path.getsize(path) == len(data) and os.listdir(self.downloads) == [name]:
                    return data
            time.sleep(0.1)
        self.fail("no download %s; the folder holds %s" % (name, os.listdir(self.downloads)))

    def downloaded_path(self, name, timeout=30):
        """The path of a large download, once the browser has finished it."""
        path = os.path.join(self.downloads, name)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(path) and os.listdir(self.downloads) == [name]:
                size = os.path.getsize(path)
                time.sleep(1)
                if os.path.getsize(path) == size and os.listdir(self.downloads) == [name]:
                    return path
            time.sleep(0.5)
        self.fail("no download %s; the folder holds %s" % (name, os.listdir(self.downloads)))

    def assert_no_requests(self):
        urls = [u for u in self.requests_since() if not u.startswith(("blob:", "data:"))]
        self.assertEqual(urls, [], "the page made requests after it loaded")

    # -- Trimshift.run against the native tool --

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

    def assert_records(self, records, report):
        """The records as numbers are the report's, line by line: each value,
        printed as the tool prints it, is the tool's text (a NaN's sign is
        the text's alone)."""
        lines = [line for line in report.splitlines() if re.match(r"^\d\d: \(", line)]
        self.assertEqual(len(records), len(lines), "records")
        for record, line in zip(records, lines):
            printed = re.findall(r"[-+][a-z0-9.]+", line.split(":", 1)[1])
            self.assertEqual(int(record[0]), int(line[:2]), line)
            for text, value in zip(printed, record[1:]):
                v = float(value)
                self.assertEqual("nan" if v != v else "%+f" % v, text[1:] if text.endswith("nan") else text, line)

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

    # -- The page, as a user meets it --

    def big_sparse(self, name, size, pieces):
        """A sparse model of `size` bytes: zeros but for (offset, bytes) pieces."""
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.truncate(size)
            for at, data in pieces:
                f.seek(at)
                f.write(data)
        return path

    # -- Many models at once --

    def wait_batch(self, timeout=300):
        WebDriverWait(self.driver, timeout).until(
            lambda d: d.find_element(By.ID, "result").is_displayed()
            and not d.find_element(By.ID, "shift").get_attribute("disabled"))

    def rows(self, driver=None):
        """The table's rows on its page: [path as chosen, its name in the zip
        where the row gives one (else None), result, message, sizes]."""
        return (driver or self.driver).execute_script("""
            return Array.prototype.map.call(document.querySelectorAll("#models tbody tr"), function (tr) {
                var note = tr.cells[0].querySelector(".stored");
                var stored = note && note.textContent ? note.textContent.replace(/^in the zip: /, "") : null;
                return [tr.cells[0].querySelector("button").textContent, stored].concat(
                    Array.prototype.slice.call(tr.cells, 1).map(function (c) { return c.textContent; }));
            });""")

    def all_rows(self, driver):
        """Every row of the table, a page of it after another."""
        rows = self.rows(driver)
        while driver.find_element(By.ID, "pages").is_displayed() and \
                not driver.find_element(By.ID, "next").get_attribute("disabled"):
            driver.find_element(By.ID, "next").click()
            rows += self.rows(driver)
        return rows

    def check_zip(self, path, want, offsets, stored=None, report_name="trimshift-report.txt"):
        """The zip holds, stored and with UTF-8 names, each model that the
        native tool completed, with the native bytes, at its name in the zip
        (`stored`: path as chosen -> name, where it is not the path), and the
        report, which names each model as chosen and as stored; Python's
        zipfile and Info-ZIP's unzip both find it whole, and written out as
        any extractor that joins its names onto its target does, it makes
        one file per model inside an empty folder and nothing else."""
        stored = stored or {}
        done = {p: stored.get(p, p) for p, r in want.items() if state_of(r) == "Done"}
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip(), "a CRC differs")
            infos = {i.filename: i for i in z.infolist()}
            self.assertEqual(sorted(infos), sorted(list(done.values()) + [report_name]))
            for name, info in infos.items():
                self.assertEqual(info.compress_type, zipfile.ZIP_STORED, name)
                if any(ord(c) > 127 for c in name):
                    self.assertTrue(info.flag_bits & 0x800, "%s has no UTF-8 flag" % name)
            for p, name in done.items():
                self.assertTrue(z.read(name) == want[p]["output"], "%s differs from the native output" % name)
            report = z.read(report_name).decode("utf-8")
            target = os.path.join(self.tmp, "unpacked")
            shutil.rmtree(target, ignore_errors=True)
            os.mkdir(target)
            for info in z.infolist():
                out = os.path.normpath(os.path.join(target, info.filename))
                self.assertTrue(out.startswith(target + os.sep), "%r leaves the folder" % info.filename)
                os.makedirs(os.path.dirname(out), exist_ok=True)
                self.assertFalse(os.path.exists(out), "%r meets another entry" % info.filename)
                with open(out, "wb") as f:
                    f.write(z.read(info))
        unpacked = sorted(os.path.relpath(os.path.join(d, f), target) for d, _, fs in os.walk(target) for f in fs)
        self.assertEqual(unpacked, sorted(list(done.values()) + [report_name]))
        for p, r in want.items():
            chosen = escaped(p)
            section = report.split("\n== " + chosen + "\n", 1)
            self.assertEqual(len(section), 2, "the report has no section for " + chosen)
            body = section[1].split("\n== ", 1)[0]
            self.assertTrue(body.startswith("Result: %s, status %d\n" % (state_of(r), r["status"])), body)
            self.assertIn("In the zip: %s\n" % (done[p].replace("\\", "\\\\") if p in done else "not stored"), body)
            self.assertIn(r["stderr"] or "Standard error: nothing", body)
            self.assertIn(r["stdout"] or "Standard output: nothing", body)
        self.assertIn("dx %s, dy %s, dz %s" % tuple(offsets), report)
        unzip = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(unzip.returncode, 0, unzip.stdout + unzip.stderr)

    def run_batch(self, paths, want, offsets, zip_name, field="file", shot=None, stored=None,
                  report_name="trimshift-report.txt"):
        self.choose(paths, field)
        self.type_offsets(offsets)
        self.driver.find_element(By.ID, "shift").click()
        self.wait_batch()
        d = self.driver
        rows = self.rows()
        self.assertEqual([r[0] for r in rows], list(want))
        stored = stored or {}
        for (path, in_zip, state, message, sizes), r in zip(rows, want.values()):
            with self.subTest(model=path):
                self.assertEqual(state, state_of(r))
                self.assertEqual(in_zip, stored.get(path) if state == "Done" else None)
                self.assertEqual(message, r["stderr"].rstrip("\n") or "\u2014")
                # The output's size only where there is a file to have.
                if state_of(r) == "Done":
                    self.assertTrue(sizes.endswith("\u2192 %s bytes" % format(len(r["output"]), ",")), sizes)
                else:
                    self.assertNotIn("\u2192", sizes)
        self.assertTrue(d.find_element(By.ID, "summary").text.startswith(summary_of(want.values())),
                        d.find_element(By.ID, "summary").text)
        self.assertIn(report_name, d.find_element(By.ID, "meaning").text)
        link = d.find_element(By.ID, "download")
        self.assertEqual(link.get_attribute("download"), zip_name)
        if shot:
            self.shot(shot)
        link.click()
        data = self.downloaded(zip_name)
        path = os.path.join(self.tmp, "got.zip")
        with open(path, "wb") as f:
            f.write(data)
        self.check_zip(path, want, offsets, stored, report_name)
        return rows

    def test_many_files_at_once(self):
        # Several files in the file input: one row each, and one zip of
        # those the tool completed, named after none of them.
        root = os.path.join(self.tmp, "loose")
        files = mixed_set()
        write_tree(root, files)
        offsets = ["10", "-2.5", "0.125"]
        want = {}
        for path, data in sorted(files):
            want[path] = native(data, offsets, self.tmp)
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.run_batch([os.path.join(root, p) for p in want], want, offsets, "models-shifted.zip",
                               shot="batch-%s" % origin)
                self.assert_no_requests()

    def test_a_folder_with_subfolders(self):
        # A folder: its .3do files at their paths inside it, one name in two
        # subfolders, a file of another kind left out; the zip is named
        # after the folder and unpacks over a copy of it.
        root = os.path.join(self.tmp, "ship")
        files = mixed_set() + [("parts/engine.3do", sample()), ("extra/engine.3do", sample()[:200]),
                               ("parts/deep/wing.3do", plain_block()), ("notes.txt", b"not a model")]
        write_tree(root, files)
        offsets = ["1.5", "-2", "0.25"]
        want = {}
        for path, data in sorted(files):
            if path.endswith(".3do"):
                want[path] = native(data, offsets, self.tmp)
        self.load(self.origins[0][1])
        self.choose_folder(root)
        self.assertIn("from ship", self.driver.find_element(By.ID, "chosen").text)
        self.assertIn("1 file without the .3do ending left out", self.driver.find_element(By.ID, "chosen").text)
        self.run_batch(root, want, offsets, "ship-shifted.zip", field="folder", shot="batch-folder")

    def choose_folder(self, root):
        """Chooses a folder in the folder input, or skips where the driver
        cannot: Firefox's Marionette refuses a folder for the input; WebKit's
        driver gives it the folder as one empty file. Their users choose
        folders in the system's dialog, which no driver reaches."""
        try:
            self.choose(root, "folder")
        except Exception as e:
            self.skipTest("this engine's driver cannot choose a folder: %s" % str(e).splitlines()[0])
        # A folder of many files takes the browser a while to list.
        WebDriverWait(self.driver, 600).until(
            lambda d: d.execute_script("return document.getElementById('folder').files.length > 0"))
        if not self.driver.execute_script("var f = document.getElementById('folder').files;"
                                          "return f[0].webkitRelativePath !== '';"):
            self.skipTest("this engine's driver gives the folder as one file, not the files in it")

    def test_names_that_other_systems_cannot_hold(self):
        # A folder from a Linux machine: a name that would leave its folder,
        # one model's path spelt as another's, names Windows refuses or
        # keeps for its devices, names one by case or by normalization (the
        # first in the page's order keeps it), a folder named as the
        # report, a newline and a control character, a name of 255 bytes, a
        # path past 255 bytes. In the zip each model
        # is one entry at a name that every system holds, said in its row
        # and in the report; unpacked into an empty folder it makes exactly
        # the completed models and the report, inside the folder.
        root = os.path.join(self.tmp, "hostile")
        models = hostile_folder()
        write_tree(root, [(p, data) for p, data, _ in models])
        offsets = ["10", "-2.5", "0.125"]
        want = {p: native(data, offsets, self.tmp) for p, data, _ in models}
        stored = {p: name for p, _, name in models if name}
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.choose_folder(root)
                # A folder named as the report: the report takes another name.
                self.run_batch(root, want, offsets, "hostile-shifted.zip", field="folder", stored=stored,
                               report_name="trimshift-report (2).txt", shot="batch-hostile-%s" % origin)

    def test_loose_files_with_names_that_other_systems_cannot_hold(self):
        # The same kinds of names as loose files, chosen together, in every
        # engine: what the file input can be given (no newline, no control
        # character), and a model named as the report, which keeps its
        # name: the report takes another.
        root = os.path.join(self.tmp, "hostile-loose")
        s = sample()
        models = sorted([
            ("..\\..\\evil.3do", s, ".._.._evil.3do"),
            ("A.3do", s, None),
            ("NUL", plain_block(), "NUL_"),
            ("a.3do", s, "a (2).3do"),
            ("back\\slash.3do", s, "back_slash.3do"),
            ("caf\u00e9.3do", s, "caf\u00e9 (2).3do"),
            ("cafe\u0301.3do", s, None),
            ("colon:name.3do", s, "colon_name.3do"),
            ("model.3do.", s, "model.3do_"),
            ("trimshift-report.txt", s, None),
            ("x" * 251 + ".3do", s, None),
            ("\u043c\u043e\u0434\u0435\u043b\u044c.3do", s, None),
            ("\u6a21\u578b.3do", s, None),
            ("\U0001f680 ship.3do", s[:300], None),
        ], key=lambda m: m[0])
        write_tree(root, [(p, data) for p, data, _ in models])
        offsets = ["1", "2", "3"]
        want = {p: native(data, offsets, self.tmp) for p, data, _ in models}
        stored = {p: name for p, _, name in models if name}
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.run_batch([os.path.join(root, p) for p, _, _ in models], want, offsets, "models-shifted.zip",
                               stored=stored, report_name="trimshift-report (2).txt",
                               shot="batch-hostile-loose-%s" % origin)

    def test_the_batch_is_the_one_that_ran(self):
        # While a batch runs, nothing else can be chosen: the inputs are
        # shut and a drop is turned away, saying why. The zip's name, the
        # report's header and the rows are the batch's that ran. A folder
        # where the engine's driver can choose one, else its files.
        first = os.path.join(self.tmp, "first")
        other = os.path.join(self.tmp, "other")
        write_tree(first, [("a.3do", sample()), ("b.3do", sample())])
        write_tree(other, [("c.3do", sample())])
        self.big_sparse("first/big.3do", 512 << 20, [(0, filler(16, random.Random(3)))])
        self.load(self.origins[0][1])
        d = self.driver
        try:
            self.choose_folder(first)
            zip_name, header, chosen = "first-shifted.zip", "3 models from first", "from other"
        except unittest.SkipTest:
            self.choose([os.path.join(first, n) for n in ("a.3do", "b.3do", "big.3do")])
            zip_name, header, chosen = "models-shifted.zip", "3 models", "c.3do"
        self.type_offsets(["1", "2", "3"])
        d.find_element(By.ID, "shift").click()
        WebDriverWait(d, 60, poll_frequency=0.02).until(lambda d: d.find_element(By.ID, "busy").is_displayed())
        self.assertTrue(d.find_element(By.ID, "folder").get_attribute("disabled"))
        self.assertTrue(d.find_element(By.ID, "file").get_attribute("disabled"))
        d.execute_script("""
            var drop = new DataTransfer();
            drop.items.add(new File([new Uint8Array(8)], "dropped.3do"));
            document.dispatchEvent(new DragEvent("drop", {dataTransfer: drop, bubbles: true, cancelable: true}));""")
        self.assertIn("wait for them, or cancel", d.find_element(By.ID, "hint").text)
        self.type_offsets(["7", "8", "9"])
        self.wait_batch()
        self.assertEqual([r[0] for r in self.rows()], ["a.3do", "b.3do", "big.3do"])
        self.assertEqual(d.find_element(By.ID, "download").get_attribute("download"), zip_name)
        d.find_element(By.ID, "download").click()
        path = self.downloaded_path(zip_name, 120)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()), ["a.3do", "b.3do", "big.3do", "trimshift-report.txt"])
            report = z.read("trimshift-report.txt").decode()
        self.assertTrue(report.startswith("Trimshift: %s, shifted by dx 1, dy 2, dz 3 " % header), report[:200])
        # Once it has ended, another can be chosen.
        self.assertFalse(d.find_element(By.ID, "folder").get_attribute("disabled"))
        if zip_name == "first-shifted.zip":
            self.choose_folder(other)
        else:
            self.choose([os.path.join(other, "c.3do")])
        self.assertIn(chosen, d.find_element(By.ID, "chosen").text)

    @unittest.skipUnless(os.environ.get("TRIMSHIFT_WEB_LARGE"), "70,000 models: set TRIMSHIFT_WEB_LARGE=1")
    def test_seventy_thousand_models(self):
        # A folder of 70,000 small models in subfolders, past the 65,535
        # entries a zip holds without Zip64: every entry the native tool's
        # bytes, and the table a page of them at a time.
        root = os.path.join(self.tmp, "many")
        s = sample()
        want = native(s, ["1", "2", "3"], self.tmp)
        for k in range(70000):
            folder = os.path.join(root, "part-%02d" % (k % 20))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "m%05d.3do" % k), "wb") as f:
                f.write(s)
        self.load(self.origins[0][1])
        self.driver.set_script_timeout(900)
        self.addCleanup(self.driver.set_script_timeout, 120)
        self.choose_folder(root)
        d = self.driver
        WebDriverWait(d, 600).until(lambda d: "70,000 models" in d.find_element(By.ID, "chosen").text)
        self.type_offsets(["1", "2", "3"])
        d.find_element(By.ID, "shift").click()
        self.wait_batch(1200)
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: all 70,000 models shifted")
        self.assertEqual(len(self.rows()), 100)
        self.assertEqual(d.find_element(By.ID, "page-label").text, "Models 1\u2013100 of 70,000")
        d.find_element(By.ID, "next").click()
        self.assertEqual(self.rows()[0][0], "part-00/m02000.3do")  # the 101st path: every 20th model is in part-00
        d.find_element(By.ID, "download").click()
        path = self.downloaded_path("many-shifted.zip", 600)
        with zipfile.ZipFile(path) as z:
            names = z.namelist()
            self.assertEqual(len(names), 70001)
            self.assertIsNone(z.testzip())
            for name in names[:-1:997]:
                self.assertTrue(z.read(name) == want["output"], name)
        unzip = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(unzip.returncode, 0, unzip.stdout[-2000:] + unzip.stderr[-2000:])
        shutil.rmtree(root)

    # -- What the browser can hold --

    def copies(self, name, count, size):
        """count models of `size` bytes, one model's hard links, and the
        SHA-256 of the native tool's output of it."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder)
        first = self.big_sparse(os.path.join(name, "m000.3do"), size, [(0, plain_block())])
        for i in range(1, count):
            os.link(first, os.path.join(folder, "m%03d.3do" % i))
        out = os.path.join(self.tmp, name + "-native.3do")
        subprocess.run([ARGS.tool, first, out, "1", "2", "3"], check=True, capture_output=True)
        digest = file_digest(out)
        os.remove(out)
        return [os.path.join(folder, "m%03d.3do" % i) for i in range(count)], digest

    def shift_in_parts(self, session, url, paths):
        """Chooses the files in a session of their own, shifts them, and
        downloads each zip as the page offers it, then shifts the next part:
        (the zips' names, {model name: SHA-256 of its bytes in a zip}, the
        table's rows, the last verdict)."""
        d = session.driver
        d.set_script_timeout(600)
        d.get(url)
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return typeof Trimshift === 'object'"))
        field = d.find_element(By.ID, "file")
        field.send_keys("\n".join(paths))
        for name, text in zip(("dx", "dy", "dz"), ("1", "2", "3")):
            d.find_element(By.ID, name).send_keys(text)
        d.find_element(By.ID, "shift").click()
        zips, got = [], {}

        def ready(d):
            offer = d.find_element(By.ID, "download").get_attribute("href")
            return (offer and d.find_element(By.ID, "offer").is_displayed()) or \
                not d.find_element(By.ID, "shift").get_attribute("disabled")
        while True:
            WebDriverWait(d, 1800, poll_frequency=0.5).until(ready)
            link = d.find_element(By.ID, "download")
            if d.find_element(By.ID, "offer").is_displayed() and link.get_attribute("href"):
                name = link.get_attribute("download")
                zips.append(name)
                link.click()
                path = os.path.join(session.downloads, name)
                deadline = time.time() + 900
                while time.time() < deadline and os.listdir(session.downloads) != [name]:
                    time.sleep(0.5)
                size = -1
                while time.time() < deadline and os.path.getsize(path) != size:
                    size = os.path.getsize(path)
                    time.sleep(2)
                with zipfile.ZipFile(path) as z:
                    self.assertIsNone(z.testzip(), "a CRC differs in " + name)
                    for entry in z.namelist():
                        if entry.endswith(".3do"):
                            digest = hashlib.sha256()
                            with z.open(entry) as f:
                                for chunk in iter(lambda: f.read(1 << 24), b""):
                                    digest.update(chunk)
                            got[entry] = digest.hexdigest()
                os.remove(path)
                if d.find_element(By.ID, "next-part").is_displayed():
                    d.find_element(By.ID, "next-part").click()
                    continue
            if not d.find_element(By.ID, "shift").get_attribute("disabled"):
                break
        return zips, got, self.all_rows(d), d.find_element(By.ID, "verdict").text

    def judge_parts(self, paths, digest, got, rows):
        """Every model the page calls Done is in a zip that downloaded whole,
        with the native tool's bytes; every other says in words that the
        browser could not keep it."""
        names = [os.path.basename(p) for p in paths]
        self.assertEqual([r[0] for r in rows], names)
        for name, (_, _, state, message, _) in zip(names, rows):
            if state == "Done":
                self.assertEqual(got.get(name), digest, name + " is Done, but not whole in a zip")
            else:
                self.assertNotIn(name, got)
                self.assertRegex(message, r"the browser (could not store|lost|no longer holds)|too large|"
                                 r"holds at once", name)

    def test_a_batch_past_the_browsers_disk(self):
        # Chromium with its profile and its temporary folder on a disk of
        # 2 GiB, and 150 models of 16 MiB: more than it keeps in memory and
        # a tenth of that disk. The page shifts them in parts that it can
        # hold, and each part's zip downloads whole.
        if self.engine != "chromium":
            self.skipTest("only Chromium keeps on disk what it cannot hold in memory")
        why = limits.SmallDisk.why_not()
        if why:
            self.skipTest(why)
        paths, digest = self.copies("disk-models", 150, 16 << 20)
        with limits.SmallDisk(os.path.join(self.tmp, "small"), 2 << 30) as disk:
            os.makedirs(os.path.join(disk.path, "tmp"))
            session = browsers.start("chromium", os.path.join(self.tmp, "disk-session"),
                                     profile=os.path.join(disk.path, "profile"),
                                     temporary=os.path.join(disk.path, "tmp"))
            try:
                zips, got, rows, verdict = self.shift_in_parts(session, self.origins[0][1], paths)
            finally:
                session.quit()
        self.judge_parts(paths, digest, got, rows)
        self.assertGreater(len(zips), 1, "one zip for more than the browser holds")
        self.assertEqual(len(got), 150, verdict)

    def test_a_large_model_as_the_browser_starts(self):
        # Chromium keeps much less in its first seconds: a model of 1 GiB
        # shifted as the browser starts is made again once it has settled,
        # and downloads whole.
        if self.engine != "chromium":
            self.skipTest("only Chromium holds less in its first seconds")
        paths, digest = self.copies("start-model", 1, 1 << 30)
        session = browsers.start("chromium", os.path.join(self.tmp, "start-session"))
        try:
            d = session.driver
            d.get(self.origins[0][1])
            WebDriverWait(d, 30).until(lambda d: d.execute_script("return typeof Trimshift === 'object'"))
            d.find_element(By.ID, "file").send_keys(paths[0])
            for name, text in zip(("dx", "dy", "dz"), ("1", "2", "3")):
                d.find_element(By.ID, name).send_keys(text)
            d.find_element(By.ID, "shift").click()
            WebDriverWait(d, 600, poll_frequency=0.5).until(
                lambda d: not d.find_element(By.ID, "shift").get_attribute("disabled"))
            self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: m000-shifted.3do")
            d.find_element(By.ID, "download").click()
            path = os.path.join(session.downloads, "m000-shifted.3do")
            deadline = time.time() + 600
            while time.time() < deadline and os.listdir(session.downloads) != ["m000-shifted.3do"]:
                time.sleep(0.5)
            self.assertEqual(file_digest(path), digest)
        finally:
            session.quit()

    def test_a_batch_past_the_browsers_memory(self):
        # Firefox and WebKit keep every shifted copy in memory. Inside a
        # memory limit (5.5 GiB for Firefox, 4 GiB for WebKit), 8 models of
        # 512 MiB: the page shifts them in parts it can hold (in WebKit, one
        # part), and each offered download is whole, or it says that it
        # could not.
        if self.engine == "chromium":
            self.skipTest("Chromium keeps on disk what it cannot hold in memory")
        why = limits.MemoryLimit.why_not()
        if why:
            self.skipTest(why)
        paths, digest = self.copies("memory-models", 8, 512 << 20)
        limit = {"firefox": 5632 << 20, "webkit": 4 << 30}[self.engine]
        with limits.MemoryLimit(limit) as group:
            session = group.start(lambda: browsers.start(self.engine, os.path.join(self.tmp, "memory-session")))
            try:
                zips, got, rows, verdict = self.shift_in_parts(session, self.origins[0][1], paths)
            finally:
                session.quit()
        self.judge_parts(paths, digest, got, rows)
        if self.engine == "webkit":
            # WebKit frees nothing while the page is open: one part, and the
            # models past it not run, each saying why.
            self.assertEqual(len(zips), 1, verdict)
            self.assertGreater(len(got), 0, verdict)
            self.assertTrue(all(r[3] == "Not run: more than this browser holds at once" for r in rows[len(got):]))
        else:
            self.assertGreater(len(zips), 1, "one zip for more than the browser holds")
            self.assertEqual(len(got), len(paths), verdict)
        print("%s: %d zips, %d of 8 models whole, the kernel ended %d processes" %
              (self.engine, len(zips), len(got), group.killed()), file=sys.stderr)

    def test_choosing_a_row_shows_its_run(self):
        root = os.path.join(self.tmp, "rows")
        files = [("a.3do", sample()), ("b.3do", sample()[:300])]
        write_tree(root, files)
        offsets = ["10", "-2.5", "0.125"]
        self.load(self.origins[0][1])
        self.choose([os.path.join(root, p) for p, _ in files])
        self.type_offsets(offsets)
        d = self.driver
        d.find_element(By.ID, "shift").click()
        self.wait_batch()
        for i, (path, data) in enumerate(files):
            want = native(data, offsets, self.tmp)
            d.find_elements(By.CSS_SELECTOR, "#models button.row")[i].click()
            self.assertEqual(d.find_element(By.ID, "detail-name").text, "%s: %s" % (path, state_of(want)))
            self.assertEqual(d.find_element(By.ID, "report").get_attribute("textContent"), want["stdout"])
            self.assertEqual(d.find_element(By.ID, "messages").get_attribute("textContent"), want["stderr"])
            self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#records tbody tr")),
                             max(0, want["stdout"].count("\n") - 1))  # all but "converting..."
            self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#views svg")), 3 if want["stdout"] else 0)
            self.shot("batch-row-%d" % i)

    def test_files_dropped_on_the_page(self):
        root = os.path.join(self.tmp, "dropped")
        files = [("one.3do", sample()), ("two.3do", plain_block())]
        write_tree(root, files)
        self.load(self.origins[0][1])
        # The files reach the page as a drop would bring them: the test takes
        # them from the file input, clears it, and drops them.
        self.choose([os.path.join(root, p) for p, _ in files])
        self.driver.execute_script("""
            var input = document.getElementById("file"), drop = new DataTransfer();
            Array.prototype.forEach.call(input.files, function (f) { drop.items.add(f); });
            input.value = "";
            document.getElementById("chosen").textContent = "";
            document.dispatchEvent(new DragEvent("drop", {dataTransfer: drop, bubbles: true, cancelable: true}));""")
        self.assertEqual(self.driver.find_element(By.ID, "chosen").text, "Chosen: 2 models (1,184 bytes).")
        # The file control names them too.
        self.assertEqual(self.driver.execute_script(
            "return Array.from(document.getElementById('file').files, (f) => f.name);"), ["one.3do", "two.3do"])

    def test_cancel_stops_the_whole_batch(self):
        big = self.big_sparse("big.3do", 800 << 20, [(0, filler(16, random.Random(2)))])
        small = os.path.join(self.tmp, "small.3do")
        with open(small, "wb") as f:
            f.write(sample())
        self.load(self.origins[0][1])
        d = self.driver
        self.choose([big, small])
        self.type_offsets(["1", "2", "3"])
        d.find_element(By.ID, "shift").click()
        WebDriverWait(d, 60, poll_frequency=0.02).until(lambda d: d.find_element(By.ID, "busy").is_displayed())
        d.find_element(By.ID, "cancel").click()
        self.wait_batch()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Cancelled")
        self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
        self.assertIsNone(d.find_element(By.ID, "download").get_attribute("href"))
        self.assertIn("no file is offered", d.find_element(By.ID, "sizes").text)
        self.assertEqual(self.rows()[0][2], "Not run")
        self.shot("batch-cancelled")
        # The next Shift works.
        self.choose([small, os.path.join(SAMPLE, "model.3do")])
        d.find_element(By.ID, "shift").click()
        self.wait_batch()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: all 2 models shifted")

    @unittest.skipUnless(os.environ.get("TRIMSHIFT_WEB_LARGE"), "models of 1.6 GiB: set TRIMSHIFT_WEB_LARGE=1")
    def test_a_batch_past_four_gib(self):
        # Three models of 1.6 GiB: a zip of 4.8 GiB, its offsets past 4 GiB
        # in Zip64 records, whole and exact.
        size = 1600 << 20
        rng = random.Random(16)
        models = {}
        for k, tag in enumerate((4096, size - 8192, None)):
            pieces = [(0, filler(1024, rng)), (size - 4096, filler(1024, rng))]
            if tag is not None:
                pieces.append((tag, plain_block()))
            models["big-%d.3do" % k] = self.big_sparse("big-%d.3do" % k, size, pieces)
        offsets = ["10", "-2.5", "0.125"]
        want = {}
        folder = os.path.join(self.tmp, "big-native")
        os.makedirs(folder, exist_ok=True)
        for name, path in models.items():
            dst = os.path.join(folder, name)
            p = subprocess.run([ARGS.tool, path, dst] + offsets, capture_output=True, timeout=600)
            want[name] = {"status": p.returncode, "stdout": p.stdout.decode(), "stderr": p.stderr.decode(),
                          "digest": file_digest(dst)}
            os.remove(dst)
        self.load(self.origins[0][1])
        self.driver.set_script_timeout(900)
        self.addCleanup(self.driver.set_script_timeout, 120)
        self.choose(list(models.values()))
        self.type_offsets(offsets)
        self.driver.find_element(By.ID, "shift").click()
        self.wait_batch(1200)
        if self.engine != "chromium":
            # Firefox and WebKit keep every shifted copy in memory: a model
            # of 1.6 GiB is more than they surely hold, and none is run.
            self.assertEqual(self.driver.find_element(By.ID, "verdict").text, "Failed: no model was shifted")
            self.assertEqual([r[2:4] for r in self.rows()], [["Not run", "Not run: too large for this browser"]] * 3)
            self.assertFalse(self.driver.find_element(By.ID, "offer").is_displayed())
            return
        self.assertEqual(self.driver.find_element(By.ID, "verdict").text,
                         "Done: all 3 models: 2 shifted, 1 copied unchanged")
        self.driver.find_element(By.ID, "download").click()
        path = self.downloaded_path("models-shifted.zip", 1200)
        with zipfile.ZipFile(path) as z:
            for name, r in want.items():
                with z.open(name) as f:  # reading it whole checks its CRC
                    digest = hashlib.sha256()
                    for chunk in iter(lambda: f.read(1 << 24), b""):
                        digest.update(chunk)
                self.assertEqual(digest.hexdigest(), r["digest"], name)
                self.assertEqual(z.getinfo(name).file_size, size)
            self.assertGreater(z.start_dir, 1 << 32)  # its central directory: found by the Zip64 records
        unzip = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(unzip.returncode, 0, unzip.stdout + unzip.stderr)
        for path in models.values():
            os.remove(path)

    def test_cancel_ends_the_run(self):
        big = self.big_sparse("cancel.3do", 800 << 20, [(0, filler(16, random.Random(1)))])
        self.load(self.origins[0][1])
        self.shift(big, ["1", "2", "3"], wait=False)
        d = self.driver
        WebDriverWait(d, 60, poll_frequency=0.02).until(lambda d: d.find_element(By.ID, "busy").is_displayed())
        self.assertTrue(d.find_element(By.ID, "cancel").is_displayed())
        d.find_element(By.ID, "cancel").click()
        self.wait_result()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Cancelled")
        self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
        self.assertFalse(d.find_element(By.ID, "cancel").is_displayed())
        self.assertFalse(d.find_element(By.ID, "busy").is_displayed())
        self.shot("cancelled")
        # Ready again: the next run is whole.
        self.shift(os.path.join(SAMPLE, "model.3do"), ["10", "-2.5", "0.125"])
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: model-shifted.3do")
        self.assertEqual(os.listdir(self.downloads), [])

    def test_failure_clears_the_last_result(self):
        self.load(self.origins[0][1])
        self.shift(os.path.join(SAMPLE, "model.3do"), ["10", "-2.5", "0.125"])
        d = self.driver
        self.assertTrue(d.find_element(By.ID, "report-part").is_displayed())
        # The browser fails to run the tool this time.
        d.execute_script("Trimshift.run = function () { return Promise.reject(new Error('no memory')); };")
        d.find_element(By.ID, "shift").click()
        self.wait_result()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Failed: the browser could not run the tool")
        self.assertIn("no memory", d.find_element(By.ID, "meaning").text)
        self.assertIn("python3 -m http.server", d.find_element(By.ID, "meaning").text)  # opened as a file
        self.assertFalse(d.find_element(By.ID, "report-part").is_displayed())
        self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
        self.assertEqual(d.find_elements(By.CSS_SELECTOR, "#views svg"), [])
        self.assertEqual(d.find_elements(By.CSS_SELECTOR, "#records tbody tr"), [])
        self.assertIsNone(d.find_element(By.ID, "download").get_attribute("href"))
        self.shot("failed-after-success")

    @unittest.skipUnless(os.environ.get("TRIMSHIFT_WEB_LARGE"), "models of 4.5 GiB: set TRIMSHIFT_WEB_LARGE=1")
    def test_models_of_four_and_a_half_gib(self):
        size = 9 << 29  # 4.5 GiB
        rng = random.Random(45)
        head, tail = filler(1024, rng), filler(1024, rng)
        models = [
            ("block first", [(0, head + plain_block()), (size - 4096, tail)], 4096),
            ("block near the end", [(0, head), (size - 8192, plain_block() + tail)], size - 8192),
            ("no tag", [(0, head), (size - 4096, tail)], None),
        ]
        folder = os.path.join(self.tmp, "large")
        os.mkdir(folder)
        self.load(self.origins[0][1])
        self.driver.set_script_timeout(900)
        self.addCleanup(self.driver.set_script_timeout, 120)
        for name, pieces, tag in models:
            with self.subTest(model=name):
                path = self.big_sparse("large.3do", size, pieces)
                dst = os.path.join(folder, "out.3do")
                p = subprocess.run([ARGS.tool, path, dst, "10", "-2.5", "0.125"], capture_output=True,
                                   timeout=600)
                windows = [(0, 65536), (size - 65536, 65536), (1 << 30, 4096), ((4 << 30) + 12, 4096)]
                if tag is not None:
                    windows.append((tag - 4096, 8192 + 528))
                with open(dst, "rb") as f:
                    want = []
                    for at, n in windows:
                        f.seek(at)
                        want.append(f.read(n))
                os.remove(dst)
                self.choose(path)
                got = self.driver.execute_async_script("""
                    var done = arguments[arguments.length - 1], windows = arguments[0];
                    var file = document.getElementById("file").files[0];
                    Trimshift.run(file, "10", "-2.5", "0.125").then(function (r) {
                        return Promise.all(windows.map(function (w) {
                            return r.output.slice(w[0], w[0] + w[1]).arrayBuffer();
                        })).then(function (parts) {
                            done({status: r.status, stdout: r.stdout, stderr: r.stderr, size: r.output.size,
                                  windows: parts.map(function (b) {
                                      var s = "", u = new Uint8Array(b);
                                      for (var i = 0; i < u.length; i += 8192)
                                          s += String.fromCharCode.apply(null, u.subarray(i, i + 8192));
                                      return btoa(s);
                                  })});
                        });
                    }).catch(function (e) { done({error: String(e)}); });""", windows)
                self.assertNotIn("error", got)
                self.assertEqual(got["status"], p.returncode)
                self.assertEqual(got["stdout"], p.stdout.decode())
                self.assertEqual(got["stderr"], p.stderr.decode())
                self.assertEqual(got["size"], size)
                for (at, n), w, g in zip(windows, want, got["windows"]):
                    self.assertTrue(base64.b64decode(g) == w, "the bytes at %d differ" % at)
                os.remove(path)

    def test_page_shifts_the_sample(self):
        shipped, report = shipped_result()
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.shot("page-%s" % origin)
                self.shift(os.path.join(SAMPLE, "model.3do"), ["10", "-2.5", "0.125"])
                self.assertEqual(self.driver.find_element(By.ID, "report").get_attribute("textContent"),
                                 report)
                rows = self.driver.find_elements(By.CSS_SELECTOR, "#records tbody tr")
                self.assertEqual(len(rows), 32)
                self.assertEqual([c.text for c in rows[0].find_elements(By.CSS_SELECTOR, "th, td")],
                                 ["00", "+1.000000", "+0.000000", "+0.000000", "+11.000000",
                                  "-2.500000", "+0.125000"])
                self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#views svg")), 3)
                self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#views svg circle")),
                                 3 * 64)
                # Each view has a scale with values on both axes: the top
                # view's x axis spans the old and the new x of every record.
                scale = self.driver.execute_script("""
                    return Array.prototype.map.call(document.querySelectorAll("#views svg"), function (svg) {
                        var axis = function (anchor) {
                            return Array.prototype.filter.call(svg.querySelectorAll("text"), function (t) {
                                return t.getAttribute("text-anchor") === anchor && /^-?[0-9.]+$/.test(t.textContent);
                            }).map(function (t) { return +t.textContent; });
                        };
                        return [axis("middle"), axis("end")];
                    });""")
                for across, up in scale:
                    self.assertGreaterEqual(len(across), 2, "a view without a scale across")
                    self.assertGreaterEqual(len(up), 2, "a view without a scale up")
                across = scale[0][0]  # the top view's x: old and new x of every record
                self.assertLessEqual(min(across), 0)
                self.assertGreaterEqual(max(across), 10)
                link = self.driver.find_element(By.ID, "download")
                self.assertEqual(link.get_attribute("download"), "model-shifted.3do")
                self.shot("shifted-%s" % origin)
                if self.engine == "chromium" and origin == "file":
                    # The README's picture of the page, made from the page as
                    # it is built (CI compares it with doc/web-page.png).
                    self.driver.execute_script("document.activeElement.blur()")
                    self.whole_page(os.path.join(ARGS.shots, "web-page.png"))
                link.click()
                self.assertTrue(self.downloaded("model-shifted.3do") == shipped,
                                "the download is not the shipped result")
                self.assert_no_requests()

    def whole_page(self, path):
        """A picture of the page's whole content, however tall, without the
        window's scrollbar (Chromium's own capture)."""
        x, y, width, height = self.driver.execute_script("""
            var r = document.querySelector("main").getBoundingClientRect();
            return [r.left + window.scrollX, r.top + window.scrollY, r.width, r.height];""")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def test_the_sample_on_the_first_screen(self):
        # The page offers the sample that ships with the tool: chosen by its
        # control, it runs as the file chosen would, to the shipped result.
        shipped, report = shipped_result()
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                d = self.driver
                control = d.find_element(By.ID, "sample")
                self.assertIn("model.3do", control.text)
                control.click()
                self.assertEqual(d.find_element(By.ID, "chosen").text, "Chosen: model.3do (656 bytes)")
                # The file control says so too, not "No file chosen".
                self.assertEqual(d.execute_script(
                    "return Array.from(document.getElementById('file').files, (f) => f.name);"), ["model.3do"])
                self.type_offsets(["10", "-2.5", "0.125"])
                d.find_element(By.ID, "shift").click()
                self.wait_result()
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: model-shifted.3do")
                self.assertEqual(d.find_element(By.ID, "report").get_attribute("textContent"), report)
                d.find_element(By.ID, "download").click()
                self.assertTrue(self.downloaded("model-shifted.3do") == shipped,
                                "the sample's download is not the shipped result")

    def test_offsets_are_shown_as_the_tool_reads_them(self):
        # Beside each field, what the tool makes of the text: the same code,
        # before Shift and after it. Text that is no plain number, or
        # another one, is marked.
        cases = [("10", "read as 10", ""), ("-2.5", "read as -2.5", ""), ("1,5", "read as 1", "differs"),
                 ("abc", "read as 0", "differs"), ("", "read as 0", ""), ("1e", "read as 1", "differs"),
                 ("0x10", "read as 0", "differs"), ("1.5mm", "read as 1.5", "differs"),
                 ("-abc", "read as -0", "differs"), ("0.1", "read as 0.1", ""), ("inf", "read as 0", "differs"),
                 ("1e-50", "read as 0", ""), ("+INF", "out of range: the tool refuses it", "refused"),
                 ("1e39", "out of range: the tool refuses it", "refused")]
        self.load(self.origins[0][1])
        d = self.driver
        out = d.find_element(By.ID, "dx-read")
        for text, shown, mark in cases:
            with self.subTest(text=text):
                self.type_offsets([text])
                try:
                    WebDriverWait(d, 10).until(lambda d: out.get_attribute("textContent") == shown
                                               and out.get_attribute("class") == mark)
                except Exception:
                    self.fail("beside the field: %r, marked %r" % (out.get_attribute("textContent"),
                                                                    out.get_attribute("class")))
        self.type_offsets(["1,5", "abc", "0.125"])
        self.shot("offsets-read")
        self.driver.find_element(By.ID, "file").clear()
        self.shift(os.path.join(SAMPLE, "model.3do"), ["1,5", "abc", "0.125"])
        self.assertEqual(d.find_element(By.ID, "dx-read").get_attribute("textContent"), "read as 1")
        self.assertEqual(d.find_element(By.ID, "dy-read").get_attribute("textContent"), "read as 0")
        # The tool did read them so: the first record moved by (1, 0, 0.125).
        self.assertTrue(d.find_element(By.ID, "report").get_attribute("textContent").startswith(
            "converting...\n00: (+1.000000, +0.000000, +0.000000)  ->  (+2.000000, +0.000000, +0.125000)\n"))

    def test_page_shows_the_error_of_a_cut_file(self):
        cut = os.path.join(self.tmp, "cut.3do")
        with open(cut, "wb") as f:
            f.write(sample()[:300])
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.shift(cut, ["1", "2", "3"])
                d = self.driver
                self.assertEqual(d.find_element(By.ID, "messages").get_attribute("textContent"),
                                 "ERROR reading Helm Koordinates !\n Aborting...\n")
                self.assertIn("cut short", d.find_element(By.ID, "meaning").text)
                self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
                self.assertIsNone(d.find_element(By.ID, "download").get_attribute("href"))
                self.shot("cut-%s" % origin)
                self.assertEqual(os.listdir(self.downloads), [])
                self.assert_no_requests()

    def test_page_tells_a_model_it_could_not_read(self):
        # The model goes from the disk after it was chosen: the browser's
        # read fails, the tool reports it, and the page says that the
        # browser, not the model, failed.
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                gone = os.path.join(self.tmp, "gone.3do")
                shutil.copy(os.path.join(SAMPLE, "model.3do"), gone)
                self.load(url)
                self.choose(gone)
                os.remove(gone)
                self.type_offsets(["1", "2", "3"])
                self.driver.find_element(By.ID, "shift").click()
                self.wait_result()
                d = self.driver
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Failed: the browser could not read gone.3do")
                self.assertEqual(d.find_element(By.ID, "messages").get_attribute("textContent"),
                                 "ERROR reading 3DO file !\n Aborting...\n")
                meaning = d.find_element(By.ID, "meaning").text
                self.assertIn("could not read the model", meaning)
                self.assertRegex(meaning, r"\(\w+: ")  # the browser's own name for it
                self.assertNotIn("cut short", meaning)
                self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
                self.shot("unreadable-%s" % origin)

    def test_browser_failures_have_headlines_of_their_own(self):
        # What the tool reports as a failed read or write is the browser's
        # failure where it names one, never a broken model.
        self.load(self.origins[0][1])
        self.choose(os.path.join(SAMPLE, "model.3do"))
        d = self.driver
        results = [
            ("a read failure inside the block", "{status: -1, stdout: '', stderr: 'ERROR reading Helm Koordinates !\\n Aborting...\\n', "
             "records: [], output: new Blob([new Uint8Array(70)]), outputSize: 70, readFailure: 'NotReadableError', writeFailure: null}",
             "Failed: the browser could not read model.3do", "NotReadableError"),
            ("a write failure", "{status: -1, stdout: '', stderr: 'ERROR writing 3DO file !\\n Aborting...\\n', "
             "records: [], output: new Blob([new Uint8Array(64)]), outputSize: 64, readFailure: null, writeFailure: 'QuotaExceededError'}",
             "Failed: the browser could not store the shifted copy", "QuotaExceededError"),
            ("an output the browser could not keep", "Promise.reject(Object.assign(new Error("
             "'The browser could not store the shifted copy (NotReadableError): its space for files may be full.'),"
             " {name: 'StorageError'}))",
             "Failed: the browser could not store the shifted copy", "NotReadableError"),
            ("a cut block", "{status: -1, stdout: '', stderr: 'ERROR reading Helm Koordinates !\\n Aborting...\\n', "
             "message: 'read-helm', records: [], output: new Blob([new Uint8Array(70)]), outputSize: 70, readFailure: null, writeFailure: null}",
             "Failed: model.3do is not a complete model", "cut short"),
        ]
        for name, result, headline, said in results:
            with self.subTest(name):
                d.execute_script("Trimshift.run = function () { return Promise.resolve(%s); };" % result)
                d.find_element(By.ID, "shift").click()
                self.wait_result()
                self.assertEqual(d.find_element(By.ID, "verdict").text, headline)
                self.assertIn(said, d.find_element(By.ID, "meaning").text)
                self.assertFalse(d.find_element(By.ID, "offer").is_displayed())

    def test_page_shows_an_offset_out_of_range(self):
        self.load(self.origins[0][1])
        self.shift(os.path.join(SAMPLE, "model.3do"), ["1", "+INF", "0"])
        d = self.driver
        self.assertEqual(d.find_element(By.ID, "messages").get_attribute("textContent"),
                         "Offset out of range: +INF\n")
        self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
        self.shot("out-of-range")

    def test_keyboard_alone(self):
        with open(os.path.join(SAMPLE, "model-shifted.3do"), "rb") as f:
            shipped = f.read()
        self.load(self.origins[1][1])
        d = self.driver
        # The file dialog is the system's; the file is given to the input
        # as the dialog would. Everything else is keys.
        self.choose(os.path.join(SAMPLE, "model.3do"))
        d.execute_script("document.activeElement.blur(); window.focus();")
        keys = ActionChains(d)
        keys.send_keys(Keys.TAB).perform()  # the file input
        self.assertEqual(d.switch_to.active_element.get_attribute("id"), "file")
        ActionChains(d).send_keys(Keys.TAB).perform()  # the folder's
        self.assertEqual(d.switch_to.active_element.get_attribute("id"), "folder")
        # The folder's input is hidden behind its own control, which shows the focus.
        outline = d.execute_script("var s = getComputedStyle(document.querySelector('.folder-pick .choose'));"
                                   "return [s.outlineStyle, s.outlineWidth];")
        self.assertEqual(outline, ["solid", "3px"], "the folder's focus is not visible")
        ActionChains(d).send_keys(Keys.TAB).perform()  # the sample's
        self.assertEqual(d.switch_to.active_element.get_attribute("id"), "sample")
        for name, text in (("dx", "10"), ("dy", "-2.5"), ("dz", "0.125")):
            ActionChains(d).send_keys(Keys.TAB).perform()
            self.assertEqual(d.switch_to.active_element.get_attribute("id"), name)
            ActionChains(d).send_keys(text).perform()
        ActionChains(d).send_keys(Keys.TAB).perform()
        self.assertEqual(d.switch_to.active_element.get_attribute("id"), "shift")
        outline = d.execute_script(
            "var s = getComputedStyle(document.activeElement); return [s.outlineStyle, s.outlineWidth];")
        self.assertEqual(outline, ["solid", "3px"], "the focus is not visible")
        self.shot("keyboard-focus")
        ActionChains(d).send_keys(Keys.ENTER).perform()
        self.wait_result()
        self.assertEqual(d.switch_to.active_element.get_attribute("id"), "download")
        ActionChains(d).send_keys(Keys.ENTER).perform()
        self.assertTrue(self.downloaded("model-shifted.3do") == shipped)
        self.assert_no_requests()

    def test_narrow_and_wide_screens(self):
        # A phone's 360 px, in a frame of that width where the engine makes
        # no window so narrow, and a wide screen.
        for width in (360, 1600):
            with self.subTest(width=width):
                framed = width < self.session.narrowest
                if framed:
                    self.server.extra["/narrow.html"] = (
                        '<!doctype html><meta charset="utf-8"><body style="margin:0">'
                        '<iframe id="phone" src="index.html" style="width:%dpx;height:2400px;border:0">'
                        '</iframe>' % width).encode()
                    self.load(self.server.base + "narrow.html", self.session.narrowest, frame="phone")
                else:
                    self.load(self.origins[0][1], width)
                try:
                    self.shift(os.path.join(SAMPLE, "model.3do"), ["10", "-2.5", "0.125"])
                    # Nothing wider than the screen, and the report and the
                    # records show their new values without sideways scrolling.
                    overflow = self.driver.execute_script("""
                        var wide = function (e) { return e.scrollWidth - e.clientWidth; };
                        return [wide(document.documentElement), wide(document.getElementById("report")),
                                wide(document.querySelector("#report-part .table")),
                                document.getElementById("records").getBoundingClientRect().right -
                                document.documentElement.clientWidth];""")
                    self.assertLessEqual(max(overflow), 0, "page, report, records, table's edge: %s" % overflow)
                    self.assertEqual(self.driver.execute_script("return window.innerWidth"),
                                     width)
                finally:
                    if framed:
                        # The frame as tall as the page in it, for the screenshot.
                        height = self.driver.execute_script(
                            "scrollTo(0, 0); return document.documentElement.scrollHeight")
                        self.driver.switch_to.default_content()
                        self.driver.execute_script(
                            "document.getElementById('phone').style.height = arguments[0] + 'px'", height)
                self.shot("width-%d" % width)

    def test_page_loads_quietly(self):
        # Over HTTP the page asks for its four files and nothing else (no
        # icon: the policy allows only data: images, and the page has one),
        # and from either origin nothing is logged while it loads.
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.requests_since()
                logged = self.session.logged(url + "?quiet")
                self.assertEqual([line for line in logged.splitlines()
                                  if re.search(r"Content.Security.Policy|favicon|index\.html|page\.js|"
                                               r"sample\.js|trimshift\.js|SECURITY|CONSOLE", line)], [])
                paths = set(u.split("?")[0].replace(self.server.base.rstrip("/"), "")
                            for u in self.requests_since() if not u.startswith(("blob:", "data:", "file:")))
                if origin == "http":
                    self.assertIn("/index.html", paths)
                self.assertEqual(paths - {"/index.html", "/page.js", "/sample.js", "/trimshift.js"},
                                 set())

    def test_progress_on_a_large_file(self):
        big = os.path.join(self.tmp, "big.3do")
        with open(big, "wb") as f:
            f.write(sample())
            for _ in range(320):  # MiB: long enough to take more than a moment
                f.write(b"\0" * (1 << 20))
        self.load(self.origins[0][1])
        self.shift(big, ["1", "2", "3"], wait=False)
        WebDriverWait(self.driver, 60, poll_frequency=0.02).until(
            lambda d: d.find_element(By.ID, "busy").is_displayed())
        self.shot("progress")
        self.wait_result()
        self.assertTrue(self.driver.find_element(By.ID, "offer").is_displayed())
        self.assertIn("Shifting…", self.driver.find_element(By.ID, "progress-label").get_attribute(
            "textContent"))


def engine_cases(engines):
    """A TestCase for each engine, named after it (ChromiumBrowser, ...)."""
    return {name.capitalize() + "Browser": type(name.capitalize() + "Browser", (Browser,), {"engine": name})
            for name in engines}


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="the folder with index.html and trimshift.js")
    parser.add_argument("--tool", required=True, help="the native trimshift to compare with")
    parser.add_argument("--shots", required=True, help="where the screenshots go, a folder for each engine")
    parser.add_argument("--engine", default=",".join(browsers.ENGINES),
                        help="the engines to test in, joined by commas: %s" % ", ".join(browsers.ENGINES))
    ARGS, rest = parser.parse_known_args()
    engines = [e for e in ARGS.engine.split(",") if e]
    unknown = [e for e in engines if e not in browsers.ENGINES]
    if unknown or not engines:
        parser.error("no engine %s; there are %s" % (", ".join(unknown), ", ".join(browsers.ENGINES)))
    # WebKit's browser needs a display; without one, the tests run again
    # inside a virtual one.
    if "webkit" in engines and not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            parser.error("WebKit needs a display: install xvfb and xauth, or leave webkit out of --engine")
        os.execv(xvfb, [xvfb, "-a", "-s", "-screen 0 1920x1080x24", sys.executable] + sys.argv)
    ARGS.web = os.path.abspath(ARGS.web)
    ARGS.tool = os.path.abspath(ARGS.tool)
    ARGS.shots = os.path.abspath(ARGS.shots)
    cases = engine_cases(engines)
    del globals()["Browser"]  # only the engines' own cases run
    globals().update(cases)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
