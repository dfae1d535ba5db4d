// Spinners, the billboard and projectiles.

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "game/level/level.h"
#include "game/mechanisms/mechanisms.h"
#include "tests/support.h"

using namespace engine;

TEST(Props, SpinnersTurnAboutTheirOwnAxisOnGameTimeOnly) {
    tests::WorldTest t;
    World& w = t.world();
    struct Case {
        const char* cls;
        glm::vec3 axis;
        float rate;
    };
    const Case cases[] = {{"Rotate", {0, 1, 0}, 30}, {"WheelRotate", {1, 0, 0}, 20}, {"Worldmap", {0, 1, 0}, 3},
                          {"TurnAndMove", {1, 0, 0}, 45}};
    std::vector<SceneObject*> spinners;
    for (const Case& c : cases) {
        SceneObject* o = w.createObject(c.cls);
        o->setEulerAngles({0, 0, 30});  // tilted: the spin must follow the object's own axis
        Component* comp = o->addComponent(*registry().find(c.cls));
        // Sets the speed the table expects for Rotate; a component that is not a Rotate keeps its
        // own rate.
        if (auto* r = dynamic_cast<game::Rotate*>(comp)) r->speed = 30;
        spinners.push_back(o);
    }
    std::vector<glm::quat> before;
    for (SceneObject* o : spinners) before.push_back(o->rotation());
    t.step(1);  // start
    // The baseline is taken again after the first step, so whatever happens at start stays out of
    // the measured second.
    for (std::size_t i = 0; i < spinners.size(); ++i) before[i] = spinners[i]->rotation();
    // 50 steps of 0.02 s make one second, so each rate in degrees per second is also the expected
    // angle.
    t.step(50, 0.02f);  // one second
    for (std::size_t i = 0; i < spinners.size(); ++i) {
        // Multiplying on the right turns about the object's local axis; on the left it would turn
        // about the world axis, which differs here because of the tilt.
        const glm::quat expected = before[i] * glm::angleAxis(glm::radians(cases[i].rate), cases[i].axis);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(spinners[i]->rotation(), expected)), 1, 1e-5) << cases[i].cls;
    }
    // With time stopped the rotations must be exactly equal, not merely close.
    w.time().timeScale = 0;
    for (std::size_t i = 0; i < spinners.size(); ++i) before[i] = spinners[i]->rotation();
    t.run(2, 0.02f);
    for (std::size_t i = 0; i < spinners.size(); ++i) EXPECT_EQ(spinners[i]->rotation(), before[i]) << cases[i].cls;
}

TEST(Props, TheBillboardFacesTheCameraAboutTheVerticalOnly) {
    tests::WorldTest t;
    World& w = t.world();
    SceneObject* cam = w.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    // Seen from a sign at the origin, the camera lies towards +x and 5 units up, so a level facing
    // is (1, 0, 0).
    cam->setPosition({10, 5, 0});
    SceneObject* sign = w.createObject("Sign");
    sign->addComponent<game::BillboardLaub>();
    t.step();
    EXPECT_NEAR(sign->forward().x, 1, 1e-5);
    EXPECT_NEAR(sign->forward().y, 0, 1e-5) << "no pitch towards the camera's height";
    w.time().timeScale = 0;
    cam->setPosition({0, 5, -10});
    t.step();
    EXPECT_NEAR(sign->forward().z, -1, 1e-5) << "keeps facing the camera while paused";
}

TEST(Projectile, FliesLevelAtTheStartPositionOfThePlayerAndExpires) {
    tests::WorldTest t;
    World& w = t.world();
    SceneObject* player = w.createObject("Player");
    player->setTag("Player");
    player->setPosition({50, 20, 0});  // higher than the projectile
    SceneObject* shot = w.createObject("Shot");
    shot->addComponent<game::BulletLogic>();
    // The reference turns false once the object is removed, so expiry can be checked without
    // touching the raw pointer.
    const ObjectRef ref(shot);
    t.step(1, 0.02f);  // starts and makes its first move
    player->setPosition({0, 0, 50});  // it does not follow
    // With the first step this makes 25 steps, or 0.5 s; covering 50 units in that time means 100
    // units per second.
    t.step(24, 0.02f);
    EXPECT_NEAR(shot->position().x, 50, 1e-3) << "0.5 s to cover the 50 units";
    EXPECT_NEAR(shot->position().y, 0, 1e-3) << "flies level, does not climb";
    EXPECT_NEAR(shot->position().z, 0, 1e-3);
    // Now 150 steps have run, exactly 3 s and 300 units. The two further steps below carry it past
    // its lifetime without depending on rounding at the limit.
    t.step(125, 0.02f);
    // Fatal on purpose, because the next check reads through the raw pointer.
    ASSERT_TRUE(ref);
    EXPECT_NEAR(shot->position().x, 300, 1e-2);
    t.step(2, 0.02f);
    EXPECT_FALSE(ref) << "removed after 3 s, 300 units out";
}

TEST(Projectile, WithoutAPlayerFliesAlongItsOwnForwardAxis) {
    tests::WorldTest t;
    SceneObject* shot = t.world().createObject("Shot");
    // A yaw of 90 degrees turns the forward axis from +z to +x.
    shot->setEulerAngles({0, 90, 0});
    shot->addComponent<game::BulletLogic>()->destroyTime = 1;
    const ObjectRef ref(shot);
    t.run(0.5, 0.02f);
    // About 50 units are expected after 0.5 s; the bound of 45 leaves room for a step more or
    // less.
    EXPECT_GT(shot->position().x, 45);
    EXPECT_NEAR(shot->position().z, 0, 1e-3);
    // Brings the total to 1.1 s, past the destroyTime of 1 set above.
    t.run(0.6, 0.02f);
    EXPECT_FALSE(ref);
}
