// The level's heads-up display, driven as a player drives it: the hit marker
// on a shot that hits, the banner that says why the level ended, the timer's
// last seconds and the shots counter's last shot.

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/input/haptics.h"
#include "engine/render/render.h"
#include "game/base/player_settings.h"
#include "game/base/progress.h"
#include "kit/ads/ads.h"
#include "kit/character/character.h"
#include "tests/support.h"

namespace {

// Ends in the option's name and a space: a test appends the data directory directly.
const std::string kLevel = "--scene MainGame --data-dir ";
// Level 1's bottle stands to the right of the start direction and a little below the eye.
// A store past its first run, so that a script's own budget for level 1 stands.
const std::string kStoredLevelOne = "set prefs settingsDone17 int 2000\nset prefs levelDataVersion int " +
                                     std::to_string(game::kLevelDataVersion) + "\nset prefs Level1Time float 30\nset prefs levelSelected int 1\n";

}  // namespace

// The waits count real time. After the first 0.5 s about 0.15 s of game time has passed, so the
// marker still shows; after the second, 1 s is past the 0.86 s or so at which it goes.
TEST(Hud, AShotAtABottleRaisesTheHitMarkerForAMoment) {
    // The bottle is the level's only target: the marker's 0.3 s of game time run
    // in the slow motion of its break, 0.8 s of real time at 0.3x, and 0.06 s after.
    const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs levelSelected int 1\nwait 2.5\n" + tests::kAimAtLevelOnesBottle + R"(
expect inactive Canvas/HitMarker
click Canvas/Shoot
frames 2
expect active Canvas/HitMarker
expect inactive Canvas/HostageMarker
wait 0.5
expect active Canvas/HitMarker
wait 0.5
expect inactive Canvas/HitMarker
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Each script plays the level to its ending and stops while the level's scene is still loaded,
// because the shared lines added in the loop read the banner there. For the time limit of 4 s the
// loss starts at about 3 + 4 + 1 = 8 s, which the wait of 9 s just passes.
TEST(Hud, TheBannerSaysWhyTheLevelEnded) {
    struct Ending {
        std::string banner;
        std::string script;
    };
    // Level 1 has one bottle; level 11 has the hostage straight ahead, a little below the eye.
    const Ending endings[] = {
        // The win's banner comes once the break's 0.8 s of slow motion are over.
        {"ALL TARGETS DOWN",
         "set prefs levelSelected int 1\nwait 2.5\n" + tests::kAimAtLevelOnesBottle + "click Canvas/Shoot\nframes 2\nframes 48\n"},
        {"OUT OF SHOTS", kStoredLevelOne + "set prefs level1Ammo int 0\nwait 2.5\nclick Canvas/Shoot\nframes 2\n"},
        {"HOSTAGE HIT", "set prefs levelSelected int 11\nwait 2.5\ntouch down 5 800 300\nframes 1\ntouch move 5 800 316\nframes 1\n"
                        "touch up 5 800 316\nwait 1\nclick Canvas/Shoot\nframes 2\nexpect active Canvas/HostageMarker\n"},
        // A stored time limit of 4 s: the opening pop-up's 3 s, then the timer runs out (it ends at -1).
        {"TIME UP", kStoredLevelOne + "set prefs Level1Time float 4\nwait 9\nexpect field GameManager GameLogic tim == false\n"},
    };
    for (const Ending& e : endings) {
        const auto r = tests::runGame(kLevel + tests::tempDir(), e.script +
                                                                   "expect active Canvas/Banner\n"
                                                                   "expect field Canvas/Banner/Label Text text == \"" +
                                                                   e.banner + "\"\n");
        EXPECT_EQ(r.exitCode, 0) << e.banner << "\n" << r.output;
    }
}

// Setting tim starts the countdown without sitting through the opening pop-up. From 6 the timer is
// at about 5.5 after the first wait, still white, and at about 4.5 after the second, red. The
// counter's flash is checked only as a change of colour just after the shot; its exact red is
// checked 2 s later, when the flash has settled.
TEST(Hud, TheTimerTurnsRedInItsLastFiveSecondsAndTheShotsCounterFlashesOnTheLastShot) {
    const auto r = tests::runGame(kLevel + tests::tempDir(), kStoredLevelOne + R"script(
set prefs level1Ammo int 1
frames 2
expect field Canvas/Timer Text color == "(1, 1, 1, 1)"
set field GameManager GameLogic Timer 6
set field GameManager GameLogic tim true
wait 0.5
expect field Canvas/Timer Text color == "(1, 1, 1, 1)"
wait 1
expect field Canvas/Timer Text color == "(1, 0.27, 0.2, 1)"
expect field Canvas/Ammo Text color == "(1, 0.9, 0.5, 1)"
click Canvas/Shoot
frames 2
expect field GameManager FPSPlayerController Ammo == 0
expect field Canvas/Ammo Text color != "(1, 0.9, 0.5, 1)"
wait 2
expect field Canvas/Ammo Text color == "(1, 0.27, 0.2, 1)"
)script");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// ---------------------------------------------------------------------------
// In the level scene itself

namespace {

// The real level scene in a world stepped directly, without the console, so that a test can
// measure rectangles and send touches. A test makes a new one for each combination it tries, so no
// state carries over.
struct HudWorld : tests::WorldTest {
    // The settings and the screen size go in before the scene loads, so that it starts up with
    // them; the two steps then give the layout frames to settle before anything is measured.
    explicit HudWorld(glm::ivec2 screen = {1280, 720}, bool leftHanded = false, float textScale = 1) : WorldTest(GAME_SOURCE_DATA_DIR) {
        prefs().setInt("levelSelected", 1);
        prefs().setInt(game::kLeftHandedKey, leftHanded ? 1 : 0);
        prefs().setFloat(game::kTextScaleKey, textScale);
        world().setScreenSize(screen);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // load is recorded here and the test carries on.
        EXPECT_TRUE(world().loadSceneNow("MainGame"));
        step(2);
    }
    engine::SceneObject* at(const std::string& path) { return world().findPath(path); }
};

// Walks up the parents from o, with o itself counted, so root is below itself. A null o gives
// false.
bool below(const engine::SceneObject* o, const engine::SceneObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// The screen rectangle (pixels, origin top left) that the meshes at and below
// root cover as the frame draws them, by their boxes.
engine::Rect drawnRect(engine::World& world, const engine::SceneObject& root) {
    const engine::SceneView view = engine::gatherScene(world);
    const glm::vec2 screen(world.screenSize());
    // The bounds start inside out, so the first corner sets both. If no mesh matches, the width
    // and height come out near -2e9: such a rectangle counts as apart from everything, and it is
    // the later check on the visible size that fails.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const engine::MeshDraw& d : view.meshes) {
        const auto* source = static_cast<const engine::MeshRenderer*>(d.source);
        // Draws without a source renderer cannot be traced to an object and are passed over.
        if (!source || !below(&source->object(), root)) continue;
        const engine::MeshBounds& b = engine::meshBounds(d.mesh);
        for (int c = 0; c < 8; ++c) {
            // The three bits of c choose the low or high side on x, y and z: c = 5 is binary 101
            // and takes hi.x, lo.y, hi.z.
            const glm::vec3 corner{c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z};
            const glm::vec4 clip = d.screen * view.projection * view.view * d.model * glm::vec4(corner, 1);
            const glm::vec2 ndc = glm::vec2(clip) / clip.w;
            // Clip space has y up and pixels have y down, hence 1 - ndc.y. On a 1280 x 720 screen
            // ndc (0, 0) becomes pixel (640, 360), and ndc y = 1 becomes the top row, 0.
            const glm::vec2 pixel{(ndc.x + 1) * 0.5f * screen.x, (1 - ndc.y) * 0.5f * screen.y};
            lo = glm::min(lo, pixel);
            hi = glm::max(hi, pixel);
        }
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// A gap along one axis is enough. Rectangles that merely share an edge count as apart: one ending
// at x = 10 and one starting there do not overlap.
bool apart(const engine::Rect& a, const engine::Rect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

}  // namespace

// For either hand, and with the largest text.
TEST(HudLayout, NothingOverlapsAndEveryControlIsAFingerWideOnEveryScreen) {
    // The crosshair has to stay last, as its width is read through rects.back() further down.
    const char* const elements[] = {"Canvas/Counter", "Canvas/Timer",        "Canvas/AmmoBox", "Canvas/Joystick/Ring",
                                    "Canvas/Sprint",  "Canvas/Shoot",        "Canvas/Jump",    "Canvas/Reload",
                                    "Canvas/Zoom",    "Canvas/ChangeWeapon", "Canvas/Action",  "LevelMenu/PauseButton",
                                    "Canvas/Crosshair"};
    for (const bool leftHanded : {false, true})
    for (const float textScale : {1.0f, 1.5f})
    for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(1560, 720), glm::ivec2(960, 400), glm::ivec2(1024, 768),
                              glm::ivec2(2400, 1080), glm::ivec2(720, 1280), glm::ivec2(1080, 2340)}) {
        HudWorld t(screen, leftHanded, textScale);
        // Screen pixels for one canvas unit. Dividing a size by it lets the same limits, 48 for a
        // control and 24 for the crosshair, hold on every screen.
        const float dp = t.at("Canvas")->component<engine::Canvas>()->scaleFactor(screen);
        // Measures anew on each call, because it runs again after the weapon is up and after
        // zooming. An element's own active flag is put back, so that measuring leaves the HUD as
        // it was.
        const auto layout = [&] {
            std::vector<std::pair<std::string, engine::Rect>> out;
            for (const char* path : elements) {
                engine::SceneObject* o = t.at(path);
                // A path that is not found shortens the list, and the size check after the call
                // reports it.
                if (!o) continue;
                const bool was = o->activeSelf();
                o->setActive(true);  // the buttons shown only where useful still get their place
                out.emplace_back(path, t.world().ui().rectOf(*o));
                o->setActive(was);
            }
            return out;
        };
        const std::vector<std::pair<std::string, engine::Rect>> rects = layout();
        ASSERT_EQ(rects.size(), std::size(elements));
        const std::string size = std::to_string(screen.x) + "x" + std::to_string(screen.y) + (leftHanded ? " left-handed" : "") +
                                 (textScale > 1 ? " with large text" : "");
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const engine::Rect& a = rects[i].second;
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= screen.x && a.y + a.height <= screen.y) << rects[i].first << " " << size;
            if (rects[i].first != "Canvas/Crosshair") {
                // The crosshair is no touch control and has its own, smaller limit below. The 1e-3
                // allows for rounding in the division.
                EXPECT_GE(std::min(a.width, a.height) / dp, 48 - 1e-3) << rects[i].first << " " << size;
            }
            // Starting at i + 1 compares each pair once and no element with itself.
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const engine::Rect& b = rects[j].second;
                // This local hides the function of the same name until the loop body ends; the
                // call in the pistol check lies outside it.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << rects[i].first << " and " << rects[j].first << " overlap at " << size;
            }
        }
        EXPECT_GE(rects.back().second.width / dp, 24) << "the crosshair, " << size;
        for (const char* figure : {"Canvas/Counter", "Canvas/Timer", "Canvas/Ammo"})
            EXPECT_NEAR(t.world().ui().scaleOf(*t.at(figure)) / dp, textScale, 1e-3) << figure << " grows with the text, " << size;

        // The pistol in the hand, as drawn, covers none of them, zoomed or not, and still shows.
        engine::SceneObject* pistol = t.at("!!!FPS Main/FPS Camera/Main Camera/Pistol");
        ASSERT_NE(pistol, nullptr);
        t.run(2.5);
        ASSERT_TRUE(pistol->activeInHierarchy()) << size;
        // The unzoomed pass must come first: the second pass presses Zoom in the same world and
        // nothing zooms back out.
        for (bool zoomed : {false, true}) {
            if (zoomed) {
                const glm::vec2 zoom = t.world().ui().rectOf(*t.at("Canvas/Zoom")).center();
                // Press and release go into separate frames, so that the button sees a touch begin
                // and then end.
                t.world().queueEvent({engine::InputEvent::Type::FingerDown, {}, 1, zoom});
                t.step();
                t.world().queueEvent({engine::InputEvent::Type::FingerUp, {}, 1, zoom});
                t.run(1.5);
                // Without this the second pass could measure the unzoomed pistol again and pass
                // for nothing.
                ASSERT_NEAR(engine::Camera::main(t.world())->fieldOfView, 40, 0.01f) << size;
            }
            // The rectangle encloses the meshes' boxes, not their exact outline, so it may be
            // somewhat larger than what is seen and the overlap check errs on the strict side.
            const engine::Rect weapon = drawnRect(t.world(), *pistol);
            const std::string how = size + (zoomed ? " zoomed" : "");
            for (const auto& [path, rect] : layout()) EXPECT_TRUE(apart(weapon, rect)) << "the pistol covers " << path << " at " << how;
            // Only the part on the screen counts: a weapon from y = 600 with a height of 300 on a
            // 720 high screen shows 720 - 600 = 120 pixels.
            const float shown = std::min(weapon.y + weapon.height, float(screen.y)) - std::max(weapon.y, 0.0f);
            const float across = std::min(weapon.x + weapon.width, float(screen.x)) - std::max(weapon.x, 0.0f);
            EXPECT_GE(std::min(shown, across) / dp, 48) << "the pistol hides at " << how;
        }
    }
}

// Both buttons are checked hidden first, then shown after the scene changes in play, so the HUD
// has to notice new objects without a reload.
TEST(Hud, WeaponShowsOnlyWithASecondWeaponAndUseOnlyWithSomethingToUse) {
    HudWorld t;
    t.run(2.5);
    EXPECT_FALSE(t.at("Canvas/ChangeWeapon")->activeSelf()) << "one pistol";
    EXPECT_FALSE(t.at("Canvas/Action")->activeSelf()) << "level 1 has nothing to use";

    engine::SceneObject* second = t.world().createObject("Rifle", t.at("!!!FPS Main/FPS Camera/Main Camera"));
    second->addComponent<kit::Weapon>();
    // Left inactive, as a weapon not in the hand; it must still count as the second one.
    second->setActive(false);
    // Placed under the level being played, with the tag that makes it something to use.
    t.world().createObject("Lever", t.at("Levels/Level1"))->setTag("Usable");
    t.run(0.6);
    EXPECT_TRUE(t.at("Canvas/ChangeWeapon")->activeSelf());
    EXPECT_TRUE(t.at("Canvas/Action")->activeSelf());
}

TEST(Hud, AButtonPressBuzzesOnlyWithVibrationOn) {
    for (bool on : {false, true}) {
        HudWorld t;
        // Written after the scene has loaded, so the press has to follow the setting as it is now
        // and not as it was at the start.
        t.prefs().setInt(game::kVibrationKey, on ? 1 : 0);
        // The counter belongs to no world, so the test compares the difference and not the total,
        // which may hold requests from before.
        const int before = engine::vibrationRequests();
        const glm::vec2 jump = t.world().ui().rectOf(*t.at("Canvas/Jump")).center();
        t.world().queueEvent({engine::InputEvent::Type::FingerDown, {}, 1, jump});
        t.step();
        t.world().queueEvent({engine::InputEvent::Type::FingerUp, {}, 1, jump});
        t.step();
        EXPECT_EQ(engine::vibrationRequests() - before, on ? 1 : 0) << on;
    }
}

// The pause button and the crosshair are not in this list, so nothing here is claimed about them
// and the banner.
TEST(HudLayout, AnAdBannerKeepsItsEdgeToItself) {
    const char* const elements[] = {"Canvas/Counter", "Canvas/Timer", "Canvas/AmmoBox", "Canvas/Joystick/Ring",
                                    "Canvas/Sprint",  "Canvas/Shoot", "Canvas/Jump",    "Canvas/Reload",
                                    "Canvas/Zoom",    "Canvas/ChangeWeapon", "Canvas/Action"};
    // On the narrow 480 x 1280 screen the banner reaches over the corner controls, which step aside.
    for (const bool leftHanded : {false, true})
    for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(720, 1280), glm::ivec2(960, 400), glm::ivec2(480, 1280)})
        for (int position : {kit::kBannerTop, kit::kBannerBottom}) {
            HudWorld t(screen, leftHanded);
            kit::AdAgent& sdk = kit::adAgent(t.world());
            sdk.mode = kit::AdAgent::Mode::Test;
            sdk.loadBanner(kit::kBannerSizeStandard, position);
            sdk.displayBanner();
            // The banner appears only after the agent's load delay; the extra 0.2 s leaves frames
            // for the HUD to make room before measuring.
            t.run(sdk.loadDelay + 0.2);
            engine::SceneObject* ad = t.at("AdsSdk/Banner");
            ASSERT_TRUE(ad && ad->activeInHierarchy());
            const engine::Rect b = t.world().ui().rectOf(*ad);
            for (const char* path : elements) {
                engine::SceneObject* o = t.at(path);
                // Buttons hidden at this moment are checked as well. They need not be hidden
                // again, since this world is dropped at the end of the pass.
                o->setActive(true);
                const engine::Rect a = t.world().ui().rectOf(*o);
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << path << " under the banner at " << screen.x << "x" << screen.y << ", position " << position;
            }
        }
}
