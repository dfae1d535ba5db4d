// Rendered frame time in a real 1280 x 720 window with Mesa's software
// rasteriser: world frame, shadow map, scene, canvases and the swap. Needs a
// display: run under `xvfb-run -a -s "-screen 0 1280x720x24"`; without one
// each benchmark reports itself skipped.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cstdlib>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "game/game.h"

namespace {

using namespace engine;

// Renders scene from dataDir (with levelSelected set for the level scene) frame after frame.
void renderFrames(benchmark::State& state, const std::string& dataDir, const std::string& scene, int levelSelected) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time rendering");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    bench::registerEverything();
    std::string why;
    std::unique_ptr<Platform> platform = makeWindowPlatform({1280, 720}, "render bench", false, why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::unique_ptr<Prefs> prefs = Prefs::open(":memory:");
    prefs->setInt("levelSelected", levelSelected);
    WorldSettings settings;
    settings.dataDir = dataDir;
    settings.prefs = prefs.get();
    settings.screenSize = platform->screenSize();
    World world(settings);
    if (!world.loadSceneNow(scene)) {
        state.SkipWithError("the scene does not load");
        return;
    }
    std::vector<InputEvent> events;
    // Warm up: textures, glyphs and shader variants are made on first use.
    for (int i = 0; i < 10; ++i) {
        world.frame(1.0f / 60);
        platform->present(world);
    }
    for (auto _ : state) {
        events.clear();
        platform->poll(events);
        world.frame(1.0f / 60);
        platform->present(world);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderShowcaseFrame(benchmark::State& state) {
    renderFrames(state, GAME_SOURCE_DATA_DIR "/../tests/data", "RenderShowcase", 0);
}
BENCHMARK(BM_RenderShowcaseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Level 20 has the most targets, tables and crates of the twenty.
void BM_RenderBusiestLevelFrame(benchmark::State& state) { renderFrames(state, GAME_SOURCE_DATA_DIR, "MainGame", 20); }
BENCHMARK(BM_RenderBusiestLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
