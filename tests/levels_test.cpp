// Every level of the level scene, played through the console as a black box.

#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "game/level/level.h"
#include "game/mechanisms/mechanisms.h"
#include "tests/support.h"

using namespace engine;

namespace {

// The paths of a level's targets, read from the level scene itself: every
// object below the level object that breaks as a target.
std::vector<std::string> targetsOf(int level) {
    // The paths are read from the scene in this process, since the console scripts that the caller
    // writes need them spelled out. The preference is set before the load and one frame is stepped
    // before the objects are listed.
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", level);
    t.world().loadSceneNow("MainGame");
    t.step(1);
    std::vector<std::string> paths;
    // The closing slash keeps levels apart: without it the prefix "Levels/Level1" would also match
    // the objects of Level10 to Level19.
    const std::string root = "Levels/Level" + std::to_string(level) + "/";
    for (SceneObject* o : t.world().allObjects())
        if (o->component<game::destruction>() && o->path().rfind(root, 0) == 0) paths.push_back(o->path());
    return paths;
}

class EveryLevel : public ::testing::TestWithParam<int> {};

}  // namespace

// Plays each level twice in separate runs. The target count from targetsOf is what the game's own
// counters are held to, so scene and game logic have to agree on the number before either ending
// is waited for.
TEST_P(EveryLevel, LeftAloneItFailsAndWithEveryTargetHitItIsWon) {
    const int level = GetParam();
    const std::vector<std::string> paths = targetsOf(level);
    const int targets = static_cast<int>(paths.size());
    // With no targets found, the second run would set no hits and expect a count of zero, so the
    // test stops here instead.
    ASSERT_GT(targets, 0);
    // Both runs begin with these lines; the preference is set before the first frame is run.
    const std::string start = "set prefs levelSelected int " + std::to_string(level) +
                              "\nframes 1\nset field GameManager GameLogic tim true\n";

    auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(),
                            start + "expect field GameManager GameLogic BottlesToDestroy == " + std::to_string(targets) +
                                "\nuntil scene LevelFailed 70\nexpect log scene loaded: LevelFailed\n");
    EXPECT_EQ(r.exitCode, 0) << "level " << level << " left alone\n" << r.output;

    // No frame runs between these lines, so the targets are all hit at once and the counter has to
    // take in the whole number within the two frames that follow.
    std::string hits;
    for (const std::string& path : paths) hits += "set field " + path + " destruction Hit true\n";
    r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(),
                       start + hits + "frames 2\nexpect field GameManager GameLogic BottleDestroyed == " +
                           std::to_string(targets) + "\nuntil scene LevelComplete 10\n");
    EXPECT_EQ(r.exitCode, 0) << "level " << level << " with every target hit\n" << r.output;
}

// A loose target that slides off its stand, or rolls on for ever, ends up
// somewhere the level was not made for, and keeps its shadow redrawn each frame.
// One hanging from a rope swings by design.
TEST_P(EveryLevel, LeftAloneEveryLooseTargetStaysWhereItWasPlaced) {
    const int level = GetParam();
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", level);
    t.world().loadSceneNow("MainGame");
    t.step(1);
    const std::string root = "Levels/Level" + std::to_string(level) + "/";
    // The position kept here is the one after the first frame, and it is the mark for the 0.1
    // limit below.
    std::vector<std::pair<SceneObject*, glm::vec3>> loose;
    for (SceneObject* o : t.world().allObjects()) {
        const Rigidbody* body = o->component<Rigidbody>();
        // Only the direct parent is looked at, so a target deeper below a rope would count as
        // loose.
        const bool onRope = o->parent() && o->parent()->component<game::Rope>();
        if (o->component<game::destruction>() && body && !body->isKinematic && !onRope && o->path().rfind(root, 0) == 0)
            loose.emplace_back(o, o->position());
    }
    // Four seconds to settle, then two more to show whether it is at rest. A target creeping at a
    // steady 0.01 a second is 0.06 from its place at the end and passes the first limit, but has
    // moved 0.02 since settling and fails the second.
    t.run(4);
    std::vector<glm::vec3> settled;
    for (const auto& [o, placed] : loose) settled.push_back(o->position());
    t.run(2);
    // Both lists were filled in the same order, so one index serves the placed and the settled
    // position of a target.
    for (std::size_t i = 0; i < loose.size(); ++i) {
        const auto& [o, placed] = loose[i];
        EXPECT_LT(glm::distance(o->position(), placed), 0.1f) << o->path() << " left its place: " << glm::distance(o->position(), placed);
        EXPECT_LT(glm::distance(o->position(), settled[i]), 0.01f) << o->path() << " is still moving";
    }
}

