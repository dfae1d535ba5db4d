// Contracts of scene objects, components, routines and scene loading that the
// game relies on.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "tests/support.h"

using namespace engine;
using tests::journal;
using tests::Probe;
using tests::WorldTest;

namespace {

// Journal entries have the form "label:event". This returns the labels of the entries that end in
// the given event, in the order they were recorded, so tests can compare sequences.
std::vector<std::string> journalOf(const std::string& event) {
    std::vector<std::string> out;
    // The size check keeps the unsigned subtraction from wrapping. For "B1:created" and "created"
    // the comparison starts at 10 - 7 = 3, and the label is the first 10 - 7 - 1 = 2 characters,
    // "B1".
    for (const std::string& e : journal())
        if (e.size() > event.size() && e.compare(e.size() - event.size(), event.size(), event) == 0)
            out.push_back(e.substr(0, e.size() - event.size() - 1));
    return out;
}

}  // namespace

TEST(SceneLifecycle, CreatedThenStartedInFileOrderAndInactiveObjectsWait) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Order"));
    using V = std::vector<std::string>;
    // B1 is a child of B and comes before C, so the order is depth first. Sleeper is absent
    // because it is inactive.
    EXPECT_EQ(journalOf("created"), (V{"A", "B", "B1", "C"}));
    EXPECT_TRUE(journalOf("started").empty()) << "nothing starts before the first frame";
    t.step();
    EXPECT_EQ(journalOf("started"), (V{"A", "B", "B1", "C"}));

    // The inactive object is created and started on its first activation only.
    journal().clear();
    // Activation calls created and enabled at once, without a frame; only started waits for the
    // next step.
    t.world().findPath("Sleeper")->setActive(true);
    EXPECT_EQ(journal(), (V{"Sleeper:created", "Sleeper:enabled"}));
    t.step();
    EXPECT_EQ(journalOf("started"), (V{"Sleeper"}));
    // The journal was last cleared before the first activation, so the counts below cover both
    // activations together.
    t.world().findPath("Sleeper")->setActive(false);
    t.world().findPath("Sleeper")->setActive(true);
    t.step();
    EXPECT_EQ(journalOf("created"), (V{"Sleeper"})) << "created runs once";
    EXPECT_EQ(journalOf("started"), (V{"Sleeper"})) << "started runs once";
    EXPECT_EQ(journalOf("disabled"), (V{"Sleeper"}));
}

TEST(SceneLifecycle, RemovalNowAndAtEndOfFrame) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Order"));
    t.step();
    World& w = t.world();
    // These handles are taken before the removal to show that they notice it; a raw pointer would
    // be left dangling.
    ObjectRef b(w.findPath("B"));
    Ref<Probe> b1(w.findPath("B/B1")->component<Probe>());

    w.destroy(w.findPath("A"));
    EXPECT_NE(w.findPath("A"), nullptr) << "end-of-frame removal keeps the object for the rest of the frame";
    w.destroyNow(b.get());
    EXPECT_EQ(w.findPath("B"), nullptr);
    EXPECT_FALSE(b) << "handles to a removed object resolve to nothing at once";
    EXPECT_FALSE(b1) << "children go with their parent";
    // The parent is told before its child. A is not listed yet because its removal is still
    // waiting for the end of the frame.
    EXPECT_EQ(journalOf("destroyed"), (std::vector<std::string>{"B", "B1"}));
    t.step();
    EXPECT_EQ(w.findPath("A"), nullptr);
    // Three in all: B and B1 from the immediate removal, then A from the frame that just ended.
    EXPECT_EQ(journalOf("destroyed").size(), 3u);

    // The delay is checked from both sides: 0.45 s is short of 0.5 s, and another 0.1 s makes 0.55
    // s.
    w.destroy(w.findPath("C"), 0.5f);
    t.run(0.45);
    EXPECT_NE(w.findPath("C"), nullptr);
    t.run(0.1);
    EXPECT_EQ(w.findPath("C"), nullptr);
}

