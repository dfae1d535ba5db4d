#!/usr/bin/python3
"""Frame time of level 20 in headless Chromium (software WebGL) against the
native build (Mesa's software OpenGL under Xvfb) at the same drawable size,
measured in the same run. Both log their frame time every 60 frames.

usage: taskset -c 0,1 bench/web/frame_time.py [PAGE_DIR] [NATIVE_GAME]"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from cdp import Browser, PageServer, parse_rect  # noqa: E402

PAGE = sys.argv[1] if len(sys.argv) > 1 else "build-web/page"
NATIVE = sys.argv[2] if len(sys.argv) > 2 else "build/app/game"
WIDTH, HEIGHT, RATIO = 915, 412, 2.625
PIXELS = (round(WIDTH * RATIO), round(HEIGHT * RATIO))
SETTLE, SAMPLES = 5, 4  # seconds in the level before measuring; readouts of 60 frames each
FRAME = re.compile(r"frame time ([\d.]+) ms")


def browser_frames():
    server = PageServer(PAGE)
    b = Browser(WIDTH, HEIGHT, RATIO, timeout=120)
    try:
        query = lambda line: b.evaluate(f"Module.query({line!r})") or ""  # noqa: E731
        b.navigate(server.url("index.html?fps"))
        b.wait_for("Module.query('print scene') === 'scene = MainMenu\\n'", "the menu", 120)
        query("set prefs level20Locked int 0")
        for path in ("Canvas/MainMenu/Play", "Canvas/SelectLevel/Grid/Level20"):
            b.wait_for(f"Module.query('expect active {path}') === ''", path)
            x, y, w, h = parse_rect(query(f"print rect {path}"))
            b.touch("touchStart", [(1, (x + w / 2) / RATIO, (y + h / 2) / RATIO)])
            time.sleep(0.2)
            b.touch("touchEnd", [])
        b.wait_for("Module.query('print scene') === 'scene = MainGame\\n'", "level 20", 120)
        time.sleep(SETTLE)
        seen = len(b.console)
        while len([l for l in b.console[seen:] if FRAME.search(l)]) < SAMPLES:
            time.sleep(0.5)
            b.evaluate("1")  # collects the page's console lines
        return [float(FRAME.search(l).group(1)) for l in b.console[seen:] if FRAME.search(l)][:SAMPLES]
    finally:
        b.close()
        server.close()


def native_frames():
    script = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    script.write(f"set prefs levelSelected int 20\nframes {60 * (SAMPLES + 1)}\nquit\n")
    script.close()
    log = tempfile.NamedTemporaryFile(suffix=".log", delete=False).name
    data = tempfile.mkdtemp(prefix="bottle-bench-")
    screen = f"-screen 0 {PIXELS[0]}x{PIXELS[1]}x24"
    subprocess.run(["xvfb-run", "-a", "-s", screen, NATIVE, "--window", f"{PIXELS[0]}x{PIXELS[1]}", "--show-fps",
                    "--scene", "MainGame", "--data-dir", data, "--log", log, "--script", script.name],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    with open(log) as f:
        times = [float(m.group(1)) for m in map(FRAME.search, f) if m]
    return times[-SAMPLES:]  # the first readout holds the level's loading


def main():
    web = browser_frames()
    native = native_frames()
    w, n = statistics.median(web), statistics.median(native)
    print(f"level 20 at {PIXELS[0]}x{PIXELS[1]} drawable pixels, median of {SAMPLES} readouts of 60 frames")
    print(f"  browser (Chromium, software WebGL): {w:.1f} ms a frame  {[round(v, 1) for v in web]}")
    print(f"  native (Mesa software OpenGL):      {n:.1f} ms a frame  {[round(v, 1) for v in native]}")
    print(f"  browser / native: {w / n:.2f}")


if __name__ == "__main__":
    main()
