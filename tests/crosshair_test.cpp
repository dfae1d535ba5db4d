// The crosshair says what a shot fired now would meet: it turns to its
// on-target colour over a target (its ticks closing in), to a warning colour
// over the hostage, and back at rest elsewhere; it takes the player's style
// and colour at once, even from the pause panel.

#include <gtest/gtest.h>

#include <cmath>

#include "game/base/player_settings.h"
#include "game/control/hud.h"
#include "kit/controls/control_art.h"
#include "tests/support.h"

using namespace engine;
using game::LevelHud;
using State = LevelHud::CrosshairState;

namespace {

// Writes a colour the way the console scripts below compare it: four components in parentheses,
// wrapped in quotes because the value has spaces in it. Each component is rounded to four decimals
// and written without trailing zeros, so 0.25 becomes 0.25 and 1 becomes 1.
std::string text(Color c) {
    auto n = [](float v) {
        // to_string gives six decimals, so 0.5 starts as 0.500000. Stripping zeros stops at the
        // decimal point at the latest, which protects the zeros of a whole number: 10.000000
        // becomes "10." and then "10".
        std::string s = std::to_string(std::round(v * 1e4f) / 1e4f);
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return "\"(" + n(c.r) + ", " + n(c.g) + ", " + n(c.b) + ", " + n(c.a) + ")\"";
}

// Straight-line distance between two colours in RGB, with alpha left out. For components from 0 to
// 1 the largest value is about 1.73, black to white, so the 0.5 asked for below is a little under
// a third of that range.
float apart(Color a, Color b) { return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b)); }

// The choices the palette test walks through. A colour added to the enum is not covered until it
// is listed here too.
constexpr game::CrosshairColor kRestingChoices[] = {game::CrosshairColor::White, game::CrosshairColor::Yellow, game::CrosshairColor::Green,
                                                    game::CrosshairColor::Magenta};

}  // namespace

TEST(CrosshairPalette, OnTargetAndHostageStandApartFromEveryRestingChoiceAndEachOther) {
    const game::CrosshairPalette& p = game::kCrosshairPalette;
    // This pair does not depend on the resting choice, so one check outside the loop is enough.
    EXPECT_GT(apart(p.onTarget, p.hostage), 0.5f);
    for (game::CrosshairColor resting : kRestingChoices) {
        const Color rest = game::crosshairTint(resting, State::None);
        // The enum's numeric value doubles as the index into the palette's resting array, so
        // reordering either one alone breaks this.
        EXPECT_EQ(rest, p.resting[static_cast<int>(resting)]);
        for (State s : {State::OnTarget, State::Hostage})
            EXPECT_GT(apart(game::crosshairTint(resting, s), rest), 0.5f) << static_cast<int>(resting) << " in state " << static_cast<int>(s);
    }
}

// ---------------------------------------------------------------------------
// Played in the level scene

namespace {

using T = InputEvent::Type;

// Level 1 loaded and settled, made as a local object inside a test rather than through TEST_F. hud
// and mark point into the loaded scene, so they are looked up after the load and hold only while
// that scene lives. The constructor uses EXPECT because gtest's ASSERT macros cannot return from a
// constructor.
struct LevelOne : tests::WorldTest {
    LevelOne() : WorldTest(GAME_SOURCE_DATA_DIR) {
        // Level and screen size are set before the load, so the scene has both from its first
        // frame.
        prefs().setInt("levelSelected", 1);
        world().setScreenSize({1280, 720});
        EXPECT_TRUE(world().loadSceneNow("MainGame"));
        run(2.5);  // the pistol is in hand
        hud = world().findPath("Canvas")->component<LevelHud>();
        mark = world().findPath("Canvas/Crosshair");
    }
    // Read from the layout at each call, so it follows the crosshair's changes in size.
    float width() { return world().ui().rectOf(*mark).width; }
    Color color() { return mark->component<Image>()->color; }
    LevelHud* hud = nullptr;
    SceneObject* mark = nullptr;
};

}  // namespace

