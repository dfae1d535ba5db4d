// Physics mid-shatter: level 20 with every target broken and the shards in
// flight. The engine's physics step against raw Bullet stepping the same
// bodies (same shapes, poses, velocities, masses, damping, sleep limits,
// hinges, solver and one step per call), from the same moment, in one run:
// the ratio is the engine's overhead.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/raw_bullet.h"

#include <memory>

#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/world.h"
#include "game/level/level.h"

namespace {

using namespace engine;

constexpr int kBusiestLevel = 20;
constexpr float kStep = 0.02f;
constexpr int kSteps = 60;  // the shards' flight: both sides step exactly this many times
// Untimed steps on both sides first, so that the fresh Bullet world has found
// its pairs and warmed its contacts as the engine's long-running one has.
constexpr int kWarmUp = 2;

// Level 20 a few steps after every target broke.
struct Shattered {
    std::unique_ptr<Prefs> prefs = Prefs::open(":memory:");
    std::unique_ptr<World> world;
    Shattered() {
        bench::registerEverything();
        prefs->setInt("levelSelected", kBusiestLevel);
        WorldSettings settings;
        settings.prefs = prefs.get();
        settings.dataDir = GAME_SOURCE_DATA_DIR;
        world = std::make_unique<World>(settings);
        world->loadSceneNow("MainGame");
        for (int i = 0; i < 120; ++i) world->frame(1.0f / 60.0f);
        SceneObject* targets = world->findPath("Levels/Level" + std::to_string(kBusiestLevel) + "/Targets");
        for (SceneObject* t : targets->children())
            if (auto* target = t->component<game::destruction>()) target->Crushing();
        for (int i = 0; i < 3; ++i) world->frame(kStep);
    }

    int awake() const {
        int n = 0;
        for (Component* c : world->liveComponents())
            if (auto* rb = dynamic_cast<Rigidbody*>(c); rb && !rb->isKinematic && !rb->isSleeping()) ++n;
        return n;
    }
};

void BM_PhysicsMidShatter(benchmark::State& state) {
    Shattered scene;
    PhysicsSystem& system = physics(*scene.world);
    for (int i = 0; i < kWarmUp; ++i) system.fixedStep(*scene.world, kStep);
    const int awake = scene.awake();
    for (auto _ : state) system.fixedStep(*scene.world, kStep);
    state.counters["awakeAtStart"] = awake;
}
BENCHMARK(BM_PhysicsMidShatter)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

void BM_RawBulletMidShatter(benchmark::State& state) {
    Shattered scene;
    bench::RawBullet raw(*scene.world);
    for (int i = 0; i < kWarmUp; ++i) raw.dynamics.stepSimulation(kStep, 0, kStep);
    const int awake = raw.awake();
    for (auto _ : state) raw.dynamics.stepSimulation(kStep, 0, kStep);
    state.counters["awakeAtStart"] = awake;
    state.counters["bodies"] = raw.bodies;
}
BENCHMARK(BM_RawBulletMidShatter)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

}  // namespace
