// How a level ends, played through the console: the banner names the ending
// whose scene loads when a win and a loss are both under way, a spent budget
// with targets left tells the player to press FIRE, the result screen counts
// the shots that left the weapon, and the pause panel puts the opening card
// aside until the level resumes.

#include <gtest/gtest.h>

#include <regex>

#include "game/base/fade.h"
#include "game/base/progress.h"
#include "tests/support.h"

namespace {

const std::string kLevel = "--scene MainGame --data-dir ";
// A store past its first run and on this build's budgets, so that the script's own limits stand.
const std::string kCurrentStore =
    "set prefs settingsDone17 int 2000\nset prefs levelDataVersion int " + std::to_string(game::kLevelDataVersion) + "\n";
const std::string kLevelOne = kCurrentStore +
    "set prefs level1Ammo int 6\nset prefs Level1Time float 30\nset prefs levelSelected int 1\n";
// Level 1's bottle stands to the right of the start direction and a little below the eye.
const std::string kBanner = "expect field Canvas/Banner/Label Text text == ";
// The rest of the slow motion that follows the winning break (48 frames of
// real time at 0.3x, the first of them in a script's "frames 2"); 0.25 s of game time.
const std::string kSlowMotion = "frames 48\n";

}  // namespace

TEST(Endings, TheBannerNamesTheEndingWhoseSceneLoads) {
    // A time limit of 2 s: the timer starts when the briefing's 3 s are over, at
    // 3.0 s of game time, shows 0 from 4.0 s and the loss starts at 6.0 s; its
    // fade begins 3 s later. A broken target's win fade begins 2.5 s after the break.
    struct Case {
        const char* name;
        std::string script;
    };
    const std::string start = kLevelOne + "set prefs Level1Time float 2\nwait 2.5\n" + tests::kAimAtLevelOnesBottle;  // 2.7 s
    const Case cases[] = {
        {"a win in the last second",
         start + "wait 2\nexpect field GameManager GameLogic Timer > 0\nexpect field GameManager GameLogic Timer < 1\n"
                 "click Canvas/Shoot\nframes 2\n" +
             kSlowMotion + kBanner + "\"ALL TARGETS DOWN\"\n"
                       // The time loss starts too, while the win's fade is under way.
                       "wait 2.55\nexpect field GameManager GameLogic tim == false\nexpect count Fader 1\n" +
             kBanner + "\"ALL TARGETS DOWN\"\nuntil scene LevelComplete 3\n"},
        {"a win just after the time ran out overtakes the loss",
         start + "wait 3.5\nexpect field GameManager GameLogic tim == false\n" + kBanner +
             "\"TIME UP\"\nclick Canvas/Shoot\nframes 2\nexpect field GameManager GameLogic BottleDestroyed == 1\n" + kBanner +
             "\"TIME UP\"\n" +
             kSlowMotion + kBanner + "\"TIME UP\"\n"
             // Both fades run; the win's started first and loads.
             "wait 2.65\nexpect count Fader 2\n" +
             kBanner + "\"ALL TARGETS DOWN\"\nexpect field Canvas LevelHud ending == AllTargetsDown\nuntil scene LevelComplete 2\n"
                       "expect prefs resultShotsUsed == 1\n"},
        {"a win too late to overtake the loss",
         start + "wait 4\nexpect field GameManager GameLogic tim == false\nclick Canvas/Shoot\nframes 2\n"
                 "expect field GameManager GameLogic BottleDestroyed == 1\n" +
             kBanner + "\"TIME UP\"\n" + kSlowMotion + "wait 2.5\nexpect count Fader 2\n" + kBanner +
             "\"TIME UP\"\nexpect field Canvas LevelHud ending == TimeUp\nuntil scene LevelFailed 2\n"},
        {"the time runs out with the target left",
         start + "wait 3.5\nexpect field GameManager GameLogic BottleDestroyed == 0\n" + kBanner +
             "\"TIME UP\"\nwait 3.3\nexpect count Fader 1\n" + kBanner + "\"TIME UP\"\nuntil scene LevelFailed 2\n"},
    };
    for (const Case& c : cases) {
        const auto r = tests::runGame(kLevel + tests::tempDir(), c.script);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    }
}

