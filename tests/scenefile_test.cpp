// Scene files: every field kind, includes and templates, and refusals that
// name the file, the object path and the field.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "tests/support.h"

using namespace engine;
using tests::Holder;
using tests::Probe;
using tests::WorldTest;

// Loads one scene that holds every kind of field and compares each loaded value with what the
// scene file says. References are checked by pointer against findPath, so they must resolve to the
// very object in this world and not to an equal copy.
TEST(SceneFile, FillsEveryFieldKindAndResolvesPathsIncludesAndTemplates) {
    WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Refs"));
    SceneObject* o = w.findPath("Holder");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->tag(), "Finder");
    EXPECT_EQ(o->layer(), 3);
    EXPECT_EQ(o->position(), glm::vec3(1, 2, 3));
    // The rotation is held as a quaternion, so the angle read back carries rounding and is
    // compared with a tolerance, unlike the position above.
    EXPECT_NEAR(o->eulerAngles().y, 90, 1e-3);

    const Holder* h = o->component<Holder>();
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->count, 7);
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_EQ(h->title, "seven");
    EXPECT_EQ(h->offset, glm::vec2(1, 2));
    EXPECT_EQ(h->spot, glm::vec3(1, 2, 3));
    // A quaternion and its negation describe the same rotation, so the dot product of two equal
    // turns may be 1 or -1. Taking the absolute value accepts both.
    EXPECT_NEAR(glm::abs(glm::dot(h->turn, eulerToQuat({0, 90, 0}))), 1, 1e-6);
    EXPECT_EQ(h->tint, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(h->mode, Holder::Mode::Busy);
    EXPECT_EQ(h->target.get(), w.findPath("Levels/Level2/SpawnPoint"));
    EXPECT_EQ(h->probe.get(), w.findPath("Levels/Level1")->component<Probe>());
    ASSERT_EQ(h->targets.size(), 2u);
    EXPECT_EQ(h->targets[1].get(), w.findPath("Levels/#1"));
    EXPECT_EQ(h->numbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(h->asset.path, "templates/crate.json");

    // Invoking the event runs the binding written in the scene file, which leaves 4 in the Probe's
    // argument. The Probe sits on Levels/Level1, which is checked further down to be inactive, so
    // a binding must reach components of inactive objects too.
    h->onDone.invoke();
    EXPECT_EQ(w.findPath("Levels/Level1")->component<Probe>()->argument, 4);

    // Template instances: renamed, placed, overridden, own references relative to their root.
    SceneObject* crate = w.findPath("Levels/Level2/Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->tag(), "Pickup");
    // The template's own reference must lead to the Lid under this crate; resolved from the
    // scene's root it would miss it or find another instance's.
    EXPECT_EQ(crate->component<Holder>()->target.get(), crate->child("Lid"));
    // The two crates hold different counts, 1 here and 2 in Crate2, so an override given to one
    // instance must not show up in the other.
    EXPECT_EQ(crate->component<Holder>()->count, 1);
    EXPECT_EQ(w.findPath("Crate2")->component<Holder>()->count, 2);
    EXPECT_EQ(w.findPath("Crate2")->position(), glm::vec3(5, 0, 0));
    EXPECT_FALSE(w.findPath("Levels/Level1")->activeSelf());
    EXPECT_EQ(w.findPath("Levels/Level1/SpawnPoint")->position(), glm::vec3(0, 0, 10));
}

// An includeEach entry names a table, a list in it and the field of each row that holds a file
// path. The objects of those files take the entry's place among the children of Rooms. The
// expected order, Level2 before Level1, is not alphabetical, so sorting by name would fail here.
TEST(SceneFile, IncludeEachSplicesTheFilesATableNamesInItsOrder) {
    const std::string dir = tests::tempDir();
    // Works on a private copy of the test data, because the build list is overwritten next and
    // other tests read the original.
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the world below reads it.
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Rooms"] })";
    std::ofstream(dir + "/scenes/Rooms.json")
        << R"({ "objects": [ { "name": "Rooms", "children": [ { "includeEach": "tables/rooms.json", "list": "rooms", "field": "file" } ] } ] })";
    WorldTest t(dir);
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Rooms"));
    SceneObject* rooms = w.findPath("Rooms");
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(rooms->children().size(), 2u);
    EXPECT_EQ(rooms->children()[0]->name(), "Level2");
    EXPECT_EQ(rooms->children()[1]->name(), "Level1");
    EXPECT_EQ(w.findPath("Rooms/Level1/SpawnPoint")->position(), glm::vec3(0, 0, 10));
}

namespace {

// The description also becomes the test's name, so it must stay unique after everything but
// letters and digits is turned into an underscore.
struct BrokenCase {
    const char* what;
    const char* objects;   // the "objects" array of the scene file
    const char* expected;  // part of the error
};

// The objects are saved as scenes/Bad.json, which is why the self include row names that path.
// Tables and templates named here come from the copied test data, so renaming a list there can
// change which error a row gets.
const BrokenCase kBroken[] = {
    {"unknown component", R"([{ "name": "A", "components": [ { "Nope": {} } ] }])", "object \"A\": unknown component \"Nope\""},
    {"unknown field", R"([{ "name": "A", "children": [ { "name": "B", "components": [ { "Probe": { "lable": "x" } } ] } ] }])",
     "object \"A/B\": component Probe has no field \"lable\""},
    {"wrong type", R"([{ "name": "A", "components": [ { "Holder": { "count": "seven" } } ] }])",
     "object \"A\": Holder.count: expected an integer, got string \"seven\""},
    {"fraction for an integer", R"([{ "name": "A", "components": [ { "Holder": { "count": 1.5 } } ] }])", "Holder.count"},
    {"dangling reference", R"([{ "name": "A", "components": [ { "Holder": { "target": "Nowhere/Here" } } ] }])",
     "Holder.target: no object at \"Nowhere/Here\""},
    {"component reference to an object without it",
     R"([{ "name": "A", "components": [ { "Holder": { "probe": "A" } } ] }])", "Holder.probe: \"A\" has no Probe"},
    {"unknown enum name", R"([{ "name": "A", "components": [ { "Holder": { "mode": "Sleepy" } } ] }])",
     "Holder.mode: expected one of Calm, Busy"},
    {"unknown operation in a binding",
     R"([{ "name": "A", "components": [ { "Probe": {} }, { "Holder": { "onDone": [ { "target": "A", "component": "Probe", "operation": "Pong" } ] } } ] }])",
     "Probe has no operation \"Pong\""},
    {"missing asset", R"([{ "name": "A", "components": [ { "Holder": { "asset": "sounds/none.wav" } } ] }])",
     "no file \"sounds/none.wav\""},
    {"path leaving the data folder", R"([{ "name": "A", "components": [ { "Holder": { "asset": "../secret" } } ] }])",
     "must be a relative path inside the data folder"},
    {"unknown object key", R"([{ "name": "A", "colour": [1, 1, 1] }])", "object \"A\": unknown key \"colour\""},
    {"missing name", R"([{ "components": [] }])", "missing \"name\""},
    {"missing include", R"([{ "include": "levels/none.json" }])", "cannot open \"levels/none.json\""},
    {"self include", R"([{ "include": "scenes/Bad.json" }])", "includes itself"},
    {"read-only field", R"([{ "name": "A", "components": [ { "AudioSource": { "isPlaying": true } } ] }])",
     "component AudioSource: field \"isPlaying\" is read-only"},
    {"override of an absent component", R"([{ "template": "templates/crate.json", "override": { "Image": {} } }])",
     "the template has no component \"Image\""},
    {"includeEach with another key", R"([{ "includeEach": "tables/rooms.json", "list": "rooms", "field": "file", "name": "A" }])",
     "an \"includeEach\" entry takes only \"list\" and \"field\", not \"name\""},
    {"includeEach without its field", R"([{ "includeEach": "tables/rooms.json", "list": "rooms" }])", "\"field\": expected a string"},
    {"includeEach of a missing table", R"([{ "includeEach": "tables/none.json", "list": "rooms", "field": "file" }])",
     "cannot open \"tables/none.json\""},
    {"includeEach of a list the table lacks", R"([{ "includeEach": "tables/rooms.json", "list": "halls", "field": "file" }])",
     "\"tables/rooms.json\": expected an object with a \"halls\" array"},
    {"includeEach of a row without the field", R"([{ "includeEach": "tables/rooms.json", "list": "unnamed", "field": "file" }])",
     "\"tables/rooms.json\": unnamed[0]: \"file\": expected a file path"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

}  // namespace

// Starts a good scene, asks for the broken one, and checks that the good one is still active with
// the same number of objects.
TEST_P(BrokenScene, IsRefusedWholeWithOneClearErrorAndTheCurrentSceneRuns) {
    const BrokenCase& c = GetParam();
    const std::string dir = tests::tempDir();
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Order", "Bad"] })";
    // The std::string is needed because two character pointers cannot be added. A row of [{
    // "components": [] }] gives the file { "objects": [{ "components": [] }] }.
    std::ofstream(dir + "/scenes/Bad.json") << std::string(R"({ "objects": )") + c.objects + " }";

    WorldTest t(dir);
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Order"));
    t.step();
    const std::size_t objects = w.allObjects().size();
    // Both records are emptied only after Order has loaded and run a step, so what they hold later
    // comes from the refused load. The final journal check also needs Order's own components to
    // write nothing during the next two steps.
    log::clear();
    tests::journal().clear();
    // This returns true even for a broken file, so the refusal shows only in the log and the
    // active scene. loadSceneNow, used in the next test, returns false instead.
    ASSERT_TRUE(w.loadScene("Bad"));
    t.step(2);
    EXPECT_EQ(w.activeScene(), "Order");
    EXPECT_EQ(w.allObjects().size(), objects) << "nothing of the refused scene is left behind";
    ASSERT_FALSE(log::lines().empty());
    // The refusal must be the first line logged; a warning written before it would fail every
    // case.
    const std::string& error = log::lines().front();
    EXPECT_NE(error.find("scene refused: " + dir + "/scenes/Bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << "\n" << error;
    EXPECT_TRUE(tests::journal().empty()) << "no component of a refused scene is ever called";
}

// Test names may hold only letters, digits and underscores, so "unknown component" becomes
// unknown_component.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenScene, ::testing::ValuesIn(kBroken), [](const auto& param) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char can have, hence the cast.
    for (const char* c = param.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(SceneFile, InvalidJsonAndBuildListProblemsAreNamed) {
    const std::string dir = tests::tempDir();
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Order", "Bad"] })";
    std::ofstream(dir + "/scenes/Bad.json") << R"({ "objects": [ { "name": "A", )";
    WorldTest t(dir);
    log::clear();
    EXPECT_FALSE(t.world().loadSceneNow("Bad"));
    EXPECT_TRUE(log::contains(dir + "/scenes/Bad.json: not valid JSON"));

    // The list is read when a world is constructed, so a second world is needed to meet the new
    // one, and the log is cleared before that construction.
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": "Order" })";
    log::clear();
    WorldTest broken(dir);
    EXPECT_TRUE(log::contains("build list " + dir + "/scenes/build.json: expected { \"scenes\": [names] }"));
    // Order is a sound scene that other tests load; without a usable build list even it is
    // refused.
    EXPECT_FALSE(broken.world().loadSceneNow("Order"));
}

// A component authored as disabled must get no enabled call while the scene loads and steps, and
// exactly one when it is switched on later. B is the control that shows the call does happen for a
// component left at its default.
TEST(SceneFile, AuthorsWhetherAComponentStartsEnabled) {
    const std::string dir = tests::tempDir();
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Quiet"] })";
    std::ofstream(dir + "/scenes/Quiet.json") << R"({ "objects": [
      { "name": "A", "components": [ { "Probe": { "label": "off", "enabled": false } }, { "BoxCollider": { "enabled": false } } ] },
      { "name": "B", "components": [ { "Probe": { "label": "on" } } ] } ] })";
    WorldTest t(dir);
    tests::journal().clear();
    ASSERT_TRUE(t.world().loadSceneNow("Quiet"));
    t.step();
    SceneObject* a = t.world().findPath("A");
    EXPECT_FALSE(a->component<Probe>()->enabled());
    EXPECT_FALSE(a->component("BoxCollider")->enabled());
    EXPECT_TRUE(t.world().findPath("B")->component<Probe>()->enabled());
    // A reference to the live journal, so the last count sees the entry that setEnabled adds.
    const auto& j = tests::journal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "off:enabled"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "on:enabled"), 1);
    a->component<Probe>()->setEnabled(true);
    EXPECT_EQ(std::count(j.begin(), j.end(), "off:enabled"), 1);
}
