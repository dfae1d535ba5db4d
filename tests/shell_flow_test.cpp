// The game shell played as a black box from the first scene and a fresh store:
// boot, menu, level choice, the level's own menu, result screens and the music.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

// The values printed by "print field ..." lines, in order.
std::vector<std::string> printed(const std::string& output, const std::string& label) {
    std::vector<std::string> values;
    std::istringstream in(output);
    // A line counts only when it begins with the label followed by " = ". The 3 added to the
    // label's size skips those three characters, so "field GameManager GameLogic Timer = 27.5"
    // gives "27.5". Other output is passed over, and no match leaves the list empty.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label + " = ", 0) == 0) values.push_back(line.substr(label.size() + 3));
    return values;
}

// Counts a level's targets by loading MainGame in this process with that level selected, so a
// script can name each target by index. The result is 0 when the level has no Targets object,
// which the caller must rule out before it builds commands from the count.
int targetsOf(int level) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", level);
    t.world().loadSceneNow("MainGame");
    t.step(1);
    // The level number is part of the path, so level 3 is looked up as "Levels/Level3/Targets".
    engine::SceneObject* targets = t.world().findPath("Levels/Level" + std::to_string(level) + "/Targets");
    return targets ? static_cast<int>(targets->children().size()) : 0;
}

}  // namespace

