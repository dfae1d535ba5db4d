// The level scene itself: a frame of the busiest level (its physics step and
// all the components), a level's worth of breaking targets, and the shot ray
// against the same ray through raw Bullet.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/raw_bullet.h"

#include <limits>
#include <vector>

#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "game/game.h"
#include "game/level/level.h"

namespace {

using namespace engine;

constexpr int kBusiestLevel = 20;  // eight targets on three tables, crates and walls

void registerOnce() { bench::registerEverything(); }

struct LevelScene {
    std::unique_ptr<Prefs> prefs = Prefs::open(":memory:");
    std::unique_ptr<World> world;
    explicit LevelScene(int level) {
        registerOnce();
        prefs->setInt("levelSelected", level);
        WorldSettings settings;
        settings.dataDir = GAME_SOURCE_DATA_DIR;
        settings.prefs = prefs.get();
        world = std::make_unique<World>(settings);
        world->loadSceneNow("MainGame");
        for (int i = 0; i < 120; ++i) world->frame(1.0f / 60.0f);  // let everything settle
    }
};

// Holds the level's clock, so that the level never runs out under a benchmark
// and every timed frame is a frame of the level. False without a GameLogic.
bool holdClock(World& world) {
    auto* logic = world.findComponent<game::GameLogic>();
    if (!logic) return false;
    logic->Timer = 1e9f;
    return true;
}

// The level's first 30 s after the settling frames, its clock held: 1500
// frames of 0.02 s, exactly one physics step each.
void BM_BusiestLevelFrame(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    if (!holdClock(*scene.world)) {
        state.SkipWithError("the level scene has no GameLogic");
        return;
    }
    for (auto _ : state) scene.world->frame(0.02f);
    state.counters["inLevel"] = scene.world->activeScene() == "MainGame" ? 1 : 0;
}
BENCHMARK(BM_BusiestLevelFrame)->Unit(benchmark::kMicrosecond)->Iterations(1500);

// The same level at rest: ten seconds more for every body to fall asleep.
// What is left is the cost of the components and of a physics world with
// nothing awake; nothing is drawn.
void BM_SettledLevelFrame(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    if (!holdClock(*scene.world)) {
        state.SkipWithError("the level scene has no GameLogic");
        return;
    }
    for (int i = 0; i < 500; ++i) scene.world->frame(0.02f);
    for (auto _ : state) scene.world->frame(0.02f);
    state.counters["inLevel"] = scene.world->activeScene() == "MainGame" ? 1 : 0;
}
BENCHMARK(BM_SettledLevelFrame)->Unit(benchmark::kMicrosecond);

void BM_BusiestLevelWithEveryTargetBroken(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    SceneObject* targets = scene.world->findPath("Levels/Level" + std::to_string(kBusiestLevel) + "/Targets");
    for (SceneObject* t : targets->children()) t->component<game::destruction>()->Crushing();
    scene.world->frame(0.02f);
    // The pieces fly for as long as their targets stand (2 s); measure that stretch.
    for (auto _ : state) scene.world->frame(0.02f);
}
BENCHMARK(BM_BusiestLevelWithEveryTargetBroken)->Unit(benchmark::kMicrosecond)->Iterations(90);

// Shots from the muzzle at the level's targets, each aimed a little off their
// centre in turn, as a player's aim wanders: most hit a target, some graze past
// it to whatever stands behind.
struct Shots {
    glm::vec3 origin{0};
    std::vector<glm::vec3> directions;
    std::vector<const SceneObject*> aimedAt;

    explicit Shots(World& world) {
        origin = world.findPath("!!!FPS Main/FPS Camera/Main Camera/Pistol/muzle_flash")->position();
        SceneObject* targets = world.findPath("Levels/Level" + std::to_string(kBusiestLevel) + "/Targets");
        for (int k = 0; k < 9; ++k) {
            const glm::vec3 off{0.04f * static_cast<float>(k % 3 - 1), 0.04f * static_cast<float>(k / 3 - 1), 0};
            for (SceneObject* t : targets->children()) {
                directions.push_back(glm::normalize(t->position() + off - origin));
                aimedAt.push_back(t);
            }
        }
    }
};

void BM_ShotRayAcrossTheLevel(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    const Shots shots(*scene.world);
    std::size_t i = 0;
    long onTarget = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % shots.directions.size();
        RaycastHit hit;
        if (raycast(*scene.world, shots.origin, shots.directions[k], std::numeric_limits<float>::infinity(), hit) &&
            hit.object == shots.aimedAt[k])
            ++onTarget;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["targetHitRate"] = static_cast<double>(onTarget) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShotRayAcrossTheLevel);

// The reference: the same rays through a bare Bullet world of the same scene.
void BM_RawBulletShotRay(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    const Shots shots(*scene.world);
    bench::RawBullet raw(*scene.world);
    raw.dynamics.updateAabbs();
    std::size_t i = 0;
    long hits = 0;
    const btVector3 from = bench::bt(shots.origin);
    for (auto _ : state) {
        const btVector3 to = from + bench::bt(shots.directions[i++ % shots.directions.size()]) * 1e4f;
        btCollisionWorld::ClosestRayResultCallback hit(from, to);
        raw.dynamics.rayTest(from, to, hit);
        hits += hit.hasHit();
        benchmark::DoNotOptimize(hit.m_closestHitFraction);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawBulletShotRay);

}  // namespace
