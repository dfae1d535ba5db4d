#!/usr/bin/python3
"""Serves the browser build (build-web/page/) on 127.0.0.1 as a web server
should: each file's own Content-Type, its .br or .gz copy with the matching
Content-Encoding where the browser takes it, and an ETag so that a browser
asks again but downloads only what changed.

usage: serve-web.py [PORT [FOLDER]]     (default 8080 and build-web/page)"""

import email.utils
import functools
import hashlib
import http.server
import os
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# Tried in this order where the browser names them in Accept-Encoding.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


class PageHandler(http.server.SimpleHTTPRequestHandler):
    """One request; the server's `sent` counts the body bytes put on the wire."""

    def log_message(self, *args):
        if getattr(self.server, "verbose", False):
            super().log_message(*args)

    def _pick(self):
        """The file to send for this request: (path, encoding or None), or None."""
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith((".br", ".gz")):
            return None
        accepted = [part.split(";")[0].strip() for part in self.headers.get("Accept-Encoding", "").split(",")]
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(path + suffix):
                return path, path + suffix, name
        return path, path, None

    def _head(self):
        picked = self._pick()
        if not picked:
            self.send_error(404, "not found")
            return None
        original, sent, encoding = picked
        stat = os.stat(sent)
        tag = '"' + hashlib.sha1(f"{sent}:{stat.st_size}:{stat.st_mtime_ns}".encode()).hexdigest()[:20] + '"'
        if self.headers.get("If-None-Match") == tag:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(original)[1], "application/octet-stream"))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        # Always asked again, so a new build is seen at once; unchanged files answer 304.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", tag)
        self.end_headers()
        return sent

    def do_HEAD(self):
        self._head()

    def do_GET(self):
        sent = self._head()
        if not sent:
            return
        with open(sent, "rb") as f:
            data = f.read()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            return
        with self.server.count_lock:
            self.server.sent += len(data)


class PageServer(http.server.ThreadingHTTPServer):
    """The folder on 127.0.0.1:port (0: a free one); counts the body bytes it sends."""

    daemon_threads = True

    def __init__(self, folder, port=0, verbose=False):
        super().__init__(("127.0.0.1", port), functools.partial(PageHandler, directory=folder))
        self.sent = 0
        self.count_lock = threading.Lock()
        self.verbose = verbose


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8080
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                 "build-web", "page")
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit(f"serve-web: {folder} has no index.html; build it with scripts/build-web.sh")
    server = PageServer(folder, port, verbose=True)
    print(f"serve-web: http://127.0.0.1:{server.server_address[1]}/ serves {os.path.abspath(folder)}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
