// The level controller: set-up from the store, the timer, the counters and
// the two ways a level ends.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/level/level.h"
#include "tests/support.h"

using namespace engine;
using game::GameLogic;

namespace {

// The level scene of the game, entered with a chosen level.
struct LevelWorld : tests::WorldTest {
    // Brings the scene to the state after its first frame, so each test starts with the level
    // already set up.
    explicit LevelWorld(int levelSelected) : WorldTest(GAME_SOURCE_DATA_DIR) {
        // Has to come before the scene is loaded, as the level is chosen during set-up. A negative
        // argument writes nothing and leaves the key as it was.
        if (levelSelected >= 0) prefs().setInt("levelSelected", levelSelected);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(world().loadSceneNow("MainGame"));
        step(1, 0.02f);
        logic = world().findPath("GameManager")->component<GameLogic>();
    }
    // Looks the object up on each call, so it needs the level scene to be the one loaded; findPath
    // gives null for a path that does not exist.
    std::string timerText() { return world().findPath("Canvas/Timer")->component<Text>()->text; }
    std::string counterText() { return world().findPath("Canvas/Counter")->component<Text>()->text; }
    // Points into the world's scene and is not owned here.
    GameLogic* logic = nullptr;
};

}  // namespace

TEST(Level, SetUpShowsTheChosenLevelAndPlacesThePlayer) {
    LevelWorld t(3);
    World& w = t.world();
    // Read from the game's data, so the test follows a changed time limit.
    const float limit = game::levelDefaults(GAME_SOURCE_DATA_DIR, 3).time;
    EXPECT_EQ(t.logic->level, 3);
    EXPECT_FLOAT_EQ(t.logic->Timer, limit);
    EXPECT_TRUE(w.findPath("Levels/Level3")->activeSelf());
    for (int other : {1, 2, 4, 20}) EXPECT_FALSE(w.findPath("Levels/Level" + std::to_string(other))->activeSelf());
    EXPECT_EQ(w.findPath("!!!FPS Main/!!!FPS Player")->position(), w.findPath("Levels/Level3/SpawnPoint")->position());
    const std::size_t targets = w.findPath("Levels/Level3/Targets")->children().size();
    EXPECT_EQ(t.logic->BottlesToDestroy, static_cast<int>(targets)) << "each target of the level counts itself in";
    EXPECT_EQ(t.counterText(), "0/" + std::to_string(targets));

    // A full second of frames with tim still false must take nothing off the timer.
    t.step(50, 0.02f);
    EXPECT_FLOAT_EQ(t.logic->Timer, limit) << "the timer waits for tim";
    t.logic->tim = true;
    t.step(1, 0.02f);
    // The text drops the fraction: with a limit of 30, one frame leaves 29.98 and shows " 29". The
    // leading space belongs to the text.
    EXPECT_EQ(t.timerText(), " " + std::to_string(static_cast<int>(limit) - 1));
}

// 0 and 21 lie just outside the range on either side.
TEST(Level, AStoredLevelOutsideOneToTwentyPlaysLevelOne) {
    for (int selected : {0, 21, -3}) {
        // Otherwise the message logged in an earlier pass would satisfy the check below.
        log::clear();
        LevelWorld t(selected);
        EXPECT_EQ(t.logic->level, 1) << selected;
        EXPECT_TRUE(t.world().findPath("Levels/Level1")->activeSelf());
        EXPECT_TRUE(log::contains("not a level of this scene: playing level 1"));
    }
}

TEST(Level, TheLastSecondShowsZeroAndTheLossStartsAtMinusOne) {
    LevelWorld t(1);
    t.logic->Timer = 1.0f;
    t.logic->tim = true;
    bool sawZero = false;
    // The controller clears tim when the loss starts, and that ends the loop.
    while (t.logic->tim) {
        t.step(1, 0.02f);
        // Leaves out the frame in which tim is cleared, since the text has moved on to -1 by then.
        if (t.logic->tim) {
            EXPECT_GT(t.logic->Timer, -1.0f);
            // Cutting the fraction rounds towards zero, so everything from 0.98 down to just above
            // -1 shows as 0, for nearly two seconds.
            EXPECT_EQ(t.timerText(), " 0");
            sawZero = true;
        }
    }
    EXPECT_TRUE(sawZero);
    EXPECT_LE(t.logic->Timer, -1.0f);
    // One frame can overshoot by up to 0.02; the rest is room for rounding.
    EXPECT_GT(t.logic->Timer, -1.03f) << "the loss starts on the first frame at -1 or less";
    EXPECT_EQ(t.logic->Seconds, -1);
    EXPECT_EQ(t.timerText(), " -1");
    // 2.9 s is still short of the 3 s wait, and the 0.15 s further down passes it.
    t.run(2.9, 0.02f);
    EXPECT_EQ(t.world().findPath("Fader"), nullptr);
    EXPECT_EQ(t.timerText(), " -1") << "the text keeps its value while the loss waits";
    t.run(0.15, 0.02f);
    ASSERT_NE(t.world().findPath("Fader"), nullptr);
    EXPECT_EQ(t.world().findPath("Fader")->component<game::Fader>()->fadeScene, "LevelFailed");
    t.run(1, 0.02f);
    EXPECT_EQ(t.world().activeScene(), "LevelFailed");
}

