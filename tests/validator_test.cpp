// The scene validator: the shipped data passes, and each kind of broken level
// file is reported with its file and object path.

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/tools/validator.h"
#include "tests/support.h"

namespace {

using nlohmann::json;

// One described problem per line. The text is both the failure message and what the broken cases
// are searched in.
std::string allProblems(const std::vector<game::tools::Problem>& problems) {
    std::string text;
    for (const auto& p : problems) text += game::tools::describe(p) + "\n";
    return text;
}

// An instance of the shipped bottle template, so its collider, tag and destruction settings come
// from the data and not from this test.
json bottleAt(const std::string& name, float x, float y, float z) {
    return {{"template", "templates/bottle.json"}, {"name", name}, {"position", {x, y, z}}};
}

// A unit with a visible mesh and a collider, both with default settings; the scale alone gives the
// size. It has no tag and no destruction component, which makes it scenery unless a case adds to
// it.
json box(const std::string& name, json position, json scale) {
    return {{"name", name},
            {"position", position},
            {"scale", scale},
            {"components", json::array({{{"MeshRenderer", json::object()}}, {{"BoxCollider", json::object()}}})}};
}

// One way to spoil the yard. The name becomes part of the test name, so it must be unique and made
// of letters, digits or underscores.
struct Broken {
    const char* name;
    std::function<void(json& level)> breakIt;
    const char* path;  // the object path the report must name
    // Part of the message, enough to tell this problem from others.
    const char* says;
};

// GoogleTest finds this by argument type when it prints a parameter. Without it a failing case
// would show the raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

// Level 1's object, its direct children and its "Targets" group.
json& children(json& level) { return level["objects"][0]["children"]; }
// Returns a reference into the level, so a push_back on it changes the level itself. Adding to the
// outer children can move their storage, so call this again afterwards instead of keeping the
// reference. Without a "Targets" group the level's own children are used.
json& targets(json& level) {
    for (json& c : children(level))
        if (c.value("name", "") == "Targets") return c["children"];
    return children(level);
}

// A walled yard, 30 m square, with the player facing +z and one bottle ahead.
json yard() {
    // Walls 4 m high and centred at height 2 stand on the ground at 0, which is also the top of
    // the floor: centre -0.5 and 1 m thick.
    json walls = json::array();
    // North and South run along x and are thin in z; East and West the other way round. Together
    // they close the square at 15 m from the middle.
    for (auto [name, x, z, sx, sz] : {std::tuple{"North", 0, 15, 30, 0.5}, {"South", 0, -15, 30, 0.5},
                                      {"East", 15, 0, 0.5, 30}, {"West", -15, 0, 0.5, 30}})
        walls.push_back(box(name, {x, 2, z}, {sx, 4, sz}));
    json level = {{"objects", json::array({{{"name", "Level1"}, {"active", false}, {"children", walls}}})}};
    // Eye height 1.6 m, two metres behind the middle. The bottle at z = 3 is then 5 m ahead and
    // slightly to the right.
    children(level).push_back({{"name", "SpawnPoint"}, {"position", {0, 1.6, -2}}});
    children(level).push_back(box("Floor", {0, -0.5, 0}, {30, 1, 30}));
    children(level).push_back({{"name", "Targets"}, {"children", json::array({bottleAt("Bottle", 0.5f, 0.2f, 3)})}});
    return level;
}

// Level 1 of the copied level scene starts facing +z.
void faceForward(const std::string& dir) {
    // The yard is laid out for a player looking along +z, but the start direction is stored in the
    // main scene and not in the level file. Without this change the shipped direction would decide
    // which bottles count as in view.
    const std::string file = dir + "/scenes/MainGame.json";
    json scene = json::parse(std::ifstream(file));
    // A std::function because the lambda calls itself by name through the reference capture.
    std::function<void(json&)> visit = [&](json& j) {
        if (j.is_object() && j.contains("SmoothMouseLook")) j["SmoothMouseLook"]["spawnRotation"][0] = 0;
        // Objects and arrays are walked alike, iterating over their values; numbers, strings and
        // null end the descent.
        if (j.is_structured())
            for (json& child : j) visit(child);
    };
    visit(scene);
    // The temporary stream is closed at the end of the statement, so the validator that runs next
    // reads a complete file.
    std::ofstream(file) << scene.dump(2);
}

// Holds no state of its own; it only ties the table of cases to the test.
class BrokenLevel : public ::testing::TestWithParam<Broken> {};

}  // namespace

