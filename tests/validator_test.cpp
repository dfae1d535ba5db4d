// The scene validator: the shipped data passes, each kind of broken level
// file is reported with its file and object path, and so is a par that keeps
// a level's stars out of reach.

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/base/progress.h"
#include "game/tools/validator.h"
#include "tests/support.h"

namespace {

using nlohmann::json;

// One line per problem, so a test can search the whole report with a single find and print it when
// an expectation fails.
std::string allProblems(const std::vector<game::tools::Problem>& problems) {
    std::string text;
    for (const auto& p : problems) text += game::tools::describe(p) + "\n";
    return text;
}

// Only the name and position are set here; the rest of the bottle has to come from the template in
// the data folder, so the level must sit inside a full copy of that folder.
json bottleAt(const std::string& name, float x, float y, float z) {
    return {{"template", "templates/bottle.json"}, {"name", name}, {"position", {x, y, z}}};
}

// Each component is an object with its type name as the only key. The doubled braces matter: with
// one pair, the JSON library would read a name and a value as an array of two.
json box(const std::string& name, json position, json scale) {
    return {{"name", name},
            {"position", position},
            {"scale", scale},
            {"components", json::array({{{"MeshRenderer", json::object()}}, {{"BoxCollider", json::object()}}})}};
}

// One way to spoil the yard. breakIt edits the level in place, and name becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct Broken {
    const char* name;
    std::function<void(json& level)> breakIt;
    const char* path;  // the object path the report must name
    // A piece of the message, looked for anywhere in the report.
    const char* says;
};

// Googletest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

// Level 1's object, its direct children and its "Targets" group.
json& children(json& level) { return level["objects"][0]["children"]; }
// The reference points into the level's array of children, so a push_back to children() can leave
// it dangling. Call this again after such a change rather than keeping the result.
json& targets(json& level) {
    for (json& c : children(level))
        if (c.value("name", "") == "Targets") return c["children"];
    // A level with no "Targets" group gets new targets among its direct children instead.
    return children(level);
}

// A walled yard, 30 m square, with the player facing +z and one bottle ahead.
json yard() {
    json walls = json::array();
    for (auto [name, x, z, sx, sz] : {std::tuple{"North", 0, 15, 30, 0.5}, {"South", 0, -15, 30, 0.5},
                                      {"East", 15, 0, 0.5, 30}, {"West", -15, 0, 0.5, 30}})
        walls.push_back(box(name, {x, 2, z}, {sx, 4, sz}));
    json level = {{"objects", json::array({{{"name", "Level1"}, {"active", false}, {"children", walls}}})}};
    // The validator looks for the start under this exact name; the NoSpawnPoint case does no more
    // than rename it.
    children(level).push_back({{"name", "SpawnPoint"}, {"position", {0, 1.6, -2}}});
    // Centred at y -0.5 and 1 high, the floor has its top at y 0, where the walls, centred at 2
    // and 4 high, begin.
    children(level).push_back(box("Floor", {0, -0.5, 0}, {30, 1, 30}));
    // One bottle, 5 units ahead of the spawn point (z -2 to z 3). Cases that add targets count
    // this one too.
    children(level).push_back({{"name", "Targets"}, {"children", json::array({bottleAt("Bottle", 0.5f, 0.2f, 3)})}});
    return level;
}

// Level 1 of the copied level scene starts facing +z.
void faceForward(const std::string& dir) {
    // This edits the copied scene, so it has to run after the data folder has been copied to dir.
    const std::string file = dir + "/scenes/MainGame.json";
    json scene = json::parse(std::ifstream(file));
    // The component may sit at any depth, so every value is visited. The is_structured check ends
    // the recursion: looping over a JSON number or string yields that same value again, without
    // end.
    std::function<void(json&)> visit = [&](json& j) {
        if (j.is_object() && j.contains("SmoothMouseLook")) j["SmoothMouseLook"]["spawnRotation"][0] = 0;
        if (j.is_structured())
            for (json& child : j) visit(child);
    };
    visit(scene);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // validator reads it.
    std::ofstream(file) << scene.dump(2);
}

class BrokenLevel : public ::testing::TestWithParam<Broken> {};

}  // namespace

