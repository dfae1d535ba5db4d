// The level scene itself: a frame of the busiest level (its physics step and
// all the components), a level's worth of breaking targets, and the shot ray.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <limits>

#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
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

void BM_BusiestLevelFrame(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    for (auto _ : state) scene.world->frame(0.02f);  // exactly one physics step a frame
}
BENCHMARK(BM_BusiestLevelFrame)->Unit(benchmark::kMicrosecond);

void BM_BusiestLevelWithEveryTargetBroken(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    SceneObject* targets = scene.world->findPath("Levels/Level" + std::to_string(kBusiestLevel) + "/Targets");
    for (SceneObject* t : targets->children()) t->component<game::destruction>()->Crushing();
    scene.world->frame(0.02f);
    // The pieces fly for as long as their targets stand (2 s); measure that stretch.
    for (auto _ : state) scene.world->frame(0.02f);
}
BENCHMARK(BM_BusiestLevelWithEveryTargetBroken)->Unit(benchmark::kMicrosecond)->Iterations(90);

void BM_ShotRayAcrossTheLevel(benchmark::State& state) {
    LevelScene scene(kBusiestLevel);
    SceneObject* muzzle = scene.world->findPath("!!!FPS Main/FPS Camera/Main Camera/Pistol/muzle_flash");
    const glm::vec3 origin = muzzle->position();
    int i = 0;
    for (auto _ : state) {
        // Fan the shots across the room, as a player sweeping the tables would.
        const float yaw = glm::radians(-40.0f + static_cast<float>(i++ % 81));
        RaycastHit hit;
        benchmark::DoNotOptimize(raycast(*scene.world, origin, {std::sin(yaw), -0.05f, std::cos(yaw)},
                                         std::numeric_limits<float>::infinity(), hit));
    }
}
BENCHMARK(BM_ShotRayAcrossTheLevel);

}  // namespace
