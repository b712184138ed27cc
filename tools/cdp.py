"""The page in headless Chromium through the DevTools protocol over a pipe, for the benchmark and
the README's screenshot (the tests have their own client in C++). Debian's python3 and chromium."""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FLAGS = ["--headless", "--remote-debugging-pipe", "--no-sandbox",
         # WebGL in software, as on a machine without a GPU.
         "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         # Nothing of its own on the network: a closed network refuses it, many times over.
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--window-size=1000,800"]


class PageServer:
    """A directory served on 127.0.0.1 at a port the server picks."""

    def __init__(self, directory):
        self.proc = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                      "--directory", directory, "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        found = re.search(r"\((http://[^)]*)\)", line)
        if not found:
            self.close()
            sys.exit("the page server did not start: " + line)
        self.address = found.group(1)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Browser:
    """One page of a headless Chromium with a profile of its own."""

    def __init__(self, phone=None):
        """`phone`: (width, height) of a phone's viewport in CSS pixels, with a touch screen."""
        self.profile = tempfile.mkdtemp(prefix="scene-chromium-")
        commands, self.to_browser = os.pipe()
        self.from_browser, replies = os.pipe()

        def onto_3_and_4():
            os.dup2(commands, 3)
            os.dup2(replies, 4)

        self.proc = subprocess.Popen(["chromium", "--user-data-dir=" + self.profile] + FLAGS + ["about:blank"],
                                     preexec_fn=onto_3_and_4, pass_fds=(3, 4),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands)
        os.close(replies)
        self.pending, self.lastid, self.session = b"", 0, None
        targets = self.send("Target.getTargets", {})["targetInfos"]
        page = next(t["targetId"] for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page, "flatten": True})["sessionId"]
        self.call("Page.enable")
        if phone:
            self.call("Emulation.setDeviceMetricsOverride", {"width": phone[0], "height": phone[1],
                                                             "deviceScaleFactor": 1, "mobile": True})
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser is gone")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params, onpage=False):
        self.lastid += 1
        message = {"id": self.lastid, "method": method, "params": params}
        if onpage:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.lastid:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def call(self, method, params=None):
        return self.send(method, params or {}, onpage=True)

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                              "awaitPromise": True})["result"].get("value")

    def open(self, url):
        """Goes to the page and waits until the program ticks."""
        self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.evaluate("typeof Module == 'object' && typeof Module._sceneticks == 'function' "
                             "&& Module._sceneticks() > 0"):
                return
            time.sleep(0.05)
        raise RuntimeError("the program never ticked")

    def mouse(self, kind, x, y):
        params = {"type": kind, "x": x, "y": y}
        if kind != "mouseMoved":
            params.update(button="left", buttons=1, clickCount=1)
        self.call("Input.dispatchMouseEvent", params)

    def touch(self, kind, points):
        """A touch event ("touchStart", "touchMove", "touchEnd") with every finger down, [(x, y), ...]."""
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": [
            {"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def screenshot(self, path, x, y, width, height):
        shot = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True, "clip": {
            "x": x, "y": y, "width": width, "height": height, "scale": 1}})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def cpu_seconds(self):
        """CPU time of the browser and every process it started."""
        total, pending = 0.0, [self.proc.pid]
        while pending:
            pid = pending.pop()
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    pending += [int(c) for c in f.read().split()]
            except OSError:
                continue
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return total

    def close(self):
        try:
            self.send("Browser.close", {})
        except (OSError, RuntimeError):
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.to_browser, self.from_browser):
            os.close(fd)
        shutil.rmtree(self.profile, ignore_errors=True)
