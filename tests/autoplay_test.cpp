// The autoplay bot: which levels it takes, and a whole run from a fresh store.

#include <regex>

#include <gtest/gtest.h>

#include "engine/prefs/prefs.h"
#include "game/shell/shell.h"
#include "game/tools/autoplay.h"
#include "tests/support.h"

TEST(Autoplay, TakesLevelsAsRangesAndLists) {
    std::string why;
    for (const char* good : {"1-20", "3", "2,5,7-9", "20"}) EXPECT_TRUE(game::tools::Autoplay::fromText(good, why)) << good;
    for (const char* bad : {"", "0", "21", "5-3", "a", "1-", "1,,2", "1-20x"}) {
        EXPECT_FALSE(game::tools::Autoplay::fromText(bad, why)) << bad;
        EXPECT_NE(why.find("--autoplay takes levels"), std::string::npos) << why;
    }
}

TEST(Autoplay, WinsTheFirstLevelsFromAFreshStoreWithShotsAndSecondsToSpare) {
    const std::string store = tests::tempDir();
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store +
                                     " --log " + store + "/game.log --autoplay 1-4");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::regex line(R"(level (\d+): won, (\d+) of (\d+) shots, ([\d.]+) of (\d+) s)");
    int expected = 1;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it, ++expected) {
        const std::smatch& m = *it;
        EXPECT_EQ(std::stoi(m[1]), expected);
        EXPECT_LT(std::stoi(m[2]), std::stoi(m[3])) << m.str();
        EXPECT_LE(std::stof(m[4]) + 3, std::stof(m[5])) << m.str();
    }
    EXPECT_EQ(expected, 5) << r.output;
    // Each level was reached through the menu's grid, unlocked by the one before.
    auto prefs = engine::Prefs::open(store + "/prefs.db");
    ASSERT_TRUE(prefs);
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(prefs->getInt("level" + std::to_string(level) + "Locked"), 0) << level;
    EXPECT_EQ(prefs->getInt("level6Locked"), 1);
}

TEST(Autoplay, StopsAtALevelItCannotWin) {
    // With no shots at all the bot never fires, and the level is not won.
    const std::string store = tests::tempDir();
    auto prefs = engine::Prefs::open(store + "/prefs.db");
    prefs->setInt("settingsDone17", 2000);
    prefs->setInt(game::kLevelDataVersionKey, game::kLevelDataVersion);
    prefs->setInt("level2Ammo", 0);
    prefs->setFloat("Level2Time", 25);
    prefs->save();
    prefs.reset();
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + store + " --log " + store +
                                     "/game.log --autoplay 2-3");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("level 2: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("level 2: won"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("level 3"), std::string::npos) << r.output;
}
