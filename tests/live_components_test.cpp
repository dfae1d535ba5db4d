// Which components the frame calls, and in what order: only live ones, in
// creation order, however they came to be live or stopped being so.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "tests/support.h"

namespace {

using namespace engine;

// Counts its frame entry points and writes the update and GUI calls into a log.
class Tally : public Component {
public:
    static std::vector<std::string>& log() {
        static std::vector<std::string> calls;
        return calls;
    }
    std::string label;
    int fixedUpdates = 0;
    int updates = 0;
    int lateUpdates = 0;
    int guiPasses = 0;
    std::function<void()> duringNextUpdate;  // runs once, inside this component's next update

    static void bind(ClassBuilder<Tally>& b) { b.field("label", &Tally::label); }
    void onFixedUpdate() override { ++fixedUpdates; }
    void onUpdate() override {
        ++updates;
        log().push_back("u" + label);
        if (duringNextUpdate) std::exchange(duringNextUpdate, nullptr)();
    }
    void onLateUpdate() override { ++lateUpdates; }
    void onGui(Gui&) override {
        ++guiPasses;
        log().push_back("g" + label);
    }
};

void registerTally() {
    tests::registerTestComponents();
    registry().add<Tally>("Tally");
}

struct Counts {
    int fixedUpdates, updates, lateUpdates, guiPasses;
    bool operator==(const Counts&) const = default;
};
Counts countsOf(const Tally& t) { return {t.fixedUpdates, t.updates, t.lateUpdates, t.guiPasses}; }

TEST(LiveComponents, TheLevelSceneCallsOnlyTheLiveLevel) {
    registerTally();
    tests::WorldTest w(GAME_SOURCE_DATA_DIR);
    w.prefs().setInt("levelSelected", 7);
    ASSERT_TRUE(w.world().loadSceneNow("MainGame"));
    w.step(1, 0.02f);  // the level controller shows level 7
    SceneObject* levels = w.world().find("Levels");
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->children().size(), 20u);
    // A tally on every level and on the first object inside it.
    std::vector<Tally*> onLevel, inLevel;
    for (SceneObject* level : levels->children()) {
        ASSERT_FALSE(level->children().empty()) << level->name();
        onLevel.push_back(level->addComponent<Tally>());
        inLevel.push_back(level->children().front()->addComponent<Tally>());
    }
    auto expectOnlyLevel = [&](int live, const Counts& counts) {
        for (int n = 1; n <= 20; ++n) {
            const Counts want = n == live ? counts : Counts{0, 0, 0, 0};
            EXPECT_EQ(countsOf(*onLevel[n - 1]), want) << "Level" << n;
            EXPECT_EQ(countsOf(*inLevel[n - 1]), want) << "inside Level" << n;
        }
    };

    // One fixed step a frame at 0.02 s, each entry point once a frame.
    w.step(30, 0.02f);
    expectOnlyLevel(7, {30, 30, 30, 30});

    // Another level shown in its place: the counts carry on there alone.
    levels->children()[6]->setActive(false);
    levels->children()[12]->setActive(true);
    for (std::size_t i = 0; i < onLevel.size(); ++i) {
        onLevel[i]->fixedUpdates = onLevel[i]->updates = onLevel[i]->lateUpdates = onLevel[i]->guiPasses = 0;
        inLevel[i]->fixedUpdates = inLevel[i]->updates = inLevel[i]->lateUpdates = inLevel[i]->guiPasses = 0;
    }
    w.step(10, 0.02f);
    expectOnlyLevel(13, {10, 10, 10, 10});
}

// Four objects A, B, C, D made in that order, one tally each, all started.
struct Four {
    tests::WorldTest w;
    std::vector<SceneObject*> objects;
    std::vector<Tally*> tallies;
    Four() {
        registerTally();
        for (const char* name : {"A", "B", "C", "D"}) {
            objects.push_back(w.world().createObject(name));
            tallies.push_back(objects.back()->addComponent<Tally>());
            tallies.back()->label = name;
        }
        w.step();
        Tally::log().clear();
    }
    World& world() { return w.world(); }
};

// The calls of one frame, as "uA uB ... | gA gB ...".
std::string frameCalls(Four& f) {
    Tally::log().clear();
    f.w.step();
    std::string updates, guis;
    for (const std::string& call : Tally::log()) (call[0] == 'u' ? updates : guis) += (call.substr(1) + " ");
    return updates + "| " + guis;
}

struct OrderCase {
    const char* name;
    std::function<void(Four&)> setUp;  // between the started frame and the two checked ones
    const char* firstFrame;
    const char* secondFrame;
};

class LiveOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LiveOrder, CallsFollowCreationOrder) {
    Four f;
    GetParam().setUp(f);
    EXPECT_EQ(frameCalls(f), GetParam().firstFrame);
    EXPECT_EQ(frameCalls(f), GetParam().secondFrame);
}

const char* const kAll = "A B C D | A B C D ";

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveOrder,
    ::testing::Values(
        OrderCase{"Steady", [](Four&) {}, kAll, kAll},
        OrderCase{"ReactivatedKeepsItsPlace",
                  [](Four& f) {
                      f.objects[1]->setActive(false);
                      f.w.step();
                      f.objects[1]->setActive(true);
                  },
                  kAll, kAll},
        OrderCase{"ReenabledKeepsItsPlace",
                  [](Four& f) {
                      f.tallies[2]->setEnabled(false);
                      f.w.step();
                      f.tallies[2]->setEnabled(true);
                  },
                  kAll, kAll},
        OrderCase{"ActivatedBackwardsStillInCreationOrder",
                  [](Four& f) {
                      for (int i : {0, 1, 3}) f.objects[i]->setActive(false);
                      f.w.step();
                      for (int i : {3, 1, 0}) f.objects[i]->setActive(true);
                  },
                  kAll, kAll},
        OrderCase{"DisabledDuringThePassIsSkipped",
                  [](Four& f) { f.tallies[0]->duringNextUpdate = [&f] { f.tallies[1]->setEnabled(false); }; },
                  "A C D | A C D ", "A C D | A C D "},
        OrderCase{"ObjectRemovedDuringThePassIsSkipped",
                  [](Four& f) { f.tallies[0]->duringNextUpdate = [&f] { f.world().destroyNow(f.objects[2]); }; },
                  "A B D | A B D ", "A B D | A B D "},
        OrderCase{"ComponentRemovedDuringThePassIsSkipped",
                  [](Four& f) { f.tallies[1]->duringNextUpdate = [&f] { f.world().destroyComponent(f.tallies[3]); }; },
                  "A B C | A B C ", "A B C | A B C "},
        // A component added during the updates draws at once but updates only
        // after its start, on the next frame.
        OrderCase{"AddedDuringThePassStartsNextFrame",
                  [](Four& f) {
                      f.tallies[0]->duringNextUpdate = [&f] {
                          f.world().createObject("E")->addComponent<Tally>()->label = "E";
                      };
                  },
                  "A B C D | A B C D E ", "A B C D E | A B C D E "},
        OrderCase{"InactiveObjectGetsNothing", [](Four& f) { f.objects[2]->setActive(false); }, "A B D | A B D ",
                  "A B D | A B D "}),
    [](const ::testing::TestParamInfo<OrderCase>& c) { return std::string(c.param.name); });

}  // namespace
