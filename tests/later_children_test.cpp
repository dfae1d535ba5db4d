// An inactive object that a scene includes keeps its children unbuilt until
// something needs them; whatever looks, and whatever runs, sees what a whole
// load would have given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "tests/support.h"

namespace {

using namespace engine;

// Writes its label into a log on every update.
class Caller : public Component {
public:
    static std::vector<std::string>& calls() {
        static std::vector<std::string> log;
        return log;
    }
    std::string label;
    static void bind(ClassBuilder<Caller>& b) { b.field("label", &Caller::label); }
    void onUpdate() override { calls().push_back(label); }
};

void registerCaller() {
    tests::registerTestComponents();
    registry().add<Caller>("Caller");
}

// Three rooms under "Rooms", each inactive in a file of its own; Room1 points
// at the player, into Room2 and at an object after the rooms, and holds a
// template instance; a root before the rooms points into Room3.
std::string writeRooms() {
    const std::string dir = tests::tempDir();
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(dir + "/rooms");
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Rooms", "BrokenRooms"] })";
    const std::string before = R"({ "name": "Player", "components": [ { "Caller": { "label": "player" } } ] },
      { "name": "Watcher", "components": [ { "Holder": { "target": "Rooms/Room3/Lamp" } } ] },)";
    const std::string after = R"({ "name": "After", "components": [ { "Caller": { "label": "after" } } ] })";
    std::ofstream(dir + "/scenes/Rooms.json") << R"({ "objects": [ )" << before << R"(
      { "name": "Rooms", "children": [ { "includeEach": "tables/later_rooms.json", "list": "rooms", "field": "file" } ] },
      )" << after << " ] }";
    std::ofstream(dir + "/scenes/BrokenRooms.json") << R"({ "objects": [ )" << before << R"(
      { "name": "Rooms", "children": [ { "includeEach": "tables/later_rooms.json", "list": "rooms", "field": "file" },
                                       { "include": "rooms/broken.json" } ] },
      )" << after << " ] }";
    std::ofstream(dir + "/tables/later_rooms.json")
        << R"({ "rooms": [ { "file": "rooms/room1.json" }, { "file": "rooms/room2.json" }, { "file": "rooms/room3.json" } ] })";
    std::ofstream(dir + "/rooms/room1.json") << R"({ "objects": [ { "name": "Room1", "active": false,
      "components": [ { "Caller": { "label": "room1" } } ],
      "children": [
        { "name": "Lamp", "components": [ { "Caller": { "label": "lamp1" } },
            { "Holder": { "target": "Player", "targets": ["Rooms/Room2/Lamp", "After"] } } ] },
        { "template": "templates/crate.json", "name": "Crate" } ] } ] })";
    for (const char* n : {"2", "3"})
        std::ofstream(dir + "/rooms/room" + n + ".json")
            << R"({ "objects": [ { "name": "Room)" << n << R"(", "active": false,
              "children": [ { "name": "Lamp", "components": [ { "Caller": { "label": "lamp)" << n << R"(" } } ] } ] } ] })";
    std::ofstream(dir + "/rooms/broken.json") << R"({ "objects": [ { "name": "Broken", "active": false,
      "children": [ { "name": "Good" }, { "name": "Bad", "components": [ { "Caller": { "lable": "x" } } ] } ] } ] })";
    return dir;
}

// Objects below each room: Room1 holds a lamp and a crate with its lid.
const std::map<std::string, std::size_t> kBelow = {{"Room1", 3}, {"Room2", 1}, {"Room3", 1}, {"Broken", 0}};

struct LaterCase {
    const char* what;
    const char* scene;
    const char* path;                // looked up first
    bool found;
    std::vector<std::string> built;  // rooms whose children exist afterwards
    const char* logged;              // the one error logged, after "DIR/"; empty: none
};

const LaterCase kCases[] = {
    {"a path into a room", "Rooms", "Rooms/Room2/Lamp", true, {"Room2", "Room3"}, ""},
    {"a path into a room whose references reach another", "Rooms", "Rooms/Room1/Lamp", true, {"Room1", "Room2", "Room3"}, ""},
    {"a path to a room itself", "Rooms", "Rooms/#0", true, {"Room3"}, ""},
    {"an index inside a room", "Rooms", "Rooms/Room2/#0", true, {"Room2", "Room3"}, ""},
    {"a child a room does not have", "Rooms", "Rooms/Room2/Nothing", false, {"Room2", "Room3"}, ""},
    {"a child of a room with a broken child", "BrokenRooms", "Rooms/Broken/Good", false, {"Room3"},
     "rooms/broken.json: object \"Rooms/Broken/Bad\": component Caller has no field \"lable\""},
};

void PrintTo(const LaterCase& c, std::ostream* os) { *os << c.what; }

class LaterChildren : public ::testing::TestWithParam<LaterCase> {};

}  // namespace