TEST(SceneLifecycle, AComponentRemovedAloneLeavesItsObjectAndSiblings) {
    WorldTest t;
    World& w = t.world();
    SceneObject* o = w.createObject("O");
    // Two components of one class on the same object. component<Probe>() then yields kept only
    // after gone has been removed.
    auto* gone = o->addComponent<Probe>();
    gone->label = "gone";
    auto* kept = o->addComponent<Probe>();
    kept->label = "kept";
    t.step();
    // Leaves a routine waiting on the component that is about to go; the run at the end of the
    // test gives it time to wake if it had not been stopped.
    gone->startRoutine("Count");
    const Ref<Probe> ref(gone);
    journal().clear();
    w.destroyComponent(gone);
    // Both calls happen inside destroyComponent, disabled first, with no frame step in between.
    EXPECT_EQ(journal(), (std::vector<std::string>{"gone:disabled", "gone:destroyed"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->component<Probe>(), kept);
    o->sendMessage("Ping");
    EXPECT_EQ(kept->counter, 1);
    w.destroyComponent(kept);
    w.destroyComponent(kept);  // twice is harmless
    t.run(2);
    EXPECT_TRUE(o->alive());
    EXPECT_TRUE(o->components().empty());
}

TEST(Routines, ScaledWaitsAndDelayedCallsStandStillAtTimeScaleZero) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Order"));
    t.step();
    // Three probes separate the three clocks: a routine with scaled waits, a routine with
    // real-time waits, and a delayed call.
    Probe* scaled = t.world().findPath("A")->component<Probe>();
    Probe* real = t.world().findPath("B")->component<Probe>();
    Probe* invoked = t.world().findPath("C")->component<Probe>();
    ASSERT_TRUE(scaled->startRoutine("Count"));
    ASSERT_TRUE(real->startRoutine("CountReal"));
    invoked->invoke("Ping", 1.5f);

    // Slightly more than one second, so the first one-second wait is over whatever the rounding of
    // frame times.
    t.run(1.02);
    EXPECT_EQ(scaled->counter, 1);
    EXPECT_EQ(real->counter, 1);
    t.world().time().timeScale = 0;
    // Three real seconds at scale zero: the real-time counter goes from 1 to 4, while scaled time
    // stays at 1.02 s.
    t.run(3);
    EXPECT_EQ(scaled->counter, 1) << "scaled waits stand still";
    EXPECT_EQ(invoked->counter, 0) << "delayed calls stand still";
    EXPECT_EQ(real->counter, 4) << "real-time waits go on";
    t.world().time().timeScale = 1;
    // Scaled time reaches 1.52 s, just past the call due at 1.5 s, but short of the second count
    // at 2 s.
    t.run(0.5);
    EXPECT_EQ(invoked->counter, 1);
    EXPECT_FALSE(invoked->isInvoking("Ping"));
    EXPECT_EQ(scaled->counter, 1);
    // Now 2.02 s of scaled time, so the second count is due.
    t.run(0.5);
    EXPECT_EQ(scaled->counter, 2);
}

TEST(Routines, StopWithTheirComponentOrObject) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Order"));
    t.step();
    World& w = t.world();
    Probe* a = w.findPath("A")->component<Probe>();
    Probe* b = w.findPath("B")->component<Probe>();
    a->startRoutine("Count");
    b->startRoutine("Count");
    b->invoke("Ping", 0.5f);
    t.run(1.5);
    EXPECT_EQ(a->counter, 1);
    ASSERT_EQ(b->counter, 2);  // one count, one delayed ping

    // Removed mid-routine: the routine never touches the freed component.
    w.destroyNow(&b->object());
    w.findPath("A")->setActive(false);
    t.run(3);
    // Reactivation does not resume the old routine: three more seconds leave the counter at 1.
    w.findPath("A")->setActive(true);
    t.run(3);
    EXPECT_EQ(a->counter, 1) << "deactivation stops an object's routines";

    // Unknown names are refused with a log line, not a crash.
    log::clear();
    EXPECT_FALSE(a->startRoutine("NoSuchRoutine"));
    // No step follows before the log is checked, so the name has to be verified when invoke is
    // called, not when the delay ends.
    a->invoke("NoSuchOperation", 0);
    EXPECT_TRUE(log::contains("no routine \"NoSuchRoutine\""));
    EXPECT_TRUE(log::contains("NoSuchOperation"));
}

TEST(Messages, ReachEveryHandlerAndGoUpwardsAndAreIgnoredWhenUnhandled) {
    WorldTest t;
    ASSERT_TRUE(t.world().loadSceneNow("Order"));
    World& w = t.world();
    SceneObject* b1 = w.findPath("B/B1");
    // A second handler on the same object, to show that a message goes to every component and does
    // not stop at the first.
    b1->addComponent<Probe>()->label = "B1bis";
    b1->sendMessage("Ping");
    b1->sendMessageUpwards("Add", Value(3));
    b1->sendMessage("NobodyHandlesThis", Value(1));
    // An argument of the wrong type must leave the handler uncalled: the argument checked below is
    // still the 3 sent before.
    b1->sendMessage("Add", Value(std::string("wrong type")));
    // Confirms the class by name before the unchecked static_cast on the next line.
    EXPECT_EQ(b1->components()[0].get()->classInfo().name, "Probe");
    auto* first = static_cast<Probe*>(b1->components()[0].get());
    auto* second = static_cast<Probe*>(b1->components()[1].get());
    EXPECT_EQ(first->counter, 1);
    EXPECT_EQ(second->counter, 1);
    EXPECT_EQ(first->argument, 3);
    EXPECT_EQ(w.findPath("B")->component<Probe>()->argument, 3) << "upwards reaches the parent";
    // A is not an ancestor of B1, so the upward message must not reach it.
    EXPECT_EQ(w.findPath("A")->component<Probe>()->argument, 0);
}

