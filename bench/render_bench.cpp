// Rendered frame time in a real 1280 x 720 window with Mesa's software
// rasteriser: world frame, shadow map, scene, canvases and the swap, against
// the floor of a window that is only cleared and swapped. Needs a display: run
// under `LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24"`; without one
// each benchmark reports itself skipped.

#include <benchmark/benchmark.h>

#include "bench/bare_window.h"
#include "bench/bench_support.h"

#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/game.h"

namespace {

using namespace engine;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Renders scene from dataDir (with levelSelected set for the level scene)
// frame after frame; without hud, every canvas is switched off once the view
// is reached, so that the difference from the same frame with them is the
// canvases' share of the drawing.
void renderFrames(benchmark::State& state, const std::string& dataDir, const std::string& scene, int levelSelected,
                  bool hud = true) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time rendering");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    bench::registerEverything();
    std::string why;
    std::unique_ptr<Platform> platform = makeWindowPlatform({1280, 720}, "render bench", false, RenderQuality::Medium, why);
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
    // Past a level's opening pop-up and the weapon's take-up, to the view a
    // player plays in; the last 40 frames are drawn, since textures, glyphs
    // and shader variants are made on first use, and shadow casters join the
    // map of standing ones only after 30 drawn frames unmoved.
    for (int i = 0; i < 240; ++i) {
        world.frame(1.0f / 60);
        if (i >= 200) platform->present(world);
    }
    if (!hud) {
        const std::vector<Component*> canvases = world.liveComponentsOf<Canvas>();
        for (Component* c : canvases) c->setEnabled(false);
    }
    double updateSeconds = 0;
    const double cpuAtStart = processCpuSeconds();
    for (auto _ : state) {
        events.clear();
        platform->poll(events);
        const auto start = std::chrono::steady_clock::now();
        world.frame(1.0f / 60);
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        platform->present(world);
    }
    // The game's own update, without drawing: what is left is the renderer's.
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["updateMs"] = 1000 * updateSeconds / frames;
    // The rasteriser's threads too: steadier than the wall clock on a busy machine.
    state.counters["cpuMs"] = 1000 * (processCpuSeconds() - cpuAtStart) / frames;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The reference: the same window and context, a clear and a swap per frame.
void BM_RenderClearAndSwap(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time rendering");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const bench::BareWindow w = bench::openBareWindow("clear bench");
    if (!w.clear) {
        state.SkipWithError("no OpenGL 3.3 context");
    } else {
        SDL_GL_SetSwapInterval(1);
        w.clearColor(0.3f, 0.5f, 0.8f, 1);
        for (auto _ : state) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {}
            w.clear(bench::kColorAndDepth);
            SDL_GL_SwapWindow(w.window);
        }
    }
    if (w.context) SDL_GL_DeleteContext(w.context);
    if (w.window) SDL_DestroyWindow(w.window);
    SDL_Quit();
}
BENCHMARK(BM_RenderClearAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_RenderShowcaseFrame(benchmark::State& state) {
    renderFrames(state, GAME_SOURCE_DATA_DIR "/../tests/data", "RenderShowcase", 0);
}
BENCHMARK(BM_RenderShowcaseFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Level 20 has the most targets, tables and crates of the twenty.
void BM_RenderBusiestLevelFrame(benchmark::State& state) { renderFrames(state, GAME_SOURCE_DATA_DIR, "MainGame", 20); }
BENCHMARK(BM_RenderBusiestLevelFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Every level at its spawn, each against the same clear and swap: the outdoor
// levels add a sky and sun shadows that level 20, closed in, does not draw.
void BM_RenderLevelFrame(benchmark::State& state) {
    renderFrames(state, GAME_SOURCE_DATA_DIR, "MainGame", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RenderLevelFrame)->DenseRange(1, 20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same frames with the canvases off: against BM_RenderLevelFrame of the
// same level, the cost of drawing the HUD. Level 1 is outdoors, 20 closed in.
void BM_RenderLevelFrameWithoutHud(benchmark::State& state) {
    renderFrames(state, GAME_SOURCE_DATA_DIR, "MainGame", static_cast<int>(state.range(0)), false);
}
BENCHMARK(BM_RenderLevelFrameWithoutHud)->Arg(1)->Arg(13)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
