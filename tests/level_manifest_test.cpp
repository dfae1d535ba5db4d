// The level manifest: a level added by one file and one entry reaches the
// scene, the menu and an existing store; a broken manifest is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/prefs/prefs.h"
#include "game/base/level_manifest.h"
#include "tests/support.h"

namespace {

using json = nlohmann::json;

// A copy of the game's data whose manifest change has altered.
std::string dataWith(const std::function<void(json& manifest)>& change) {
    // The copy goes into a subfolder of the temporary directory, and the game's own data stays as
    // it is.
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    // The manifest is read completely and changed in memory before the same path is opened for
    // writing, which empties the file.
    json manifest = json::parse(std::ifstream(dir + "/levels.json"));
    change(manifest);
    std::ofstream(dir + "/levels.json") << manifest.dump(2);
    return dir;
}

// The game's data with a level 21: level 1's file under a new name, and its entry.
std::string dataWithLevel21() {
    // A level's number is its place in the list, so the entry appended after the twenty shipped
    // ones becomes level 21. Its ammo of 7 and time of 31 are the values the tests later look for
    // in the store.
    const std::string dir = dataWith([](json& m) {
        m["levels"].push_back({{"file", "scenes/levels/level21.json"}, {"spawnRotation", 0}, {"ammo", 7},
                               {"time", 31}, {"parShots", 2}, {"parSeconds", 27}});
    });
    // Reusing level 1's layout lets the test win level 21 with the aim written for level 1's
    // bottle.
    json level = json::parse(std::ifstream(dir + "/scenes/levels/level01.json"));
    // The root object's name has to follow the level number, since the scene is checked for
    // Levels/Level21.
    level["objects"][0]["name"] = "Level21";
    std::ofstream(dir + "/scenes/levels/level21.json") << level.dump(2);
    return dir;
}

// A store as the twenty-level game leaves it: defaults of levels 1 to 20,
// four levels open, level 3 won, and no level count.
std::string storeOfTwentyLevels(bool withoutLevelFive, bool withLevelCount) {
    const std::string dir = tests::tempDir();
    // Written straight through Prefs, with no game running, in the directory that is later passed
    // as --data-dir.
    auto p = engine::Prefs::open(dir + "/prefs.db");
    p->setInt("settingsDone17", 2000);
    p->setInt("levelDataVersion", 2);
    p->setInt("NeverRate", 1);
    // Without this key the store must still be taken as holding twenty levels: the first test
    // leaves it out and expects defaults for level 21 alone.
    if (withLevelCount) p->setInt("levelCount", 20);
    for (int level = 1; level <= 20; ++level) {
        // Leaves out all three keys of level 5, a gap in the middle of the known levels.
        if (withoutLevelFive && level == 5) continue;
        // The same ammo and time for every level, so a manifest default written over them shows up
        // wherever it differs. Note the spelling of the keys: Locked and Ammo follow a small
        // "level", Time a capital "Level".
        p->setInt("level" + std::to_string(level) + "Locked", level <= 4 ? 0 : 1);
        p->setInt("level" + std::to_string(level) + "Ammo", 9);
        p->setFloat("Level" + std::to_string(level) + "Time", 20);
    }
    p->setInt("level3Stars", 2);
    p->setInt("level3BestShots", 5);
    // The game reads the store in another process, so the values must be on disk before this
    // returns.
    EXPECT_TRUE(p->save());
    return dir;
}

// Every key the store from storeOfTwentyLevels held, with its value.
std::string expectTwentyLevelsKept(bool withoutLevelFive) {
    // Mirrors storeOfTwentyLevels: a value changed there must be changed here too.
    std::string s = "expect prefs settingsDone17 == 2000\nexpect prefs level3Stars == 2\nexpect prefs level3BestShots == 5\n";
    for (int level = 1; level <= 20; ++level) {
        const std::string n = std::to_string(level);
        if (withoutLevelFive && level == 5) {
            // A gap must stay a gap; asking for absence catches defaults written again.
            s += "expect prefs level5Locked absent\nexpect prefs level5Ammo absent\nexpect prefs Level5Time absent\n";
            continue;
        }
        // Levels 1 to 4 are open and 5 to 20 locked, as stored.
        s += "expect prefs level" + n + "Locked == " + (level <= 4 ? "0" : "1") + "\n";
        s += "expect prefs level" + n + "Ammo == 9\nexpect prefs Level" + n + "Time == 20\n";
    }
    return s;
}

}  // namespace

