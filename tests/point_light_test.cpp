// Lamps: the frame takes the live point lights nearest the camera.

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/render/render.h"
#include "tests/support.h"

using namespace engine;

TEST(PointLights, TheFrameTakesTheNearestLiveLampsNearestFirst) {
    tests::WorldTest t;
    SceneObject* eye = t.world().createObject("Eye");
    eye->setTag("MainCamera");
    eye->addComponent<Camera>();
    // Lamps along +z at 1..6 m; the one at 2 m is switched off, the one at 6 m has no range.
    for (int i = 1; i <= 6; ++i) {
        SceneObject* o = t.world().createObject("Lamp" + std::to_string(i));
        o->setPosition({0, 0, static_cast<float>(i)});
        auto* lamp = o->addComponent<PointLight>();
        lamp->intensity = 2;
        lamp->color = {0.5f, 0.25f, 1, 1};
        if (i == 2) lamp->setEnabled(false);
        if (i == 6) lamp->range = 0;
    }
    t.step(1);
    const SceneView view = gatherScene(t.world());
    ASSERT_EQ(view.lamps.size(), static_cast<std::size_t>(kMaxPointLights));
    const float expected[] = {1, 3, 4, 5};
    for (int i = 0; i < kMaxPointLights; ++i) {
        EXPECT_FLOAT_EQ(view.lamps[i].position.z, expected[i]) << i;
        EXPECT_EQ(view.lamps[i].color, glm::vec3(1, 0.5f, 2)) << i;
        EXPECT_FLOAT_EQ(view.lamps[i].range, 8);
    }
}
