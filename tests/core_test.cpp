// Rotation conventions (y up, left-handed, +z forward) and transforms.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "tests/support.h"

using namespace engine;

namespace {

// Absolute tolerance per component, wide enough for the rounding that sines and cosines leave in
// values that should be 0 or 1.
void expectNear(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
}

}  // namespace

// Fixes the direction of each single turn first, then checks that converting to angles and back
// keeps the rotation.
TEST(Rotation, EulerAnglesFollowTheGameConventions) {
    // Yaw right turns forward towards +x; pitch down tips it towards -y; roll turns right up.
    expectNear(eulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
    expectNear(eulerToQuat({90, 0, 0}) * glm::vec3(0, 0, 1), {0, -1, 0});
    expectNear(eulerToQuat({0, 0, 90}) * glm::vec3(1, 0, 0), {0, 1, 0});
    // The set includes angles past 180 and a pitch of 271, which is -89 and so one degree away
    // from straight up, where yaw and roll are hard to tell apart.
    const glm::vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 200, 5}, {80, 270, 0}, {271, 45, 12}};
    for (const glm::vec3& e : cases) {
        const glm::quat q = eulerToQuat(e);
        const glm::quat back = eulerToQuat(quatToEuler(q));
        // Rotations are compared, not angles, since different angles can describe the same turn. A
        // quaternion and its negative are also the same rotation, hence the absolute value of the
        // dot product.
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1, 1e-5) << e.x << " " << e.y << " " << e.z;
    }
    // Angles come back in the range from 0 up to 360: -10 becomes 350 and 370 becomes 10.
    expectNear(quatToEuler(eulerToQuat({-10, 370, 0})), {350, 10, 0});
    // Looking straight down keeps the yaw.
    expectNear(eulerToQuat(quatToEuler(eulerToQuat({90, 30, 0}))) * glm::vec3(0, 0, 1), {0, -1, 0});
}

// The parent is moved, turned and scaled at once, so that a wrong order of these steps gives a
// wrong position.
TEST(Transform, WorldAndLocalPoseThroughParentsAndLookAt) {
    tests::WorldTest t;
    World& w = t.world();
    SceneObject* parent = w.createObject("Parent");
    parent->setPosition({10, 0, 0});
    parent->setEulerAngles({0, 90, 0});
    parent->setLocalScale({2, 2, 2});
    SceneObject* child = w.createObject("Child", parent);
    child->setLocalPosition({0, 0, 1});
    // The local (0, 0, 1) is doubled to 2, turned from +z to +x, then moved by 10, which gives x =
    // 12. The forward vector keeps its unit length despite the scale.
    expectNear(child->position(), {12, 0, 0});
    expectNear(child->forward(), {1, 0, 0});
    // Setting a world position runs the same steps backwards: (0, 4, 0) from the parent, halved to
    // (0, 2, 0).
    child->setPosition({10, 4, 0});
    expectNear(child->localPosition(), {0, 2, 0});

    // By default the world pose is kept when the parent changes, so the local values have to
    // absorb the parent's turn and scale.
    child->setParent(nullptr);
    expectNear(child->position(), {10, 4, 0});
    expectNear(child->forward(), {1, 0, 0});
    EXPECT_EQ(child->path(), "Child");

    // The target lies straight along -z. Facing that way puts the right side at -x while up stays
    // up.
    child->lookAt({10, 4, -5});
    expectNear(child->forward(), {0, 0, -1});
    expectNear(child->right(), {-1, 0, 0});
    expectNear(child->up(), {0, 1, 0});
}

// World poses are cached; every change above an object, read or not in
// between, must reach it. Each case changes one thing after the chain's poses
// were read, then checks the deepest object against its locals composed anew.
TEST(Transform, CachedWorldPosesFollowEveryChangeAbove) {
    tests::WorldTest t;
    World& w = t.world();
    SceneObject* top = w.createObject("Top");
    SceneObject* middle = w.createObject("Middle", top);
    SceneObject* leaf = w.createObject("Leaf", middle);
    SceneObject* other = w.createObject("Other");
    top->setLocalPosition({1, 2, 3});
    middle->setLocalPosition({0, 1, 0});
    middle->setLocalEulerAngles({0, 45, 0});
    leaf->setLocalPosition({0, 0, 2});
    other->setLocalPosition({-5, 0, 0});
    other->setLocalScale({1, 3, 1});

    // Multiplies the local translation, rotation and scale of each object from the leaf to the
    // root. It reads local values alone, so a stale world cache cannot hide in the expected
    // result.
    const auto composed = [](const SceneObject* o) {
        glm::mat4 m(1);
        for (; o; o = o->parent())
            m = glm::translate(glm::mat4(1), o->localPosition()) * glm::mat4_cast(o->localRotation()) *
                glm::scale(glm::mat4(1), o->localScale()) * m;
        return m;
    };
    // The changes run in this order on the same objects, each starting from what the one before
    // left. Passing false to setParent keeps the local pose; leaving it out keeps the world pose.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"top moved", [&] { top->setPosition({4, 0, -1}); }},
        {"top turned", [&] { top->setEulerAngles({10, 20, 30}); }},
        {"top scaled", [&] { top->setLocalScale({2, 2, 2}); }},
        {"middle turned in its parent", [&] { middle->setLocalRotation(eulerToQuat({0, -90, 0})); }},
        {"middle moved under another parent", [&] { middle->setParent(other, false); }},
        {"middle moved under another parent keeping its pose", [&] { middle->setParent(other); }},
        {"middle made a root", [&] { middle->setParent(nullptr); }},
        {"leaf placed in world space", [&] { leaf->setPosition({7, 7, 7}); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Read everything first, so that each cache is warm when the change comes.
        for (const SceneObject* o : {top, middle, leaf, other}) {
            (void)o->localToWorld();
            (void)o->worldToLocal();
        }
        change();
        // Composed after the change, since a change may rewrite local values as well as the
        // parent.
        const glm::mat4 want = composed(leaf);
        expectNear(leaf->position(), glm::vec3(want[3]));
        // The third column carries the scale, so it is brought to unit length before it is
        // compared with the direction.
        expectNear(leaf->forward(), glm::normalize(glm::vec3(want[2])));
        const glm::mat4 got = leaf->localToWorld();
        // A correct inverse turns the freshly composed matrix into the identity. Using the cached
        // world matrix here could let two stale caches agree with each other.
        const glm::mat4 back = leaf->worldToLocal() * want;
        for (int c = 0; c < 4; ++c) {
            expectNear(glm::vec3(got[c]), glm::vec3(want[c]));
            expectNear(glm::vec3(back[c]), glm::vec3(glm::mat4(1)[c]));
        }
    }
}