// The control for the BrokenLevel cases: since the untouched yard gives no problems, whatever they
// report comes from their one change.
TEST(Validator, TheYardFixtureItselfPasses) {
    const std::string dir = tests::tempDir() + "/data";
    // Without an overwrite option this copy throws when a file already exists at the target, so
    // tempDir() must give a place that holds no earlier copy.
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir + "/scenes/levels/level01.json") << yard().dump(2);
    faceForward(dir);
    game::tools::ValidateOptions options;
    options.dataDir = dir;
    options.levels = {1};
    options.scenes = false;
    const auto problems = game::tools::validate(options);
    EXPECT_TRUE(problems.empty()) << allProblems(problems);
}

TEST(Validator, EveryShippedSceneAndLevelPasses) {
    // Everything but the folder keeps its default, unlike the tests that narrow the run with
    // levels and scenes.
    game::tools::ValidateOptions options;
    options.dataDir = GAME_SOURCE_DATA_DIR;
    const auto problems = game::tools::validate(options);
    EXPECT_TRUE(problems.empty()) << allProblems(problems);
}

// Each case starts from a fresh copy of the data and a fresh yard, breaks it once, writes it over
// level 1 and validates that level alone.
TEST_P(BrokenLevel, IsReportedWithFileAndObjectPath) {
    const Broken& c = GetParam();
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    json level = yard();
    c.breakIt(level);
    std::ofstream(dir + "/scenes/levels/level01.json") << level.dump(2);
    faceForward(dir);

    game::tools::ValidateOptions options;
    options.dataDir = dir;
    options.levels = {1};
    options.scenes = false;
    const std::string report = allProblems(game::tools::validate(options));
    // The ": " after the path makes the match exact: a case that expects "Levels/Level1" is not
    // satisfied by a problem reported on "Levels/Level1/Targets/Loose".
    EXPECT_NE(report.find(std::string("scenes/levels/level01.json: ") + c.path + ": "), std::string::npos) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
}

// Each case changes one thing in a yard that otherwise passes. The positions carry the meaning:
// "Behind" stands at z -14.5 while the player starts at z -2 facing +z, and "Speck" is up at y 14
// by the far wall, where a bottle looks tiny from any place on the floor. The last argument names
// each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLevel,
    ::testing::Values(
        Broken{"NoSpawnPoint",
               [](json& l) {
                   // The object stays where it is under another name, so the report must come from
                   // the lookup by name.
                   for (json& c : children(l))
                       if (c.value("name", "") == "SpawnPoint") c["name"] = "Spawn";
               },
               "Levels/Level1", "no \"SpawnPoint\""},
        Broken{"TargetWithoutCollider",
               [](json& l) {
                   // Tagged and destructible like a real target, but with no collider among its
                   // components.
                   targets(l).push_back({{"name", "Loose"}, {"tag", "Pickup"}, {"position", {1, 1, 2}},
                                         {"components", json::array({{{"destruction", {{"AutoDestroy", false}}}}})}});
               },
               "Levels/Level1/Targets/Loose", "a target without a collider"},
        Broken{"PickupWithoutDestruction",
               [](json& l) {
                   // The reverse of the case above: box() supplies a collider and the tag is
                   // added, but there is no destruction component.
                   json b = box("Fake", {1, 1, 2}, {0.3, 0.3, 0.3});
                   b["tag"] = "Pickup";
                   targets(l).push_back(b);
               },
               "Levels/Level1/Targets/Fake", "no destruction component"},
        Broken{"MoreTargetsThanShots",
               [](json& l) {
                   // Six bottles at x -2.5 to 2.5 join the yard's own one, which makes 7 targets,
                   // one more than the 6 shots.
                   for (int i = 0; i < 6; ++i) targets(l).push_back(bottleAt("Extra" + std::to_string(i), -2.5f + i, 0.2f, 3));
               },
               "Levels/Level1", "7 targets but a budget of 6 shots"},
        Broken{"SealedInABox",
               [](json& l) {
                   // The vault is centred on (6, 0.8, 4) with sides of 1.6, so it spans x 5.2 to
                   // 6.8, y 0 to 1.6 and z 3.2 to 4.8. The bottle at (6, 0.5, 4) is closed in on
                   // every side.
                   targets(l).push_back(bottleAt("Sealed", 6, 0.5f, 4));
                   children(l).push_back(box("Vault", {6, 0.8, 4}, {1.6, 1.6, 1.6}));
               },
               "Levels/Level1/Targets/Sealed", "no straight ray"},
        Broken{"BehindTheStartDirection",
               [](json& l) { targets(l).push_back(bottleAt("Behind", 0, 0.2f, -14.5f)); },
               "Levels/Level1/Targets/Behind", "within the look limits"},
        Broken{"TooSmallFromEverywhere",
               [](json& l) { targets(l).push_back(bottleAt("Speck", 0, 14, 15)); },
               "Levels/Level1/Targets/Speck", "px wide"},
        Broken{"IndoorsWithoutARoof",
               [](json& l) { l["objects"][0]["components"] = json::array({{{"Environment", {{"indoors", true}}}}}); },
               "Levels/Level1", "indoors, but the sky shows"},
        Broken{"WatermelonWithoutMan",
               [](json& l) { children(l).push_back(box("Watermelon", {3, 0.5, 6}, {0.5, 0.5, 0.5})); },
               "Levels/Level1", "a \"Watermelon\" without its \"Man\""}),
    [](const ::testing::TestParamInfo<Broken>& param) { return std::string(param.param.name); });