TEST(Level, RobotKilledCountsAndWinsOnlyOnEqualCounts) {
    {
        LevelWorld t(1);
        // Set by hand over what the scene counted, so the result does not depend on how many
        // targets the level has.
        t.logic->BottlesToDestroy = 3;
        t.logic->BottleDestroyed = 2;
        t.logic->RobotKilled();
        EXPECT_EQ(t.counterText(), "3/3") << "rewritten at once";
        // 3.95 s and then 0.1 s more enclose the 4 s between the win and its fade.
        t.run(3.95, 0.02f);
        EXPECT_EQ(t.world().findPath("Fader"), nullptr);
        t.run(0.1, 0.02f);
        ASSERT_NE(t.world().findPath("Fader"), nullptr);
        EXPECT_EQ(t.world().findPath("Fader")->component<game::Fader>()->fadeScene, "LevelComplete");
    }
    {
        LevelWorld t(1);
        // One kill against zero targets gives 1 and 0, past the goal but not equal to it.
        t.logic->BottlesToDestroy = 0;
        t.logic->RobotKilled();
        EXPECT_EQ(t.counterText(), "1/0");
        // Longer than the 4 s a win would wait, so a fade on its way would have appeared.
        t.run(5, 0.02f);
        EXPECT_EQ(t.world().findPath("Fader"), nullptr) << "counts are compared for equality only";
    }
}

TEST(Level, AWinDoesNotStopTheTimerSoBothSequencesRun) {
    LevelWorld t(1);
    t.logic->BottlesToDestroy = 1;
    t.logic->Timer = 0.5f;
    t.logic->tim = true;
    t.logic->RobotKilled();  // win fade 4 s from now
    t.run(1.6, 0.02f);       // the timer reaches -1 about 1.5 s from now: loss fade about 4.5 s from now
    EXPECT_FALSE(t.logic->tim);
    // 4.2 s since the kill: the win's fade is there, the loss's is due at about 4.5 s.
    t.run(2.6, 0.02f);
    EXPECT_EQ(t.world().findAllPath("Fader").size(), 1u);
    // At 4.6 s both have begun.
    t.run(0.4, 0.02f);
    EXPECT_EQ(t.world().findAllPath("Fader").size(), 2u) << "no sequence cancels another";
}

// The kill comes before the freeze, so a wait it started must stand still as well as the timer.
TEST(Level, TimeScaleZeroFreezesTheTimerAndTheWaits) {
    LevelWorld t(1);
    t.logic->tim = true;
    t.logic->Timer = 0.5f;
    t.logic->RobotKilled();
    t.world().time().timeScale = 0;
    // Frames go on being run, but at scale 0 they add no game time.
    t.run(10, 0.02f);
    EXPECT_FLOAT_EQ(t.logic->Timer, 0.5f);
    EXPECT_EQ(t.world().findPath("Fader"), nullptr);
}

TEST(LevelBlackBox, TheChosenLevelPlacesThePlayerAndTheTimerFailsTheLevel) {
    // Lost a second past the limit, the fade begins 3 s later; half a second into it the level still shows.
    const int limit = static_cast<int>(game::levelDefaults(GAME_SOURCE_DATA_DIR, 4).time);
    // The .5 joins the number before it: a limit of 30 gives wait 34.5, made up of 31 s to reach
    // -1, 3 s of waiting and half a second of fade. The two distances show that the player stands
    // at level 4's spawn point and was not left at level 1's.
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 4
frames 1
expect active Levels/Level4
expect distance "!!!FPS Main/!!!FPS Player" Levels/Level4/SpawnPoint < 0.001
expect distance "!!!FPS Main/!!!FPS Player" Levels/Level1/SpawnPoint > 50
expect field GameManager GameLogic Timer == )" + std::to_string(limit) + R"(
set field GameManager GameLogic tim true
wait )" + std::to_string(limit + 4) + R"(.5
expect scene MainGame
until scene LevelFailed 1
print time
expect prefs level1Locked == 0
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