// The control for the broken cases: since the untouched yard gives no problems, whatever a case
// reports comes from its own change.
TEST(Validator, TheYardFixtureItselfPasses) {
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    // Replaces the shipped first level in the copy. The source data is left alone.
    std::ofstream(dir + "/scenes/levels/level01.json") << yard().dump(2);
    faceForward(dir);
    game::tools::ValidateOptions options;
    options.dataDir = dir;
    // Restricts the run to the replaced level, and the next line leaves out the scene check, so
    // faults elsewhere in the data cannot reach the report.
    options.levels = {1};
    options.scenes = false;
    const auto problems = game::tools::validate(options);
    EXPECT_TRUE(problems.empty()) << allProblems(problems);
}

// Runs on the source data in place with default options, so a level edited in the repository is
// checked without being listed here.
TEST(Validator, EveryShippedSceneAndLevelPasses) {
    game::tools::ValidateOptions options;
    options.dataDir = GAME_SOURCE_DATA_DIR;
    const auto problems = game::tools::validate(options);
    EXPECT_TRUE(problems.empty()) << allProblems(problems);
}

TEST_P(BrokenLevel, IsReportedWithFileAndObjectPath) {
    const Broken& c = GetParam();
    // A new copy for each case, so one broken level is not seen by the next.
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
    // The colon after the path matters: a problem at "Levels/Level1/Targets/Loose" does not
    // satisfy a case that expects "Levels/Level1".
    EXPECT_NE(report.find(std::string("scenes/levels/level01.json: ") + c.path + ": "), std::string::npos) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
}

// Positions are chosen so that mainly one rule is broken. "Behind" at z = -14.5 lies at the
// player's back, and "Speck" at height 14 and z = 15 is about 21 m from the spawn point. The last
// argument turns the case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLevel,
    ::testing::Values(
        Broken{"NoSpawnPoint",
               [](json& l) {
                   // Renamed, not removed: the object is still there, so the lookup must go by the
                   // exact name.
                   for (json& c : children(l))
                       if (c.value("name", "") == "SpawnPoint") c["name"] = "Spawn";
               },
               "Levels/Level1", "no \"SpawnPoint\""},
        Broken{"TargetWithoutCollider",
               [](json& l) {
                   // Tagged and destructible, with only the collider missing.
                   targets(l).push_back({{"name", "Loose"}, {"tag", "Pickup"}, {"position", {1, 1, 2}},
                                         {"components", json::array({{{"destruction", {{"AutoDestroy", false}}}}})}});
               },
               "Levels/Level1/Targets/Loose", "a target without a collider"},
        Broken{"PickupWithoutDestruction",
               [](json& l) {
                   // The reverse of the case before: the box brings a collider and gets the tag,
                   // but has nothing that destroys it.
                   json b = box("Fake", {1, 1, 2}, {0.3, 0.3, 0.3});
                   b["tag"] = "Pickup";
                   targets(l).push_back(b);
               },
               "Levels/Level1/Targets/Fake", "no destruction component"},
        Broken{"MoreTargetsThanShots",
               [](json& l) {
                   // Six more bottles and the yard's own make 7, one above the budget. They stand
                   // 1 m apart from x = -2.5 to 2.5, in front of the player, so the count is what
                   // is wrong and not their visibility.
                   for (int i = 0; i < 6; ++i) targets(l).push_back(bottleAt("Extra" + std::to_string(i), -2.5f + i, 0.2f, 3));
               },
               "Levels/Level1", "7 targets but a budget of 6 shots"},
        Broken{"SealedInABox",
               [](json& l) {
                   targets(l).push_back(bottleAt("Sealed", 6, 0.5f, 4));
                   // A cube of 1.6 m around (6, 0.8, 4) reaches from 5.2 to 6.8 in x, 0 to 1.6 in
                   // y and 3.2 to 4.8 in z, so the bottle at height 0.5 is enclosed on all sides.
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

// Uses the real executable, so the option parsing and the exit code are covered too, which the
// direct calls above do not reach.
TEST(Validator, ARefusedSceneFileIsReportedAndTheCommandFails) {
    const std::string dir = tests::tempDir() + "/data";
    std::filesystem::copy(GAME_SOURCE_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    const std::string file = dir + "/scenes/levels/level02.json";
    json level = json::parse(std::ifstream(file));
    // A key the scene format does not know. The rest of the shipped level stays valid, so this
    // alone must cause the refusal.
    level["objects"][0]["colour"] = "red";
    std::ofstream(file) << level.dump(2);

    // Standard error is joined to the output, so the file name and key are found whichever stream
    // the message goes to.
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --validate --game-data " + dir + " 2>&1");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("level02.json"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("colour"), std::string::npos) << r.output;
}
