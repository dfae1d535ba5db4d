// Where the shadow map lies: a map that moves with every step of the camera
// makes the shadows' edges crawl and redraws the standing casters each frame,
// and a map that misses part of the scene loses those shadows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shadow_placement.h"

namespace {

using engine::MeshDraw;
using engine::SceneView;

constexpr glm::ivec2 kSize{1280, 720};
constexpr int kMapSize = 1024;

MeshDraw box(glm::vec3 at, glm::vec3 size) {
    MeshDraw d;
    d.model = glm::scale(glm::translate(glm::mat4(1), at), size);
    return d;
}

// Shadows within 30 m, the sun high and slanting, the camera at eye height.
SceneView scene(const std::vector<MeshDraw>& meshes, glm::vec3 camera, glm::vec3 forward) {
    SceneView v;
    v.hasCamera = true;
    v.shadows = true;
    v.shadowDistance = 30;
    v.lightDirection = glm::normalize(glm::vec3(0.4f, -1, 0.3f));
    v.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 200.0f);
    v.cameraPosition = camera;
    v.cameraForward = glm::normalize(forward);
    v.meshes = meshes;
    return v;
}

// True when p lands inside the map, depth included.
bool inMap(const engine::ShadowSetup& s, glm::vec3 p) {
    const glm::vec4 c = s.light * glm::vec4(p, 1);
    return std::abs(c.x) <= 1 && std::abs(c.y) <= 1 && std::abs(c.z) <= 1;
}

TEST(ShadowPlacement, OffWithoutCameraShadowsOrMap) {
    struct Case {
        std::string what;
        bool camera, shadows;
        int mapSize;
        bool on;
    };
    const std::vector<Case> cases = {
        {"all there", true, true, kMapSize, true},
        {"no camera", false, true, kMapSize, false},
        {"shadows off", true, false, kMapSize, false},
        {"no map at low quality", true, true, 0, false},
    };
    for (const Case& c : cases) {
        SceneView v = scene({box({0, 0, 0}, glm::vec3(2))}, {0, 1.7f, -5}, {0, 0, 1});
        v.hasCamera = c.camera;
        v.shadows = c.shadows;
        EXPECT_EQ(engine::placeShadows(v, kSize, c.mapSize).on, c.on) << c.what;
    }
}

TEST(ShadowPlacement, ASmallSceneIsCoveredWholeWhereverTheCameraLooks) {
    const std::vector<MeshDraw> room = {box({0, -0.5f, 0}, {12, 1, 12}), box({4, 1, 4}, glm::vec3(2)),
                                        box({-5, 2, -5}, {1, 4, 1})};
    const engine::ShadowSetup first = engine::placeShadows(scene(room, {0, 1.7f, -5}, {0, 0, 1}), kSize, kMapSize);
    ASSERT_TRUE(first.on);
    EXPECT_GT(first.fade, 1e5f);
    for (const MeshDraw& d : room)
        for (int c = 0; c < 8; ++c) {
            const glm::vec3 corner{c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f};
            EXPECT_TRUE(inMap(first, glm::vec3(d.model * glm::vec4(corner, 1)))) << "mesh corner " << c;
        }
    const engine::ShadowSetup moved = engine::placeShadows(scene(room, {3, 1.7f, 2}, {-1, -0.2f, 0.5f}), kSize, kMapSize);
    EXPECT_EQ(moved.light, first.light);
    EXPECT_FLOAT_EQ(engine::placeShadows(scene(room, {0, 1.7f, -5}, {0, 0, 1}), kSize, 2 * kMapSize).texelWorld,
                    first.texelWorld / 2);
}

TEST(ShadowPlacement, ALargeSceneFollowsTheCameraInWholeSteps) {
    const std::vector<MeshDraw> field = {box({0, -0.5f, 0}, {400, 1, 400}), box({10, 1, 10}, glm::vec3(2))};
    const glm::vec3 forward{0, 0, 1};
    const engine::ShadowSetup here = engine::placeShadows(scene(field, {0, 1.7f, 0}, forward), kSize, kMapSize);
    ASSERT_TRUE(here.on);
    EXPECT_FLOAT_EQ(here.fade, 12);
    EXPECT_TRUE(inMap(here, {0, 0, 10})) << "the ground ahead of the camera";
    EXPECT_FALSE(inMap(here, {150, 0, 150})) << "a far corner of the field";

    // A step of a few texels leaves the map where it was; a walk of many metres moves it.
    const float nudge = here.texelWorld * 3;
    int unchanged = 0;
    for (const float x : {nudge, -nudge, 0.0f})
        unchanged += engine::placeShadows(scene(field, {x, 1.7f, 0}, forward), kSize, kMapSize).light == here.light;
    EXPECT_GE(unchanged, 2) << "at most one of two opposite nudges crosses a step";
    const engine::ShadowSetup walked = engine::placeShadows(scene(field, {0, 1.7f, 60}, forward), kSize, kMapSize);
    EXPECT_NE(walked.light, here.light);
    EXPECT_TRUE(inMap(walked, {0, 0, 70}));
    EXPECT_FALSE(inMap(walked, {0, 0, -40})) << "the ground left far behind";

    // Steps are whole texels: the map's texel grid stays put in the world.
    const glm::vec4 a = here.light * glm::vec4(0, 0, 0, 1);
    const glm::vec4 b = walked.light * glm::vec4(0, 0, 0, 1);
    const glm::vec2 shift = (glm::vec2(b) - glm::vec2(a)) * (kMapSize / 2.0f);
    EXPECT_NEAR(shift.x, std::round(shift.x), 1e-2f);
    EXPECT_NEAR(shift.y, std::round(shift.y), 1e-2f);
}

}  // namespace
