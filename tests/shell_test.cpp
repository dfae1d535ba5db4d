// First-run progress defaults, budgets brought up to this build's, and the scene fade.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "tests/support.h"

using namespace engine;
using game::Fader;
using game::GlobalGameObject;

namespace {

// Runs on the game's own scenes, so the names loaded below must exist in its data. The one test
// that needs other scenes uses the plain WorldTest.
struct GameWorld : tests::WorldTest {
    GameWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {}
};

// Expected budgets by level, with level 1 at index 0: level 3 has 8 shots and 22 seconds. They are
// written out here, so a changed budget in the game fails these tests until both agree. Raise
// kLevelDataVersion with such a change, since a store that already carries the current version
// keeps its old numbers.
const int kAmmo[] = {6, 6, 8, 7, 9, 11, 9, 11, 10, 12, 10, 12, 10, 14, 10, 10, 10, 12, 9, 13};
const float kTime[] = {30, 12, 22, 12, 17, 60, 17, 18, 19, 15, 12, 16, 12, 25, 25, 10, 9, 60, 7, 17};

// Returns null once the overlay is gone, which the tests read as the end of a fade. Look it up
// again after a step rather than keep the pointer, because the overlay removes itself.
Fader* fader(World& w) {
    SceneObject* o = w.findPath("Fader");
    return o ? o->component<Fader>() : nullptr;
}

}  // namespace

TEST(Progress, AFreshStoreGetsTheWholeDefaultTableOnce) {
    GameWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Splash"));
    EXPECT_FALSE(t.prefs().has("settingsDone17")) << "defaults are written when the component starts";
    t.step();
    Prefs& p = t.prefs();
    EXPECT_EQ(p.getInt("settingsDone17"), 2000);
    for (int level = 1; level <= 20; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(p.getInt("level" + std::to_string(level) + "Locked"), level == 1 ? 0 : 1);
        EXPECT_EQ(p.getInt("level" + std::to_string(level) + "Ammo"), kAmmo[level - 1]);
        // The time keys begin with a capital L, unlike the lock and ammunition keys. The entry
        // must exist before it is dereferenced, and its stored type is checked as well as its
        // value: a time saved as an integer would be a different entry even if it read back as the
        // same number.
        ASSERT_TRUE(p.get("Level" + std::to_string(level) + "Time"));
        EXPECT_TRUE(std::holds_alternative<float>(*p.get("Level" + std::to_string(level) + "Time")));
        EXPECT_FLOAT_EQ(p.getFloat("Level" + std::to_string(level) + "Time"), kTime[level - 1]);
    }
    // An absent integer reads as 0, so has() is needed to tell a level never chosen from a stored
    // 0.
    EXPECT_FALSE(p.has("levelSelected"));
    EXPECT_EQ(p.getInt("levelSelected"), 0);
    EXPECT_EQ(p.getInt("levelDataVersion"), game::kLevelDataVersion);
    EXPECT_FALSE(p.has("level1Stars")) << "no stars before the first win";
    EXPECT_FALSE(p.dirty()) << "saved once, after all writes";
}

TEST(Progress, AStoreWithTheMarkerIsLeftAlone) {
    GameWorld t;
    // The value 7 differs from the 2000 a fresh store gets, so the test shows that the marker's
    // presence counts and not its number. Level 3 is open here but locked in the defaults, so a
    // rewrite of the table would show.
    t.prefs().setInt("settingsDone17", 7);
    t.prefs().setInt("level3Locked", 0);
    ASSERT_TRUE(t.world().loadSceneNow("Splash"));
    t.step();
    EXPECT_EQ(t.prefs().getInt("settingsDone17"), 7);
    EXPECT_EQ(t.prefs().getInt("level3Locked"), 0);
    EXPECT_FALSE(t.prefs().has("level5Locked")) << "missing keys are not filled in again";
    // A missing lock reads as 0, the same value as an open level.
    EXPECT_EQ(t.prefs().getInt("level5Locked"), 0);
}

