"""Many models at once: chosen, as a folder, dropped; their names, their zip, their table.

A mixin of the engines' TestCases (test_web.py), on harness.Browser."""

import io
import json
import os
import random
import shutil
import subprocess
import unittest
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import copy_folders, own_copies
from models import plain_block, filler, sample, native, mixed_set, write_tree, state_of, hostile_folder, summary_of, SAMPLE, escaped


class BatchTests:
    def run_batch(self, paths, want, offsets, zip_name, field="file", shot=None, stored=None,
                  report_name="trimshift-report.txt"):
        self.choose(paths, field)
        self.type_offsets(offsets)
        self.driver.find_element(By.ID, "shift").click()
        self.wait_batch()
        d = self.driver
        rows = self.rows()
        # Each name shown as the page writes it out, so that none passes for another.
        self.assertEqual([r[0] for r in rows], [escaped(p) for p in want])
        stored = stored or {}
        for path, (_, in_zip, state, message, sizes), r in zip(want, rows, want.values()):
            with self.subTest(model=path):
                self.assertEqual(state, state_of(r))
                self.assertEqual(in_zip, escaped(stored[path]) if state == "Done" and path in stored else None)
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

    def test_cancel_offers_what_completed_and_keeps_nothing_else(self):
        # A cancel as the large model runs: the small one that completed is
        # offered, in a zip of it alone; the large one is not run, and
        # nothing of its partial copy stays in the site's storage.
        big = self.big_sparse("big.3do", 800 << 20, [(0, filler(16, random.Random(2)))])
        small = os.path.join(self.tmp, "small.3do")
        with open(small, "wb") as f:
            f.write(sample())
        self.load(self.origins[0][1])
        d = self.driver
        others = set(copy_folders(d) or {})
        self.choose([big, small])
        self.type_offsets(["1", "2", "3"])
        d.find_element(By.ID, "shift").click()
        WebDriverWait(d, 60, poll_frequency=0.02).until(
            lambda d: d.find_element(By.ID, "busy").is_displayed() and
            any(r[2] == "Shifted" for r in self.rows()))
        # A reload or a closed tab would stop the batch: the page asks first.
        self.assertTrue(self.holding(), "a running batch let the page go without a word")
        d.find_element(By.ID, "cancel").click()
        self.wait_batch()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Cancelled: 1 of 2 models shifted before the cancel")
        self.assertEqual([r[2] for r in self.rows()], ["Not run", "Done"])
        self.assertTrue(d.find_element(By.ID, "offer").is_displayed())
        # The small copy is kept in memory; on disk there is no copy, the
        # large one's partial copy gone with its run.
        self.assertEqual(own_copies(d, others), [], "a partial copy stayed in the site's storage")
        self.shot("batch-cancelled")
        d.find_element(By.ID, "download").click()
        names, report = self.zip_entries("models-shifted.zip")
        self.assertEqual(names, ["small.3do", "trimshift-report.txt"])
        self.assertIn("\n== big.3do\nResult: Not run\n", report)
        self.assertTrue(report.startswith("Trimshift: 2 models, shifted by dx 1, dy 2, dz 3"), report[:200])
        self.assertIn("\n1 shifted, 0 copied unchanged (no SZYX tag), 0 failed, 1 not run; the zip holds the 1 model "
                      "that completed.\n", report)
        # The next Shift works.
        self.choose([small, os.path.join(SAMPLE, "model.3do")])
        d.find_element(By.ID, "shift").click()
        self.wait_batch()
        self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: all 2 models shifted")

    # -- Parts, as a browser that holds little shifts them --

    def small_browser(self, frees):
        """The page as in a browser that holds room for one sample's shifted
        copy a part: where it frees a part let go of, within the share of
        what it holds that a part takes (1,600 bytes); where it frees
        nothing, within the share a whole batch takes (1,500). The room is
        set on the page as it is shown, which reads it for each batch
        (web/page/storage/storage.js), until the page is loaded again."""
        self.driver.execute_script("document.documentElement.dataset.trimshiftRoom = arguments[0]",
                                   json.dumps({"bytes": 1600 if frees else 1500, "frees": frees}))

    def parts_folder(self):
        folder = os.path.join(self.tmp, "parts")
        write_tree(folder, [("P.3do", sample()), ("c.3do", sample()), ("p.3do", sample())])
        return [os.path.join(folder, n) for n in ("P.3do", "c.3do", "p.3do")]

    def holding(self):
        """Whether the page asks before a reload or a closed tab drops what it holds."""
        return self.driver.execute_script(
            "var e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented;")

    def zip_entries(self, name):
        data = self.downloaded(name)
        os.remove(os.path.join(self.downloads, name))
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            report = [n for n in z.namelist() if n.startswith("trimshift-report")]
            return sorted(z.namelist()), z.read(report[0]).decode()

    def test_parts_never_drop_a_model(self):
        # Part 1 is not downloaded: the page asks before it lets it go, and
        # from then on its model is shifted, not downloaded, never Done.
        # The parts' names are unique across them all, each report its own.
        d = self.driver
        paths = self.parts_folder()
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.small_browser(True)
                self.choose(paths)
                d.find_element(By.ID, "shift").click()
                next_part = d.find_element(By.ID, "next-part")
                WebDriverWait(d, 60).until(lambda d: next_part.is_displayed())
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: part 1 of 3, 1 of 1 model shifted")
                self.assertTrue(self.holding(), "a zip not downloaded goes without a word")
                next_part.click()
                warning = d.find_element(By.ID, "next-warning")
                self.assertTrue(warning.is_displayed())
                self.assertIn("The zip of part 1 (1 model) has not been downloaded", warning.text)
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: part 1 of 3, 1 of 1 model shifted")
                self.shot("parts-not-downloaded")
                next_part.click()
                WebDriverWait(d, 60).until(lambda d: d.find_element(By.ID, "verdict").text.startswith("Done: part 2"))
                self.assertEqual(d.find_element(By.ID, "verdict").text,
                                 "Done: part 2 of 3, 1 of 1 model shifted; "
                                 "1 model of earlier parts shifted, not downloaded")
                self.assertEqual(d.find_element(By.ID, "verdict").get_attribute("class"), "partial")
                self.assertFalse(warning.is_displayed())
                self.assertEqual(self.rows()[0][2], "Shifted, not downloaded")
                d.find_element(By.ID, "download").click()
                names, report = self.zip_entries("models-shifted-2-of-3.zip")
                self.assertEqual(names, ["c.3do", "trimshift-report-2-of-3.txt"])
                self.assertIn("Shifted in an earlier part, not downloaded: the page let go of them before "
                              "their zip was downloaded, and holds no copy:\n  P.3do\n", report)
                # A download just started may still read the copies: the page asks.
                self.assertTrue(self.holding(), "a download under way let the page go")
                next_part.click()
                WebDriverWait(d, 60).until(lambda d: d.find_element(By.ID, "verdict").text.startswith("Done: part 3"))
                self.assertFalse(warning.is_displayed())
                d.find_element(By.ID, "download").click()
                names, report = self.zip_entries("models-shifted-3-of-3.zip")
                # p.3do meets part 1's P.3do on a disk that ignores case.
                self.assertEqual(names, ["p (2).3do", "trimshift-report-3-of-3.txt"])
                self.assertTrue(d.find_element(By.ID, "summary").text.startswith(
                    "2 shifted, 0 copied unchanged (no SZYX tag), 0 failed, 0 not run, 1 shifted, not downloaded"),
                    d.find_element(By.ID, "summary").text)

    def test_a_renamed_model_keeps_its_name_in_the_zip_after_its_part(self):
        # A row says the name its model has in the zip of its own part,
        # whatever part runs after it.
        d = self.driver
        folder = os.path.join(self.tmp, "renamed")
        write_tree(folder, [("a:b.3do", sample()), ("c.3do", sample()), ("d.3do", sample())])
        self.load(self.origins[0][1])
        self.small_browser(True)
        self.choose([os.path.join(folder, n) for n in ("a:b.3do", "c.3do", "d.3do")])
        d.find_element(By.ID, "shift").click()
        next_part = d.find_element(By.ID, "next-part")
        WebDriverWait(d, 60).until(lambda d: next_part.is_displayed())
        self.assertEqual(self.rows()[0][1:3], ["a_b.3do", "Done"])
        d.find_element(By.ID, "download").click()
        self.assertEqual(self.zip_entries("models-shifted-1-of-3.zip")[0], ["a_b.3do", "trimshift-report-1-of-3.txt"])
        next_part.click()
        WebDriverWait(d, 60).until(lambda d: d.find_element(By.ID, "verdict").text.startswith("Done: part 2"))
        self.assertEqual([r[1:3] for r in self.rows()], [["a_b.3do", "Done"], [None, "Done"], [None, ""]])

    def test_models_in_natural_order(self):
        # b2 before b10, as a person lists them, in the rows and the zip.
        d = self.driver
        folder = os.path.join(self.tmp, "numbered")
        names = ["b1.3do", "b10.3do", "b11.3do", "b2.3do"]
        write_tree(folder, [(n, sample()) for n in names])
        self.load(self.origins[0][1])
        self.choose([os.path.join(folder, n) for n in names])
        d.find_element(By.ID, "shift").click()
        self.wait_batch()
        self.assertEqual([r[0] for r in self.rows()], ["b1.3do", "b2.3do", "b10.3do", "b11.3do"])
        self.shot("batch-natural-order")

    def test_a_browser_that_frees_nothing_runs_the_rest_later(self):
        # Where the browser frees nothing while the page is open, a batch runs
        # what it holds and says what it did not run; chosen again after a
        # reload, only the rest is shifted.
        d = self.driver
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.small_browser(False)
                paths = self.parts_folder()
                self.choose(paths)
                d.find_element(By.ID, "shift").click()
                self.wait_batch()
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: 1 of 3 models shifted; 2 models not run")
                self.assertEqual(d.find_element(By.ID, "verdict").get_attribute("class"), "partial")
                self.assertIn("Not in the zip, since they were not run: c.3do, p.3do;",
                              d.find_element(By.ID, "meaning").text)
                self.assertEqual([r[2:4] for r in self.rows()][1:],
                                 [["Not run", "Not run: more than this browser holds at once"]] * 2)
                d.find_element(By.ID, "download").click()
                names, report = self.zip_entries("models-shifted.zip")
                self.assertEqual(names, ["P.3do", "trimshift-report.txt"])
                self.assertIn("in no zip:\n  c.3do\n  p.3do\n", report)
                self.load(url)  # the page again, in the same tab
                self.small_browser(False)
                self.choose(paths)
                rest = d.find_element(By.ID, "rest-choice")
                self.assertTrue(rest.is_displayed())
                self.assertEqual(rest.text, "Shift only the 2 models not yet shifted: 1 of these was shifted and "
                                 "downloaded before, in this tab")
                d.find_element(By.ID, "shift").click()
                self.wait_batch()
                self.assertEqual([r[0] for r in self.rows()], ["c.3do", "p.3do"])
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: 1 of 2 models shifted; 1 model not run")
                # The zip's report counts as the page does.
                self.assertEqual(d.find_element(By.ID, "summary").text.split(".")[0],
                                 "1 shifted, 0 copied unchanged (no SZYX tag), 0 failed, 1 not run")
                d.find_element(By.ID, "download").click()
                names, report = self.zip_entries("models-shifted.zip")
                self.assertIn("\n1 shifted, 0 copied unchanged (no SZYX tag), 0 failed, 1 not run; ", report)
                # The last model of the rest, alone: in a zip like the others.
                self.load(url)
                self.small_browser(False)
                self.choose(paths)
                self.assertEqual(d.find_element(By.ID, "rest-choice").text, "Shift only the 1 model not yet shifted: "
                                 "2 of these were shifted and downloaded before, in this tab")
                d.find_element(By.ID, "shift").click()
                self.wait_batch()
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: the 1 model shifted")
                self.assertEqual(d.find_element(By.ID, "download").get_attribute("download"), "models-shifted.zip")
                d.find_element(By.ID, "download").click()
                self.assertEqual(self.zip_entries("models-shifted.zip")[0], ["p.3do", "trimshift-report.txt"])
                # Chosen again with another offset, in a browser that holds them
                # all: no rest is proposed, the page says why, and all run.
                self.load(url)
                self.choose(paths)
                self.type_offsets(["", "", "4"])
                self.assertFalse(d.find_element(By.ID, "rest-choice").is_displayed())
                self.assertEqual(d.find_element(By.ID, "rest-other").text,
                                 "3 of these were shifted and downloaded before, in this tab, by other offsets "
                                 "(dx 0, dy 0, dz 0): Shift runs them all by the offsets above.")
                d.find_element(By.ID, "shift").click()
                self.wait_batch()
                self.assertEqual(d.find_element(By.ID, "verdict").text, "Done: all 3 models shifted")
