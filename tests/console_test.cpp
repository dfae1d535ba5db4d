// The executable and its automation console, as a black box.

#include <gtest/gtest.h>

#include "tests/support.h"

using tests::runDemo;
using tests::runGame;

// The script follows the flow from idle through waiting and messaged to the next scene. DemoKeeper
// must survive the change as a single object with its 5 bumps intact, while Flow goes away with
// the old scene. The expectations inside the script fail through the exit code; the printed values
// are checked separately afterwards.
TEST(Console, RunsTheDemoThroughRoutinesMessagesAndAHeldAsyncLoad) {
    const std::string data = tests::tempDir();
    const auto r = runDemo("--scene DemoStart --data-dir " + data, R"(# the demo, end to end
expect scene DemoStart
expect field Flow DemoFlow stage == idle
frames 1
expect field Flow DemoFlow stage == waiting
wait 1.1
expect field DemoKeeper DemoKeeper bumps == 5
expect field Flow DemoFlow stage == messaged
until scene DemoNext 5
print time
expect field DemoKeeper DemoKeeper bumps == 5
expect field DemoKeeper DemoKeeper scenesSeen == 2
expect count DemoKeeper 1
expect missing Flow
expect log activating DemoNext at progress 0.9
print field DemoKeeper DemoKeeper bumps
print components "Canvas/Title"
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // 2.01667 is 121 frames of 1/60 s. The exact figure pins down the frame on which the routines
    // resume and the scene switches, so a shift by one frame is noticed.
    EXPECT_NE(r.output.find("time = 2.01667 2.01667"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("field DemoKeeper DemoKeeper bumps = 5"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("components Canvas/Title = UiRect, Text"), std::string::npos) << r.output;
}

TEST(Console, AFailedExpectationExitsOneNamingTheLine) {
    const auto r = runDemo("--scene DemoStart --data-dir " + tests::tempDir(), "frames 2\n\n# comment\nexpect scene DemoNext\nquit\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("FAIL line 4: expect scene DemoNext: expected scene DemoNext, got scene DemoStart"),
              std::string::npos)
        << r.output;
}

// Exit code 2 marks input that could not be used at all, as opposed to 1 for an expectation that
// was understood and not met.
TEST(Console, MalformedCommandsExitTwoAndBadArgumentsAreRefused) {
    const auto r = runGame("--data-dir " + tests::tempDir(), "frames many\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("ERROR line 1: frames many: usage: frames N"), std::string::npos) << r.output;
    const auto unknown = runGame("--no-such-flag", "");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("unknown argument --no-such-flag"), std::string::npos);
    // The script is empty, so the exit code can come from nothing but the scene name.
    const auto scene = runGame("--scene Nowhere --data-dir " + tests::tempDir(), "");
    EXPECT_EQ(scene.exitCode, 2);
}

// The first run clicks, writes preferences, sets a field and calls a method; the second is a new
// process on the same data directory. What it finds must therefore have been stored on disk, not
// just held in memory.
TEST(Console, ClicksGoThroughTheUiAndPrefsPersistAcrossRuns) {
    const std::string data = tests::tempDir();
    // The click takes the flow to its loading stage within two frames. Bump 2 then gives exactly
    // 2, which shows that the skipped routine had added no bumps of its own by then.
    auto r = runDemo("--scene DemoStart --data-dir " + data, R"(print rect Canvas/Skip
click Canvas/Skip
frames 2
expect field Flow DemoFlow stage == loading
set prefs level3Locked int 0
set prefs name string "two words"
set field Flow DemoFlow holdSeconds 0.25
expect field Flow DemoFlow holdSeconds == 0.25
expect prefs level3Locked == 0
expect prefs level3Locked < 1
expect prefs missingKey absent
call DemoKeeper DemoKeeper Bump 2
expect field @DemoKeeper DemoKeeper bumps == 2
expect distance DemoKeeper Flow <= 0
key tap escape
frames 2
print prefs name
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The quotes in the script group the two words into one argument and do not become part of the
    // stored value.
    EXPECT_NE(r.output.find("prefs name = two words"), std::string::npos) << r.output;
    // Where the click landed: the button's screen rectangle in the 1280 x 720 window.
    EXPECT_NE(r.output.find("rect Canvas/Skip = (520, 320, 240, 80)"), std::string::npos) << r.output;
    r = runDemo("--scene DemoStart --data-dir " + data, "expect prefs level3Locked == 0\nexpect prefs name == \"two words\"\nprint scene\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Walks dotted paths from a component's field into arrays, objects and other components. Elements
// count from zero, so Levels.#2 is "Level3". An object offers activeSelf, which can be set, and
// active, which can just be read; the script sets the first and sees the effect through the
// second.
TEST(Console, FieldsAreReachedThroughReferencesArraysAndObjects) {
    const auto r = runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(frames 2
expect field GameManager GameLogic Levels.#0.active == true
expect field GameManager GameLogic Levels.#1.active == false
expect field GameManager GameLogic Levels.#2.name == "Level3"
expect field GameManager GameLogic killCounter_txt.text == "0/1"
expect field GameManager GameLogic killCounter_txt.activeSelf == true
expect field GameManager GameLogic enabled == true
set field GameManager GameLogic Levels.#1.activeSelf true
expect field GameManager GameLogic Levels.#1.active == true
set field GameManager GameLogic killCounter_txt.text "two words"
print field GameManager GameLogic killCounter_txt.text
set field GameManager GameLogic enabled false
expect field GameManager GameLogic enabled == false
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("field GameManager GameLogic killCounter_txt.text = two words"), std::string::npos) << r.output;

    // An index beyond the end exits with 1: the path is well formed and merely finds nothing
    // there. A path that does not fit the types, or a write to a read-only value, is a wrong
    // command and exits with 2.
    struct Case {
        const char* command;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"expect field GameManager GameLogic Levels.#20.active == true", 1, "Levels has 20 elements, no #20"},
        {"expect field GameManager GameLogic Levels.two.active == true", 2, "Levels is an array: expected #N, got two"},
        {"expect field GameManager GameLogic killCounter_txt.nope == 1", 2, "Text has no field nope"},
        {"expect field GameManager GameLogic level.size == 1", 2, "level is a int, not a reference or an array"},
        {"expect field GameManager GameLogic Levels.#0.colour == 1", 2, "offers active, activeSelf and name, not colour"},
        {"set field GameManager GameLogic Levels.#0.active false", 2, "Levels.#0.active is read-only"},
    };
    // Each command gets its own process and store, because the exit code belongs to a whole run
    // and could not tell several failing commands apart.
    for (const Case& c : cases) {
        const auto bad = runGame("--scene MainGame --data-dir " + tests::tempDir(), std::string("frames 1\n") + c.command + "\n");
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.command << "\n" << bad.output;
        EXPECT_NE(bad.output.find(c.says), std::string::npos) << c.command << "\n" << bad.output;
    }
}

// Fader is missing before the click and exists two frames later, so its arrival shows that the
// click reached the button. The button is named without a canvas path here, unlike Canvas/Skip.
TEST(Console, ClickReachesAButtonDrawnByTheOverlay) {
    const auto r = runDemo("--scene DemoStart --data-dir " + tests::tempDir(), R"(frames 1
expect missing Fader
click Start
frames 2
expect exists Fader
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
