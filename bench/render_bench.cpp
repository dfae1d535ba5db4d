// Rendered frame time of the busiest render test scene in a real 1280 x 720
// window with Mesa's software rasteriser: world frame, shadow map, scene,
// canvases and the swap. Needs a display: run under `xvfb-run -a -s "-screen 0
// 1280x720x24"`; without one it reports itself skipped.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "game/game.h"

namespace {

using namespace engine;

void BM_RenderShowcaseFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time rendering");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    log::setQuiet(true);
    registerRuntimeComponents();
    game::registerComponents();
    std::string why;
    std::unique_ptr<Platform> platform = makeWindowPlatform({1280, 720}, "render bench", false, why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    WorldSettings settings;
    settings.dataDir = GAME_SOURCE_DATA_DIR "/../tests/data";
    settings.screenSize = platform->screenSize();
    World world(settings);
    if (!world.loadSceneNow("RenderShowcase")) {
        state.SkipWithError("the RenderShowcase scene does not load");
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
BENCHMARK(BM_RenderShowcaseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
