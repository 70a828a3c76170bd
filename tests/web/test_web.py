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

The tests are by feature, each a mixin of every engine's TestCase:
test_run.py (Trimshift.run), test_page.py (one model on the page),
test_batch.py (many models), test_holds.py (what the browser holds), all
on harness.py's Browser, with the models of models.py.
"""

import argparse
import os
import shutil
import sys
import unittest

import browsers
import settings
import harness
from test_batch import BatchTests
from test_holds import HoldsTests
from test_page import PageTests
from test_run import RunTests


def engine_cases(engines):
    """A TestCase for each engine, named after it (ChromiumBrowser, ...)."""
    features = (RunTests, PageTests, BatchTests, HoldsTests)
    return {name.capitalize() + "Browser": type(name.capitalize() + "Browser", (harness.Browser,) + features, {"engine": name})
            for name in engines}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True, help="the folder with index.html and trimshift.js")
    parser.add_argument("--tool", required=True, help="the native trimshift to compare with")
    parser.add_argument("--shots", required=True, help="where the screenshots go, a folder for each engine")
    parser.add_argument("--engine", default=",".join(browsers.ENGINES),
                        help="the engines to test in, joined by commas: %s" % ", ".join(browsers.ENGINES))
    args, rest = parser.parse_known_args()
    engines = [e for e in args.engine.split(",") if e]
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
    args.web = os.path.abspath(args.web)
    args.tool = os.path.abspath(args.tool)
    args.shots = os.path.abspath(args.shots)
    settings.ARGS = args
    globals().update(engine_cases(engines))  # only the engines' own cases run
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
