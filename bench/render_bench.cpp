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
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/level/level.h"

namespace {

using namespace engine;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window showing scene from dataDir (with levelSelected set for the level
// scene), past a level's opening pop-up and the weapon's take-up, at the view a
// player plays in.
struct RenderedScene {
    std::unique_ptr<Platform> platform;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<World> world;
    game::GameLogic* logic = nullptr;  // a level's, else null
    float timeLeft = 0;                // its clock after the opening frames
};

bool openScene(benchmark::State& state, const std::string& dataDir, const std::string& scene, int levelSelected, RenderedScene& out) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time rendering");
        return false;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    bench::registerEverything();
    std::string why;
    out.platform = makeWindowPlatform({1280, 720}, "render bench", false, RenderQuality::Medium, why);
    if (!out.platform) {
        state.SkipWithError(why.c_str());
        return false;
    }
    out.prefs = Prefs::open(":memory:");
    out.prefs->setInt("levelSelected", levelSelected);
    WorldSettings settings;
    settings.dataDir = dataDir;
    settings.prefs = out.prefs.get();
    settings.screenSize = out.platform->screenSize();
    out.world = std::make_unique<World>(settings);
    if (!out.world->loadSceneNow(scene)) {
        state.SkipWithError("the scene does not load");
        return false;
    }
    // The last 40 frames are drawn, since textures, glyphs and shader variants
    // are made on first use, and shadow casters join the map of standing ones
    // only after 30 drawn frames unmoved.
    for (int i = 0; i < 240; ++i) {
        out.world->frame(1.0f / 60);
        if (i >= 200) out.platform->present(*out.world);
    }
    out.logic = out.world->findComponent<game::GameLogic>();
    if (out.logic) out.timeLeft = out.logic->Timer;
    return true;
}

// Before each timed frame: a level's clock goes back to where it stood after
// the opening frames, so that the level never runs out under a benchmark,
// every timed frame is a frame of the level, and its HUD shows the same.
void holdClock(RenderedScene& r) {
    if (r.logic) r.logic->Timer = r.timeLeft;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Renders the scene frame after frame.
void renderFrames(benchmark::State& state, const std::string& dataDir, const std::string& scene, int levelSelected) {
    RenderedScene r;
    if (!openScene(state, dataDir, scene, levelSelected, r)) return;
    std::vector<InputEvent> events;
    std::vector<double> frameMs;
    double updateSeconds = 0;
    const double cpuAtStart = processCpuSeconds();
    for (auto _ : state) {
        events.clear();
        r.platform->poll(events);
        holdClock(r);
        const auto start = std::chrono::steady_clock::now();
        r.world->frame(1.0f / 60);
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.platform->present(*r.world);
        frameMs.push_back(millisecondsSince(start));
    }
    // The game's own update, without drawing: what is left is the renderer's.
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["updateMs"] = 1000 * updateSeconds / frames;
    // The middle frame: a busy machine's stalls move the mean, not this.
    state.counters["medianMs"] = median(frameMs);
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

// The HUD's share of a level's frame: frames drawn in turn with the canvases
// on and off, each drawing timed alone, so that a busy machine slows both
// alike; hudMs is the difference of their medians. Level 1 is outdoors, 20
// closed in.
void BM_RenderLevelHud(benchmark::State& state) {
    RenderedScene r;
    if (!openScene(state, GAME_SOURCE_DATA_DIR, "MainGame", static_cast<int>(state.range(0)), r)) return;
    const std::vector<Component*> canvases = r.world->liveComponentsOf<Canvas>();
    std::vector<InputEvent> events;
    std::vector<double> withMs, withoutMs;
    for (auto _ : state) {
        for (bool hud : {true, false}) {
            for (Component* c : canvases) c->setEnabled(hud);
            events.clear();
            r.platform->poll(events);
            holdClock(r);
            r.world->frame(1.0f / 60);
            const auto start = std::chrono::steady_clock::now();
            r.platform->present(*r.world);
            (hud ? withMs : withoutMs).push_back(millisecondsSince(start));
        }
    }
    for (Component* c : canvases) c->setEnabled(true);
    state.counters["withHudMs"] = median(withMs);
    state.counters["withoutHudMs"] = median(withoutMs);
    state.counters["hudMs"] = median(withMs) - median(withoutMs);
}
BENCHMARK(BM_RenderLevelHud)->Arg(1)->Arg(13)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