// Runs the real executable rather than calling validate(), so the exit code is checked along with
// the printed text.
TEST(Validator, ARefusedSceneFileIsReportedAndTheCommandFails) {
    // A fault on the level object, and one inside it, among the children the game builds only when shown.
    const std::vector<std::pair<std::function<void(json&)>, std::string>> faults = {
        {[](json& level) { level["objects"][0]["colour"] = "red"; }, "colour"},
        {[](json& level) { level["objects"][0]["children"][0]["components"][0]["Light"]["brightness"] = 2; },
         "object \"Levels/Level2/Sun\": component Light has no field \"brightness\""},
    };
    // Every fault gets its own copy of the data, so the second run does not also meet the first
    // fault.
    for (const auto& [fault, says] : faults) {
        const std::string dir = tests::tempDir() + "/data";
        std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
        const std::string file = dir + "/scenes/levels/level02.json";
        json level = json::parse(std::ifstream(file));
        // The second fault goes by position and relies on level 2's first child being "Sun" with
        // Light as its first component. If that order changes, operator[] adds the missing keys
        // instead of failing, and the expected message no longer matches.
        fault(level);
        std::ofstream(file) << level.dump(2);

        // Standard error is merged into the output, so a message is found whichever stream it was
        // written to.
        const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --validate --game-data " + dir + " 2>&1");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("level02.json"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(says), std::string::npos) << r.output;
    }
}

namespace {

// A copy of the game data whose results scene has its LevelCompleted changed.
// A copy of the game's data whose level manifest change has altered; change gets the list of levels.
std::string dataWithPars(const std::function<void(json& levels)>& change) {
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    const std::string file = dir + "/levels.json";
    json manifest = json::parse(std::ifstream(file));
    // The list is passed by reference and starts at zero, so level 4 is levels[3].
    change(manifest["levels"]);
    std::ofstream(file) << manifest.dump(2);
    return dir;
}

// Here says is a std::string, unlike in Broken, because some cases build their message from the
// shipped ammo and time.
struct BadPar {
    const char* name;
    std::function<void(json& levels)> breakIt;
    std::string says;  // after "levels.json: "
};

void PrintTo(const BadPar& b, std::ostream* os) { *os << b.name; }

class UnreachablePar : public ::testing::TestWithParam<BadPar> {};

}  // namespace

