#!/usr/bin/python3
"""Level 20 in headless Chromium against the native build (under Xvfb) at the
same drawable size and the same resolution setting, in one run, at 100% and
at 50%: what a frame costs, as CPU time per frame over every process that
draws or shows it (Chromium's browser, renderer and GPU processes; the game
and the X server), and the time between frames. The page is held to the
display's 60 Hz while the native build draws as fast as it can, so the time
between frames cannot go under 16.7 ms in the browser: the CPU time is the
fair figure. The browser draws first on Mesa's llvmpipe through ANGLE, the
native build's own rasteriser, then on Chromium's SwiftShader, the
rasteriser the browser tests use. Then the resolution that "auto" picks in
the browser at that size, on each, with the medians it met.

usage: LP_NUM_THREADS=2 taskset -c 0,1 bench/web/frame_time.py [PAGE_DIR] [NATIVE_GAME]"""

import os
import resource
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
SETTLE, WINDOW = 5, 6  # seconds in the level before measuring, and measured
FRAMES_SHORT, FRAMES_LONG = 300, 900  # native runs; their difference leaves out start-up
TICK = os.sysconf("SC_CLK_TCK")

# The store's resolution setting: 0 auto, 1 100%, 3 50%.
RESOLUTIONS = {1.0: 1, 0.5: 3}

# Counts the page's animation frames.
FRAME_COUNTER = """window.animationFrames = 0;
const requestFrame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = cb => requestFrame(t => { window.animationFrames++; cb(t); });"""


def browser_level20(b, server, resolution):
    """Opens level 20 by taps with the given resolution setting; returns the console query."""
    query = lambda line: b.evaluate(f"Module.query({line!r})") or ""  # noqa: E731
    b.navigate(server.url("index.html"))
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


def process_tree(root):
    """root and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    tree, grew = {root}, True
    while grew:
        below = {pid for pid, parent in parents.items() if parent in tree} - tree
        tree |= below
        grew = bool(below)
    return tree


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, ValueError, IndexError):
            pass
    return total / TICK


def browser_frames(scale, rasteriser):
    """(ms of CPU per frame, ms between frames) in level 20."""
    server = PageServer(PAGE)
    b = Browser(WIDTH, HEIGHT, RATIO, timeout=120, rasteriser=rasteriser)
    try:
        b.before_load(FRAME_COUNTER)
        browser_level20(b, server, RESOLUTIONS[scale])
        time.sleep(SETTLE)
        pids = process_tree(b.process.pid)
        frames, cpu, wall = b.evaluate("window.animationFrames"), cpu_seconds(pids), time.monotonic()
        time.sleep(WINDOW)
        frames = b.evaluate("window.animationFrames") - frames
        cpu, wall = cpu_seconds(pids) - cpu, time.monotonic() - wall
        return 1000 * cpu / frames, 1000 * wall / frames
    finally:
        b.close()
        server.close()


def native_run(scale, frames):
    """(CPU seconds, wall seconds) of the game and its X server over a run of frames."""
    folder = tempfile.mkdtemp(prefix="bottle-bench-")
    script = os.path.join(folder, "script.txt")
    with open(script, "w") as f:
        f.write(f"set prefs levelSelected int 20\nset prefs settingsResolution int {RESOLUTIONS[scale]}\n"
                f"frames {frames}\nquit\n")
    screen = f"-screen 0 {PIXELS[0]}x{PIXELS[1]}x24"
    before, wall = resource.getrusage(resource.RUSAGE_CHILDREN), time.monotonic()
    subprocess.run(["xvfb-run", "-a", "-s", screen, NATIVE, "--window", f"{PIXELS[0]}x{PIXELS[1]}", "--scene", "MainGame",
                    "--data-dir", os.path.join(folder, "store"), "--log", os.path.join(folder, "log"), "--script", script],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    after, wall = resource.getrusage(resource.RUSAGE_CHILDREN), time.monotonic() - wall
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, wall


def native_frames(scale):
    """(ms of CPU per frame, ms between frames) in level 20, start-up left out."""
    cpu_short, wall_short = native_run(scale, FRAMES_SHORT)
    cpu_long, wall_long = native_run(scale, FRAMES_LONG)
    frames = FRAMES_LONG - FRAMES_SHORT
    return 1000 * (cpu_long - cpu_short) / frames, 1000 * (wall_long - wall_short) / frames


def browser_auto(rasteriser):
    """What auto keeps in level 20: (scale, [median ms at 100%, 75%, 50%])."""
    server = PageServer(PAGE)
    b = Browser(WIDTH, HEIGHT, RATIO, timeout=300, rasteriser=rasteriser)
    try:
        query = browser_level20(b, server, 0)
        field = "print field GameManager ResolutionPicker "
        b.wait_for(f"Module.query({field + 'decided'!r}).endsWith('true\\n')", "auto's pick", 300)
        number = lambda name: float(query(field + name).split(" = ")[1])  # noqa: E731
        return number("scale"), [number(n) for n in ("medianFullMs", "medianThreeQuartersMs", "medianHalfMs")]
    finally:
        b.close()
        server.close()


def main():
    print(f"level 20 at {PIXELS[0]}x{PIXELS[1]} drawable pixels: CPU per frame over every process, and time between frames")
    for scale in RESOLUTIONS:
        print(f"  resolution {scale:.0%}:")
        native_cpu, native_wall = native_frames(scale)
        print(f"    native, Mesa llvmpipe:          {native_cpu:5.1f} ms CPU a frame, {native_wall:5.1f} ms apart")
        for rasteriser in ("mesa", "swiftshader"):
            cpu, wall = browser_frames(scale, rasteriser)
            name = "Mesa llvmpipe" if rasteriser == "mesa" else "SwiftShader"
            print(f"    browser, {name + ':':<22}{cpu:5.1f} ms CPU a frame, {wall:5.1f} ms apart"
                  f"  ({cpu / native_cpu:.2f}x native's CPU, {wall / native_wall:.2f}x its time)")
    for rasteriser in ("mesa", "swiftshader"):
        scale, medians = browser_auto(rasteriser)
        print(f"  auto in the browser on {rasteriser} keeps {scale:.0%} (median frames {medians[0]:.1f}, "
              f"{medians[1]:.1f} and {medians[2]:.1f} ms at 100%, 75% and 50%)")


if __name__ == "__main__":
    main()
