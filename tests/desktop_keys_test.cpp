// Desktop keys in a level go through the touch surface as the on-screen
// controls do: W/A/S/D and the arrows walk, Shift runs, Space jumps, R
// reloads, Z zooms, and Escape, the back key, pauses.

#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

const std::string kLevelOne = "--scene MainGame --data-dir ";

// The horizontal distance between the first two "print position" lines of a run.
float walked(const std::string& output) {
    std::vector<glm::vec3> at;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.rfind(" = (");
        glm::vec3 p;
        if (line.rfind("position ", 0) == 0 && open != std::string::npos &&
            std::sscanf(line.c_str() + open, " = (%f, %f, %f)", &p.x, &p.y, &p.z) == 3)
            at.push_back(p);
    }
    EXPECT_EQ(at.size(), 2u) << output;
    if (at.size() < 2) return 0;
    return glm::length(glm::vec2(at[1].x - at[0].x, at[1].z - at[0].z));
}

}  // namespace

TEST(DesktopKeys, WHeldForASecondWalksAsFarAsTheStickFullyForward) {
    const std::string start = "set prefs levelSelected int 1\nframes 30\nprint position \"!!!FPS Main/!!!FPS Player\"\n";
    const std::string end = "wait 1\nprint position \"!!!FPS Main/!!!FPS Player\"\n";
    // The stick's ring sits 122 units in from the bottom left corner; 200 px up is past its rim.
    const auto stick = tests::runGame(kLevelOne + tests::tempDir(), start + "touch down 3 122 598\ntouch move 3 122 398\n" + end);
    const auto key = tests::runGame(kLevelOne + tests::tempDir(), start + "key down w\n" + end);
    ASSERT_EQ(stick.exitCode, 0) << stick.output;
    ASSERT_EQ(key.exitCode, 0) << key.output;
    const float byStick = walked(stick.output);
    EXPECT_GT(byStick, 3) << "about the walking speed of 4 units a second";
    EXPECT_NEAR(walked(key.output), byStick, byStick * 0.05f);
}

TEST(DesktopKeys, RunJumpReloadAndZoomKeysCallTheSurfacesButtonsAndEscapePauses) {
    const auto r = tests::runGame(kLevelOne + tests::tempDir(), R"(
set prefs levelSelected int 1
frames 5
key down "left shift"
frames 1
expect field GameManager FPSPlayerController sprintHold == true
key up "left shift"
frames 1
expect field GameManager FPSPlayerController sprintHold == false
key down space
frames 1
expect field GameManager FPSPlayerController jumpHold == true
key up space
frames 1
expect field GameManager FPSPlayerController jumpHold == false
expect field GameManager FPSPlayerController jumpPress == true
key tap r
frames 1
expect field GameManager FPSPlayerController reloadPress == true
key tap z
frames 1
expect field "!!!FPS Main/!!!FPS Player" Sights defaultFov == 40
key tap z
frames 2
expect field "!!!FPS Main/!!!FPS Player" Sights defaultFov == 75
key down left
key down up
frames 1
expect field GameManager FPSPlayerController xValue == -0.7071
expect field GameManager FPSPlayerController yValue == 0.7071
key up left
key up up
frames 1
expect field GameManager FPSPlayerController xValue == 0
expect field GameManager FPSPlayerController yValue == 0
wait 3
key tap escape
frames 2
expect active LevelMenu/PausePanel
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