TEST(Progress, AStoreOfOlderBudgetsGetsThisBuildsAmmunitionAndTimeAndKeepsItsProgress) {
    struct Case {
        const char* name;
        int storedVersion;  // 0: absent, as in a store from before versions
        bool rewritten;
    };
    // The first two cases differ only while kLevelDataVersion is at least 2: at 1 the older
    // version would be 0, which stores no version at all.
    for (const Case& c : {Case{"no version", 0, true}, Case{"an older version", game::kLevelDataVersion - 1, true},
                          Case{"this build's version", game::kLevelDataVersion, false}}) {
        SCOPED_TRACE(c.name);
        GameWorld t;
        Prefs& p = t.prefs();
        p.setInt("settingsDone17", 2000);
        if (c.storedVersion > 0) p.setInt("levelDataVersion", c.storedVersion);
        for (int level = 1; level <= 20; ++level) {
            // 99 shots and 1.5 s appear in neither table, so a budget left alone cannot be
            // mistaken for one brought up to date. Likewise levels 1 to 4 are open where the
            // defaults open only level 1, so progress that was reset would show.
            p.setInt("level" + std::to_string(level) + "Ammo", 99);
            p.setFloat("Level" + std::to_string(level) + "Time", 1.5f);
            p.setInt("level" + std::to_string(level) + "Locked", level <= 4 ? 0 : 1);
        }
        p.setInt("level3Stars", 2);
        p.setInt("level3BestShots", 5);
        p.setInt("level3BestSeconds", 12);
        p.setInt("levelSelected", 3);
        // Saving first leaves the store with no pending writes, so the dirty check at the end
        // speaks only for what the scene's start wrote.
        ASSERT_TRUE(p.save());
        ASSERT_TRUE(t.world().loadSceneNow("Splash"));
        t.step();
        EXPECT_EQ(p.getInt("levelDataVersion"), c.rewritten ? game::kLevelDataVersion : c.storedVersion);
        for (int level = 1; level <= 20; ++level) {
            SCOPED_TRACE(level);
            EXPECT_EQ(p.getInt("level" + std::to_string(level) + "Ammo"), c.rewritten ? kAmmo[level - 1] : 99);
            EXPECT_FLOAT_EQ(p.getFloat("Level" + std::to_string(level) + "Time"), c.rewritten ? kTime[level - 1] : 1.5f);
            EXPECT_EQ(p.getInt("level" + std::to_string(level) + "Locked"), level <= 4 ? 0 : 1);
        }
        EXPECT_EQ(p.getInt("level3Stars"), 2);
        EXPECT_EQ(p.getInt("level3BestShots"), 5);
        EXPECT_EQ(p.getInt("level3BestSeconds"), 12);
        EXPECT_EQ(p.getInt("levelSelected"), 3);
        EXPECT_EQ(p.getInt("settingsDone17"), 2000);
        EXPECT_FALSE(p.dirty()) << "saved at once";
    }
}

TEST(Progress, EveryLaterSceneBringsACopyThatRemovesItself) {
    GameWorld t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Splash"));
    t.step();
    // This pointer is the measure for the later scenes: the count of 1 alone would also hold if
    // the new copy stayed and the old one, with its state, were removed.
    GlobalGameObject* first = GlobalGameObject::instance();
    ASSERT_NE(first, nullptr);
    for (const char* scene : {"MainMenu", "LevelFailed", "MainGame"}) {
        // Unlike loadSceneNow, this load is carried out during the steps that follow, which also
        // give the scene's own copy time to remove itself.
        ASSERT_TRUE(w.loadScene(scene));
        t.step(2);
        EXPECT_EQ(w.activeScene(), scene);
        EXPECT_EQ(w.findAllPath("GlobalGameObject").size(), 1u) << scene;
        EXPECT_EQ(GlobalGameObject::instance(), first) << scene;
    }
    int written = 0;
    // Each match adds 1, so the sum counts the log lines that report written defaults. Copies from
    // later scenes must not add any.
    for (const std::string& line : log::lines()) written += line.find("level defaults written") != std::string::npos;
    EXPECT_LE(written, 1);
}

