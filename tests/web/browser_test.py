#!/usr/bin/python3
"""The web build in headless Chromium at a phone's size, played with emulated
touches as a player would: splash to menu, a tapped level, two fingers walking
and looking at once, FIRE breaking level 1's bottle, and the unlocked level 2
still unlocked after the page is reloaded.

usage: browser_test.py PAGE_DIR [SCREENSHOT_DIR [TEST_NAME...]]"""

import math
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, PageServer, parse_rect  # noqa: E402

PAGE = sys.argv[1] if len(sys.argv) > 1 else "build-web/page"
SHOTS = sys.argv[2] if len(sys.argv) > 2 else ""
# A phone held sideways: 915 x 412 page pixels at a device pixel ratio of 2.625.
WIDTH, HEIGHT, RATIO = 915, 412, 2.625
PLAYER = '"!!!FPS Main/!!!FPS Player"'
CAMERA = '"!!!FPS Main/FPS Camera"'


class Phone:
    """The page in the browser, seen through the game's console and touched through DevTools."""

    def __init__(self, browser):
        self.b = browser

    def query(self, line):
        return self.b.evaluate(f"Module.query({line!r})") or ""

    def holds(self, line):
        """True when an `expect` line passes against the running game."""
        out = self.query(line)
        return out == "" and self.running()

    def running(self):
        return self.query("print scene").startswith("scene = ")

    def wait(self, line, what, timeout=60):
        self.b.wait_for(f"Module.query({line!r}) === '' && Module.query('print scene').startsWith('scene = ')",
                        what, timeout)

    def wait_scene(self, name, timeout=60):
        self.wait(f"expect scene {name}", f"scene {name}", timeout)

    def frame_time(self):
        """Unscaled game time: the sum of the frames' steps."""
        return float(self.query("print time").split()[3])

    def frames_pass(self, seconds):
        """Lets `seconds` of the game's own frame time go by."""
        start = self.frame_time()
        self.b.wait_for(f"parseFloat(Module.query('print time').split(' ')[3]) >= {start + seconds}",
                        f"{seconds} s of game time")

    def next_frame(self):
        """Waits for the game to draw at least one more frame."""
        start = self.frame_time()
        while self.frame_time() <= start:
            time.sleep(0.005)

    def number(self, line):
        return float(self.query(line).split(" = ")[1])

    def position(self, path):
        """A scene object's world position as (x, y, z)."""
        text = self.query(f"print position {path}")
        return tuple(float(v) for v in text.split(" = ")[1].strip().strip("()").split(","))

    def centre(self, path):
        """The centre of a UI element in page pixels."""
        rect = parse_rect(self.query(f"print rect {path}"))
        assert rect and rect[2] > 0, f"{path} has no screen rectangle: {self.query(f'print rect {path}')}"
        return ((rect[0] + rect[2] / 2) / RATIO, (rect[1] + rect[3] / 2) / RATIO)

    def look_angles(self):
        """The view's yaw and pitch in degrees, from the look rotation."""
        return tuple(self.number(f"print field {CAMERA} SmoothMouseLook rotation{axis}") for axis in "XY")

    def drag(self, at, by):
        """One finger down at `at`, moved `by` page pixels in two steps, and up. The
        finger rests first for longer than a tap may last, as a player's thumb does
        before a fine correction: a short touch that moves less than the look pad's
        slop is a tap on the world and does not turn the view."""
        x, y = at
        self.b.touch("touchStart", [(1, x, y)])
        self.frames_pass(0.35)
        for f in (0.5, 1):
            self.b.touch("touchMove", [(1, x + by[0] * f, y + by[1] * f)])
            self.next_frame()
        self.b.touch("touchEnd", [])
        self.next_frame()

    def tap(self, path):
        x, y = self.centre(path)
        self.b.touch("touchStart", [(1, x, y)])
        self.frames_pass(0.05)
        self.b.touch("touchEnd", [])


