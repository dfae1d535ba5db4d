#!/usr/bin/python3
"""The web build in headless Chromium at a phone's size, played with emulated
touches as a player would: splash to menu, a tapped level, two fingers walking
and looking at once, FIRE breaking level 1's bottle, and the unlocked level 2
still unlocked after the page is reloaded; the page installable and starting
offline, a phone turned upright mid-level, a lost WebGL context, the
promoted game's tab opened by
the first touch with the popup blocker on, vibration, and QUIT.

usage: browser_test.py PAGE_DIR [SCREENSHOT_DIR [TEST_NAME...]]"""

import base64
import math
import os
import runpy
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, PageServer, parse_rect  # noqa: E402

# The PNG reader the colour check uses, for Chromium's screenshots.
read_png = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                       "cvd_check.py"), run_name="cvd_check")["decode_png"]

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


# Counts what the page asks of the browser, before the page's own scripts run:
# vibrations, persistent storage, and when the game's first frame was drawn.
SPIES = """
window.spied = {vibrate: 0, persist: 0, firstFrame: 0};
if (navigator.vibrate) {
  const vibrate = navigator.vibrate.bind(navigator);
  navigator.vibrate = function (p) { window.spied.vibrate += 1; return vibrate(p); };
}
if (navigator.storage && navigator.storage.persist) {
  const persist = navigator.storage.persist.bind(navigator.storage);
  navigator.storage.persist = function () { window.spied.persist += 1; return persist(); };
}
for (const level of ['log', 'warn']) {
  const write = console[level];
  console[level] = function (...args) {
    if (!window.spied.firstFrame && String(args[0]).includes('first frame drawn')) window.spied.firstFrame = performance.now();
    return write.apply(console, args);
  };
}
"""


class PageTest(unittest.TestCase):
    """The page served on 127.0.0.1 by scripts/serve-web.py and open in a
    phone-sized browser whose popup blocker is on."""

    def setUp(self):
        self.server = PageServer(PAGE)
        self.browser = Browser(WIDTH, HEIGHT, RATIO)
        self.browser.before_load(SPIES)
        self.phone = Phone(self.browser)

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            self.browser.screenshot(os.path.join(SHOTS, name))

    def start_level(self, level):
        """From a fresh page to the level's timer running, by taps."""
        p = self.phone
        p.wait_scene("MainMenu", 90)
        p.tap("Canvas/MainMenu/Play")
        p.wait(f"expect active Canvas/SelectLevel/Grid/Level{level}", "the level grid")
        p.tap(f"Canvas/SelectLevel/Grid/Level{level}")
        p.wait_scene("MainGame", 60)
        p.wait("expect field GameManager GameLogic tim == true", "the level timer")

    def tearDown(self):
        self.browser.close()
        self.server.close()


class PlayInTheBrowser(PageTest):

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
        self.assertEqual(b.evaluate("window.spied.persist"), 1, "the first win asks for persistent storage")
        if SHOTS:
            p.frames_pass(1.5)  # the scene fades in
        self.shot("complete.png")

        b.reload()
        b.wait_for("Module.query('print scene').startsWith('scene = ')", "the game after the reload")
        self.assertEqual(p.query("print prefs level2Locked"), "prefs level2Locked = 0\n")
        self.assertEqual(p.query("print prefs storePersistenceAsked"), "prefs storePersistenceAsked = 1\n",
                         "asked once: later wins do not ask again")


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
        # The player's first touch on the page is on the promoted game's icon, with
        # the popup blocker on: the store's tab opens on that very tap, before any
        # request to go full screen could use the gesture up.
        p.wait("expect active CrossPromotion/Container/Icon", "the promoted game's icon on the menu", 30)
        self.assertEqual(p.query("print field CrossPromotion CrossPromotion gameId"),
                         "field CrossPromotion CrossPromotion gameId = com.example.other\n")
        p.tap("CrossPromotion/Container/Icon")
        deadline = time.monotonic() + 20
        while not any("com.example.other" in u for u in b.page_urls()) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertIn(f"http://{host}/store.html?id=com.example.other", b.page_urls())
        # The tab took that tap's gesture; the next touch takes the page full screen.
        self.assertFalse(b.evaluate("document.fullscreenElement !== null"))
        b.send("Page.bringToFront")
        p.tap("Canvas/MainMenu/Title")
        b.wait_for("document.fullscreenElement !== null", "full screen on the next touch")


