// The order a frame's meshes are drawn in: an opaque mesh drawn after one it
// hides is shaded for nothing, and a see-through one drawn before what lies
// behind it blends over the sky instead.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/draw_order.h"

namespace {

using engine::MeshDraw;
using engine::MeshRenderer;
using engine::SceneView;

MeshDraw box(glm::vec3 at, glm::vec3 size, float alpha = 1) {
    MeshDraw d;
    d.model = glm::scale(glm::translate(glm::mat4(1), at), size);
    d.color.a = alpha;
    return d;
}

// Which of view's meshes order lists, by index, in its order.
std::vector<int> indices(const SceneView& view, const std::vector<engine::DepthDraw>& order) {
    std::vector<int> out;
    for (const auto& [depth, d] : order) out.push_back(static_cast<int>(d - view.meshes.data()));
    return out;
}

// The camera at the origin looking along +z, or turned to look along -x with
// the scene turned with it: the order must not depend on which way it looks.
SceneView view(const std::vector<MeshDraw>& meshes, bool turned) {
    SceneView v;
    v.hasCamera = true;
    v.cameraForward = turned ? glm::vec3(-1, 0, 0) : glm::vec3(0, 0, 1);
    const glm::mat4 turn = glm::rotate(glm::mat4(1), glm::radians(turned ? -90.0f : 0.0f), glm::vec3(0, 1, 0));
    for (MeshDraw d : meshes) {
        d.model = turn * d.model;
        v.meshes.push_back(d);
    }
    return v;
}

TEST(DrawOrder, OpaqueNearestFarEndFirstAndOnlyKnownOpaqueMeshes) {
    MeshDraw unknownMesh = box({0, 0, 1}, glm::vec3(1));
    unknownMesh.mesh = static_cast<MeshRenderer::Mesh>(99);
    MeshDraw unknownPattern = box({0, 0, 1}, glm::vec3(1));
    unknownPattern.texture = static_cast<MeshRenderer::Pattern>(-1);
    const std::vector<MeshDraw> meshes = {
        box({0, -0.5f, 20}, {40, 1, 40}),  // 0: a floor: its centre is nearer than crate 2's, its far end is not
        box({0, 0.5f, 5}, glm::vec3(1)),   // 1
        box({0, 0.5f, 25}, glm::vec3(1)),  // 2
        box({0, 0.5f, 3}, glm::vec3(1), 0.5f),
        box({0, 0.5f, 3}, glm::vec3(1), 0),
        unknownMesh,
        unknownPattern,
        box({3, 0.5f, 5}, glm::vec3(1)),  // 7: level with 1, after it as listed
    };
    for (const bool turned : {false, true}) {
        const SceneView v = view(meshes, turned);
        const auto order = engine::opaqueOrder(v);
        EXPECT_EQ(indices(v, order), (std::vector<int>{1, 7, 2, 0})) << (turned ? "looking along -x" : "looking along +z");
        ASSERT_EQ(order.size(), 4u);
        EXPECT_NEAR(order[0].first, 5.5f, 1e-4f);
        EXPECT_NEAR(order[3].first, 40, 1e-4f);
    }
}

TEST(DrawOrder, SeeThroughFarthestFirstAndOnlyPartlyClearMeshes) {
    const std::vector<MeshDraw> meshes = {
        box({0, 0, 3}, glm::vec3(1), 0.5f),    // 0
        box({0, 0, 12}, glm::vec3(1), 0.2f),   // 1
        box({0, 0, 7}, {1, 1, 30}, 0.9f),      // 2: long, but sorted by where it stands
        box({0, 0, 9}, glm::vec3(1)),          // opaque
        box({0, 0, 9}, glm::vec3(1), 0),       // invisible
        box({0, 0, -4}, glm::vec3(1), 0.5f),   // 5: behind the camera
        box({2, 0, 12}, glm::vec3(1), 0.5f),   // 6: level with 1, after it as listed
    };
    for (const bool turned : {false, true}) {
        const SceneView v = view(meshes, turned);
        EXPECT_EQ(indices(v, engine::seeThroughOrder(v)), (std::vector<int>{1, 6, 2, 0, 5}))
            << (turned ? "looking along -x" : "looking along +z");
    }
}

}  // namespace
