"""The browser for the tests: a server for the page, a run of Trimshift.run, and
the TestCase whose helpers every feature's tests use."""

import base64
import os
import re
import shutil
import subprocess
import tempfile
import sys
import threading
import time
import unittest
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import browsers
import settings
from models import state_of, escaped

import functools
import http.server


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


def copy_folders(driver):
    """The folders of the page's copies in the origin's private file
    system, {name: [the names of its files]}, or None where the page
    has none to look in, or a folder went as it was listed (a page
    that starts removes those of closed pages)."""
    return driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        if (!navigator.storage || !navigator.storage.getDirectory) { done(null); return; }
        navigator.storage.getDirectory().then(async function (root) {
            var folders = {};
            for await (var [name, handle] of root.entries()) {
                if (handle.kind !== "directory" || !name.startsWith("trimshift-copies-")) continue;
                folders[name] = [];
                for await (var [file] of handle.entries()) folders[name].push(file);
            }
            return folders;
        }).then(done, function () { done(null); });""")


def listed_folders(driver, wait=5):
    """copy_folders, asked again for up to `wait` seconds while it gives
    None, since a folder may go as it is listed (a page that starts
    removes those of closed pages): None only where the page has none to
    look in."""
    deadline = time.time() + wait
    while True:
        folders = copy_folders(driver)
        if folders is not None or time.time() > deadline:
            return folders
        time.sleep(0.2)


def own_copies(driver, others):
    """The names of the copies in the folders of the origin's private file
    system that are none of `others` (the folders of other pages, which a
    download of theirs may still read): those of the page open now."""
    folders = copy_folders(driver) or {}
    return [f for name, files in folders.items() if name not in others for f in files if f.endswith(".3do")]


def finished_download(folder, name, timeout):
    """The path of the download `name` in `folder` once the browser has
    finished writing it (the folder holds it alone, and its size holds
    still), or None after `timeout` seconds."""
    path = os.path.join(folder, name)
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and os.listdir(folder) == [name]:
            size = os.path.getsize(path)
            time.sleep(1)
            if os.path.getsize(path) == size and os.listdir(folder) == [name]:
                return path
        time.sleep(0.5)
    return None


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
        cls.server = Server(settings.ARGS.web)
        cls.shots = os.path.join(settings.ARGS.shots, cls.engine)
        os.makedirs(cls.shots, exist_ok=True)
        cls.origins = [("file", "file://" + os.path.join(settings.ARGS.web, "index.html")),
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

    def shot(self, name, fit=True):
        """A picture of the page, for a reader of the tests, the window made
        as tall as the page (fit) or as it is. WebKit now and then never
        answers for one (its page drew no frame any more, under load): a
        picture is no check, so the test goes on without it, and says so."""
        if fit:
            height = self.driver.execute_script("return document.documentElement.scrollHeight")
            width = self.driver.get_window_size()["width"]
            self.driver.set_window_size(width, min(max(height + 100, 600), 6000))
        taking = threading.Thread(target=self.driver.save_screenshot,
                                  args=(os.path.join(self.shots, name + ".png"),), daemon=True)
        taking.start()
        taking.join(60)
        if taking.is_alive():
            print("%s: no picture %s: the browser gave none in 60 s" % (self.engine, name), file=sys.stderr)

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
        path = finished_download(self.downloads, name, timeout)
        if path is None:
            self.fail("no download %s; the folder holds %s" % (name, os.listdir(self.downloads)))
        return path

    def assert_no_requests(self):
        urls = [u for u in self.requests_since() if not u.startswith(("blob:", "data:"))]
        self.assertEqual(urls, [], "the page made requests after it loaded")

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


    def big_sparse(self, name, size, pieces):
        """A sparse model of `size` bytes: zeros but for (offset, bytes) pieces."""
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.truncate(size)
            for at, data in pieces:
                f.seek(at)
                f.write(data)
        return path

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

