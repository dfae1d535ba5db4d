// Stars and bests, played through the console from a fresh store: a win earns
// one star, one more within the level's par shots and one more with its par
// seconds left; the store keeps the best of every figure, a loss changes
// nothing, the grid and the menu show them, and a kill just after the
// completed screen starts keeps them.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/prefs/prefs.h"
#include "game/base/progress.h"
#include "game/shell/results.h"
#include "tests/support.h"

namespace {

// Through the splash to the main menu, then from its grid into level 1; the
// briefing is over 3 s after the level loads.
const std::string kToMenu = "set prefs NeverRate int 1\nuntil scene MainMenu 15\n";
const std::string kMenuToLevelOne = "click Canvas/MainMenu/Play\nframes 2\nclick Canvas/SelectLevel/Grid/Level1\nuntil scene MainGame 10\nwait 3\n";
const std::string kIntoLevelOne = kToMenu + kMenuToLevelOne;
const std::string kHitTheBottle = tests::kAimAtLevelOnesBottle + "click Canvas/Shoot\nuntil scene LevelComplete 10\n";
// Long enough for the three stars to show, 0.35 s apart.
const std::string kStarsShown = "wait 1.5\n";
const std::string kFilled = "Canvas/Stars/Star";

std::string stars(int shown) {
    std::string s;
    for (int k = 1; k <= 3; ++k) s += std::string("expect ") + (k <= shown ? "active " : "inactive ") + kFilled + std::to_string(k) + "/Filled\n";
    return s;
}

}  // namespace

TEST(Stars, ABestWinEarnsThreeStarsAWorseOneKeepsThemAndTheGridAndMenuShowThem) {
    const auto r = tests::runGame("--data-dir " + tests::tempDir(), kIntoLevelOne + kHitTheBottle +
        // The stars come one by one in real time.
        "frames 1\n" + stars(0) + "wait 0.4\n" + stars(1) + kStarsShown + stars(3) + R"(
expect field LevelCompleted LevelCompleted starsEarned == 3
expect prefs level1Stars == 3
expect prefs level1BestShots == 1
expect prefs level1BestSeconds >= 25
expect active Canvas/Stats/ShotsBest
expect active Canvas/Stats/SecondsBest
click Canvas/Replay
until scene MainGame 10
wait 3
click Canvas/Shoot
wait 20
)" + kHitTheBottle + kStarsShown + stars(2) + R"(
expect field LevelCompleted LevelCompleted starsEarned == 2
expect field Canvas/Stats/Shots Text text == "2 / 6"
expect prefs level1Stars == 3
expect prefs level1BestShots == 1
expect prefs level1BestSeconds >= 25
expect inactive Canvas/Stats/ShotsBest
expect inactive Canvas/Stats/SecondsBest
click Canvas/Menu
until scene MainMenu 10
frames 2
expect field Canvas/MainMenu/Stars/Label Text text == "★ 3 / 60"
click Canvas/MainMenu/Play
frames 2
expect field Canvas/SelectLevel/Won Text text == "WON 1 / 20"
expect active Canvas/SelectLevel/Grid/Level1/Stars/Star3/Filled
expect active Canvas/SelectLevel/Grid/Level2/Stars
expect inactive Canvas/SelectLevel/Grid/Level2/Stars/Star1/Filled
expect inactive Canvas/SelectLevel/Grid/Level3/Stars
quit
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Stars, ALossStoresNoStarsAndNoBests) {
    const auto r = tests::runGame("--data-dir " + tests::tempDir(), kToMenu + "set prefs Level1Time float 2\n" + kMenuToLevelOne + R"(
until scene LevelFailed 20
frames 2
expect prefs level1Stars absent
expect prefs level1BestShots absent
expect prefs level1BestSeconds absent
expect prefs level2Locked == 1
click Canvas/Menu
until scene MainMenu 10
frames 2
expect field Canvas/MainMenu/Stars/Label Text text == "★ 0 / 60"
quit
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Stars, AKillJustAfterTheCompletedScreenStartsKeepsTheStarsAndBests) {
    const std::string dir = tests::tempDir();
    const std::string script = dir + "/win.txt";
    std::ofstream(script) << kIntoLevelOne + kHitTheBottle + "frames 1\nprint prefs level1Stars\nwait 86400\n";
    // Killed as soon as the first frame of the completed screen has run: no quit, no later save.
    const auto killed = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --fixed-dt 0.0166667 --data-dir " + dir + " --log " + dir +
                                          "/game.log --script " + script + " > " + dir + "/out 2>&1 & pid=$!; i=0; while ! grep -q level1Stars " +
                                          dir + "/out && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; kill -9 $pid; wait $pid; echo status $?");
    EXPECT_NE(killed.output.find("status 137"), std::string::npos) << killed.output;
    auto prefs = engine::Prefs::open(dir + "/prefs.db");
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->getInt("level2Locked"), 0);
    EXPECT_EQ(prefs->getInt("level1Stars"), 3);
    EXPECT_EQ(prefs->getInt("level1BestShots"), 1);
    EXPECT_GE(prefs->getInt("level1BestSeconds"), 25);
}

TEST(Stars, EachBestIsKeptOnItsOwnAndTheStarsNeverGoDown) {
    // Level 4: par 4 shots and 16 s left.
    struct Win {
        int shots, seconds;
        int stars, storedStars, bestShots, bestSeconds;
        bool newShots, newSeconds;
    };
    const Win wins[] = {
        {5, 10, 1, 1, 5, 10, true, true},    // the first win is a best of both
        {4, 8, 2, 2, 4, 10, true, false},    // fewer shots, less time
        {6, 20, 2, 2, 4, 20, false, true},   // more shots, more time
        {4, 20, 3, 3, 4, 20, false, false},  // equal figures are no new best
        {6, 2, 1, 3, 4, 20, false, false},   // a worse win takes nothing away
    };
    tests::WorldTest t;
    for (const Win& w : wins) {
        SCOPED_TRACE(std::to_string(w.shots) + " shots, " + std::to_string(w.seconds) + " s");
        const game::WinRecord record = game::recordWin(t.prefs(), 4, w.shots, w.seconds, 4, 16);
        EXPECT_EQ(record.stars, w.stars);
        EXPECT_EQ(record.newBestShots, w.newShots);
        EXPECT_EQ(record.newBestSeconds, w.newSeconds);
        EXPECT_EQ(t.prefs().getInt("level4Stars"), w.storedStars);
        EXPECT_EQ(t.prefs().getInt("level4BestShots"), w.bestShots);
        EXPECT_EQ(t.prefs().getInt("level4BestSeconds"), w.bestSeconds);
    }
    EXPECT_FALSE(t.prefs().has("level3Stars")) << "only the level won";
}

TEST(Stars, ThePerfectBotEarnsThreeStarsOnEveryLevel) {
    // The pars leave a player who plays every level cleanly all three stars.
    const std::string store = tests::tempDir();
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store + " --log " + store +
                                     "/game.log --autoplay 1-20");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto prefs = engine::Prefs::open(store + "/prefs.db");
    ASSERT_TRUE(prefs);
    for (int level = 1; level <= game::levelCount(GAME_SOURCE_DATA_DIR); ++level)
        EXPECT_EQ(prefs->getInt(game::starsKey(level)), 3) << "level " << level << "\n" << r.output;
    EXPECT_EQ(game::totalStars(*prefs, 20), 60);
    EXPECT_EQ(game::levelsWon(*prefs, 20), 20);
}