// The end of the range is not included: levels 1 to 20.
INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 21));

// The first shot goes off straight ahead and must miss: one round less, counter still 0/1. The
// drag of 166 px right and 13 px down then turns the view about 16.6 degrees right and 1.3 down,
// at 0.1 degree a pixel on this screen, and the second shot must hit.
TEST(LevelOne, TheBottleOffCentreBreaksOnceThePlayerTurnsToIt) {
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
expect field Canvas/Counter Text text == 0/1
touch down 7 900 300
frames 1
touch move 7 1066 313
frames 1
touch up 7 1066 313
frames 10
press Canvas/Shoot
frames 1
release Canvas/Shoot
frames 2
expect field Canvas/Ammo Text text == 4
expect log Bottle Hit
expect field Canvas/Counter Text text == 1/1
until scene LevelComplete 5
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Two moves of 60 px make 120 px, which at 0.1 degree each are 12 degrees. The 30 frames after the
// finger lifts let the view settle before the angle is read, and the look input must be back at
// zero by then.
TEST(LevelOne, DraggingOnTheLookPadTurnsTheView) {
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 30
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX == 0
touch down 7 900 300
frames 1
touch move 7 960 300
frames 1
touch move 7 1020 300
frames 1
touch up 7 1020 300
frames 30
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX > 11.9
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX < 12.1
expect field GameManager FPSPlayerController xLook == 0
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(LevelOne, OnADenserScreenTheLookTurnsByDpNotByPixels) {
    // 315 px at 2.625 px a dp are 120 dp: 12 degrees, as 120 px are on the desktop.
    const auto r = tests::runGame("--scene MainGame --density 2.625 --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 30
touch down 7 700 300
frames 1
touch move 7 857.5 300
frames 1
touch move 7 1015 300
frames 1
touch up 7 1015 300
frames 30
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX > 11.9
expect field "!!!FPS Main/FPS Camera" SmoothMouseLook rotationX < 12.1
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A refused value has to end the run with exit code 2 and a message naming the option, so a
    // run that merely fails for another reason does not pass.
    for (const char* bad : {"0", "-1", "17", "two", ""}) {
        const auto refused = tests::runGame(std::string("--density \"") + bad + "\" --data-dir " + tests::tempDir(), "quit\n");
        EXPECT_EQ(refused.exitCode, 2) << bad << "\n" << refused.output;
        EXPECT_NE(refused.output.find("--density takes"), std::string::npos) << bad;
    }
}

// The finger is held 80 px above where it went down for 60 frames, which must carry the player
// more than 2 units from the spawn point. Lifting it must bring the stick back to zero within two
// frames. The pistol is checked as inactive first, so that finding it active later proves a
// change.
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
    // Two fingers are down at the same time, a shot is fired and a target is broken, so that touch
    // input, movement and the flying shards all feed the printed positions.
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
    // Two runs that failed in the same way would also print the same text. The exit code and the
    // search for a shard's position make sure there is a real result to compare.
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("position Levels/Level3/Targets/#1/Shard1 = "), std::string::npos) << first.output;
    EXPECT_EQ(first.output, second.output);
}