class PageTest(unittest.TestCase):
    """The page served on 127.0.0.1 and open in a phone-sized browser."""

    def setUp(self):
        self.server = PageServer(PAGE)
        self.browser = Browser(WIDTH, HEIGHT, RATIO)
        self.phone = Phone(self.browser)

    def tearDown(self):
        self.browser.close()
        self.server.close()


class PlayInTheBrowser(PageTest):

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            self.browser.screenshot(os.path.join(SHOTS, name))

    def test_a_level_is_played_with_two_thumbs_and_progress_survives_a_reload(self):
        p, b = self.phone, self.browser
        b.navigate(self.server.url("index.html"))
        p.wait_scene("MainMenu", 90)
        size = b.evaluate("[Module.canvas.width, Module.canvas.height]")
        self.assertEqual(size, [round(WIDTH * RATIO), round(HEIGHT * RATIO)], "the canvas is drawn at the device's pixels")
        self.assertEqual(p.query("print prefs level2Locked"), "prefs level2Locked = 1\n")
        self.shot("menu.png")

        p.tap("Canvas/MainMenu/Play")
        p.wait("expect active Canvas/SelectLevel/Grid/Level1", "the level grid")
        self.shot("levels.png")
        p.tap("Canvas/SelectLevel/Grid/Level1")
        p.wait_scene("MainGame", 60)
        # The opening pop-up goes, the timer starts and the weapon is taken up.
        p.wait('expect active "!!!FPS Main/FPS Camera/Main Camera/Pistol"', "the weapon in hand")
        p.wait("expect field GameManager GameLogic tim == true", "the level timer")
        self.assertTrue(p.holds(f"expect distance {PLAYER} Levels/Level1/SpawnPoint < 0.05"))
        self.shot("level.png")

        # Both thumbs land at once, the left one on the joystick and the right one on
        # the look pad. The left pushes forward and the right drags the view up, so the
        # walk keeps the heading the level starts with. A frame may be a third of a
        # second here, so the left thumb lifts by the distance walked, not by time.
        spawn = p.position("Levels/Level1/SpawnPoint")
        bottle = p.position("Levels/Level1/Targets/#0")
        jx, jy = map(round, p.centre("Canvas/Joystick/Ring"))
        lx, ly = map(round, p.centre("Canvas/LookPad"))
        b.touch("touchStart", [(1, jx, jy), (2, lx, ly)])
        p.frames_pass(0.02)
        look = ly
        stick = 0.0
        start = p.frame_time()
        while math.dist(p.position(PLAYER), spawn) < 1 and p.frame_time() < start + 5:
            look -= 3
            b.touch("touchMove", [(1, jx, jy - 40), (2, lx, look)])
            p.next_frame()
            stick = max(stick, p.number("print field GameManager FPSPlayerController yValue"))
        self.assertGreater(stick, 0.5, "the joystick pushed forward")
        pitch = p.number(f"print field {CAMERA} SmoothMouseLook rotationY")
        # A page pixel is a dp, whatever the device pixel ratio: 0.1 degree each.
        self.assertAlmostEqual(pitch, 0.1 * (ly - look), delta=0.003 * (ly - look), msg="the view turned while walking")
        b.touch("touchEnd", [(1, jx, jy - 40)])
        p.frames_pass(0.2)
        self.assertTrue(p.holds("expect field GameManager FPSPlayerController yValue == 0"))
        self.shot("walked.png")
        b.touch("touchEnd", [])
        p.frames_pass(0.2)
        walked = math.dist(p.position(PLAYER), spawn)
        self.assertGreater(walked, 0.9, "the player walked")
        self.assertLess(walked, math.dist(bottle, spawn) - 1, "the player stopped short of the bottle")
        self.assertTrue(p.holds(f"expect field {CAMERA} SmoothMouseLook rotationX == 0"))

        # A phone's page pixel is 2.625 of its screen's, and the look pad takes the
        # fractions: half a page pixel turns the view half as far as a whole one.
        gain = pitch / (look - ly)
        p.drag((lx, ly), (0.5, 0))
        self.assertAlmostEqual(p.look_angles()[0], -gain / 2, delta=abs(gain) / 10)

        # The right thumb aims at the bottle as a player does, a drag at a time until
        # the sights are on it. Level 1 starts facing +z; yaw is positive to the right.
        per_pixel = (-gain, gain)
        for _ in range(6):
            eye = p.position('"!!!FPS Main/FPS Camera/Main Camera"')
            want = (math.degrees(math.atan2(bottle[0] - eye[0], bottle[2] - eye[2])),
                    math.degrees(math.atan2(bottle[1] - eye[1], math.hypot(bottle[0] - eye[0], bottle[2] - eye[2]))))
            now = p.look_angles()
            if all(abs(w - n) < 0.1 for w, n in zip(want, now)):
                break
            move = [(w - n) / g for w, n, g in zip(want, now, per_pixel)]
            p.drag((lx, ly), move)
            after = p.look_angles()
            per_pixel = tuple((a - n) / m if abs(m) >= 3 else g for a, n, m, g in zip(after, now, move, per_pixel))
        else:
            self.fail(f"the view did not settle on the bottle: {p.look_angles()}")
        p.frames_pass(0.6)
        self.shot("aim.png")

        syncs = b.evaluate("Module.storeSyncs")
        p.tap("Canvas/Shoot")
        p.wait("expect field Canvas/Counter Text text == 1/1", "the bottle broken")
        self.assertTrue(p.holds("expect log Bottle Hit"))
        self.assertTrue(p.holds("expect field Canvas/Ammo Text text == 5"))
        p.wait_scene("LevelComplete", 30)
        p.wait("expect prefs level2Locked == 0", "level 2 unlocked")
        b.wait_for(f"Module.storeSyncs > {syncs}", "the store copied to the browser's storage")
        if SHOTS:
            p.frames_pass(1.5)  # the scene fades in
        self.shot("complete.png")

        b.reload()
        b.wait_for("Module.query('print scene').startsWith('scene = ')", "the game after the reload")
        self.assertEqual(p.query("print prefs level2Locked"), "prefs level2Locked = 0\n")


