"""What the browser holds: large models and batches, past its memory, its disk and 4 GiB.

A mixin of the engines' TestCases (test_web.py), on harness.Browser."""

import base64
import contextlib
import hashlib
import os
import random
import subprocess
import sys
import unittest
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import browsers
import limits
import settings
from harness import copy_folders, finished_download, listed_folders
from models import plain_block, filler, sample, file_digest, zip_digests


class HoldsTests:

    @contextlib.contextmanager
    def on_small_disk(self, name, size):
        """A session of the engine of its own, its profile and temporary
        folder on a disk of `size` bytes made for it: (session, disk);
        the test is skipped where no such disk can be made."""
        why = limits.SmallDisk.why_not()
        if why:
            self.skipTest(why)
        with limits.SmallDisk(os.path.join(self.tmp, name), size) as disk:
            os.makedirs(os.path.join(disk.path, "tmp"))
            session = browsers.start(self.engine, os.path.join(self.tmp, name + "-session"),
                                     profile=os.path.join(disk.path, "profile"),
                                     temporary=os.path.join(disk.path, "tmp"))
            try:
                yield session, disk
            finally:
                session.quit()
    def copies(self, name, count, size):
        """count models of `size` bytes, one model's hard links, and the
        SHA-256 of the native tool's output of it."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder)
        first = self.big_sparse(os.path.join(name, "m000.3do"), size, [(0, plain_block())])
        for i in range(1, count):
            os.link(first, os.path.join(folder, "m%03d.3do" % i))
        out = os.path.join(self.tmp, name + "-native.3do")
        subprocess.run([settings.ARGS.tool, first, out, "1", "2", "3"], check=True, capture_output=True)
        digest = file_digest(out)
        os.remove(out)
        return [os.path.join(folder, "m%03d.3do" % i) for i in range(count)], digest

    def shift_in_parts(self, session, url, paths, loaded=None):
        """Chooses the files in a session of their own, shifts them, and
        downloads each zip as the page offers it, then shifts the next part:
        (the zips' names, {model name: SHA-256 of its bytes in a zip}, the
        table's rows, the last verdict). `loaded` is called once the page
        has loaded."""
        d = session.driver
        d.set_script_timeout(600)
        d.get(url)
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return typeof Trimshift === 'object'"))
        if loaded:
            loaded()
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
                path = finished_download(session.downloads, name, 900)
                self.assertIsNotNone(path, "no download " + name)
                try:
                    digests = zip_digests(path)
                except zipfile.BadZipFile:
                    self.fail("a CRC differs in " + name)
                got.update({entry: h for entry, h in digests.items() if entry.endswith(".3do")})
                os.remove(path)
                if d.find_element(By.ID, "next-part").is_displayed():
                    d.find_element(By.ID, "next-part").click()
                    continue
            if not d.find_element(By.ID, "shift").get_attribute("disabled"):
                break
        return zips, got, self.all_rows(d), d.find_element(By.ID, "verdict").text

    def shift_alone(self, session, url, path):
        """Shifts one model by 1 2 3 in a session of its own, and downloads
        it: (the verdict, the SHA-256 of the download or None)."""
        d = session.driver
        d.get(url)
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return typeof Trimshift === 'object'"))
        d.find_element(By.ID, "file").send_keys(path)
        for name, text in zip(("dx", "dy", "dz"), ("1", "2", "3")):
            d.find_element(By.ID, name).send_keys(text)
        d.find_element(By.ID, "shift").click()
        WebDriverWait(d, 900, poll_frequency=0.5).until(
            lambda d: not d.find_element(By.ID, "shift").get_attribute("disabled"))
        verdict = d.find_element(By.ID, "verdict").text
        if not d.find_element(By.ID, "offer").is_displayed():
            return verdict, None
        name = d.find_element(By.ID, "download").get_attribute("download")
        d.find_element(By.ID, "download").click()
        downloaded = finished_download(session.downloads, name, 900)
        self.assertIsNotNone(downloaded, "no download " + name)
        digest = file_digest(downloaded)
        os.remove(downloaded)
        return verdict, digest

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
                                 r"holds at once|storage on disk is full", "%s: %s" % (name, state))

    def test_a_batch_past_the_browsers_disk(self):
        # The browser's profile and temporary folder on a disk of 2 GiB,
        # and 150 models of 16 MiB. Chromium opened as a file keeps them
        # as Blobs, in memory, then on that disk: the page shifts them in
        # parts that it can hold, and each part's zip downloads whole.
        # Firefox keeps them in the site's storage on that disk: every
        # model it calls Done is whole in the zip, and every other says
        # why it is not.
        if self.engine == "webkit":
            self.skipTest("WebKit keeps its copies in memory")
        paths, digest = self.copies("disk-models", 150, 16 << 20)
        with self.on_small_disk("small", 2 << 30) as (session, _):
            zips, got, rows, verdict = self.shift_in_parts(session, self.origins[0][1], paths)
        self.judge_parts(paths, digest, got, rows)
        print("%s: %d zips, %d of 150 models whole" % (self.engine, len(zips), len(got)), file=sys.stderr)
        if self.engine == "chromium":
            self.assertGreater(len(zips), 1, "one zip for more than the browser holds")
            lost = ["%s: %s %s" % (r[0], r[2], r[3]) for r in rows if r[2] != "Done"]
            self.assertEqual(len(got), 150, "%s; %s" % (verdict, "; ".join(lost)))
        else:
            self.assertEqual(len(zips), 1, verdict)
            self.assertGreater(len(got), 0, verdict)

    def test_a_disk_filled_after_the_page_loaded(self):
        # The disk fills after the page loaded (another program wrote to
        # it). Chromium from a server still tells the site the share it had:
        # the models whose copies could not be written say the site's
        # storage on disk is full, and nothing of their partial copies
        # stays. Firefox as a file tells what the disk now holds: the page
        # shifts what fits and says the rest was more than it holds at
        # once. Every model called Done is whole in the zip.
        origin, said = {"firefox": (0, "more than this browser holds at once"),
                        "chromium": (1, "the site's storage on disk is full")}.get(self.engine, (None, None))
        if origin is None:
            self.skipTest("WebKit keeps its copies in memory")
        paths, digest = self.copies("full-models", 24, 16 << 20)
        with self.on_small_disk("full", 1 << 30) as (session, disk):

            def fill():  # 160 MiB left: room for some of the 24 copies
                free = os.statvfs(disk.path)
                left = free.f_bavail * free.f_frsize - (160 << 20)
                subprocess.run(["fallocate", "-l", str(left), os.path.join(disk.path, "filler")], check=True)
            zips, got, rows, verdict = self.shift_in_parts(session, self.origins[origin][1], paths, fill)
            held = [f for files in (copy_folders(session.driver) or {}).values() for f in files
                    if f.endswith(".3do")]
        self.judge_parts(paths, digest, got, rows)
        done = [r for r in rows if r[2] == "Done"]
        print("%s: %d of 24 Done: %s" % (self.engine, len(done), verdict), file=sys.stderr)
        self.assertTrue(done, verdict)
        self.assertLess(len(done), 24, verdict)
        for r in rows:
            if r[2] != "Done":
                self.assertIn(said, r[3].lower(), r[0])
        self.assertLessEqual(len(held), len(done), "partial copies stayed in the site's storage: %s" % sorted(held))

    def test_a_large_model_as_the_browser_starts(self):
        # Chromium keeps much less in its first seconds: a model of 1 GiB
        # shifted as the browser starts is made again once it has settled,
        # and downloads whole.
        if self.engine != "chromium":
            self.skipTest("only Chromium holds less in its first seconds")
        paths, digest = self.copies("start-model", 1, 1 << 30)
        session = browsers.start("chromium", os.path.join(self.tmp, "start-session"))
        try:
            self.assertEqual(self.shift_alone(session, self.origins[0][1], paths[0]),
                             ("Done: m000-shifted.3do", digest))
        finally:
            session.quit()

    def test_copies_wait_on_disk_where_the_browser_offers_it(self):
        # Where the browser offers a worker the origin's private file
        # system (Firefox, and Chromium from a server), a batch's copies
        # are written there, downloaded from there whole, and removed when
        # the page next starts; elsewhere the page keeps no folder there.
        on_disk = {"firefox": {"file", "http"}, "chromium": {"http"}, "webkit": set()}[self.engine]
        paths, digest = self.copies("disk-copies", 3, 256 << 10)
        session, d = self.session, self.driver
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                # Folders of pages before this one, which a download of
                # theirs may still read, are theirs to keep: those of this
                # origin, listed by a page of it.
                self.load(url)
                others = set(listed_folders(d) or {})
                zips, got, rows, verdict = self.shift_in_parts(session, url, paths)
                self.judge_parts(paths, digest, got, rows)
                self.assertEqual((len(zips), len(got)), (1, 3), (verdict, rows))
                if origin not in on_disk:
                    # Its copies are Blobs: the page has no folder on disk.
                    self.assertFalse(copy_folders(d))
                    continue
                folders = listed_folders(d) or {}
                held = [name for name, files in folders.items()
                        if name not in others and any(f.endswith(".3do") for f in files)]
                self.assertEqual(len(held), 1, folders)
                # The copies, and the page's mark of the download that still reads them.
                self.assertEqual(len([f for f in folders[held[0]] if f.endswith(".3do")]), 3, folders)
                # A reload: a page left for another may be kept, whole, to
                # come back to, its copies with it.
                d.execute_script("location.reload()")
                def gone(d):
                    folders = copy_folders(d)
                    return folders is not None and held[0] not in folders
                WebDriverWait(d, 30).until(gone)
                self.assertEqual([f for name, f in (listed_folders(d) or {}).items() if f and name not in others], [])

    def test_a_tab_closed_as_its_download_runs(self):
        # A zip of copies on disk downloading as its tab is closed, another
        # tab of the site open before, or opened after (whose start removes
        # the copies of pages that are closed): the page asked first, and
        # the download ends whole. (A new page once removed the copies from
        # under the download, which stopped, its file empty.)
        on_disk = {"firefox": ["file", "http"], "chromium": ["http"], "webkit": []}[self.engine]
        if not on_disk:
            self.skipTest("WebKit keeps its copies in memory, which the download reads")
        paths, digest = self.copies("closed-tab", 6, 256 << 20)
        names = [os.path.basename(p) for p in paths]
        for origin, url in self.origins:
            for other in ("open before", "opened after"):
                if origin not in on_disk:
                    continue
                with self.subTest(origin=origin, other=other):
                    session = browsers.start(self.engine, os.path.join(self.tmp, "closed-tab-%s-%s" % (origin, other[0])))
                    try:
                        got = self.close_as_it_downloads(session, url, paths, other)
                    finally:
                        session.quit()
                    self.assertEqual(got, dict.fromkeys(names, digest))

    def close_as_it_downloads(self, session, url, paths, other):
        """Shifts paths in a tab, starts the zip's download and closes the
        tab as it runs, another tab of the page open before or opened after:
        {model: SHA-256} of the zip once downloaded."""
        d = session.driver
        d.get(url)
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return typeof Trimshift === 'object'"))
        first = d.current_window_handle
        if other == "open before":
            d.switch_to.new_window("tab")
            d.get(url)
            d.switch_to.window(first)
        d.find_element(By.ID, "file").send_keys("\n".join(paths))
        for name, text in zip(("dx", "dy", "dz"), ("1", "2", "3")):
            d.find_element(By.ID, name).send_keys(text)
        d.find_element(By.ID, "shift").click()
        WebDriverWait(d, 600, poll_frequency=0.2).until(lambda d: d.find_element(By.ID, "offer").is_displayed())
        link = d.find_element(By.ID, "download")
        name = link.get_attribute("download")
        link.click()

        def running(_):
            sizes = [os.path.getsize(os.path.join(session.downloads, f)) for f in os.listdir(session.downloads)]
            return max(sizes, default=0) >= 64 << 20
        WebDriverWait(d, 60, poll_frequency=0.02).until(running)
        asked = d.execute_script("var e = new Event('beforeunload', {cancelable: true}); "
                                 "window.dispatchEvent(e); return e.defaultPrevented;")
        self.assertTrue(asked, "the page let its download go without a word")
        self.assertFalse(finished_download(session.downloads, name, 0), "the download ended before the tab closed")
        if other == "open before":
            d.close()
            d.switch_to.window(d.window_handles[0])
        else:
            d.switch_to.new_window("tab")
            second = d.current_window_handle
            d.switch_to.window(first)
            d.close()
            d.switch_to.window(second)
            d.get(url)
        path = finished_download(session.downloads, name, 300)
        self.assertIsNotNone(path, "the download never ended: %s" % os.listdir(session.downloads))
        try:
            digests = zip_digests(path)
        except zipfile.BadZipFile:
            self.fail("the zip is cut short, or a CRC differs: %d bytes" % os.path.getsize(path))
        os.remove(path)
        return {entry: h for entry, h in digests.items() if entry.endswith(".3do")}

    def test_a_batch_past_the_browsers_memory(self):
        # 8 models of 512 MiB inside a memory limit. Firefox keeps the
        # copies on disk: in 3 GiB, one zip of all 8, whole. WebKit keeps
        # them in memory: in 4 GiB, the page shifts what it can hold, and
        # the offered download is whole, or it says that it could not.
        if self.engine == "chromium":
            self.skipTest("Chromium keeps on disk what it cannot hold in memory")
        why = limits.MemoryLimit.why_not()
        if why:
            self.skipTest(why)
        paths, digest = self.copies("memory-models", 8, 512 << 20)
        limit = {"firefox": 3 << 30, "webkit": 4 << 30}[self.engine]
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
            self.assertEqual((zips, len(got)), (["models-shifted.zip"], len(paths)), verdict)
            self.assertEqual(group.killed(), 0)
        print("%s: %d zips, %d of 8 models whole, the kernel ended %d processes" %
              (self.engine, len(zips), len(got), group.killed()), file=sys.stderr)

    def test_a_model_of_two_gib_in_three_gib_of_memory(self):
        # Firefox keeps the copy on disk: a model of 2 GiB alone, shifted
        # and downloaded whole inside 3 GiB of memory, from a server.
        if self.engine != "firefox":
            self.skipTest("Firefox's copies on disk in little memory; Chromium's are tested on a small disk")
        why = limits.MemoryLimit.why_not()
        if why:
            self.skipTest(why)
        paths, digest = self.copies("two-gib", 1, 2 << 30)
        with limits.MemoryLimit(3 << 30) as group:
            session = group.start(lambda: browsers.start(self.engine, os.path.join(self.tmp, "two-gib-session")))
            try:
                self.assertEqual(self.shift_alone(session, self.origins[1][1], paths[0]),
                                 ("Done: m000-shifted.3do", digest))
            finally:
                session.quit()
        self.assertEqual(group.killed(), 0)
        os.remove(paths[0])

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
            p = subprocess.run([settings.ARGS.tool, path, dst] + offsets, capture_output=True, timeout=600)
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
        if self.engine == "webkit":
            # WebKit keeps every shifted copy in memory: a model of 1.6 GiB
            # is more than it surely holds, and none is run. Firefox keeps
            # them on disk, Chromium in memory and on disk.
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
                p = subprocess.run([settings.ARGS.tool, path, dst, "10", "-2.5", "0.125"], capture_output=True,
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
        self.shot("progress", fit=False)  # the window as it is, the run going on
        self.wait_result()
        self.assertTrue(self.driver.find_element(By.ID, "offer").is_displayed())
        self.assertIn("Shifting…", self.driver.find_element(By.ID, "progress-label").get_attribute(
            "textContent"))