TEST(Crosshair, SweepingTheViewAcrossLevelOnesBottleTurnsItOnTargetAndBackAfter) {
    LevelOne t;
    // Measured before the sweep; both later width checks are relative to it.
    const float restWidth = t.width();
    EXPECT_EQ(t.hud->crosshairState, State::None) << "the bottle stands to the right of the start direction";
    EXPECT_EQ(t.color(), game::kCrosshairPalette.resting[0]);

    // A slow drag to the right on the look pad, a pixel every other frame, whatever the look's rate.
    glm::vec2 finger{640, 420};
    t.world().queueEvent({T::FingerDown, {}, 1, finger});
    // The press gets a frame of its own before the first move.
    t.step();
    // Loop passes at which the crosshair first went on target and first came back; -1 means not
    // seen yet.
    int onAt = -1, offAt = -1;
    // At most 600 passes, from x = 640 to 1240, which stays inside the 1280 pixel screen. The loop
    // ends early once the crosshair has left the target.
    for (int i = 0; finger.x < 1240 && offAt < 0; ++i) {
        finger.x += 1;
        t.world().queueEvent({T::FingerMove, {}, 1, finger});
        t.step(2);
        ASSERT_NE(t.hud->crosshairState, State::Hostage);
        // Colour and width are checked in the very frame pair that first reports the target, so a
        // late change of either would fail.
        if (onAt < 0 && t.hud->crosshairState == State::OnTarget) {
            onAt = i;
            EXPECT_EQ(t.color(), game::kCrosshairPalette.onTarget);
            EXPECT_NEAR(t.width(), restWidth * t.hud->onTargetScale, 0.5f) << "the ticks close in";
        }
        // None counts as leaving only after the target was met; the None frames before the bottle
        // are ignored. A pass that has just set onAt is in state OnTarget, so offAt is later than
        // onAt whenever it is set.
        if (onAt >= 0 && t.hud->crosshairState == State::None) offAt = i;
    }
    t.world().queueEvent({T::FingerUp, {}, 1, finger});
    ASSERT_GE(onAt, 0) << "the sweep crossed the bottle";
    // A sweep that ended while still on the bottle leaves offAt at -1 and fails here.
    ASSERT_GT(offAt, onAt) << "and went past it";
    // The finger's release is queued but no frame has run since, so these two read the frame in
    // which the crosshair came off the target.
    EXPECT_EQ(t.color(), game::kCrosshairPalette.resting[0]);
    EXPECT_NEAR(t.width(), restWidth, 0.5f);
}

TEST(Crosshair, TheChosenStyleIsDrawnAtOnce) {
    LevelOne t;
    auto* art = t.mark->component<kit::ControlArt>();
    auto* image = t.mark->component<Image>();
    using S = kit::ControlArt::Shape;
    struct Case {
        game::CrosshairStyle style;
        S shape;
    };
    // Each style differs from the one before it, so every pass has to produce a new texture; the
    // same style twice in a row would give the comparison below nothing to show.
    for (const Case& c : {Case{game::CrosshairStyle::Dot, S::CrosshairDot}, Case{game::CrosshairStyle::Circle, S::CrosshairCircle},
                          Case{game::CrosshairStyle::Ticks, S::Crosshair}}) {
        // Holding a shared_ptr keeps the old texture alive, so a new one cannot be given the same
        // address and pass for the old.
        const std::shared_ptr<Texture> before = image->texture;
        t.prefs().setInt(game::kCrosshairStyleKey, static_cast<int>(c.style));
        t.step();
        EXPECT_EQ(art->shape, c.shape);
        // Fatal, since the width is read through this pointer below.
        ASSERT_NE(image->texture, nullptr);
        EXPECT_NE(image->texture, before) << "drawn again";
        EXPECT_EQ(image->texture->width, 40) << "a texel to a screen pixel at its resting size";
    }
}