// Reads the command's own summary lines and checks the numbers in them against each other and
// against the level defaults.
TEST(Validator, TellsEachShippedLevelsParsAndThePerfectBotsThreeStars) {
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --validate --game-data " GAME_SOURCE_DATA_DIR " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The groups are, in order: file number, level number, targets, shots, seconds, par shots, par
    // seconds left, bot's shots, bot's seconds left. "3 stars" is fixed text, so a level where the
    // bot earns fewer does not match and the count after the loop comes up short.
    const std::regex line(R"(scenes/levels/level(\d\d)\.json: Levels/Level(\d+): (\d+) targets?, (\d+) shots, (\d+) s; )"
                          R"(par (\d+) shots, (\d+) s left; perfect bot: (\d+) shots?, (\d+) s left, 3 stars\n)");
    int levels = 0;
    // A default-constructed iterator marks the end. The iterators refer to r.output and line,
    // which must both outlive the loop.
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) {
        const auto& m = *it;
        ++levels;
        // The file number has two digits and the object's has no leading zero; stoi makes "07" and
        // "7" equal.
        EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2]));
        EXPECT_EQ(std::stoi(m[4]), game::levelDefaults(GAME_SOURCE_DATA_DIR, std::stoi(m[2])).ammo) << m[0];
        // Pars must leave room for the bot: one shot per target at least, no more shots used than
        // par, and at least as many seconds left as par asks. More time left is better, hence GE
        // on the last line.
        EXPECT_GE(std::stoi(m[6]), std::stoi(m[3])) << m[0];
        EXPECT_LE(std::stoi(m[8]), std::stoi(m[6])) << m[0];
        EXPECT_GE(std::stoi(m[9]), std::stoi(m[7])) << m[0];
    }
    EXPECT_EQ(levels, game::levelCount(GAME_SOURCE_DATA_DIR)) << r.output;
    EXPECT_NE(r.output.find("validate: every scene and level is playable"), std::string::npos) << r.output;
}

TEST_P(UnreachablePar, FailsTheCommandNamingFileObjectAndField) {
    const BadPar& c = GetParam();
    const std::string dir = dataWithPars(c.breakIt);
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --validate --game-data " + dir + " 2>&1");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // Joined into one string, so the message must follow the file name directly.
    EXPECT_NE(r.output.find("levels.json: " + c.says), std::string::npos) << r.output;
}

// Index 3 is level 4, and so on. Limits are read from the shipped data where possible, so retuning
// ammo or time does not upset those cases; level 4's "3 targets" is written out and has to follow
// the data. A time par equal to the limit is already refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachablePar,
    ::testing::Values(
        BadPar{"ParShotsBelowTheTargets", [](json& l) { l[3]["parShots"] = 2; },
               "parShots: level 4's par of 2 shots is below its 3 targets"},
        BadPar{"ParShotsAboveTheBudget", [](json& l) { l[2]["parShots"] = game::levelDefaults(GAME_SOURCE_DATA_DIR, 3).ammo + 1; },
               "parShots: level 3's par of " + std::to_string(game::levelDefaults(GAME_SOURCE_DATA_DIR, 3).ammo + 1) +
                   " shots is above its budget of " + std::to_string(game::levelDefaults(GAME_SOURCE_DATA_DIR, 3).ammo)},
        BadPar{"ParSecondsAtTheTimeLimit",
               [](json& l) { l[1]["parSeconds"] = static_cast<int>(game::levelDefaults(GAME_SOURCE_DATA_DIR, 2).time); },
               "parSeconds: level 2's par of " + std::to_string(static_cast<int>(game::levelDefaults(GAME_SOURCE_DATA_DIR, 2).time)) +
                   " s left is not below its time limit"},
        BadPar{"ALevelWithoutParSeconds", [](json& l) { l[19].erase("parSeconds"); }, "level 20: \"parSeconds\": missing"},
        BadPar{"AnUnknownKey", [](json& l) { l[0]["parShot"] = 2; }, "level 1: \"parShot\": unknown key"},
        BadPar{"AParThatIsNoWholeNumber", [](json& l) { l[4]["parShots"] = "seven"; },
               "level 5: \"parShots\": expected a whole number of shots"}),
    [](const ::testing::TestParamInfo<BadPar>& param) { return std::string(param.param.name); });

TEST(Validator, FailsALevelWhoseTimeParEvenThePerfectBotMisses) {
    // Level 18 has nine targets: no run leaves all but a second of its time.
    const int limit = static_cast<int>(game::levelDefaults(GAME_SOURCE_DATA_DIR, 18).time);
    game::tools::ValidateOptions options;
    // One second under the limit passes the plain check that a par lies below the time limit, so
    // the refusal has to come from the bot's actual play. Index 17 is level 18.
    options.dataDir = dataWithPars([&](json& l) { l[17]["parSeconds"] = limit - 1; });
    options.levels = {18};
    options.scenes = false;
    const std::string report = allProblems(game::tools::validate(options));
    EXPECT_NE(report.find("scenes/levels/level18.json: Levels/Level18: the perfect bot wins with "), std::string::npos)
        << report;
    EXPECT_NE(report.find("below the par of " + std::to_string(limit - 1) + " s"), std::string::npos) << report;
}

