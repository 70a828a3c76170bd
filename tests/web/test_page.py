"""The page with one model, as a user meets it: the sample, the offsets, the failures, the keyboard, the widths.

A mixin of the engines' TestCases (test_web.py), on harness.Browser."""

import base64
import os
import random
import re
import shutil

from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import browsers
import settings
from harness import copy_folders, own_copies
from models import filler, sample, shipped_result, SAMPLE


class PageTests:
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

    def test_cancel_ends_the_run(self):
        # Cancelled again and again, a run leaves nothing of its partial
        # copy in the site's storage, each time.
        big = self.big_sparse("cancel.3do", 800 << 20, [(0, filler(16, random.Random(1)))])
        self.load(self.origins[0][1])
        d = self.driver
        others = set(copy_folders(d) or {})
        for attempt in range(3):
            self.shift(big, ["1", "2", "3"], wait=False)
            WebDriverWait(d, 60, poll_frequency=0.02).until(lambda d: d.find_element(By.ID, "busy").is_displayed())
            self.assertTrue(d.find_element(By.ID, "cancel").is_displayed())
            d.find_element(By.ID, "cancel").click()
            self.wait_result()
            self.assertEqual(d.find_element(By.ID, "verdict").text, "Cancelled")
            self.assertFalse(d.find_element(By.ID, "offer").is_displayed())
            self.assertFalse(d.find_element(By.ID, "cancel").is_displayed())
            self.assertFalse(d.find_element(By.ID, "busy").is_displayed())
            self.assertEqual(own_copies(d, others), [], "cancel %d left a partial copy in the site's storage" % (attempt + 1))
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
                    self.whole_page(os.path.join(settings.ARGS.shots, "web-page.png"))
                link.click()
                self.assertTrue(self.downloaded("model-shifted.3do") == shipped,
                                "the download is not the shipped result")
                self.assert_no_requests()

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
        # Where the page keeps its copies on disk (Firefox, even opened as a
        # file), a failed write is its full disk.
        on_disk = self.engine == "firefox"
        results = [
            ("a read failure inside the block", "{status: -1, stdout: '', stderr: 'ERROR reading Helm Koordinates !\\n Aborting...\\n', "
             "records: [], output: new Blob([new Uint8Array(70)]), outputSize: 70, readFailure: 'NotReadableError', writeFailure: null}",
             "Failed: the browser could not read model.3do", "NotReadableError"),
            ("a write failure", "{status: -1, stdout: '', stderr: 'ERROR writing 3DO file !\\n Aborting...\\n', "
             "records: [], output: new Blob([new Uint8Array(64)]), outputSize: 64, readFailure: null, writeFailure: 'QuotaExceededError'}",
             "Failed: the site's storage on disk is full" if on_disk else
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

    def test_another_page_of_the_site_holding_room_is_said(self):
        # Where the browser could not keep a copy and another page of the
        # site is open, which shares its room, the page says so.
        d = self.driver
        url = self.origins[0][1]
        self.load(url)
        first = d.current_window_handle
        d.switch_to.new_window("tab")
        d.get(url)
        d.switch_to.window(first)
        try:
            self.choose(os.path.join(SAMPLE, "model.3do"))
            d.execute_script("Trimshift.run = function () { return Promise.reject(Object.assign(new Error("
                             "'The browser could not store the shifted copy: its space for files may be full.'),"
                             " {name: 'StorageError'})); };")
            d.find_element(By.ID, "shift").click()
            self.wait_result()
            self.assertEqual(d.find_element(By.ID, "verdict").text, "Failed: the browser could not store the shifted copy")
            self.assertIn("Another page of this site is open and holds room of its own from the same share: close it, "
                          "or shift there.", d.find_element(By.ID, "meaning").text)
        finally:
            for handle in d.window_handles:
                if handle != first:
                    d.switch_to.window(handle)
                    d.close()
            d.switch_to.window(first)

    def test_dark_where_the_system_is_dark(self):
        # The page follows the system's dark scheme, as the browser tells it.
        session = browsers.start(self.engine, os.path.join(self.tmp, "dark-session"), dark=True)
        self.session, self.driver = session, session.driver
        try:
            self.load(self.origins[0][1])
            self.shift(os.path.join(SAMPLE, "model.3do"), ["10", "-2.5", "0.125"])
            colors = self.driver.execute_script(
                "var s = getComputedStyle(document.body); return [s.backgroundColor, s.color];")
            self.assertEqual(colors, ["rgb(13, 17, 23)", "rgb(230, 237, 243)"])
            self.shot("page-dark")
        finally:
            del self.session, self.driver  # the class's own again
            session.quit()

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
        # Over HTTP the page asks for its three files and nothing else (no
        # icon: the policy allows only data: images, and the page has one),
        # and from either origin nothing is logged while it loads.
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.requests_since()
                logged = self.session.logged(url + "?quiet")
                self.assertEqual([line for line in logged.splitlines()
                                  if re.search(r"Content.Security.Policy|favicon|index\.html|page\.js|"
                                               r"trimshift\.js|SECURITY|CONSOLE", line)], [])
                paths = set(u.split("?")[0].replace(self.server.base.rstrip("/"), "")
                            for u in self.requests_since() if not u.startswith(("blob:", "data:", "file:")))
                if origin == "http":
                    self.assertIn("/index.html", paths)
                self.assertEqual(paths - {"/index.html", "/page.js", "/trimshift.js"}, set())

    def test_the_page_has_one_global(self):
        # Of its own, the page gives its window one global: Trimshift, what
        # trimshift.js gives any page that loads it. A blank page, driven
        # alike, shows what the driver itself leaves in a window.
        d = self.driver

        def own_globals():
            d.find_element(By.TAG_NAME, "body")
            return set(d.execute_script(
                "var frame = document.createElement('iframe'); document.body.appendChild(frame);"
                "var blank = new Set(Object.getOwnPropertyNames(frame.contentWindow)); frame.remove();"
                "return Object.getOwnPropertyNames(window).filter(function (n) { return !blank.has(n); });"))
        d.get("data:text/html,<title>blank</title><body></body>")
        driver = own_globals()
        for origin, url in self.origins:
            with self.subTest(origin=origin):
                self.load(url)
                self.assertEqual(own_globals() - driver, {"Trimshift"})
