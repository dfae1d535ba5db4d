// Where a caster's shadow can fall: the renderer reads the shadow map only
// there, so a miss here would draw a shadow away.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/shadow_reach.h"

namespace {

using engine::ShadowReach;
using engine::WorldBox;

// The sun 45 degrees up, shining towards +x.
const glm::vec3 kLight = glm::normalize(glm::vec3(1, -1, 0));

// 0: a post 2 m tall standing on the floor at the origin; 1: a table top
// 1 m up at x = 10; 2: a line painted 1 cm thick on the floor at z = 5.
const std::vector<WorldBox> kCasters = {
    {{0, 1, 0}, {0.1f, 1, 0.1f}},
    {{10, 1, 0}, {0.5f, 0.05f, 0.5f}},
    {{0, 0.005f, 5}, {3, 0.005f, 0.05f}},
};

// A 0.5 m square of floor (top at y = 0) centred at x, z.
WorldBox floorAt(float x, float z) { return {{x, 0, z}, {0.25f, 0, 0.25f}}; }

struct Case {
    std::string what;
    WorldBox box;
    int self;
    bool reached;
};

TEST(ShadowReach, FallsDownTheLightFromWhatStandsAboveTheBox) {
    ShadowReach reach;
    reach.build(kLight, 60, kCasters);
    const std::vector<Case> cases = {
        {"floor just down the light from the post", floorAt(1.5f, 0), -1, true},
        {"floor at the end of the post's 2 m shadow", floorAt(2.2f, 0), -1, true},
        {"floor beyond the post's shadow", floorAt(2.6f, 0), -1, false},
        {"floor up the light from the post", floorAt(-1, 0), -1, false},
        {"floor beside the post's shadow", floorAt(1, 1), -1, false},
        {"floor a metre down the light from the table top", floorAt(11, 0), -1, true},
        {"floor straight under the table top, lit past its edge", floorAt(10, 0), -1, false},
        {"floor up the light from the table top", floorAt(9.2f, 0), -1, false},
        {"a box above the post's top", {{1.5f, 3, 0}, {0.5f, 0.5f, 0.5f}}, -1, false},
        {"floor beside the painted line", floorAt(0, 5.4f), -1, false},
        {"floor under the painted line: it only touches", floorAt(-2, 5.3f), -1, false},
        {"the post itself", kCasters[0], 0, false},
        {"the post, not counted as a caster", kCasters[0], -1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(reach.reaches(c.box, c.self), c.reached) << c.what;
}

// The floor's top is read from the shadow map only in these patches, so each
// must hold the whole of its caster's shadow on the floor.
TEST(ShadowReach, PatchesHoldEachShadowOnTheFloorAndNothingElse) {
    ShadowReach reach;
    reach.build(kLight, 60, kCasters);
    const WorldBox floorTop{{5, 0, 0}, {10, 0, 10}};  // x from -5 to 15, z from -10 to 10
    const std::vector<WorldBox> patches = reach.patches(floorTop, -1);
    ASSERT_EQ(patches.size(), 2u) << "the post and the table top; the painted line only touches";
    const auto holds = [&](const WorldBox& patch, glm::vec2 lo, glm::vec2 hi) {
        return patch.centre.x - patch.half.x <= lo.x && hi.x <= patch.centre.x + patch.half.x &&
               patch.centre.z - patch.half.z <= lo.y && hi.y <= patch.centre.z + patch.half.z;
    };
    // The post's 2 m shadow runs from its foot to x = 2.1; the table top's
    // from x = 10.45 to 11.55. They are 0.2 and 1 m wide across z.
    EXPECT_TRUE(holds(patches[0], {-0.09f, -0.09f}, {2.09f, 0.09f}));
    EXPECT_LT(patches[0].centre.x + patches[0].half.x, 2.2f);
    EXPECT_TRUE(holds(patches[1], {10.46f, -0.49f}, {11.54f, 0.49f}));
    EXPECT_GT(patches[1].centre.x - patches[1].half.x, 10.3f) << "the floor straight under the table stays out";
    for (const WorldBox& patch : patches) EXPECT_EQ(patch.centre.y, 0.0f) << "patches keep the floor's height";
    const WorldBox corner{{-4, 0, 9}, {1, 0, 1}};
    EXPECT_TRUE(reach.patches(corner, -1).empty()) << "a corner no shadow reaches";
    const std::vector<WorldBox> clipped = reach.patches({{1, 0, 0}, {0.5f, 0, 0.5f}}, -1);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_GE(clipped[0].centre.x - clipped[0].half.x, 0.5f) << "a patch stays within the box";
}

TEST(ShadowReach, ALowSunCarriesShadowsOnlyAsFarAsTheReach) {
    ShadowReach reach;
    reach.build(glm::vec3(1, 0, 0), 20, {{{0, 1, 0}, {0.1f, 1, 0.1f}}});
    EXPECT_TRUE(reach.reaches(floorAt(15, 0), -1));
    EXPECT_FALSE(reach.reaches(floorAt(25, 0), -1));
    reach.build(kLight, 60, {});
    EXPECT_FALSE(reach.reaches(floorAt(1.5f, 0), -1)) << "a later build replaces the casters";
}

}  // namespace
