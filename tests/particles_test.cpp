// Particle bursts: thrown on switching on, flying on game time, fading out
// and gone after their life, standing still while paused.

#include <gtest/gtest.h>

#include "engine/render/particles.h"
#include "tests/support.h"

using namespace engine;

TEST(Particles, ABurstFliesFadesAndIsGoneAfterItsLife) {
    tests::WorldTest t;
    // The particles live in this list on an object of its own; the burst only adds to it.
    auto* particles = t.world().createObject("Effects")->addComponent<Particles>();
    SceneObject* fx = t.world().createObject("Glints");
    // Switched off before the burst is added, so that nothing is thrown until the test switches it
    // on.
    fx->setActive(false);
    fx->setPosition({0, 2, 0});
    auto* burst = fx->addComponent<ParticleBurst>();
    burst->count = 16;
    burst->life = 0.5f;
    t.step();
    EXPECT_EQ(particles->alive(), 0u);

    fx->setActive(true);
    // No frame has run since switching on, so the burst happens within setActive.
    EXPECT_EQ(particles->alive(), 16u);
    std::vector<MeshDraw> draws;
    particles->appendDraws(draws);
    ASSERT_EQ(draws.size(), 16u);
    // Column 3 of the model matrix is the position: the particle starts at the object's own place.
    EXPECT_EQ(glm::vec3(draws[0].model[3]), glm::vec3(0, 2, 0));
    EXPECT_LT(draws[0].color.a, 1) << "drawn see-through";

    t.world().time().timeScale = 0;
    t.step(30);
    // appendDraws adds to the end, so old entries would otherwise be read again as draws[0].
    draws.clear();
    particles->appendDraws(draws);
    EXPECT_EQ(glm::vec3(draws[0].model[3]), glm::vec3(0, 2, 0)) << "paused";

    t.world().time().timeScale = 1;
    t.run(0.2);
    draws.clear();
    particles->appendDraws(draws);
    EXPECT_GT(glm::distance(glm::vec3(draws[0].model[3]), glm::vec3(0, 2, 0)), 0.05f);
    EXPECT_LT(draws[0].color.a, 0.95f * burst->color.a) << "fading";
    // 0.6 s of game time in all, past the life of 0.5 s.
    t.run(0.4);
    EXPECT_EQ(particles->alive(), 0u);
}

TEST(Particles, TheListKeepsToItsLimitAndABurstWithoutAListIsHarmless) {
    tests::WorldTest t;
    SceneObject* fx = t.world().createObject("Puff");
    auto* burst = fx->addComponent<ParticleBurst>();
    burst->burst({0, 0, 0});  // no list in the scene: nothing happens
    auto* particles = t.world().createObject("Effects")->addComponent<Particles>();
    particles->maxParticles = 20;
    burst->count = 12;
    // Three bursts of 12 ask for 36 particles, and the limit holds the list at 20.
    for (int i = 0; i < 3; ++i) burst->burst({0, 0, 0});
    EXPECT_EQ(particles->alive(), 20u);
}
