#!/usr/bin/python3
"""Puts the browser build's page together in PAGE_DIR from the web/ folder and
the linked game in APP_DIR: the app icons drawn from the game's own icon by
headless Chromium, files.json with the build's content hash and the size of
every file the page downloads for its loading bar, the service worker with
the same hash and its file list, and a .gz and .br copy beside every file that compresses.

usage: web-page.py SOURCE_DIR APP_DIR PAGE_DIR"""

import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

# What the page downloads for the game; the bar counts all of them.
GAME_FILES = ["game.js", "game.wasm", "game.data"]
PAGE_FILES = ["index.html", "shell.js", "manifest.json"]
ICON_SIZES = [192, 512]
# Smaller files gain too little from compression to be worth a copy.
MIN_COMPRESS = 1024


def draw_icons(svg, page):
    """icon-N.png as the icon is, and icon-maskable-N.png with the picture inside
    the middle 80% that any mask keeps, on a sky that fills the whole square."""
    chromium = shutil.which("chromium") or "/usr/bin/chromium"
    work = tempfile.mkdtemp(prefix="bottle-icons-")
    try:
        # The icon's tile spans 8..248 of its 256 units, sky from top to bottom and
        # ground from 196 down. The maskable one shows the tile at 80% (from 10% to
        # 90%), so the same sky and ground carry on around it to the edges.
        ground = 50 + (196 - 128) * 80 / 240
        pages = {
            "icon": '<img src="icon.svg" style="width:100vw;height:100vh;display:block">',
            "icon-maskable": (
                '<div style="position:fixed;inset:0;background:linear-gradient(#2f5fa8 10%,#9cc3e6 90%)"></div>'
                f'<div style="position:fixed;left:0;right:0;top:{ground:.3f}%;bottom:0;background:#6b4a2b"></div>'
                '<img src="icon.svg" style="position:fixed;width:85.333vw;height:85.333vh;'
                'left:7.333vw;top:7.333vh;display:block">'),
        }
        shutil.copy(svg, os.path.join(work, "icon.svg"))
        for name, body in pages.items():
            html = os.path.join(work, name + ".html")
            with open(html, "w") as f:
                f.write(f'<!doctype html><html><body style="margin:0;background:transparent">{body}</body></html>')
            for size in ICON_SIZES:
                out = os.path.join(page, f"{name}-{size}.png")
                subprocess.run([chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                "--no-first-run", f"--user-data-dir={os.path.join(work, 'profile')}",
                                "--default-background-color=00000000", "--force-device-scale-factor=1",
                                f"--window-size={size},{size}", f"--screenshot={out}", "file://" + html],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                with open(out, "rb") as f:
                    head = f.read(24)
                if head[:8] != b"\x89PNG\r\n\x1a\n" or int.from_bytes(head[16:20], "big") != size:
                    sys.exit(f"web-page: {out} did not come out {size} pixels wide")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compress(path):
    """Writes path.gz and, where Debian's brotli is there, path.br, each only when smaller."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < MIN_COMPRESS or path.endswith(".png"):
        return
    packed = gzip.compress(data, 9, mtime=0)
    if len(packed) < len(data):
        with open(path + ".gz", "wb") as f:
            f.write(packed)
    brotli = shutil.which("brotli")
    if brotli:
        subprocess.run([brotli, "--force", "--best", "--output=" + path + ".br", path], check=True)
        if os.path.getsize(path + ".br") >= len(data):
            os.remove(path + ".br")


def main():
    source, app, page = sys.argv[1:4]
    web = os.path.join(source, "web")
    shutil.rmtree(page, ignore_errors=True)
    os.makedirs(page)
    for name in PAGE_FILES:
        shutil.copy(os.path.join(web, name), page)
    for name in GAME_FILES:
        shutil.copy(os.path.join(app, name), page)
    draw_icons(os.path.join(source, "app", "packaging", "bottle-shooter.svg"), page)

    # The service worker names its cache by a hash of everything it keeps, and
    # files.json tells the page that name too, with the size of each game file.
    kept = sorted(os.listdir(page))
    digest = hashlib.sha256()
    for name in kept:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(page, name), "rb") as f:
            digest.update(f.read())
    version = digest.hexdigest()[:16]
    with open(os.path.join(page, "files.json"), "w") as f:
        json.dump({"version": version, "files": {n: os.path.getsize(os.path.join(page, n)) for n in GAME_FILES}}, f)
    with open(os.path.join(web, "sw.js")) as f:
        worker = f.read()
    files = ["./"] + sorted(kept + ["files.json"])
    worker = worker.replace("BUILD_HASH", json.dumps(version)).replace("BUILD_FILES", json.dumps(files))
    with open(os.path.join(page, "sw.js"), "w") as f:
        f.write(worker)

    for name in os.listdir(page):
        compress(os.path.join(page, name))
    print(f"web-page: {page}, build {version}")


if __name__ == "__main__":
    main()
