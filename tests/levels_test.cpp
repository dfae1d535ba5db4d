// Every level of the level scene, played through the console as a black box.

#include <gtest/gtest.h>

#include "game/level/level.h"
#include "tests/support.h"

using namespace engine;

namespace {

// The number of targets of a level, read from the level scene itself.
int targetsOf(int level) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", level);
    t.world().loadSceneNow("MainGame");
    t.step(1);
    SceneObject* targets = t.world().findPath("Levels/Level" + std::to_string(level) + "/Targets");
    return targets ? static_cast<int>(targets->children().size()) : 0;
}

class EveryLevel : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(EveryLevel, LeftAloneItFailsAndWithEveryTargetHitItIsWon) {
    const int level = GetParam();
    const int targets = targetsOf(level);
    ASSERT_GT(targets, 0);
    const std::string start = "set prefs levelSelected int " + std::to_string(level) +
                              "\nframes 1\nset field GameManager GameLogic tim true\n";

    auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(),
                            start + "expect field GameManager GameLogic BottlesToDestroy == " + std::to_string(targets) +
                                "\nuntil scene LevelFailed 70\nexpect log scene loaded: LevelFailed\n");
    EXPECT_EQ(r.exitCode, 0) << "level " << level << " left alone\n" << r.output;

    std::string hits;
    for (int i = 0; i < targets; ++i)
        hits += "set field Levels/Level" + std::to_string(level) + "/Targets/#" + std::to_string(i) + " destruction Hit true\n";
    r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(),
                       start + hits + "frames 2\nexpect field GameManager GameLogic BottleDestroyed == " +
                           std::to_string(targets) + "\nuntil scene LevelComplete 10\n");
    EXPECT_EQ(r.exitCode, 0) << "level " << level << " with every target hit\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 21));

TEST(LevelOne, TheShootButtonBreaksTheBottleAheadAndWinsTheLevel) {
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 30
expect field GameManager GameLogic BottlesToDestroy == 1
expect field Canvas/Ammo Text text == 6
press Canvas/Shoot
frames 1
expect field GameManager FPSPlayerController fireHold == true
release Canvas/Shoot
frames 2
expect field GameManager FPSPlayerController fireHold == false
expect field Canvas/Ammo Text text == 5
expect log Bottle Hit
expect field Canvas/Counter Text text == 1/1
until scene LevelComplete 5
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(LevelOne, DraggingOnTheLookPadTurnsTheView) {
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 30
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX == 0
touch down 7 900 300
frames 1
touch move 7 940 300
frames 1
touch move 7 980 300
frames 1
touch up 7 980 300
frames 30
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX > 10
expect field GameManager FPSPlayerController xLook == 0
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(LevelOne, TheJoystickWalksThePlayerAndTheWeaponIsTakenUp) {
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 30
expect inactive "!!!FPS Main/FPS Camera/Main Camera/Pistol"
expect distance "!!!FPS Main/!!!FPS Player" Levels/Level1/SpawnPoint < 0.05
touch down 3 170 550
frames 1
touch move 3 170 470
frames 60
expect field GameManager FPSPlayerController yValue > 0.5
expect distance "!!!FPS Main/!!!FPS Player" Levels/Level1/SpawnPoint > 2
touch up 3 170 470
frames 2
expect field GameManager FPSPlayerController yValue == 0
wait 1.5
expect active "!!!FPS Main/FPS Camera/Main Camera/Pistol"
expect log Changing Weapon
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Determinism, TheSameScriptGivesTheSameRun) {
    const std::string script = R"(
set prefs levelSelected int 3
frames 20
touch down 3 170 550
touch down 4 900 300
frames 1
touch move 3 200 480
touch move 4 930 290
frames 40
touch up 3 200 480
touch up 4 930 290
press Canvas/Shoot
frames 1
release Canvas/Shoot
set field Levels/Level3/Targets/#1 destruction Hit true
frames 45
print position "!!!FPS Main/!!!FPS Player"
print position "!!!FPS Main/FPS Camera/Main Camera"
print position Levels/Level3/Targets/#1/Shard1
print position Levels/Level3/Targets/#1/Shard4
print field GameManager GameLogic BottleDestroyed
print time
)";
    const auto first = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), script);
    const auto second = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), script);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("position Levels/Level3/Targets/#1/Shard1 = "), std::string::npos) << first.output;
    EXPECT_EQ(first.output, second.output);
}