def write_png(path, width, height, rgb):
    """A one-colour RGB PNG, made here so the test needs no image files."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class PromotionInTheBrowser(PageTest):
    """The cross-promotion client fetches through the page from a server on
    127.0.0.1 that allows the page's origin, and opens a store page in a tab."""

    def setUp(self):
        self.files = tempfile.mkdtemp(prefix="bottle-promo-")
        with open(os.path.join(self.files, "id-android.txt"), "w") as f:
            f.write("com.example.other\n")
        write_png(os.path.join(self.files, "256-android.png"), 16, 16, (200, 40, 40))
        self.promo = PageServer(self.files, any_origin=True)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.promo.close()
        shutil.rmtree(self.files, ignore_errors=True)

    def test_the_promoted_game_and_its_icon_come_through_fetch(self):
        p, b = self.phone, self.browser
        host = f"127.0.0.1:{self.promo.port}"
        # The store page, too, is served here: nothing leaves this machine.
        b.navigate(self.server.url(f"index.html?setting=promotionServer=http://{host}/&setting=pingTarget={host}"
                                   f"&setting=storeWebPage=http://{host}/store.html?id="))
        p.wait_scene("MainMenu", 90)
        # The shipped client stays idle in testing mode, which no input can leave.
        p.query("set field CrossPromotion CrossPromotion testingMode false")
        p.query("call CrossPromotion CrossPromotion CheckConnection")
        p.wait("expect log Found ... ==>com.example.other", "the promoted game's identifier", 30)
        p.wait("expect field CrossPromotion CrossPromotion imageAvailable == true", "the promoted game's icon", 30)
        self.assertTrue(p.holds("expect field CrossPromotion CrossPromotion gameId == com.example.other"))
        p.query("call CrossPromotion CrossPromotion buttonClicked")
        deadline = time.monotonic() + 20
        while not any("com.example.other" in u for u in b.page_urls()) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertIn(f"http://{host}/store.html?id=com.example.other", b.page_urls())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