TEST(Validator, TheHumanHandsMediansComeFromFiveSeedsEachLevelOnItsOwn) {
    game::tools::ValidateOptions options;
    options.dataDir = GAME_SOURCE_DATA_DIR;
    // Level 2 is asked for first, and results keep the order of the request, so level 1 is
    // levels[1] below.
    options.levels = {2, 1};
    options.scenes = false;
    options.humanSeeds = 5;
    const auto first = game::tools::check(options);
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(first.levels.size(), 2u);
    EXPECT_TRUE(first.problems.empty()) << allProblems(first.problems);
    // Level 1 played alone, without level 2 before it, plays the same.
    options.levels = {1};
    const auto again = game::tools::check(options);
    ASSERT_EQ(again.levels.size(), 1u);
    const std::string line = game::tools::describe(first.levels[1]);
    EXPECT_EQ(line, game::tools::describe(again.levels[0]));
    EXPECT_EQ(first.levels[1].human.size(), 5u);
    // The search leaves the start of the line free, while the $ ties the medians to its end. A
    // median share of the time left begins with 0 or 1 and has two decimals.
    const std::regex medians(R"(; human hand, seeds 1-5: median (0|1)\.\d\d of the time left, \d+(\.5)? spare shots, won 5 of 5$)");
    EXPECT_TRUE(std::regex_search(line, medians)) << line;
    for (const auto& play : first.levels[1].human) {
        EXPECT_TRUE(play.won);
        EXPECT_GE(play.stars, 1);
        EXPECT_LE(play.shotsUsed, first.levels[1].budget);
    }
}

TEST(Validator, TheReportGoesOnlyWithTheValidator) {
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --report --headless 2>&1");
    // Exit code 2 stands for arguments that do not go together, apart from the 1 given when
    // problems are found.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("--report goes with --validate"), std::string::npos) << r.output;
}

TEST(Validator, AStringTableThatFallsShortIsReportedWithItsFileAndId) {
    struct Case {
        const char* file;  // under the data folder
        std::function<void(json&)> breakIt;
        std::string says;
    };
    // Four kinds of fault: a missing entry, a missing plural form, a placeholder that differs from
    // the English one, and a scene label whose key is in no table. The messages are full lines, so
    // file and id are checked with the wording.
    const std::vector<Case> cases{
        {"text/strings/de.json", [](json& t) { t.erase("menu.play"); }, "text/strings/de.json: menu.play: missing; shown in English"},
        {"text/strings/ru.json", [](json& t) { t["briefing.targets"].erase("few"); },
         "text/strings/ru.json: briefing.targets: no \"few\" form"},
        {"text/strings/fr.json", [](json& t) { t["result.level"] = "NIVEAU {level}"; },
         "text/strings/fr.json: result.level: gives {level}, English {n}"},
        {"scenes/MainMenu.json",
         [](json& scene) {
             // Searches depth first and stops at the first label with the key. It is a
             // std::function captured by reference because a lambda cannot call itself by name.
             std::function<bool(json&)> rename = [&](json& o) {
                 // Asking first matters: operator[] on a missing key would add a null "components"
                 // to the scene.
                 if (o.contains("components"))
                     for (json& c : o["components"])
                         if (c.contains("Text") && c["Text"].value("key", "") == "menu.play") {
                             c["Text"]["key"] = "menu.plya";
                             return true;
                         }
                 if (o.contains("children"))
                     for (json& child : o["children"])
                         if (rename(child)) return true;
                 return false;
             };
             for (json& root : scene["objects"])
                 if (rename(root)) return;
         },
         "scenes/MainMenu.json: Canvas/MainMenu/Play/Label: text \"menu.plya\" is not in text/strings/en.json"},
    };
    for (const Case& c : cases) {
        const std::string dir = tests::tempDir() + "/data";
        std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
        json data = json::parse(std::ifstream(dir + "/" + c.file));
        c.breakIt(data);
        std::ofstream(dir + "/" + c.file) << data.dump(2);
        game::tools::ValidateOptions options;
        options.dataDir = dir;
        // These faults show without playing any level. The scenes option stays at its default,
        // since the last case breaks a scene file.
        options.play = false;
        const std::string all = allProblems(game::tools::validate(options));
        EXPECT_NE(all.find(c.says), std::string::npos) << c.says << "\nin:\n" << all;
    }
}