// Through the console, as a player's session runs.

namespace {

// Shared beginnings of command line and script lines: a temporary data folder is appended to the
// first, an expected value to the other two.
const std::string kLevel = "--scene MainGame --data-dir ";
const std::string kState = "expect field Canvas LevelHud crosshairState == ";
const std::string kColor = "expect field Canvas/Crosshair Image color == ";

}  // namespace

TEST(Crosshair, ItWarnsWhileTheHostageIsInTheLineOfFire) {
    const std::string hostage = text(game::kCrosshairPalette.hostage);
    // Levels 11 and 17 open facing the hostage; a long drag to the side turns well away from him.
    for (int level : {11, 17}) {
        // The opening view must show the hostage state and colour. The drag then covers 800
        // pixels, with a frame between press, move and release so that each is seen separately,
        // and a second passes before both are expected to differ. What follows the hostage is left
        // open, hence != rather than a named state.
        const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs levelSelected int " + std::to_string(level) + "\nwait 2.5\n" +
                                                                     kState + "Hostage\n" + kColor + hostage + "\n"
                                                                     "touch down 3 400 420\nframes 1\ntouch move 3 1200 420\nframes 1\n"
                                                                     "touch up 3 1200 420\nwait 1\n"
                                                                     "expect field Canvas LevelHud crosshairState != Hostage\n"
                                                                     "expect field Canvas/Crosshair Image color != " + hostage + "\n");
        EXPECT_EQ(r.exitCode, 0) << level << "\n" << r.output;
    }
}

// Yaw 0 is checked before and after 16.7 degrees, which is atan(0.3). The resting colour must be
// entry 1, the player's choice, both times, while the on-target colour is the same whatever was
// chosen.
TEST(Crosshair, LevelOnesBottleTurnsItOnTargetInThePlayersColourChoice) {
    // The view is turned through the look's own field: the bottle's bearing is
    // known (atan(1.5 / 5) from the spawn), the look pad's rate per pixel is its own concern.
    const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs levelSelected int 1\nset prefs settingsCrosshairColor int 1\nwait 2.5\n" +
                                                                 kState + "None\n" + kColor + text(game::kCrosshairPalette.resting[1]) +
                                                                 "\nset field \"!!!FPS Main/FPS Camera\" SmoothMouseLook rotationX 16.7\nwait 1\n" +
                                                                 kState + "OnTarget\n" + kColor + text(game::kCrosshairPalette.onTarget) +
                                                                 "\nset field \"!!!FPS Main/FPS Camera\" SmoothMouseLook rotationX 0\nwait 1\n" +
                                                                 kState + "None\n" + kColor + text(game::kCrosshairPalette.resting[1]) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Both settings are written while the panel is open and get one frame to show. Shape and colour
// are then checked twice, so a change lost on resuming would fail as well as one held back until
// then.
TEST(Crosshair, AChangeInThePausePanelShowsWhileStillPausedAndAfterResuming) {
    const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs levelSelected int 1\nwait 3.5\n"
                                                             "click LevelMenu/PauseButton\nframes 3\nexpect active LevelMenu/PausePanel\n"
                                                             "set prefs settingsCrosshairStyle int 2\nset prefs settingsCrosshairColor int 3\nframes 1\n"
                                                             "expect field Canvas/Crosshair ControlArt shape == CrosshairCircle\n" +
                                                                 kColor + text(game::kCrosshairPalette.resting[3]) +
                                                                 "\nclick LevelMenu/PausePanel/Card/Resume\nframes 3\n"
                                                                 "expect inactive LevelMenu/PausePanel\n"
                                                                 "expect field Canvas/Crosshair ControlArt shape == CrosshairCircle\n" +
                                                                 kColor + text(game::kCrosshairPalette.resting[3]) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