// One run goes from the update to the win: the old values are kept, level 21 gets its own
// defaults, the grid shows it locked and then open, and playing it stores three stars.
TEST(LevelManifest, ALevelAddedByAnUpdateGetsItsDefaultsInAnOldStoreAndPlaysFromTheGrid) {
    const std::string data = dataWithLevel21();
    // All twenty levels present and no levelCount.
    const std::string store = storeOfTwentyLevels(false, false);
    // The defaults first, then the new level opened as winning level 20 would, and won.
    const auto r = tests::runGame("--game-data " + data + " --data-dir " + store,
                                  "until scene MainMenu 15\n" + expectTwentyLevelsKept(false) + R"(
expect prefs levelCount == 21
expect prefs level21Locked == 1
expect prefs level21Ammo == 7
expect prefs Level21Time == 31
expect log levels 21 to 21: defaults written
click Canvas/MainMenu/Play
frames 2
expect active Canvas/SelectLevel/Grid/Level21
expect active Canvas/SelectLevel/Grid/Level21/Lock
expect field MenuManager MainMenuUIManager levelsWonText.text == "WON 1 / 21"
set prefs level21Locked int 0
frames 2
expect inactive Canvas/SelectLevel/Grid/Level21/Lock
click Canvas/SelectLevel/Grid/Level21
until scene MainGame 10
wait 3
expect prefs levelSelected == 21
expect active Levels/Level21
expect inactive Levels/Level1
expect field GameManager FPSPlayerController Ammo == 7
)" + tests::kAimAtLevelOnesBottle + R"(click Canvas/Shoot
until scene LevelComplete 10
frames 2
expect prefs level21Stars == 3
expect prefs levelCount == 21
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Defaults are written only for levels above the stored count. With a count of 20, level 5 stays
// without its keys in both cases, while an added level 21 gets its own and raises the count to 21.
TEST(LevelManifest, KeysMissingBelowTheStoredCountAreNotFilledInAgain) {
    struct Case {
        const char* name;
        bool level21;
        const char* count;  // levelCount after the start
    };
    for (const Case& c : {Case{"the shipped twenty levels", false, "20"}, Case{"a level 21 added", true, "21"}}) {
        SCOPED_TRACE(c.name);
        // The shipped data is used directly where no level is added, as nothing needs altering.
        const std::string data = c.level21 ? dataWithLevel21() : std::string(GAME_SOURCE_DATA_DIR);
        const std::string store = storeOfTwentyLevels(true, true);
        const auto r = tests::runGame("--game-data " + data + " --data-dir " + store,
                                      "until scene MainMenu 15\n" + expectTwentyLevelsKept(true) + "expect prefs levelCount == " +
                                          c.count + "\n" + (c.level21 ? "expect prefs level21Ammo == 7\n" : "expect prefs level21Ammo absent\n"));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

// Each broken manifest is tried twice: through the whole game, for the exit code and the message,
// and through readLevelManifest, for what it leaves in the list.
TEST(LevelManifest, ABrokenManifestIsRefusedNamingFileEntryAndField) {
    struct Case {
        const char* name;
        // Indexes count from 0 but the messages from 1: breaking levels[2] is reported as level 3.
        std::function<void(json&)> breakIt;
        std::string says;  // after "DATA/levels.json: "
    };
    // One fault in each, in an otherwise unchanged manifest, so the message can only be about that
    // fault. Faults at the top level name no level.
    const Case cases[] = {
        {"an unknown key", [](json& m) { m["levels"][2]["ammunition"] = 5; }, "level 3: \"ammunition\": unknown key"},
        {"a missing field", [](json& m) { m["levels"][6].erase("time"); }, "level 7: \"time\": missing"},
        {"no shots", [](json& m) { m["levels"][0]["ammo"] = 0; }, "level 1: \"ammo\": expected a whole number of shots, 1 or more"},
        {"a file that is no path", [](json& m) { m["levels"][19]["file"] = 20; }, "level 20: \"file\": expected a file path"},
        {"an unknown top key", [](json& m) { m["level"] = json::array(); }, "\"level\": unknown key"},
        {"no levels", [](json& m) { m["levels"] = json::array(); }, "\"levels\": expected a list of one level or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = dataWith(c.breakIt);
        // The script asks for a single frame, so the refusal has to come from the start itself.
        const auto r = tests::runGame("--game-data " + data + " --data-dir " + tests::tempDir(), "frames 1\n");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(data + "/levels.json: " + c.says), std::string::npos) << r.output;
        std::vector<game::LevelEntry> levels;
        std::string error;
        EXPECT_FALSE(game::readLevelManifest(data, levels, error));
        // Nothing may be left of the entries before the fault: in the case that breaks level 20,
        // nineteen good ones come first.
        EXPECT_TRUE(levels.empty());
    }
}
