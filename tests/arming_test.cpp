// A trigger authored switched off stays out of physics until another trigger arms it.

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "tests/support.h"

using namespace engine;

TEST(Arming, ADisabledTriggerFromASceneFileIsOffInPhysicsUntilArmed) {
    tests::WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("ArmingLab"));
    auto* climb = w.findPath("Climb")->component<BoxCollider>();
    auto* top = w.findPath("Top")->component<BoxCollider>();
    RaycastHit hit;
    t.step(10, 0.02f);
    EXPECT_FALSE(climb->enabled());
    EXPECT_FALSE(raycast(w, {5, 5, 0.5f}, {0, -1, 0}, 10, hit)) << "a switched-off trigger is not hit by rays";
    EXPECT_FALSE(top->enabled()) << "the body inside the switched-off trigger is not reported";

    t.run(1.5, 0.02f);  // the crate falls into the edge trigger
    EXPECT_TRUE(climb->enabled());
    ASSERT_TRUE(raycast(w, {5, 5, 0.5f}, {0, -1, 0}, 10, hit));
    EXPECT_EQ(hit.object->name(), "Climb");
    t.step(2, 0.02f);
    EXPECT_TRUE(top->enabled()) << "once on, the trigger reports the body already inside it";
}