TEST(Endings, OutOfShotsTheBannerSaysToPressFireWhichPulsesAndTheNextPressLoses) {
    // One shot, fired wide at the start direction: the bottle is still standing.
    std::string script = kLevelOne + "set prefs level1Ammo int 1\nwait 3.5\nclick Canvas/Shoot\nframes 2\n"
                                     "expect field GameManager FPSPlayerController Ammo == 0\n"
                                     "expect field GameManager GameLogic BottleDestroyed == 0\n"
                                     "expect active Canvas/Banner\n" +
                         kBanner +
                         "\"OUT OF SHOTS\"\nexpect active Canvas/Banner/Hint\n"
                         "expect field Canvas/Banner/Hint/Label Text text == \"Tap FIRE to end the level\"\n"
                         "expect field Canvas LevelHud ending == None\n";
    // The FIRE button's colour every quarter of its 0.8 s beat (12 frames), over two beats.
    for (int i = 0; i < 9; ++i) script += "print field Canvas/Shoot Image color\nframes 12\n";
    script += "click Canvas/Shoot\nframes 2\nexpect field Canvas LevelHud ending == OutOfShots\n" + kBanner +
              "\"OUT OF SHOTS\"\nexpect inactive Canvas/Banner/Hint\n"
              "expect field Canvas/Shoot Image color == \"(1, 1, 1, 1)\"\n"
              "wait 2.7\nexpect scene MainGame\nuntil scene LevelFailed 2\n";
    const auto r = tests::runGame(kLevel + tests::tempDir(), script);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::vector<float> red;
    const std::regex line(R"(field Canvas/Shoot Image color = \(([0-9.e+-]+),)");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), line); it != std::sregex_iterator(); ++it)
        red.push_back(std::stof((*it)[1]));
    ASSERT_EQ(red.size(), 9u) << r.output;
    for (std::size_t i = 0; i + 4 < red.size(); ++i) EXPECT_NEAR(red[i], red[i + 4], 1e-3) << "a steady beat, sample " << i;
    const auto [low, high] = std::minmax_element(red.begin(), red.end());
    EXPECT_GE(*low, 1 - 1e-3) << "never darker than at rest";
    EXPECT_GT(*high, 1.3f) << "clearly brighter at the top of a beat";
}

TEST(Endings, ALastShotThatBreaksTheLastTargetIsAWinNotOutOfShots) {
    std::string script = kLevelOne + "set prefs level1Ammo int 1\nwait 2.5\n" + tests::kAimAtLevelOnesBottle + "click Canvas/Shoot\n";
    for (int i = 0; i < 12; ++i)
        script += "frames 1\nexpect inactive Canvas/Banner/Hint\nexpect field Canvas/Banner/Label Text text != \"OUT OF SHOTS\"\n";
    script += "expect field GameManager FPSPlayerController Ammo == 0\n" + kSlowMotion + kBanner + "\"ALL TARGETS DOWN\"\nuntil scene LevelComplete 5\n";
    const auto r = tests::runGame(kLevel + tests::tempDir(), script);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Endings, TheResultCountsEveryShotThatLeftTheWeaponBeforeTheLevelEnded) {
    // Level 2, a budget of 4: two presses, each held for 0.6 s, then one more after the time ran out.
    const auto r = tests::runGame(kLevel + tests::tempDir(), kCurrentStore + R"(
set prefs level2Ammo int 4
set prefs Level2Time float 3
set prefs levelSelected int 2
wait 3.5
press Canvas/Shoot
wait 0.6
release Canvas/Shoot
wait 0.3
press Canvas/Shoot
wait 0.6
release Canvas/Shoot
frames 2
expect field "!!!FPS Main/FPS Camera/Main Camera/Pistol" Weapon shotsFired == 2
expect field GameManager FPSPlayerController Ammo == 2
wait 2.5
expect field GameManager GameLogic tim == false
click Canvas/Shoot
frames 2
expect field GameManager FPSPlayerController Ammo == 1
until scene LevelFailed 5
frames 1
expect field Canvas/Stats/Shots Text text == "2 / 4"
expect field Canvas/Stats/Seconds Text text == "0"
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Endings, PausingDuringTheBriefingPutsTheCardAsideForTheRestOfItsTime) {
    struct Case {
        const char* name;
        std::string script;
    };
    const std::string start = "set prefs levelSelected int 3\nwait 1\nexpect active LevelMenu/OpeningPopup\n";
    const std::string pause = "click LevelMenu/PauseButton\nframes 2\nexpect active LevelMenu/PausePanel\n"
                              "expect inactive LevelMenu/OpeningPopup\n";
    const std::string resume = "click LevelMenu/PausePanel/Card/Resume\nframes 2\nexpect inactive LevelMenu/PausePanel\n";
    const Case cases[] = {
        // 1 s before the pause and about 0.1 s of clicks: the card has about 1.9 s left.
        {"the card comes back for what is left of its 3 s",
         start + pause + "wait 4\nexpect inactive LevelMenu/OpeningPopup\nexpect field GameManager GameLogic tim == false\n" + resume +
             "expect active LevelMenu/OpeningPopup\nwait 1.7\nexpect active LevelMenu/OpeningPopup\n"
             "expect field GameManager GameLogic tim == false\nwait 0.3\nexpect inactive LevelMenu/OpeningPopup\n"
             "expect field GameManager GameLogic tim == true\n"},
        {"a card put away with OK stays away",
         start + "click LevelMenu/OpeningPopup/Card/OK\nframes 2\n" + pause + resume + "expect inactive LevelMenu/OpeningPopup\n"},
        {"a pause after the briefing brings no card back",
         start + "wait 2.5\nexpect inactive LevelMenu/OpeningPopup\n" + pause + resume + "expect inactive LevelMenu/OpeningPopup\n"},
    };
    for (const Case& c : cases) {
        const auto r = tests::runGame(kLevel + tests::tempDir(), c.script);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    }
}
