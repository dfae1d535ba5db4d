#!/usr/bin/python3
"""Frame time of level 20 in headless Chromium (software WebGL) against the
native build (Mesa's software OpenGL under Xvfb) at the same drawable size and
the same resolution setting, measured in the same run, at 100% and at 50%.
Both log their frame time every 60 frames. Then the resolution that "auto"
picks in the browser at that size, with the medians it met.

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


# The store's resolution setting: 0 auto, 1 100%, 3 50%.
RESOLUTIONS = {1.0: 1, 0.5: 3}


def browser_level20(b, server, resolution):
    """Opens level 20 by taps with the given resolution setting; returns the console query."""
    query = lambda line: b.evaluate(f"Module.query({line!r})") or ""  # noqa: E731
    b.navigate(server.url("index.html?fps"))
    b.wait_for("Module.query('print scene') === 'scene = MainMenu\\n'", "the menu", 120)
    query("set prefs level20Locked int 0")
    query(f"set prefs settingsResolution int {resolution}")
    for path in ("Canvas/MainMenu/Play", "Canvas/SelectLevel/Grid/Level20"):
        b.wait_for(f"Module.query('expect active {path}') === ''", path)
        x, y, w, h = parse_rect(query(f"print rect {path}"))
        b.touch("touchStart", [(1, (x + w / 2) / RATIO, (y + h / 2) / RATIO)])
        time.sleep(0.2)
        b.touch("touchEnd", [])
    b.wait_for("Module.query('print scene') === 'scene = MainGame\\n'", "level 20", 120)
    return query


def browser_frames(scale):
    server = PageServer(PAGE)
    b = Browser(WIDTH, HEIGHT, RATIO, timeout=120)
    try:
        browser_level20(b, server, RESOLUTIONS[scale])
        time.sleep(SETTLE)
        seen = len(b.console)
        while len([l for l in b.console[seen:] if FRAME.search(l)]) < SAMPLES:
            time.sleep(0.5)
            b.evaluate("1")  # collects the page's console lines
        return [float(FRAME.search(l).group(1)) for l in b.console[seen:] if FRAME.search(l)][:SAMPLES]
    finally:
        b.close()
        server.close()


def browser_auto():
    """What auto keeps in level 20: (scale, [median ms at 100%, 75%, 50%])."""
    server = PageServer(PAGE)
    b = Browser(WIDTH, HEIGHT, RATIO, timeout=300)
    try:
        query = browser_level20(b, server, 0)
        field = "print field GameManager ResolutionPicker "
        b.wait_for(f"Module.query({field + 'decided'!r}).endsWith('true\\n')", "auto's pick", 300)
        number = lambda name: float(query(field + name).split(" = ")[1])  # noqa: E731
        return number("scale"), [number(n) for n in ("medianFullMs", "medianThreeQuartersMs", "medianHalfMs")]
    finally:
        b.close()
        server.close()


def native_frames(scale):
    script = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    script.write(f"set prefs levelSelected int 20\nset prefs settingsResolution int {RESOLUTIONS[scale]}\n"
                 f"frames {60 * (SAMPLES + 1)}\nquit\n")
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
    print(f"level 20 at {PIXELS[0]}x{PIXELS[1]} drawable pixels, median of {SAMPLES} readouts of 60 frames")
    for scale in RESOLUTIONS:
        web = browser_frames(scale)
        native = native_frames(scale)
        w, n = statistics.median(web), statistics.median(native)
        print(f"  resolution {scale:.0%}:")
        print(f"    browser (Chromium, software WebGL): {w:.1f} ms a frame  {[round(v, 1) for v in web]}")
        print(f"    native (Mesa software OpenGL):      {n:.1f} ms a frame  {[round(v, 1) for v in native]}")
        print(f"    browser / native: {w / n:.2f}")
    scale, medians = browser_auto()
    print(f"  auto in the browser keeps {scale:.0%} (median frames {medians[0]:.1f}, {medians[1]:.1f} and "
          f"{medians[2]:.1f} ms at 100%, 75% and 50%)")


if __name__ == "__main__":
    main()
