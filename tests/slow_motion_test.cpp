// The beat after the winning break: level 1's one bottle shot, the game runs
// at 0.3x for 0.8 s of real time, then at normal speed again, before the win's
// banner and its fade; the timer slows with it and never overtakes the win; a
// pause holds it and every way out of the pause ends it; the look and the
// camera's kick keep their normal pace through it.

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/ui/ui.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "tests/support.h"

using namespace engine;

namespace {

const std::string kLevel = "--scene MainGame --data-dir ";
// A store past its first run, so that the script's own limits stand.
const std::string kLevelOne =
    "set prefs settingsDone17 int 2000\nset prefs levelDataVersion int " + std::to_string(game::kLevelDataVersion) +
    "\nset prefs level1Ammo int 6\nset prefs Level1Time float 30\nset prefs levelSelected int 1\n";
// Past the briefing, aimed at the bottle, shot: the bottle breaks on the next frame.
const std::string kShootTheBottle = "wait 2.5\n" + tests::kAimAtLevelOnesBottle +
                                    "click Canvas/Shoot\nframes 1\nexpect field GameManager GameLogic BottleDestroyed == 1\n";
constexpr double kFrame = 1.0 / 60;
constexpr int kSlowFrames = 48;  // 0.8 s of real time at 60 frames a second

struct Stamp {
    double game = 0, real = 0;
};

// Every "print time" line, in order.
std::vector<Stamp> stamps(const std::string& output) {
    std::vector<Stamp> out;
    const std::regex line(R"(time = ([0-9.e+-]+) ([0-9.e+-]+))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
}

// Every printed value of one field, in order.
std::vector<std::string> printed(const std::string& output, const std::string& field) {
    std::vector<std::string> out;
    const std::regex line("field " + field + " = (\\S+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The game time of each frame between consecutive stamps.
std::vector<double> gameSteps(const std::vector<Stamp>& s, std::size_t from, std::size_t to) {
    std::vector<double> out;
    for (std::size_t i = from + 1; i <= to && i < s.size(); ++i) out.push_back(s[i].game - s[i - 1].game);
    return out;
}

}  // namespace

TEST(SlowMotion, TheWinningBreakRuns48FramesAtThreeTenthsThenTheBannerThenTheFade) {
    std::string script = kLevelOne + kShootTheBottle + "print time\n";
    for (int i = 0; i < kSlowFrames + 12; ++i)
        script += "frames 1\nprint time\nprint field Canvas LevelHud banner.active\nexpect count Fader 0\n";
    // The win's fade keeps its place: 2.5 s of game time after the break.
    script += "wait 1.5\nexpect count Fader 0\nwait 1\nexpect count Fader 1\n"
              "expect field Canvas/Banner/Label Text text == \"ALL TARGETS DOWN\"\nuntil scene LevelComplete 3\n"
              "frames 1\nprint time\nframes 1\nprint time\n";
    const auto r = tests::runGame(kLevel + tests::tempDir(), script);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::vector<Stamp> s = stamps(r.output);
    const std::vector<std::string> banner = printed(r.output, "Canvas LevelHud banner.active");
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kSlowFrames + 12 + 3)) << r.output;
    ASSERT_EQ(banner.size(), static_cast<std::size_t>(kSlowFrames + 12));
    const std::vector<double> steps = gameSteps(s, 0, kSlowFrames + 12);
    for (int i = 0; i < kSlowFrames + 12; ++i) {
        const bool slowed = i < kSlowFrames;
        EXPECT_NEAR(steps[i], slowed ? 0.3 * kFrame : kFrame, 1e-5) << "frame " << i + 1 << " after the break";
        EXPECT_NEAR(s[i + 1].real - s[i].real, kFrame, 1e-5) << "real time runs on";
        // The banner may come with the last slowed frame, and comes by the first one at normal speed.
        if (i < kSlowFrames - 1) {
            EXPECT_EQ(banner[i], "false") << "no banner during the slow motion, frame " << i + 1;
        } else if (i >= kSlowFrames) {
            EXPECT_EQ(banner[i], "true") << "the banner once it is over, frame " << i + 1;
        }
    }
    EXPECT_NEAR(s[kSlowFrames].real - s[0].real, 0.8, 1e-4);
    EXPECT_NEAR(s[kSlowFrames].game - s[0].game, 0.24, 1e-4);
    EXPECT_NEAR(s.back().game - s[s.size() - 2].game, kFrame, 1e-5) << "the result screen runs at normal speed";
}

TEST(SlowMotion, TheTimerSlowsWithItAndAWinInTheLastSecondStaysAWin) {
    // A limit of 2 s: the timer starts at 3.0 s of game time, the script has
    // aimed by 2.7 s; the loss starts once the timer reaches -1, and its fade 3 s
    // later, while the win's fade begins 2.5 s after the break.
    struct Case {
        const char* name;
        const char* wait;      // after aiming, before the shot
        bool timerRuns;        // the timer still runs at the break
        const char* timeLeft;  // at the break: an expect on the timer
    };
    const Case cases[] = {
        {"0.8 s left", "wait 1.5\n", true, "expect field GameManager GameLogic Timer < 1\n"},
        {"a frame's time left", "wait 2.25\n", true, "expect field GameManager GameLogic Timer < 0.1\n"},
        {"the time ran out 0.2 s ago", "wait 3.5\n", false, "expect field GameManager GameLogic tim == false\n"},
    };
    for (const Case& c : cases) {
        const std::string script = kLevelOne + "set prefs Level1Time float 2\nwait 2.5\n" + tests::kAimAtLevelOnesBottle + c.wait +
                                   c.timeLeft + "click Canvas/Shoot\nframes 1\nexpect field GameManager GameLogic BottleDestroyed == 1\n"
                                   "print field GameManager GameLogic Timer\nframes 48\nprint field GameManager GameLogic Timer\n"
                                   // By 2.4 s of game time after the break the timer's loss has started in every case;
                                   "wait 2.15\nexpect field GameManager GameLogic tim == false\n"
                                   // Past 2.5 s the win's fade is under way, and it loads.
                                   "wait 0.3\nexpect field Canvas LevelHud ending == AllTargetsDown\n"
                                   "until scene LevelComplete 3\n";
        const auto r = tests::runGame(kLevel + tests::tempDir(), script);
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        const std::vector<std::string> timer = printed(r.output, "GameManager GameLogic Timer");
        ASSERT_EQ(timer.size(), 2u) << c.name;
        const double fell = std::stod(timer[0]) - std::stod(timer[1]);
        EXPECT_NEAR(fell, c.timerRuns ? 0.24 : 0.0, 1e-3) << c.name << ": 48 frames at 0.3x";
    }
}

TEST(SlowMotion, APauseHoldsItAndEveryWayOutOfThePauseLeavesNormalSpeed) {
    struct Case {
        const char* name;
        std::string out;  // from the pause panel, then the scene it leads to
    };
    const Case cases[] = {
        {"resume", "click LevelMenu/PausePanel/Card/Resume\nframes 2\nexpect scene MainGame\nexpect active Canvas/Banner\n"},
        {"replay", "click LevelMenu/PausePanel/Card/Replay\nuntil scene Loading 5\nuntil scene MainGame 10\n"},
        {"main menu", "click LevelMenu/PausePanel/Card/MainMenu\nuntil scene MainMenu 5\n"},
    };
    for (const Case& c : cases) {
        std::string script = kLevelOne + kShootTheBottle +
                             "frames 10\nclick LevelMenu/PauseButton\nframes 2\nexpect active LevelMenu/PausePanel\n"
                             "print time\nprint field GameManager GameLogic Timer\n"
                             // Longer than the slow motion: it waits under the panel with everything else.
                             "wait 1.5\nprint time\nprint field GameManager GameLogic Timer\nexpect inactive Canvas/Banner\n" +
                             c.out;
        for (int i = 0; i < 5; ++i) script += "frames 1\nprint time\n";
        const auto r = tests::runGame(kLevel + tests::tempDir(), script);
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        const std::vector<Stamp> s = stamps(r.output);
        const std::vector<std::string> timer = printed(r.output, "GameManager GameLogic Timer");
        ASSERT_EQ(s.size(), 7u) << c.name << "\n" << r.output;
        ASSERT_EQ(timer.size(), 2u);
        EXPECT_EQ(s[1].game, s[0].game) << c.name << ": game time stands still";
        EXPECT_NEAR(s[1].real - s[0].real, 1.5, 0.02) << c.name;
        EXPECT_EQ(timer[1], timer[0]) << c.name << ": the timer stands still";
        for (const double step : gameSteps(s, 2, 6)) EXPECT_NEAR(step, kFrame, 1e-5) << c.name << ": no slow motion left";
    }
}

TEST(SlowMotion, TheSameDragTurnsTheLookAsFarAsAtNormalSpeed) {
    // 96 px to the left in twelve moves, one a frame, well within the 48 slowed frames.
    std::string drag = "touch down 8 900 300\nframes 1\n";
    for (int i = 1; i <= 12; ++i) drag += "touch move 8 " + std::to_string(900 - 8 * i) + " 300\nframes 1\n";
    drag += "touch up 8 804 300\nframes 2\n";  // 15 frames
    const std::string look = "print field \"!!!FPS Main/FPS Camera\" SmoothMouseLook rotationX\n";
    const std::string script = kLevelOne + kShootTheBottle + "print time\n" + look + drag + look + "print time\n" +
                               "frames 60\n" + look + "print time\n" + drag + look + "print time\n";
    const auto r = tests::runGame(kLevel + tests::tempDir(), script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> yaw = printed(r.output, "\"?!!!FPS Main/FPS Camera\"? SmoothMouseLook rotationX");
    const std::vector<Stamp> s = stamps(r.output);
    ASSERT_EQ(yaw.size(), 4u) << r.output;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[1].game - s[0].game, 15 * 0.3 * kFrame, 1e-4) << "the first drag ran slowed";
    EXPECT_NEAR(s[3].game - s[2].game, 15 * kFrame, 1e-4) << "the second at normal speed";
    const float slowed = std::stof(yaw[0]) - std::stof(yaw[1]);
    const float normal = std::stof(yaw[2]) - std::stof(yaw[3]);
    EXPECT_NEAR(normal, 96 * game::InputControl::kDegreesPerDp, 0.05f);
    EXPECT_NEAR(slowed, normal, normal * 0.01f);
}

TEST(SlowMotion, TheCameraKickEasesAtItsNormalPace) {
    // The kick of the winning shot, which runs into the slow motion, against the
    // kick of a shot that misses at normal speed: frame by frame the eye swings
    // alike under the view that the look turns (the weapon's recoil, which turns
    // the view by a random amount, is left out).
    auto kick = [](bool atTheBottle) {
        tests::WorldTest t{GAME_SOURCE_DATA_DIR};
        using T = InputEvent::Type;
        t.prefs().setInt("settingsDone17", 2000);
        t.prefs().setInt(game::kLevelDataVersionKey, game::kLevelDataVersion);
        t.prefs().setInt("level1Ammo", 6);
        t.prefs().setFloat("Level1Time", 30);
        t.prefs().setInt("levelSelected", 1);
        EXPECT_TRUE(t.world().loadSceneNow("MainGame"));
        t.run(2.7);
        if (atTheBottle) {
            t.world().queueEvent({T::FingerDown, {}, 7, {900, 300}});
            t.step();
            t.world().queueEvent({T::FingerMove, {}, 7, {1066, 313}});
            t.step();
            t.world().queueEvent({T::FingerUp, {}, 7, {1066, 313}});
        }
        t.run(1);
        const glm::vec2 at = t.world().ui().rectOf(*t.world().findPath("Canvas/Shoot")).center();
        t.world().queueEvent({T::FingerDown, {}, 2, at});
        t.step();
        t.world().queueEvent({T::FingerUp, {}, 2, at});
        const SceneObject& eye = Camera::main(t.world())->object();
        std::vector<float> swing;
        for (int i = 0; i < 40; ++i) {
            t.step();
            swing.push_back(glm::degrees(glm::angle(eye.localRotation())));
        }
        EXPECT_FLOAT_EQ(t.world().time().timeScale, atTheBottle ? 0.3f : 1.0f);
        return swing;
    };
    const std::vector<float> slowed = kick(true);
    const std::vector<float> normal = kick(false);
    const float peak = *std::max_element(normal.begin(), normal.end());
    ASSERT_GT(peak, 1) << "the kick throws the eye";
    EXPECT_LT(normal.back(), peak * 0.5f) << "and eases back";
    for (std::size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(slowed[i], normal[i], peak * 0.02f) << "frame " << i + 1;
}
