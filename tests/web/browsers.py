"""The three engines the page is tested in, each started as Selenium drives it.

    session = start("chromium" | "firefox" | "webkit", folder[, profile, temporary])
    session.driver      # a Selenium WebDriver
    session.downloads   # where a download lands
    session.narrowest   # the narrowest window the engine makes, in CSS pixels
    session.logged(url) # what the page logged while it loaded from url
    session.requests()  # the URLs the page asked for since the last call (Chromium), or None
    session.quit()

Chromium: Debian's chromium and chromium-driver. Firefox: firefox-esr,
through tests/web/marionette.py (Debian has no geckodriver). WebKit, the
engine of Safari: WebKitGTK's MiniBrowser through WebKitWebDriver
(webkit2gtk-driver), which needs a display: run the tests under
`xvfb-run -a`. Each gets a profile, and a downloads folder, inside
`folder`, or its profile and its temporary folder where they are given.
"""

import json
import os
import shutil
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService

ENGINES = ("chromium", "firefox", "webkit")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class Session:
    def __init__(self, driver, downloads, narrowest, logged, requests=None, stop=None):
        self.driver = driver
        self.downloads = downloads
        self.narrowest = narrowest
        self._logged = logged
        self._requests = requests
        self._stop = stop

    def logged(self, url):
        return self._logged(url)

    def requests(self):
        return self._requests() if self._requests else None

    def quit(self):
        try:
            self.driver.quit()
        finally:
            if self._stop:
                self._stop()


def chromium(folder, downloads, profile, dark):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1280,1000"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium does not start as root without it
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=ChromeService(shutil.which("chromedriver") or "/usr/bin/chromedriver",
                                                    env=dict(os.environ)), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    if dark:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})

    def requests():
        urls = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def logged(url):
        driver.get_log("browser")
        driver.get(url)
        time.sleep(1)  # an icon is asked for after the load
        return "\n".join(e["message"] for e in driver.get_log("browser"))

    return Session(driver, downloads, 0, logged, requests=requests)


def firefox(folder, downloads, profile, dark):
    from marionette import Firefox
    browser = Firefox(profile, downloads)
    driver = browser.driver()
    if dark:  # the scheme pages are told: 0 is dark
        browser.chrome_script("Services.prefs.setIntPref('layout.css.prefers-color-scheme.content-override', 0);")

    def logged(url):
        # Every message of the console, the policy's refusals among them,
        # as Firefox itself keeps them.
        browser.chrome_script("Services.console.reset();")
        driver.get(url)
        time.sleep(1)
        return "\n".join(browser.chrome_script(
            "return Services.console.getMessageArray().map(function (m) { return m.message || String(m); });"))

    return Session(driver, downloads, 500, logged)


def webkit(folder, downloads, profile, dark):
    # MiniBrowser puts a download in the desktop's download folder, which
    # the XDG settings of its own configuration folder name.
    folder = profile
    config = os.path.join(folder, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="%s"\n' % downloads)
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = {"HOME": home, "XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": os.path.join(home, "cache"),
           "XDG_DATA_HOME": os.path.join(home, "data")}
    if dark:  # WebKitGTK tells pages the scheme of the desktop's theme
        env["GTK_THEME"] = "Adwaita:dark"
    saved = {k: os.environ.get(k) for k in env}
    os.environ.update(env)
    try:
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        driver = webdriver.WebKitGTK(options=options, service_log_path=os.path.join(folder, "webkit.log"))
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
    def logged(url):
        # The driven browser keeps what pages log to itself; one started
        # alone writes it out.
        out = os.path.join(folder, "console.log")
        with open(out, "wb") as f:
            p = subprocess.Popen([MINIBROWSER, "--enable-write-console-messages-to-stdout=true", url],
                                 stdout=f, stderr=subprocess.STDOUT, env=dict(os.environ, **env))
            time.sleep(4)
            p.terminate()  # it writes out what it holds as it ends
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        with open(out, "rb") as f:
            return f.read().decode("utf-8", "replace")

    return Session(driver, downloads, 447, logged)


def start(engine, folder, profile=None, temporary=None, dark=False):
    """A session of `engine`, its downloads in `folder`, its profile (where
    it keeps what it stores) in `profile` (inside `folder` by default), and
    the temporary folder it is given `temporary` (the tests' own by default);
    `dark`: as on a system whose colour scheme is dark."""
    downloads = os.path.join(folder, "downloads")
    os.makedirs(downloads, exist_ok=True)
    profile = profile or os.path.join(folder, "profile")
    saved = os.environ.get("TMPDIR")
    if temporary:
        os.environ["TMPDIR"] = temporary
    try:
        session = {"chromium": chromium, "firefox": firefox, "webkit": webkit}[engine](folder, downloads, profile, dark)
    finally:
        if temporary:
            if saved is None:
                os.environ.pop("TMPDIR", None)
            else:
                os.environ["TMPDIR"] = saved
    session.driver.set_script_timeout(120)
    return session
