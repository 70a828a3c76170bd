"""Firefox for the browser tests, driven through its own Marionette protocol.

Debian has no geckodriver, the program that turns WebDriver's HTTP
commands into Marionette's; this is the small part of one that the tests
use. It starts Firefox with a profile of its own and serves WebDriver's
HTTP interface on 127.0.0.1, passing each command on to Marionette, a
length-prefixed JSON protocol over TCP: a command is [0, id, name,
params], its answer [1, id, error, result]. Selenium's Remote driver then
drives Firefox as it drives any browser:

    firefox = Firefox(profile_folder, downloads_folder)
    driver = firefox.driver()
    ...
    driver.quit()   # ends Firefox too
"""

import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import http.server

from selenium import webdriver
from selenium.webdriver.remote.file_detector import UselessFileDetector

# Firefox would otherwise reach for the network at every start (updates,
# telemetry, experiments, safe browsing), which this machine's closed
# network refuses, and ask where each download goes.
PREFS = {
    "app.normandy.enabled": False,
    "app.update.auto": False,
    "app.update.checkInstallTime": False,
    "app.update.disabledForTesting": True,
    "browser.download.dir": None,  # set per profile
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream,application/zip,text/plain",
    "browser.newtabpage.enabled": False,
    "browser.ping-centre.telemetry": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "browser.search.update": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.tabs.warnOnClose": False,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "devtools.console.stdout.content": True,
    "extensions.update.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "services.settings.server": "data:,",
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "",
}

ROUTES = [
    # (method, path pattern, Marionette command, how the path's names go into its parameters)
    ("POST", r"/session", "WebDriver:NewSession", {}),
    ("DELETE", r"/session/S", None, {}),
    ("POST", r"/session/S/url", "WebDriver:Navigate", {}),
    ("GET", r"/session/S/url", "WebDriver:GetCurrentURL", {}),
    ("GET", r"/session/S/title", "WebDriver:GetTitle", {}),
    ("POST", r"/session/S/timeouts", "WebDriver:SetTimeouts", {}),
    ("POST", r"/session/S/execute/sync", "WebDriver:ExecuteScript", {}),
    ("POST", r"/session/S/execute/async", "WebDriver:ExecuteAsyncScript", {}),
    ("GET", r"/session/S/element/active", "WebDriver:GetActiveElement", {}),
    ("POST", r"/session/S/element", "WebDriver:FindElement", {}),
    ("POST", r"/session/S/elements", "WebDriver:FindElements", {}),
    ("POST", r"/session/S/element/E/element", "WebDriver:FindElement", {"element": "E"}),
    ("POST", r"/session/S/element/E/elements", "WebDriver:FindElements", {"element": "E"}),
    ("POST", r"/session/S/element/E/click", "WebDriver:ElementClick", {"id": "E"}),
    ("POST", r"/session/S/element/E/clear", "WebDriver:ElementClear", {"id": "E"}),
    ("POST", r"/session/S/element/E/value", "WebDriver:ElementSendKeys", {"id": "E"}),
    ("GET", r"/session/S/element/E/text", "WebDriver:GetElementText", {"id": "E"}),
    ("GET", r"/session/S/element/E/name", "WebDriver:GetElementTagName", {"id": "E"}),
    ("GET", r"/session/S/element/E/attribute/N", "WebDriver:GetElementAttribute", {"id": "E", "name": "N"}),
    ("GET", r"/session/S/element/E/property/N", "WebDriver:GetElementProperty", {"id": "E", "name": "N"}),
    ("GET", r"/session/S/element/E/css/N", "WebDriver:GetElementCSSValue", {"id": "E", "propertyName": "N"}),
    ("GET", r"/session/S/element/E/enabled", "WebDriver:IsElementEnabled", {"id": "E"}),
    ("GET", r"/session/S/element/E/selected", "WebDriver:IsElementSelected", {"id": "E"}),
    ("GET", r"/session/S/element/E/displayed", "WebDriver:IsElementDisplayed", {"id": "E"}),
    ("GET", r"/session/S/element/E/rect", "WebDriver:GetElementRect", {"id": "E"}),
    ("GET", r"/session/S/window/rect", "WebDriver:GetWindowRect", {}),
    ("POST", r"/session/S/window/rect", "WebDriver:SetWindowRect", {}),
    ("GET", r"/session/S/window", "WebDriver:GetWindowHandle", {}),
    ("GET", r"/session/S/window/handles", "WebDriver:GetWindowHandles", {}),
    ("POST", r"/session/S/window/new", "WebDriver:NewWindow", {}),
    ("POST", r"/session/S/window", "WebDriver:SwitchToWindow", {}),
    ("DELETE", r"/session/S/window", "WebDriver:CloseWindow", {}),
    ("GET", r"/session/S/screenshot", "WebDriver:TakeScreenshot", {}),
    ("POST", r"/session/S/actions", "WebDriver:PerformActions", {}),
    ("DELETE", r"/session/S/actions", "WebDriver:ReleaseActions", {}),
    ("POST", r"/session/S/frame", "WebDriver:SwitchToFrame", {}),
    ("POST", r"/session/S/frame/parent", "WebDriver:SwitchToParentFrame", {}),
]

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# WebDriver's HTTP status for each of its errors (what Selenium reads is
# the error's name; the status only has to say that it failed).
STATUS = {"no such element": 404, "no such frame": 404, "no such window": 404, "invalid session id": 404,
          "stale element reference": 404, "unknown command": 404, "script timeout": 500, "timeout": 500,
          "invalid argument": 400, "element not interactable": 400, "element click intercepted": 400}