TEST(Fade, CoversAfterLn11OverDampThenFadesInOverTheNewSceneAndGoes) {
    GameWorld t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("LoadingMenu"));
    t.step();
    game::SceneFade::Fade(w, "MainMenu", game::kBlack, 3);
    const double start = w.time().unscaledTime;
    double loadedAt = -1;
    float lastAlpha = 0;
    // The 5 s limit ends the loop if the fade gets stuck. A normal run leaves it once the scene
    // has loaded and the overlay has gone, about 1.6 s in.
    while (w.time().unscaledTime - start < 5) {
        t.step();
        // Keeps the alpha of the last frame that still had an overlay, since it cannot be read
        // afterwards. A value below 0.1 shows that the overlay faded out and was not cut off while
        // still visible.
        if (Fader* f = fader(w)) lastAlpha = f->alpha;
        if (loadedAt < 0 && w.activeScene() == "MainMenu") loadedAt = w.time().unscaledTime - start;
        if (loadedAt >= 0 && !fader(w)) break;
    }
    // ln 11 is about 2.398, so damp 3 covers the screen in about 0.8 s. The time is inversely
    // proportional to damp: 0.5 takes about 4.8 s.
    const double expected = std::log(11.0) / 3;
    EXPECT_NEAR(loadedAt, expected, 0.05) << "the screen is covered, then the scene loads";
    const double gone = w.time().unscaledTime - start;
    EXPECT_NEAR(gone - loadedAt, expected, 0.1) << "the fade-in takes about as long";
    EXPECT_EQ(w.findPath("Fader"), nullptr);
    EXPECT_LT(lastAlpha, 0.1f);
}

TEST(Fade, StandsStillAtTimeScaleZeroAndTheColourAlphaScalesIt) {
    GameWorld t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("LoadingMenu"));
    game::SceneFade::Fade(w, "MainMenu", {0, 0, 0, 0.5f}, 3);
    t.step(10);
    // Ten frames put the fade part of the way, so both a fade that runs on and one that starts
    // over would change this value during the 300 frames at time scale 0.
    const float alpha = fader(w)->alpha;
    w.time().timeScale = 0;
    t.step(300);
    EXPECT_FLOAT_EQ(fader(w)->alpha, alpha);
    EXPECT_EQ(w.activeScene(), "LoadingMenu");
    w.time().timeScale = 1;
    float most = 0;
    for (int i = 0; i < 300 && w.findPath("Fader"); ++i) {
        t.step();
        // Coverage rises to its peak and falls again after the load, so the largest value is kept.
        // It is the overlay's alpha times the colour's: 1 × 0.5 at the peak.
        most = std::max(most, w.gui().coverage());
    }
    EXPECT_EQ(w.activeScene(), "MainMenu");
    EXPECT_NEAR(most, 0.5f, 1e-4) << "a colour with alpha 0.5 never covers more than half";
}

TEST(Fade, AnyCompletedLoadTurnsEveryKeptOverlayToFadingIn) {
    GameWorld t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("LoadingMenu"));
    // An overlay that is waiting for its own load, and a load it did not ask for.
    game::SceneFade::Fade(w, "LevelFailed", game::kBlack, 0);
    // Damp 0 keeps the overlay from advancing, so it never reaches its own load. It is set half
    // visible and kept alive by hand, so that it is still there when the other scene arrives.
    Fader* f = fader(w);
    f->alpha = 0.5f;
    f->object().keepAlive();
    ASSERT_TRUE(w.loadScene("MainMenu"));
    t.step();
    EXPECT_EQ(w.activeScene(), "MainMenu");
    // The same object must have survived the load; a new overlay would say nothing about the kept
    // one.
    ASSERT_EQ(fader(w), f);
    EXPECT_TRUE(f->isFadeIn);
}

