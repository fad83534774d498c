#!/usr/bin/env python3
"""./run.sh --web end to end: starts it on a free port with a fresh qvga device of its own, opens the
page in headless Chromium, waits until the device screen is drawn, taps Quikora's Tasks line with
the browser's mouse and sees the tasks page, checks that the servers answer on the loopback address
only (and refuse a WebSocket from another site), then stops it with SIGINT, as Ctrl-C does, and
checks that no process of it is left.

    web_e2e.py BUILD_DIR        (ctest passes it; screenshots go to BUILD_DIR/screenshots/web)

QK_WEB_E2E_DEVICE=DIR runs it on an existing device instead of a fresh one in BUILD_DIR/web-e2e.
"""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import uuid

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from browser import wait_for  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1])
SHOTS = os.path.join(BUILD, "screenshots", "web")
DEVICE = os.environ.get("QK_WEB_E2E_DEVICE") or os.path.join(BUILD, "web-e2e", "device")
# A device of the caller's is only refreshed.
FRESH = [] if os.environ.get("QK_WEB_E2E_DEVICE") else ["--fresh"]
SCREEN_W, SCREEN_H = 240, 320      # the qvga device screen
TASKS_LINE = (110, 46)             # the menu page's first line, just under the taskbar

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def tagged_pids(tag):
    """Every process whose environment carries the run's tag: run.sh and all it started, including
    servers in sessions of their own and the device's Wine processes."""
    needle = f"QK_WEB_E2E_TAG={tag}".encode()
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    pids.append(int(name))
        except OSError:
            pass
    return pids


def describe(pids):
    out = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
            out.append(f"{pid} {cmd[:120]}")
        except OSError:
            pass
    return out


def listening_sockets(pids):
    """(address, port) of every listening TCP socket that one of pids holds, IPv4 and IPv6."""
    inodes = set()
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                link = os.readlink(f"/proc/{pid}/fd/{fd}")
                if link.startswith("socket:["):
                    inodes.add(link[8:-1])
        except OSError:
            pass
    found = []
    for table, size in (("/proc/net/tcp", 4), ("/proc/net/tcp6", 16)):
        with open(table) as f:
            next(f)
            for line in f:
                cols = line.split()
                local, state, inode = cols[1], cols[3], cols[9]
                if state != "0A" or inode not in inodes:   # 0A: LISTEN
                    continue
                addr_hex, port_hex = local.split(":")
                raw = bytes.fromhex(addr_hex)
                # The kernel writes each 32-bit word in host order (little-endian here).
                raw = b"".join(raw[i:i + 4][::-1] for i in range(0, size, 4))
                family = socket.AF_INET if size == 4 else socket.AF_INET6
                found.append((socket.inet_ntop(family, raw), int(port_hex, 16)))
    return found


def host_addresses():
    """The machine's own addresses other than loopback."""
    out = subprocess.run(["ip", "-o", "addr", "show"], capture_output=True, text=True).stdout
    addrs = []
    for m in re.finditer(r"\sinet6?\s([0-9a-f.:]+)/", out):
        a = m.group(1)
        if a.startswith("127.") or a == "::1" or a.startswith("fe80:"):
            continue
        addrs.append(a)
    return addrs


def answers(addr, port):
    family = socket.AF_INET6 if ":" in addr else socket.AF_INET
    with socket.socket(family) as s:
        s.settimeout(3)
        try:
            s.connect((addr, port))
            return True
        except OSError:
            return False