def compile_routes():
    names = {"S": r"(?P<S>[^/]+)", "E": r"(?P<E>[^/]+)", "N": r"(?P<N>[^/]+)"}
    out = []
    for method, pattern, command, params in ROUTES:
        regex = "^" + re.sub(r"\b([SEN])\b", lambda m: names[m.group(1)], pattern) + "$"
        out.append((method, re.compile(regex), command, params))
    return out


class Connection:
    """One Marionette connection: a command at a time, its answer read back."""

    def __init__(self, port, deadline):
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.sock.settimeout(None)
        self.file = self.sock.makefile("rb")
        self.lock = threading.Lock()
        self.last = 0
        hello = self.receive()
        if hello.get("marionetteProtocol") != 3:
            raise RuntimeError("Marionette speaks protocol %r, not 3" % hello.get("marionetteProtocol"))

    def close(self):
        self.file.close()
        self.sock.close()

    def receive(self):
        length = b""
        while True:
            c = self.file.read(1)
            if not c:
                raise ConnectionError("Firefox closed its Marionette connection")
            if c == b":":
                break
            length += c
        return json.loads(self.file.read(int(length)).decode("utf-8"))

    def command(self, name, params):
        with self.lock:
            self.last += 1
            data = json.dumps([0, self.last, name, params]).encode("utf-8")
            self.sock.sendall(str(len(data)).encode() + b":" + data)
            while True:
                kind, mid, error, result = self.receive()
                if kind == 1 and mid == self.last:
                    return error, result


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    """A headless Firefox, its Marionette connection and a WebDriver endpoint for it."""

    def __init__(self, profile, downloads, binary=None, width=1280, height=1000):
        os.makedirs(profile, exist_ok=True)
        port = free_port()
        prefs = dict(PREFS, **{"browser.download.dir": downloads, "marionette.port": port})
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in sorted(prefs.items()):
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.console = os.path.join(profile, "console.log")
        binary = binary or shutil.which("firefox-esr") or shutil.which("firefox")
        env = dict(os.environ, MOZ_HEADLESS_WIDTH=str(width), MOZ_HEADLESS_HEIGHT=str(height))
        with open(self.console, "wb") as console:
            self.process = subprocess.Popen(
                [binary, "--headless", "--marionette", "--remote-allow-system-access", "--no-remote", "--profile", profile],
                stdout=console, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
        try:
            self.marionette = Connection(port, time.time() + 60)
        except Exception:
            self.process.kill()
            raise
        self.routes = compile_routes()
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self.handler())
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d" % self.http.server_address[1]

    def driver(self):
        options = webdriver.FirefoxOptions()
        driver = webdriver.Remote(command_executor=self.url, options=options)
        driver.file_detector = UselessFileDetector()  # Firefox reads the paths given as they are
        stop = self.stop
        original = driver.quit

        def quit():
            try:
                original()
            finally:
                stop()
        driver.quit = quit
        return driver

    def chrome_script(self, script):
        """Runs script in the browser's own context, where its console's
        messages can be read (Firefox started with --remote-allow-system-access)."""
        self.marionette.command("Marionette:SetContext", {"value": "chrome"})
        try:
            error, result = self.marionette.command("WebDriver:ExecuteScript", {"script": script, "args": []})
        finally:
            self.marionette.command("Marionette:SetContext", {"value": "content"})
        if error:
            raise RuntimeError("%s: %s" % (error.get("error"), error.get("message")))
        return result["value"]

    def console_text(self):
        with open(self.console, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            try:
                self.marionette.command("Marionette:Quit", {"flags": ["eForceQuit"]})
            except Exception:
                pass
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.marionette.close()
        self.http.shutdown()
        self.http.server_close()

    def call(self, method, path, body):
        """The answer, (HTTP status, WebDriver's JSON), to one HTTP command."""
        if method == "GET" and path == "/status":
            return 200, {"value": {"ready": True, "message": ""}}
        for m, regex, command, names in self.routes:
            match = regex.match(path) if m == method else None
            if not match:
                continue
            if command is None:  # the end of the session: Firefox goes with it
                # Firefox quits only while a session is open: quitting
                # after deleting it answered "invalid session id" and
                # left Firefox running until it was killed, 20 s later.
                self.marionette.command("Marionette:Quit", {"flags": ["eForceQuit"]})
                return 200, {"value": None}
            params = dict(body or {})
            for key, name in names.items():
                params[key] = match.group(name)
            if command == "WebDriver:NewSession":
                params = {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": False}}}
            elif command == "WebDriver:ElementSendKeys":
                params = {"id": params["id"], "text": params.get("text", "".join(params.get("value", [])))}
            elif command == "WebDriver:SwitchToFrame":
                target = params.get("id")
                params = {"element": target[ELEMENT]} if isinstance(target, dict) else (
                    {"id": target} if target is not None else {})
            elif command == "WebDriver:TakeScreenshot":
                params = {"full": False, "hash": False, "scroll": True}
            error, result = self.marionette.command(command, params)
            if error:
                return STATUS.get(error.get("error"), 500), {"value": error}
            if command == "WebDriver:NewSession":
                return 200, {"value": result}
            if isinstance(result, dict) and set(result) == {"value"}:
                result = result["value"]
            return 200, {"value": result}
        return 404, {"value": {"error": "unknown command", "message": "%s %s" % (method, path),
                               "stacktrace": ""}}

    def handler(self):
        bridge = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                body = json.loads(raw) if raw.strip() else None
                try:
                    status, reply = bridge.call(self.command, self.path, body)
                except Exception as e:  # Firefox went away, or the protocol broke
                    status, reply = 500, {"value": {"error": "unknown error", "message": repr(e),
                                                    "stacktrace": ""}}
                data = json.dumps(reply).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_DELETE = answer

        return Handler