TEST(SceneLoading, KeepAliveSurvivesAndTheFirstSingleInstanceWins) {
    WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Keep"));
    t.step();
    // Only Stay is marked. Plain is the counterpart that has to vanish with its scene.
    w.findPath("Stay")->keepAlive();
    Ref<tests::Service> first(tests::Service::instance());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label, "first");

    ASSERT_TRUE(w.loadScene("Other"));
    EXPECT_EQ(w.activeScene(), "Keep") << "a single-mode load applies at the end of the frame";
    t.step();
    EXPECT_EQ(w.activeScene(), "Other");
    EXPECT_EQ(w.activeSceneIndex(), 2);
    EXPECT_NE(w.findPath("Stay"), nullptr);
    EXPECT_EQ(w.findPath("Plain"), nullptr);
    EXPECT_NE(w.findPath("Fresh"), nullptr);
    // Loading "Other" must not leave a second object at this path, and the instance must still be
    // the one captured before the load.
    EXPECT_EQ(w.findAllPath("Service").size(), 1u);
    EXPECT_EQ(tests::Service::instance(), first.get());
    EXPECT_EQ(tests::Service::instance()->label, "first");
    // The count converts to bool, so this means that the entry does not occur at all.
    EXPECT_FALSE(std::count(journal().begin(), journal().end(), "Stay:destroyed"));
}

TEST(SceneLoading, HeldActivationReadsNineTenthsUntilAllowed) {
    WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Keep"));
    auto load = w.loadSceneAsync("Other");
    ASSERT_TRUE(load);
    // Set before the first step, so the load never gets a frame in which it could activate.
    load->allowSceneActivation = false;
    // Far more frames than the release below needs, so progress stays at 0.9 because activation is
    // held and not because the load is slow.
    t.step(30);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->done);
    EXPECT_EQ(w.activeScene(), "Keep");
    EXPECT_EQ(w.findPath("Fresh"), nullptr) << "a held scene is invisible";
    load->allowSceneActivation = true;
    t.step();
    EXPECT_TRUE(load->done);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_EQ(w.activeScene(), "Other");
}

TEST(SceneLoading, UnknownSceneIsRefusedAndTheCurrentSceneRuns) {
    WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Order"));
    log::clear();
    // Both kinds of load refuse at the call itself, with false or a null handle.
    EXPECT_FALSE(w.loadScene("Nowhere"));
    EXPECT_EQ(w.loadSceneAsync("Nowhere"), nullptr);
    EXPECT_TRUE(log::contains("\"Nowhere\": it is not in the build list"));
    // A step is needed because loads apply at the end of a frame; a request wrongly queued would
    // show only now.
    t.step();
    EXPECT_EQ(w.activeScene(), "Order");
    EXPECT_NE(w.findPath("A"), nullptr);
}

TEST(Spawn, CopiesFieldsAndPointsInnerReferencesAtTheCopies) {
    WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Refs"));
    // Crate2 carries a count of 2, so the check on the copy shows that current field values are
    // copied and not template defaults.
    SceneObject* crate = w.findPath("Crate2");
    ASSERT_NE(crate, nullptr);
    SceneObject* copy = w.spawn(*crate);
    ASSERT_NE(copy, crate);
    auto* h = copy->component<tests::Holder>();
    EXPECT_EQ(h->count, 2);
    EXPECT_EQ(h->target.get(), copy->child("Lid")) << "a reference inside the copied tree follows the copy";
    EXPECT_EQ(h->probe.get(), copy->component<Probe>());
    EXPECT_EQ(copy->position(), crate->position());

    // glm takes the quaternion as w, x, y, z, so this is the identity rotation.
    SceneObject* fromFile = w.spawn(AssetRef{"templates/crate.json"}, {0, 0, 7}, glm::quat(1, 0, 0, 0));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->component<tests::Holder>()->target.get(), fromFile->child("Lid"));
    // The child reports the z of 7 given to the root, so placing the root moves the whole tree.
    EXPECT_FLOAT_EQ(fromFile->child("Lid")->position().z, 7);
}