TEST(Fade, OfSeveralUnderWayTheFirstToCoverLoadsAloneAndIsThePendingScene) {
    struct Case {
        const char* name;
        float firstDamp;
        int framesBetween;  // before the second fade starts
        float secondDamp;
        const char* loads;
    };
    // Times to cover decide the third case: damp 6 needs about 0.4 s and damp 3 about 0.8 s, so a
    // head start of two frames is not enough. With equal damps the earlier start wins, and in the
    // same frame the order of the calls decides.
    const Case cases[] = {
        {"started in the same frame: the first", 3, 0, 3, "LevelComplete"},
        {"the same damp: the one started first", 3, 12, 3, "LevelComplete"},
        {"a faster one started later overtakes", 3, 2, 6, "LevelFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld t;
        World& w = t.world();
        ASSERT_TRUE(w.loadSceneNow("LoadingMenu"));
        EXPECT_EQ(game::SceneFade::pendingScene(w), "");
        // The log outlives each case's world, so the load lines of the case before would spoil the
        // count below.
        log::clear();
        game::SceneFade::Fade(w, "LevelComplete", game::kBlack, c.firstDamp);
        t.step(c.framesBetween);
        game::SceneFade::Fade(w, "LevelFailed", game::kBlack, c.secondDamp);
        for (int i = 0; i < 120 && w.activeScene() == "LoadingMenu"; ++i) {
            // Asked before each step, so the winner must be named from the first frame on, even in
            // the case where the later fade has yet to overtake the first.
            EXPECT_EQ(game::SceneFade::pendingScene(w), c.loads) << "frame " << i;
            t.step();
        }
        // The extra frames give the losing fade the chance to load its scene too, which the sum of
        // 1 below would reveal.
        t.step(5);
        EXPECT_EQ(w.activeScene(), c.loads);
        EXPECT_EQ(log::contains("scene loaded: LevelComplete") + log::contains("scene loaded: LevelFailed"), 1) << "one scene per change";
    }
}

TEST(Fade, ToASceneOutsideTheBuildListIsAbandonedAndTheSceneGoesOn) {
    GameWorld t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("LoadingMenu"));
    log::clear();
    game::SceneFade::Fade(w, "Credits", game::kBlack, 3);
    // Two seconds are well past the 0.8 s that damp 3 needs to cover the screen, so the load has
    // been tried and refused by then. The overlay must go as well, or the player would be left
    // behind a black screen.
    t.run(2);
    EXPECT_EQ(w.findPath("Fader"), nullptr);
    EXPECT_EQ(w.activeScene(), "LoadingMenu");
    EXPECT_TRUE(log::contains("cannot load scene \"Credits\""));
    EXPECT_TRUE(log::contains("fade to \"Credits\" abandoned"));
    EXPECT_FLOAT_EQ(w.gui().coverage(), 0);
}

TEST(Fade, TheDemoStartButtonFadesToItsSceneInItsColour) {
    // The plain world has the small scenes Order and Other, which this test fades between.
    tests::WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Order"));
    auto* demo = w.createObject("Start")->addComponent<game::DemoScript>();
    demo->scene = "Other";
    demo->loadToColor = game::kBlack;
    t.step();
    // The last draw of the frame is the button. Its rectangle is checked because the touch below
    // aims at its centre: (50, 15) in a box of 100 by 30.
    const auto draws = w.gui().lastFrame();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().kind, Gui::Draw::Kind::Button);
    EXPECT_EQ(draws.back().text, "Start");
    EXPECT_EQ(draws.back().rect, (Rect{0, 0, 100, 30}));
    // Press and release go in separate frames, so the button sees the finger down before it sees
    // it lift.
    w.queueEvent({InputEvent::Type::FingerDown, {}, 0, {50, 15}});
    t.step();
    w.queueEvent({InputEvent::Type::FingerUp, {}, 0, {50, 15}});
    t.step();
    Fader* f = fader(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fadeScene, "Other");
    EXPECT_FLOAT_EQ(f->fadeDamp, 0.5f);
    EXPECT_EQ(f->fadeColor, (Color{0, 0, 0, 1}));
    // 4.6 s and then 5.0 s lie on either side of ln 11 / 0.5, about 4.8 s, so the change of scene
    // is caught between the two checks.
    t.run(4.6);
    EXPECT_EQ(w.activeScene(), "Order") << "damp 0.5 covers after about 4.8 s";
    t.run(0.4);
    EXPECT_EQ(w.activeScene(), "Other");
}