def websocket_status(port, origin):
    """The HTTP status line websockify gives a WebSocket handshake from origin."""
    req = (f"GET /websockify HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
           f"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           f"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: binary\r\nOrigin: {origin}\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(req.encode())
        return s.recv(200).split(b"\r\n")[0].decode(errors="replace")


# The device screen on the page: the canvas's size (the served framebuffer), its place in the
# window, and how many of a grid of its pixels are not black.
CANVAS_STATE = """
const c = document.querySelector('#screen canvas');
if (document.body.dataset.state !== 'connected' || !c) return null;
const r = c.getBoundingClientRect();
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
let lit = 0;
for (let y = 5; y < c.height; y += 10)
  for (let x = 5; x < c.width; x += 10) {
    const i = (y * c.width + x) * 4;
    if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
  }
return {w: c.width, h: c.height, left: r.left, top: r.top, cw: r.width, ch: r.height, lit: lit};
"""

# RGB of one framebuffer pixel of the canvas.
CANVAS_PIXEL = """
const c = document.querySelector('#screen canvas');
return Array.from(c.getContext('2d').getImageData(arguments[0], arguments[1], 1, 1).data.slice(0, 3));
"""


# The tasks page: every program's row has a slider whose knob is purple; the first row (there is
# always one: the shell) lies where the menu page has its Tasks line, which holds no purple at all.
# The knob's place depends on the program's level, so the whole width of the slider is searched.
PURPLE_IN_FIRST_ROW = """
const c = document.querySelector('#screen canvas');
if (document.body.dataset.state !== 'connected' || !c || c.width !== arguments[0]) return -1;
const d = c.getContext('2d').getImageData(30, 40, 186, 30).data;
let n = 0;
for (let i = 0; i < d.length; i += 4)
  if (d[i] < 150 && d[i + 1] < 90 && d[i + 2] > 110 && d[i + 2] > d[i + 1] + 50) n++;
return n;
"""


def tasks_page_shown(b):
    return b.run(PURPLE_IN_FIRST_ROW, SCREEN_W) >= 20


def within(limit, check_once):
    """True once check_once() is, within limit seconds."""
    try:
        return wait_for("", check_once, limit, step=0.3)
    except TimeoutError:
        return False


def main():
    os.makedirs(SHOTS, exist_ok=True)
    tag = uuid.uuid4().hex
    port = browser.free_port()
    env = dict(os.environ, QK_WEB_E2E_TAG=tag, QK_BUILD_DIR=BUILD, QK_DEVICE_DIR=DEVICE)
    env.pop("DISPLAY", None)
    log = open(os.path.join(SHOTS, "run.log"), "w")
    run = subprocess.Popen([os.path.join(ROOT, "run.sh"), "--web", "--port", str(port)] + FRESH,
                           cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=log, text=True,
                           start_new_session=True)
    url = f"http://127.0.0.1:{port}/"
    b = None
    try:
        line = ""
        end = time.monotonic() + 240
        while url not in line:
            line = run.stdout.readline()
            if not line or time.monotonic() > end:
                raise RuntimeError(f"run.sh never said it serves {url} (see {log.name})")
            print("run.sh:", line.rstrip(), flush=True)

        # Who listens where: every listening socket of the run on 127.0.0.1, none elsewhere.
        sockets = listening_sockets(tagged_pids(tag))
        check((("127.0.0.1", port) in sockets), f"the page's server listens on 127.0.0.1:{port}")
        check(all(a == "127.0.0.1" for a, _ in sockets),
              f"every listening socket of the run is on 127.0.0.1: {sockets}")
        for addr in host_addresses() + ["::1"]:
            for _, p in sockets:
                check(not answers(addr, p), f"nothing answers on {addr} port {p}")
        check(websocket_status(port, "http://evil.example").split(" ")[1:2] != ["101"],
              "a WebSocket from another site's page is refused")
        check(websocket_status(port, f"http://127.0.0.1:{port}").split(" ")[1:2] == ["101"],
              "a WebSocket from the page itself is taken")

        b = browser.Browser(480, 700, SHOTS)
        b.open(url)
        state = wait_for("device screen drawn on the page",
                         lambda: (s := b.run(CANVAS_STATE)) and s["lit"] > 100 and s, 60)
        check((state["w"], state["h"]) == (SCREEN_W, SCREEN_H),
              f"the page shows the device screen at its size: {state['w']}x{state['h']}")
        scale = state["cw"] / state["w"]
        check(scale > 1.5, f"the screen is scaled up to the window ({scale:.2f})")
        b.screenshot(os.path.join(SHOTS, "menu-page.png"))
        check(not tasks_page_shown(b), "the menu page is not taken for the tasks page")

        # A pen tap on the Tasks line through the browser's mouse.
        x = state["left"] + (TASKS_LINE[0] + 0.5) * scale
        y = state["top"] + (TASKS_LINE[1] + 0.5) * scale
        b.actions(("move", x, y), ("down",), ("pause", 80), ("up",))
        shown = within(20, lambda: tasks_page_shown(b))
        b.screenshot(os.path.join(SHOTS, "tasks-page.png"))
        check(shown, "a click on the Tasks line opens the tasks page")

        # The left soft key (F1) from the browser's keyboard goes back to the menu page.
        b.actions(("key", "\uE031"))
        check(within(20, lambda: not tasks_page_shown(b)), "F1 typed into the page leaves the tasks page")

        # A turn of the device: the page's screen takes the turned size.
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "device.sh"), "ctl", "--dir", DEVICE, "--",
                        "rotate", "landscape"], check=True, env=env, stdout=subprocess.DEVNULL)
        turned = within(20, lambda: (s := b.run(CANVAS_STATE)) and (s["w"], s["h"]) == (SCREEN_H, SCREEN_W))
        b.screenshot(os.path.join(SHOTS, "turned.png"))
        check(turned, f"after a turn the page shows the {SCREEN_H}x{SCREEN_W} screen")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "device.sh"), "ctl", "--dir", DEVICE, "--",
                        "rotate", "portrait"], check=True, env=env, stdout=subprocess.DEVNULL)
        check(within(20, lambda: (s := b.run(CANVAS_STATE)) and (s["w"], s["h"]) == (SCREEN_W, SCREEN_H)),
              f"turned back, the page shows the {SCREEN_W}x{SCREEN_H} screen")
    finally:
        if b:
            b.close()
        if run.poll() is None:
            os.kill(run.pid, signal.SIGINT)
        try:
            run.wait(60)
        except subprocess.TimeoutExpired:
            check(False, "run.sh ends within 60 s of SIGINT")
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        log.close()
    check(run.returncode in (130, -signal.SIGINT), f"run.sh ends on SIGINT (status {run.returncode})")
    left = describe(tagged_pids(tag))
    check(not left, f"no process of the run is left: {left}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
