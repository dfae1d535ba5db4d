// Rotation conventions (y up, left-handed, +z forward) and transforms.

#include <gtest/gtest.h>

#include "tests/support.h"

using namespace engine;

namespace {

void expectNear(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
}

}  // namespace

TEST(Rotation, EulerAnglesFollowTheGameConventions) {
    // Yaw right turns forward towards +x; pitch down tips it towards -y; roll turns right up.
    expectNear(eulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
    expectNear(eulerToQuat({90, 0, 0}) * glm::vec3(0, 0, 1), {0, -1, 0});
    expectNear(eulerToQuat({0, 0, 90}) * glm::vec3(1, 0, 0), {0, 1, 0});
    const glm::vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 200, 5}, {80, 270, 0}, {271, 45, 12}};
    for (const glm::vec3& e : cases) {
        const glm::quat q = eulerToQuat(e);
        const glm::quat back = eulerToQuat(quatToEuler(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1, 1e-5) << e.x << " " << e.y << " " << e.z;
    }
    expectNear(quatToEuler(eulerToQuat({-10, 370, 0})), {350, 10, 0});
    // Looking straight down keeps the yaw.
    expectNear(eulerToQuat(quatToEuler(eulerToQuat({90, 30, 0}))) * glm::vec3(0, 0, 1), {0, -1, 0});
}

TEST(Transform, WorldAndLocalPoseThroughParentsAndLookAt) {
    tests::WorldTest t;
    World& w = t.world();
    SceneObject* parent = w.createObject("Parent");
    parent->setPosition({10, 0, 0});
    parent->setEulerAngles({0, 90, 0});
    parent->setLocalScale({2, 2, 2});
    SceneObject* child = w.createObject("Child", parent);
    child->setLocalPosition({0, 0, 1});
    expectNear(child->position(), {12, 0, 0});
    expectNear(child->forward(), {1, 0, 0});
    child->setPosition({10, 4, 0});
    expectNear(child->localPosition(), {0, 2, 0});

    child->setParent(nullptr);
    expectNear(child->position(), {10, 4, 0});
    expectNear(child->forward(), {1, 0, 0});
    EXPECT_EQ(child->path(), "Child");

    child->lookAt({10, 4, -5});
    expectNear(child->forward(), {0, 0, -1});
    expectNear(child->right(), {-1, 0, 0});
    expectNear(child->up(), {0, 1, 0});
}