class AppInTheBrowser(PageTest):
    """The page as an installed app: installable, offline, paused when the phone
    is turned upright, buzzing where the player wants it, and QUIT."""

    def test_installable_and_reaches_the_menu_offline_after_one_visit(self):
        p, b = self.phone, self.browser
        b.navigate(self.server.url("index.html"))
        p.wait_scene("MainMenu", 90)
        first_frame = b.evaluate("window.spied.firstFrame")
        self.assertGreater(first_frame, 0, "the first frame is logged")
        b.wait_for("navigator.serviceWorker.getRegistration().then(r => !!(r && r.active))",
                   "the service worker, installed and active", 60)
        sent = self.server.sent()
        print(f"\n  first visit: {sent} bytes on the wire, first game frame {first_frame:.0f} ms after navigation",
              file=sys.stderr)
        self.assertLessEqual(sent, 4 * 1024 * 1024, "a first visit moves at most 4 MB")
        self.assertEqual(b.send("Page.getInstallabilityErrors")["installabilityErrors"], [])
        icon = b.send("Page.getManifestIcons").get("primaryIcon")
        self.assertTrue(icon, "the browser picked an icon to install with")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            with open(os.path.join(SHOTS, "install-icon.png"), "wb") as f:
                f.write(base64.b64decode(icon))
        names = b.evaluate("caches.keys()")
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^bottle-shooter-[0-9a-f]{16}$", "the cache is named by the build's content hash")
        kept = b.evaluate(f"caches.open({names[0]!r}).then(c => c.keys()).then(k => k.map(r => r.url))")
        for name in ("index.html", "shell.js", "files.json", "game.js", "game.wasm", "game.data", "icon-512.png"):
            self.assertIn(self.server.url(name), kept)

        # The server goes; a reload still reaches the menu, from the service worker.
        self.server.close()
        b.reload()
        p.wait_scene("MainMenu", 90)
        self.assertTrue(b.evaluate("navigator.serviceWorker.controller !== null"))
        if SHOTS:
            p.frames_pass(1.5)  # the menu fades in
        self.shot("offline-menu.png")

    def test_turning_the_phone_upright_mid_level_pauses_it(self):
        p, b = self.phone, self.browser
        b.navigate(self.server.url("index.html"))
        self.start_level(1)
        p.frames_pass(0.5)
        b.hold(HEIGHT, WIDTH)
        p.wait("expect active LevelMenu/PausePanel", "the pause panel")
        self.assertTrue(p.holds("expect inactive AdsSdk/Interstitial"), "a pause of the page's own shows no ad")
        self.assertTrue(b.evaluate("getComputedStyle(document.getElementById('turn')).display !== 'none'"))
        scaled = float(p.query("print time").split()[2])
        p.frames_pass(1)
        self.assertEqual(float(p.query("print time").split()[2]), scaled, "time scale 0: the level stands still")

        b.hold(WIDTH, HEIGHT)
        p.frames_pass(1)
        self.assertTrue(p.holds("expect active LevelMenu/PausePanel"), "turned back, the level is still paused")
        self.assertEqual(float(p.query("print time").split()[2]), scaled)
        self.assertTrue(b.evaluate("getComputedStyle(document.getElementById('turn')).display === 'none'"))
        self.shot("paused-after-portrait.png")
        p.tap("LevelMenu/PausePanel/Card/Resume")
        p.frames_pass(0.5)
        self.assertGreater(float(p.query("print time").split()[2]), scaled, "resumed")

    def picture(self):
        """The page as shown now: (width, height, rows of RGB)."""
        return read_png(base64.b64decode(self.browser.send("Page.captureScreenshot", format="png")["data"]))

    def test_a_lost_context_pauses_the_level_which_draws_again_after_resume(self):
        p, b = self.phone, self.browser
        b.navigate(self.server.url("index.html"))
        self.start_level(1)
        p.frames_pass(0.5)
        b.evaluate("window.lose = Module.canvas.getContext('webgl2').getExtension('WEBGL_lose_context'); 1")
        renderers = sum("renderer: " in line for line in b.console)
        b.evaluate("window.lose.loseContext(); 1")
        p.wait("expect active LevelMenu/PausePanel", "the pause panel on a lost context")
        self.assertTrue(p.holds("expect inactive AdsSdk/Interstitial"))
        scaled = float(p.query("print time").split()[2])
        p.frames_pass(0.5)
        self.assertEqual(float(p.query("print time").split()[2]), scaled, "the level stands still while the context is lost")

        b.evaluate("window.lose.restoreContext(); 1")
        b.wait_for("Module.canvas.getContext('webgl2').isContextLost() === false", "the context back")
        p.frames_pass(0.5)
        b.evaluate("1")  # collects the page's console lines
        self.assertEqual(sum("renderer: " in line for line in b.console), renderers + 1, "a new renderer on the restored context")
        self.assertTrue(p.holds("expect active LevelMenu/PausePanel"), "back, still paused")
        self.assertEqual(float(p.query("print time").split()[2]), scaled)
        p.tap("LevelMenu/PausePanel/Card/Resume")
        p.frames_pass(1)
        self.assertGreater(float(p.query("print time").split()[2]), scaled, "resumed")
        width, height, rows = self.picture()
        # The sky above the fences and the grass below: the level itself, not a black or cleared canvas.
        sky = rows[height // 6][width // 2]
        grass = rows[height * 5 // 6][width // 2]
        self.assertGreater(sum(sky), 150, f"the sky is drawn: {sky}")
        self.assertGreater(grass[1], grass[2], f"the ground is drawn: {grass}")
        self.shot("after-context-restore.png")

    def test_buttons_buzz_with_vibration_on_and_not_with_it_off(self):
        p, b = self.phone, self.browser
        for setting, buzzes in ((0, False), (1, True)):
            b.navigate(self.server.url(f"index.html?v={setting}"))
            p.wait_scene("MainMenu", 90)
            p.query(f"set prefs settingsVibration int {setting}")
            p.tap("Canvas/MainMenu/Play")
            p.wait("expect active Canvas/SelectLevel/Grid/Level1", "the level grid")
            p.tap("Canvas/SelectLevel/Grid/Level1")
            p.wait_scene("MainGame", 60)
            p.wait("expect field GameManager GameLogic tim == true", "the level timer")
            before = b.evaluate("window.spied.vibrate")
            for _ in range(3):
                p.tap("Canvas/Shoot")
                p.frames_pass(0.3)
            calls = b.evaluate("window.spied.vibrate") - before
            if buzzes:
                self.assertGreaterEqual(calls, 3, "each press of FIRE buzzes")
                self.assertEqual(calls, b.evaluate("Module.vibrations") - before)
                print(f"\n  vibration on: {calls} navigator.vibrate calls for 3 presses of FIRE", file=sys.stderr)
            else:
                self.assertEqual(calls, 0, "vibration off")

    def test_quit_saves_says_so_and_play_again_returns_to_the_menu(self):
        p, b = self.phone, self.browser
        b.navigate(self.server.url("index.html"))
        p.wait_scene("MainMenu", 90)
        p.query("set prefs level5Locked int 0")
        b.key("Escape", "Escape")
        p.wait("expect active PopupCanvas/Panel/Card/QuitYes", "the quit question")
        p.tap("PopupCanvas/Panel/Card/QuitYes")
        b.wait_for("!document.getElementById('closed').classList.contains('hidden')", "the closing page")
        self.assertIn("Progress saved. You can close this tab.", b.evaluate("document.body.innerText"))
        self.assertFalse(p.running(), "the game has stopped")
        self.shot("quit.png")
        r = b.evaluate("(() => { const r = document.getElementById('again').getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        b.touch("touchStart", [(1, r[0], r[1])])
        b.touch("touchEnd", [])
        p.wait_scene("MainMenu", 90)
        self.assertEqual(p.query("print prefs level5Locked"), "prefs level5Locked = 0\n", "the progress was saved")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
