"""A headless Chromium driven through chromedriver's WebDriver protocol (plain HTTP and JSON, so
nothing beyond Python's standard library and Debian's chromium and chromium-driver is needed)."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Chromium as root in a closed network: no sandbox (root), no GPU, and none of its own
# connections to the outside (each would be refused, many at a time).
CHROMIUM_ARGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage",
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, limit, step=0.1):
    """Returns check()'s first true value within limit seconds; raises TimeoutError otherwise."""
    end = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= end:
            raise TimeoutError(f"{what}: not within {limit} s")
        time.sleep(step)


class Browser:
    def __init__(self, width, height, log_dir):
        self.profile = tempfile.mkdtemp(prefix="qk-chromium.")
        self.port = free_port()
        self.log = open(os.path.join(log_dir, "chromedriver.log"), "wb")
        self.driver = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"], stdout=self.log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        self.session = None
        wait_for("chromedriver ready", self._ready, 30)
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": {
            "binary": CHROMIUM,
            "args": CHROMIUM_ARGS + [f"--user-data-dir={self.profile}",
                                     f"--window-size={width},{height}"]}}}}
        self.session = self._call("POST", "/session", caps)["sessionId"]

    def _ready(self):
        if self.driver.poll() is not None:
            raise RuntimeError(f"chromedriver ended with {self.driver.returncode}")
        try:
            return self._call("GET", "/status", timeout=2).get("ready")
        except (OSError, urllib.error.URLError):
            return False

    def _call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {method} {path}: {e.read()[:500]!r}") from None

    def _s(self, path):
        return f"/session/{self.session}{path}"

    def open(self, url):
        self._call("POST", self._s("/url"), {"url": url})

    def run(self, script, *args):
        return self._call("POST", self._s("/execute/sync"), {"script": script, "args": list(args)})

    def actions(self, *steps):
        """Pointer steps for one mouse: ("move", x, y), ("down",), ("up",), ("pause", ms); keys
        as ("key", "\\uE031")."""
        pointer, keys = [], []
        for step in steps:
            kind = step[0]
            if kind == "move":
                pointer.append({"type": "pointerMove", "x": int(step[1]), "y": int(step[2]),
                                "origin": "viewport", "duration": 0})
            elif kind in ("down", "up"):
                pointer.append({"type": "pointer" + kind.capitalize(), "button": 0})
            elif kind == "pause":
                pointer.append({"type": "pause", "duration": int(step[1])})
            elif kind == "key":
                keys += [{"type": "keyDown", "value": step[1]}, {"type": "keyUp", "value": step[1]}]
        sources = []
        if pointer:
            sources.append({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                            "actions": pointer})
        if keys:
            sources.append({"type": "key", "id": "keyboard", "actions": keys})
        self._call("POST", self._s("/actions"), {"actions": sources})
        self._call("DELETE", self._s("/actions"))

    def screenshot(self, path):
        import base64
        png = base64.b64decode(self._call("GET", self._s("/screenshot")))
        with open(path, "wb") as f:
            f.write(png)

    def close(self):
        try:
            if self.session:
                self._call("DELETE", self._s(""), timeout=20)
        except (OSError, RuntimeError, urllib.error.URLError):
            pass
        try:
            os.killpg(self.driver.pid, 15)
        except ProcessLookupError:
            pass
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.driver.pid, 9)
            self.driver.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