TEST_P(LaterChildren, ABuildWaitsForTheFirstLookAndAnswersAsAWholeLoad) {
    const LaterCase& c = GetParam();
    registerCaller();
    const std::string dir = writeRooms();
    tests::WorldTest t(dir);
    World& w = t.world();
    log::clear();
    ASSERT_TRUE(w.loadSceneNow(c.scene));
    // The four roots and the rooms themselves.
    const std::size_t shells = std::string(c.scene) == "BrokenRooms" ? 8 : 7;
    EXPECT_EQ(w.objectCount(), shells + kBelow.at("Room3")) << "only the room a reference names is built";

    EXPECT_EQ(w.findPath(c.path) != nullptr, c.found);
    EXPECT_EQ(w.findPath(c.path) != nullptr, c.found) << "the second look answers the same";
    t.step();  // what a refusal removed goes at the end of the frame
    std::size_t expected = shells;
    for (const std::string& room : c.built) expected += kBelow.at(room);
    EXPECT_EQ(w.objectCount(), expected);

    const std::string logged = std::string(c.logged).empty() ? "" : dir + "/" + c.logged;
    std::vector<std::string> errors;
    for (const std::string& line : log::lines())
        if (line.find("refused") != std::string::npos) errors.push_back(line);
    if (logged.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front(), "children of \"Rooms/Broken\" refused: " + logged);
        EXPECT_TRUE(w.findPath("Rooms/Broken")->children().empty());
        EXPECT_TRUE(log::contains("scene loaded: BrokenRooms"));
        EXPECT_EQ(log::lines().size(), 2u) << "one error, once";
        // A whole load refuses the scene with the same words.
        tests::WorldTest whole(dir, false);
        log::clear();
        EXPECT_FALSE(whole.world().loadSceneNow(c.scene));
        EXPECT_TRUE(log::contains("scene refused: " + logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterChildren, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name;
    for (const char* ch = param.param.what; *ch; ++ch) name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    return name;
});

namespace {

// Every object's path, state and components, with the references of each
// Holder as paths.
std::vector<std::string> describeAll(World& w) {
    std::vector<std::string> out;
    for (SceneObject* o : w.allObjects()) {
        std::string line = o->path() + (o->activeInHierarchy() ? " active" : " inactive");
        for (const auto& c : o->components()) {
            line += " " + c->classInfo().name;
            if (const auto* h = dynamic_cast<const tests::Holder*>(c.get())) {
                line += " ->" + (h->target.get() ? h->target->path() : "null");
                for (const ObjectRef& r : h->targets) line += " ->" + (r.get() ? r->path() : "null");
            }
        }
        out.push_back(line);
    }
    return out;
}

// The live components, by object path and class, in the order the frame calls them.
std::vector<std::string> liveOrder(const World& w) {
    std::vector<std::string> out;
    for (const Component* c : w.liveComponents()) out.push_back(c->object().path() + " " + c->classInfo().name);
    return out;
}

}  // namespace

TEST(LaterChildren, CallOrderAndReferencesAreThoseOfAWholeLoad) {
    registerCaller();
    const std::string dir = writeRooms();
    tests::WorldTest later(dir), whole(dir, false);
    std::vector<std::vector<std::string>> calls;
    for (tests::WorldTest* t : {&later, &whole}) {
        World& w = t->world();
        ASSERT_TRUE(w.loadSceneNow("Rooms"));
        t->step();
        // Added at run time, before the rooms are shown: it is called after all of them.
        w.findPath("Player")->addComponent<Caller>()->label = "added";
        w.findPath("Rooms/Room2")->setActive(true);
        w.findPath("Rooms/Room1")->setActive(true);
        Caller::calls().clear();
        t->step();
        calls.push_back(Caller::calls());
    }
    EXPECT_EQ(calls[0], (std::vector<std::string>{"player", "room1", "lamp1", "lamp2", "after", "added"}));
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(liveOrder(later.world()), liveOrder(whole.world()));
    const std::vector<std::string> seen = describeAll(later.world());
    EXPECT_EQ(seen, describeAll(whole.world()));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Rooms/Room1/Lamp active Caller Holder ->Player ->Rooms/Room2/Lamp ->After"),
              seen.end());
}

TEST(LaterChildren, TheLevelSceneBuildsOnlyTheShownLevelAndAnswersAsAWholeLoad) {
    const auto platform = makeHeadlessPlatform({1280, 720});
    std::vector<std::string> answers;
    std::vector<std::vector<std::string>> live;
    std::vector<std::size_t> counts;
    std::map<int, std::size_t> below;  // objects under each level, in the whole load
    // One world after the other: the game's services are one of a kind.
    for (const bool defer : {false, true}) {
        const auto t = std::make_unique<tests::WorldTest>(GAME_SOURCE_DATA_DIR, defer);
        World& w = t->world();
        t->prefs().setInt("levelSelected", 7);
        ASSERT_TRUE(w.loadSceneNow("MainGame"));
        t->step(1, 0.02f);
        counts.push_back(w.objectCount());
        // Another level shown instead, as the level menu would.
        w.findPath("Levels/Level7")->setActive(false);
        w.findPath("Levels/Level12")->setActive(true);
        t->step(3, 0.02f);
        counts.push_back(w.objectCount());
        live.push_back(liveOrder(w));
        if (!defer)
            for (int n = 1; n <= 20; ++n)
                for (SceneObject* o : w.allObjects())
                    if (o->path().rfind("Levels/Level" + std::to_string(n) + "/", 0) == 0) ++below[n];
        std::istringstream script(
            "print objects\nprint components Levels/Level3/SpawnPoint\nprint position Levels/#4/SpawnPoint\n"
            "expect count Levels/Level15/Nothing 0\nprint field Levels/Level12 Environment fogEnd\nquit\n");
        Console console(script);
        testing::internal::CaptureStdout();
        for (int frame = 0; frame < 5; ++frame) {
            if (console.next(w, *platform).kind == Console::Step::Kind::Exit) break;
            w.frame(0.02f);
        }
        answers.push_back(testing::internal::GetCapturedStdout());
    }
    std::size_t hidden = 0;
    for (const auto& [n, count] : below)
        if (n != 7 && n != 12) hidden += count;
    ASSERT_GT(below[12], 0u);
    EXPECT_EQ(counts[2], counts[0] - hidden - below[12]) << "only level 7 is built at load";
    EXPECT_EQ(counts[3], counts[1] - hidden) << "then level 12, when it is shown";
    EXPECT_EQ(live[1], live[0]);
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_NE(answers[1].find("object Levels/Level20/SpawnPoint = inactive"), std::string::npos) << answers[1];
}
