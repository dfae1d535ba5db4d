"""A small client for Chromium's DevTools protocol: Debian's chromium,
headless, on the loopback interface only, with the page served from here."""

import base64
import functools
import http.server
import json
import os
import re
import runpy
import shutil
import subprocess
import tempfile
import threading
import time
import types
import urllib.request

import websocket


def _serve_web():
    """scripts/serve-web.py, the project's own server for the page, as a namespace of its names."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "serve-web.py")
    return types.SimpleNamespace(**runpy.run_path(path, run_name="serve_web"))


class PageServer:
    """Serves a folder on 127.0.0.1 on a free port, in a thread: through
    scripts/serve-web.py, which counts the bytes it sends; with any_origin, a
    plain server whose every reply allows pages of other origins to read it."""

    def __init__(self, folder, any_origin=False):
        if any_origin:
            handler = functools.partial(_CorsHandler, directory=folder)
            self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        else:
            self.httpd = _serve_web().PageServer(folder)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def sent(self):
        """Body bytes sent so far (the project's server only)."""
        return getattr(self.httpd, "sent", 0)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


class _CorsHandler(_QuietHandler):
    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()


# How Chromium draws WebGL without a GPU: its own SwiftShader, or Mesa's
# llvmpipe (the native build's rasteriser) through ANGLE on EGL.
RASTERISERS = {
    "swiftshader": ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
    "mesa": ["--use-angle=gl-egl", "--ignore-gpu-blocklist"],
}


class Browser:
    """One headless Chromium with one page, driven over its DevTools socket."""

    def __init__(self, width, height, scale, timeout=60, rasteriser="swiftshader", flags=()):
        self.profile = tempfile.mkdtemp(prefix="bottle-web-")
        self.timeout = timeout
        self.console = []
        args = [
            shutil.which("chromium") or "/usr/bin/chromium",
            # A CI container's /dev/shm may be too small for a page's shared memory.
            "--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
            "--disable-gpu-sandbox", *RASTERISERS[rasteriser], *flags,
            "--autoplay-policy=user-gesture-required", "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
            f"--user-data-dir={self.profile}", f"--window-size={width},{height}", "about:blank",
        ]
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.05)
        with open(port_file) as f:
            port = int(f.read().split()[0])
        self.devtools = f"http://127.0.0.1:{port}"
        pages = []
        while not pages:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                pages = [t for t in json.load(r) if t["type"] == "page"]
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=timeout, suppress_origin=True)
        self.next_id = 0
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.scale = scale
        self.hold(width, height)
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def hold(self, width, height):
        """The phone's screen in page pixels: sideways when wider than tall, else upright."""
        sideways = width > height
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=self.scale,
                  mobile=True, screenOrientation={"type": "landscapePrimary" if sideways else "portraitPrimary",
                                                  "angle": 90 if sideways else 0})

    def before_load(self, source):
        """Runs source in every page before its own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", source=source)

    def send(self, method, **params):
        """Sends one command and returns its result; events met meanwhile are kept."""
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if message.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in message["params"]["args"]))
            elif message.get("method") == "Runtime.exceptionThrown":
                details = message["params"]["exceptionDetails"]
                self.console.append("exception: " + details.get("exception", {}).get("description", details.get("text", "")))

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.send("Page.navigate", url=url)

    def reload(self):
        self.send("Page.reload", ignoreCache=False)

    def wait_for(self, expression, what, timeout=None):
        """Polls a page expression until it is truthy; returns its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for {what}; page console:\n" + "\n".join(self.console[-30:]))

    def touch(self, kind, points):
        """kind: touchStart, touchMove, touchEnd; points: [(id, x, y)] in page pixels, every
        finger still down, or for touchEnd the fingers that lift (none: all of them)."""
        self.send("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"id": i, "x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1} for i, x, y in points])

    def key(self, code, key):
        """One press and release of a key, as DOM code and key ("Escape", "Escape")."""
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, code=code, key=key)

    def page_urls(self):
        """The addresses of every open tab."""
        with urllib.request.urlopen(self.devtools + "/json/list", timeout=5) as r:
            return [t["url"] for t in json.load(r) if t["type"] == "page"]

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def parse_rect(text):
    """`rect PATH = (x, y, w, h)` to a tuple of floats, or None."""
    m = re.search(r"= \(([-\d.e]+), ([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\)", text or "")
    return tuple(float(v) for v in m.groups()) if m else None
