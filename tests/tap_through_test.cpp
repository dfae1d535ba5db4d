// Taps through the look pad: the look pad covers the whole level screen, yet a
// short, still touch on it taps the world object under the finger, while
// every drag, long press or lost touch stays a look and taps nothing, and a
// touch on a button stays the button's.
//
// The fixture level (tests/data/levels/tap_range.json, played as level 1)
// faces the player at two targets that break when tapped: "Ahead", under the
// crosshair at about x 573..707, y 293..427 on a 1280x720 screen, and "Corner"
// at the bottom right, behind the FIRE button (x 1108..1248, y 548..688) and
// the JUMP button above it (x 1138..1218, y 458..538). "Spare", a small target left of Ahead near
// (500, 390), does not break by a tap.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

// The game's data with level 1 replaced by the fixture level.
std::string tapRangeData() {
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(TEST_DATA_DIR "/levels/tap_range.json", dir + "/scenes/levels/level01.json",
                               std::filesystem::copy_options::overwrite_existing);
    return dir;
}

enum class View { Still, Turned, Any };

struct Gesture {
    const char* name;
    const char* script;  // console lines, starting half a second into the level
    bool aheadBreaks;
    bool cornerBreaks;
    int destroyed;  // targets counted as destroyed afterwards; -1: not checked
    View view;
};

void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

const char* truth(bool b) { return b ? "true" : "false"; }

class TapThrough : public ::testing::TestWithParam<Gesture> {};

TEST_P(TapThrough, OnlyAShortStillTouchOnTheLookPadTapsTheWorld) {
    const Gesture& g = GetParam();
    std::string script = R"(
set prefs levelSelected int 1
frames 30
expect field GameManager GameLogic BottlesToDestroy == 3
expect field GameManager FPSPlayerController Ammo == 6
)";
    script += g.script;
    script += "\nframes 5\n";
    // A tap clears BreakByClick as it breaks the target; a shot leaves it set.
    script += std::string("expect field Levels/Level1/Targets/Ahead destruction BreakByClick == ") +
              truth(!g.aheadBreaks) + "\n";
    script += std::string("expect field Levels/Level1/Targets/Corner destruction BreakByClick == ") +
              truth(!g.cornerBreaks) + "\n";
    if (g.destroyed >= 0)
        script += "expect field GameManager GameLogic BottleDestroyed == " + std::to_string(g.destroyed) + "\n";
    const char* look = "\"!!!FPS Main/FPS Camera\" SmoothMouseLook";
    if (g.view == View::Still)
        script += std::string("expect field ") + look + " rotationX == 0\nexpect field " + look + " rotationY == 0\n";
    if (g.view == View::Turned) script += std::string("expect field ") + look + " rotationX > 0.1\n";

    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir() + " --game-data " + tapRangeData(), script);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, TapThrough,
    ::testing::Values(
        Gesture{"AShortTap", "touch down 7 640 360\nframes 3\ntouch up 7 640 360", true, false, 1, View::Still},
        Gesture{"AWobbleWithinTenPixels",
                "touch down 7 600 360\nframes 1\ntouch move 7 606 364\nframes 1\ntouch move 7 603 369\nframes 1\n"
                "touch up 7 603 369\nframes 30",
                true, false, 1, View::Still},
        Gesture{"HeldSeventeenFrames", "touch down 7 640 360\nframes 17\ntouch up 7 640 360", true, false, 1, View::Still},
        Gesture{"ALongPressOfEighteenFrames", "touch down 7 640 360\nframes 18\ntouch up 7 640 360", false, false, 0,
                View::Still},
        Gesture{"ADragJustBeyondTheSlopStillOnTheTarget",
                "touch down 7 600 360\nframes 1\ntouch move 7 611 360\nframes 1\ntouch up 7 611 360", false, false, 0,
                View::Turned},
        Gesture{"ADragAwayAndBackToWhereItBegan",
                "touch down 7 640 360\nframes 1\ntouch move 7 700 360\nframes 1\ntouch move 7 640 360\nframes 1\n"
                "touch up 7 640 360",
                false, false, 0, View::Any},
        Gesture{"ADragStartingOnTheTarget", "touch down 7 640 360\nframes 1\ntouch move 7 760 360\nframes 1\ntouch up 7 760 360",
                false, false, 0, View::Turned},
        Gesture{"AWobbleHeldPastTheTimeTurnsTheView",
                "touch down 7 600 360\nframes 1\ntouch move 7 606 360\nframes 25\n"
                "expect field \"!!!FPS Main/FPS Camera\" SmoothMouseLook rotationX > 0.1\ntouch up 7 606 360",
                false, false, 0, View::Turned},
        Gesture{"ASmallMoveAfterHoldingStill",
                "touch down 7 600 360\nframes 20\ntouch move 7 604 360\nframes 2\n"
                "expect field \"!!!FPS Main/FPS Camera\" SmoothMouseLook rotationX > 0.1\ntouch up 7 604 360",
                false, false, 0, View::Turned},
        Gesture{"AQuickNudgeWhereNothingTakesTapsIsASmallLook",
                "touch down 7 300 200\nframes 1\ntouch move 7 306 200\nframes 1\ntouch up 7 306 200", false, false, 0,
                View::Turned},
        Gesture{"ALostTouch", "touch down 7 640 360\nframes 2\ntouch cancel 7 640 360", false, false, 0, View::Still},
        Gesture{"ATapOnTheSky", "touch down 7 300 200\nframes 2\ntouch up 7 300 200", false, false, 0, View::Still},
        Gesture{"ATapOnTheFloor", "touch down 7 400 600\nframes 2\ntouch up 7 400 600", false, false, 0, View::Still},
        Gesture{"ATapOnATargetThatNoTapBreaks", "touch down 7 500 390\nframes 2\ntouch up 7 500 390", false, false, 0,
                View::Still},
        Gesture{"ATapOnFireIsOnlyAShot",
                "touch down 7 1178 618\nframes 2\ntouch up 7 1178 618\nframes 1\n"
                "expect field GameManager FPSPlayerController Ammo == 5",
                false, false, -1, View::Any},
        Gesture{"ATapOnJumpIsOnlyAJump", "touch down 7 1178 520\nframes 2\ntouch up 7 1178 520", false, false, 0, View::Any},
        Gesture{"ATapOnTheSameTargetBesideTheButtons", "touch down 7 1050 560\nframes 2\ntouch up 7 1050 560", false, true,
                1, View::Still}),
    [](const ::testing::TestParamInfo<Gesture>& param) { return std::string(param.param.name); });

}  // namespace