// The pairs of wait and until pin each change of scene to a narrow window: Splash is still up
// after 6.7 s and must give way within 0.3 s more, and LoadingMenu likewise between 3.7 and 4 s.
// The music's time passes 6 and later 10 without starting again, so one MusicManager plays across
// the loads. Lock icons count from 0: #0 belongs to level 1, the one level open in a fresh store.
// The refused click on level 2 must leave levelSelected absent, not merely unchanged.
TEST(ShellFlow, BootsThroughSplashAndMenuLoaderThenRefusesALockedLevelAndAsksBeforeQuitting) {
    const auto r = tests::runGame("--data-dir " + tests::tempDir(), R"(
expect scene Splash
wait 6.7
expect scene Splash
until scene LoadingMenu 0.3
expect field MusicManager AudioSource time > 6
wait 3.7
expect scene LoadingMenu
until scene MainMenu 0.3
frames 1
expect count MusicManager 1
expect count SoundManager 1
expect count PopupCanvas 1
expect count GlobalGameObject 1
expect field MusicManager AudioSource time > 10
expect field MenuManager MainMenuUIManager levelLocks.#0.activeSelf == false
expect field MenuManager MainMenuUIManager levelLocks.#1.activeSelf == true
expect field MenuManager MainMenuUIManager levelLocks.#19.activeSelf == true
click Canvas/MainMenu/Play
frames 3
expect active Canvas/SelectLevel
expect active Canvas/MainMenu
click Canvas/SelectLevel/Grid/Level2
frames 3
expect active PopupCanvas/Panel
expect field PopupCanvas PopUpManager popUpHeadingText.text == Sorry
expect field PopupCanvas PopUpManager popUpMessageText.text == "This level is locked. Please complete previous levels to unlock this level"
expect field PopupCanvas PopUpManager okButton.active == true
expect field PopupCanvas PopUpManager appQuitYesButton.active == false
expect field PopupCanvas PopUpManager rateNeverButton.active == false
expect prefs levelSelected absent
click PopupCanvas/Panel/Card/OK
frames 3
expect inactive PopupCanvas/Panel
click Canvas/SelectLevel/Back
frames 3
expect inactive Canvas/SelectLevel
key tap escape
frames 2
expect field PopupCanvas PopUpManager popUpHeadingText.text == Alert
expect field PopupCanvas PopUpManager appQuitNoButton.active == true
expect field PopupCanvas PopUpManager okButton.active == false
click PopupCanvas/Panel/Card/QuitNo
frames 2
expect inactive PopupCanvas/Panel
expect scene MainMenu
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The countdown starts about 3 s after play begins: tim is still false after 2.5 s and true 0.6 s
// later, with Timer at level 1's full 30 until then. In the replay the pause comes before the
// opening pop-up, and five paused seconds must neither show the pop-up nor start the timer. After
// Resume the same delay runs in full, and this time the pop-up closes without a click. Escape on
// the paused level leaves the panel open.
TEST(ShellFlow, TheLevelStartsAfterItsPopUpAndPausesFreezeTimerAndPopUp) {
    const auto r = tests::runGame("--data-dir " + tests::tempDir(), R"(
until scene MainMenu 15
wait 1
expect missing Fader
click Canvas/MainMenu/Play
frames 3
click Canvas/SelectLevel/Grid/Level1
frames 2
expect field Fader Fader fadeDamp == 2
expect prefs levelSelected == 1
until scene Loading 2
wait 2.9
expect scene Loading
until scene MainGame 2
frames 1
expect field MusicManager AudioSource enabled == false
expect field MusicManager AudioSource isPlaying == false
expect active LevelMenu/OpeningPopup
expect field LevelMenu/OpeningPopup/Card/Title Text text == "LEVEL 1"
click LevelMenu/OpeningPopup/Card/OK
frames 3
expect inactive LevelMenu/OpeningPopup
wait 2.5
expect field GameManager GameLogic tim == false
expect field GameManager GameLogic Timer == 30
wait 0.6
expect field GameManager GameLogic tim == true
expect field GameManager GameLogic Timer < 30
click LevelMenu/PauseButton
frames 3
expect active LevelMenu/PausePanel
print field GameManager GameLogic Timer
wait 5
print field GameManager GameLogic Timer
key tap escape
frames 3
expect active LevelMenu/PausePanel
click LevelMenu/PausePanel/Card/Resume
frames 3
expect inactive LevelMenu/PausePanel
wait 1
expect field GameManager GameLogic Timer < 29
click LevelMenu/PauseButton
frames 3
click LevelMenu/PausePanel/Card/Replay
until scene Loading 2
until scene MainGame 5
frames 5
click LevelMenu/PauseButton
wait 5
expect inactive LevelMenu/OpeningPopup
expect field GameManager GameLogic tim == false
click LevelMenu/PausePanel/Card/Resume
frames 2
expect active LevelMenu/OpeningPopup
wait 2.6
expect field GameManager GameLogic tim == false
wait 0.5
expect field GameManager GameLogic tim == true
expect inactive LevelMenu/OpeningPopup
expect field MusicManager AudioSource enabled == false
click LevelMenu/PauseButton
frames 3
click LevelMenu/PausePanel/Card/MainMenu
until scene MainMenu 2
frames 2
expect field MusicManager AudioSource isPlaying == true
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The script prints the timer just before and just after a paused wait of 5 s, so exactly two
    // values are expected. The size is asserted first because the next line indexes both.
    const auto timers = printed(r.output, "field GameManager GameLogic Timer");
    ASSERT_EQ(timers.size(), 2u) << r.output;
    EXPECT_EQ(timers[0], timers[1]) << "paused, the timer stands still";
}

// Wins level 3 by marking its targets as hit instead of shooting them. The script opens level 3 in
// the store before it clicks Play, and expects that lock to be gone from the level list. After the
// win levelCleared is 4, the number of the level just opened, while the result screen still names
// level 3. Back in the menu lock #3 is off and #4 is on, so a win opens one level and not the
// rest.
TEST(ShellFlow, CompletingLevelThreeUnlocksFourAtOnceAndTheMenuShowsIt) {
    std::string hits;
    const int targets = targetsOf(3);
    // With no targets the loop below would add no commands, and the script would wait for a win
    // that nothing had caused.
    ASSERT_GT(targets, 0);
    // Each command ends with a newline because the text is spliced between two script pieces: two
    // targets would give one line for #0 and one for #1.
    for (int i = 0; i < targets; ++i) hits += "set field Levels/Level3/Targets/#" + std::to_string(i) + " destruction Hit true\n";
    const auto r = tests::runGame("--data-dir " + tests::tempDir(), R"(
until scene MainMenu 15
set prefs level3Locked int 0
click Canvas/MainMenu/Play
frames 3
expect field MenuManager MainMenuUIManager levelLocks.#2.activeSelf == false
click Canvas/SelectLevel/Grid/Level3
until scene MainGame 8
frames 2
)" + hits + R"(
until scene LevelComplete 10
frames 1
expect prefs level4Locked == 0
expect field LevelCompleted LevelCompleted levelCleared == 4
expect field MusicManager AudioSource enabled == true
frames 1
expect field MusicManager AudioSource isPlaying == true
expect field Canvas/Level Text text == "LEVEL 3"
click PopupCanvas/Panel/Card/RateLater
frames 2
click Canvas/Menu
until scene MainMenu 2
click Canvas/MainMenu/Play
frames 3
expect field MenuManager MainMenuUIManager levelLocks.#3.activeSelf == false
expect field MenuManager MainMenuUIManager levelLocks.#4.activeSelf == true
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Starts straight on the result screen, with level 20 stored before the first frame runs. The win
// still counts one further, to levelCleared 21, but Next must leave levelSelected at 20 so that
// the game scene loads a level that exists.
TEST(ShellFlow, NextMissionAfterTheLastLevelPlaysItAgain) {
    const auto r = tests::runGame("--scene LevelComplete --data-dir " + tests::tempDir(), R"(
set prefs levelSelected int 20
frames 2
expect field LevelCompleted LevelCompleted levelCleared == 21
expect prefs level21Locked == 0
click PopupCanvas/Panel/Card/RateLater
frames 2
click Canvas/Next
frames 1
expect prefs levelSelected == 20
until scene Loading 2
until scene MainGame 5
frames 1
expect field GameManager GameLogic level == 20
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(ShellFlow, AWholeGamePlayedOnlyWithFingers) {
    // Both runs share this directory: the second one reads what the first saved on its way out.
    const std::string data = tests::tempDir();
    std::ifstream file(std::string(TEST_SCRIPTS_DIR) + "/whole_game.txt");
    // A file that cannot be opened would give an empty script, which would also pass the search
    // for forbidden commands below.
    ASSERT_TRUE(file) << "the whole-game script";
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The newline before each word ties it to the start of a line, so the same letters inside
    // another command do not count. Without set and call, the script cannot write state or call
    // into the game directly; progress has to come from input.
    for (const char* forbidden : {"\nset ", "\ncall "}) EXPECT_EQ(script.find(forbidden), std::string::npos) << forbidden;
    // Twenty frames a second keep a run of about two minutes of game time short.
    auto r = tests::runGame("--fixed-dt 0.05 --data-dir " + data, script);
    EXPECT_EQ(r.exitCode, 0) << "the quit question's yes ends the run normally\n" << r.output;
    // Level 2 open and level 3 still locked show that the win of level 1 reached the store, and
    // that no second level was won or opened by mistake.
    r = tests::runGame("--scene MainMenu --data-dir " + data, "expect prefs level2Locked == 0\nexpect prefs level3Locked == 1\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The first run changes the settings and checks both the stored value and its effect at once, such
// as the slider click that takes the music from 1 to 0.5. The second run starts a new process on
// the same directory and goes through the normal boot, so its values can come only from the saved
// store.
TEST(ShellFlow, SettingsApplyAtOnceAndAreReadBackAfterARestart) {
    const std::string data = tests::tempDir();
    auto r = tests::runGame("--scene MainMenu --data-dir " + data, R"(
frames 2
expect field MusicManager AudioSource volume == 1
click Canvas/MainMenu/Settings
frames 3
expect active Settings/Panel
expect field Settings/Panel/Card/MusicRow/Value Text text == "100%"
expect field Settings/Panel/Card/VibrationRow/Toggle/Label Text text == OFF
click Settings/Panel/Card/MusicRow/Slider
frames 2
expect prefs settingsMusicVolume == 0.5
expect field MusicManager AudioSource volume == 0.5
expect field Settings/Panel/Card/MusicRow/Value Text text == "50%"
click Settings/Panel/Card/LookRow/Slider
click Settings/Panel/Card/VibrationRow/Toggle
click Settings/Panel/Card/JoystickRow/Toggle
frames 3
expect prefs settingsLookSensitivity == 1.1
expect prefs settingsVibration == 1
expect prefs settingsJoystickMode == 1
expect field Settings/Panel/Card/JoystickRow/Toggle/Label Text text == FLOATING
click Settings/Panel/Card/Close
frames 3
expect inactive Settings/Panel
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = tests::runGame("--data-dir " + data, R"(
until scene MainMenu 15
expect field MusicManager AudioSource volume == 0.5
click Canvas/MainMenu/Settings
frames 3
expect field Settings/Panel/Card/MusicRow/Value Text text == "50%"
expect field Settings/Panel/Card/LookRow/Value Text text == "1.1×"
expect field Settings/Panel/Card/VibrationRow/Toggle/Label Text text == ON
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The settings panel lies over the pause panel and does not replace it: after Close the pause
// panel must still be active, or the player would be left in a paused level without a Resume
// button.
TEST(ShellFlow, ThePausePanelOpensTheSettingsOverTheLevel) {
    const auto r = tests::runGame("--scene MainGame --data-dir " + tests::tempDir(), R"(
frames 5
click LevelMenu/PauseButton
frames 3
click LevelMenu/PausePanel/Card/Settings
frames 3
expect active Settings/Panel
click Settings/Panel/Card/EffectsRow/Slider
frames 2
expect prefs settingsEffectsVolume == 0.5
click Settings/Panel/Card/Close
frames 3
expect active LevelMenu/PausePanel
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A refused choice asks for an advertisement too: clicking the locked level 2 shows both the
// interstitial and the pop-up, and the interstitial is closed first so that the click on OK can
// reach the pop-up. The open level 1 stores its choice while the interstitial is up. Escape in a
// level that is already paused must bring no further one and must leave the pause panel open.
TEST(ShellFlow, LevelChoicesAndPausesAskForAnInterstitialButThePausedBackKeyDoesNot) {
    const auto r = tests::runGame("--setting ads=test --data-dir " + tests::tempDir(), R"(
until scene MainMenu 15
wait 2
click Canvas/MainMenu/Play
frames 3
click Canvas/SelectLevel/Grid/Level2
frames 2
expect active AdsSdk/Interstitial
expect active PopupCanvas/Panel
expect prefs levelSelected absent
click AdsSdk/Interstitial/Close
frames 2
click PopupCanvas/Panel/Card/OK
frames 2
wait 1.5
click Canvas/SelectLevel/Grid/Level1
frames 2
expect active AdsSdk/Interstitial
expect prefs levelSelected == 1
click AdsSdk/Interstitial/Close
until scene MainGame 10
wait 1.5
click LevelMenu/PauseButton
frames 2
expect active AdsSdk/Interstitial
click AdsSdk/Interstitial/Close
wait 1.5
key tap escape
frames 3
expect inactive AdsSdk/Interstitial
expect active LevelMenu/PausePanel
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A browser may clear a site's storage to free space unless asked to keep it:
// the first win asks, once, and no later win or scene asks again.
TEST(ShellFlow, TheFirstWinAsksOnceForTheStoreToBeKept) {
    // One world and one store serve the whole test, so the count of requests adds up across the
    // scenes and a repeated request would show as 2.
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", 1);
    for (const char* scene : {"MainMenu", "MainGame", "LevelFailed"}) {
        ASSERT_TRUE(t.world().loadSceneNow(scene)) << scene;
        t.step(3);
    }
    EXPECT_EQ(t.prefs().persistenceRequests(), 0) << "nothing is won yet";
    // A first win, a win of another level and a repeated win: the count must stay at 1 through all
    // three, whichever level is won.
    for (int level : {1, 2, 1}) {
        t.prefs().setInt("levelSelected", level);
        ASSERT_TRUE(t.world().loadSceneNow("LevelComplete"));
        t.step(3);
        EXPECT_EQ(t.prefs().persistenceRequests(), 1) << "after a win of level " << level;
    }
    EXPECT_EQ(t.prefs().getInt("storePersistenceAsked"), 1);
    EXPECT_FALSE(t.prefs().dirty()) << "the answer is saved with the win";
}
