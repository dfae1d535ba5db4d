// Frame loop cost with many objects, and scene file load time.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/world.h"
#include "game/game.h"

namespace {

using namespace engine;

// The least a per-frame component can do.
class Ticker : public Component {
public:
    int ticks = 0;
    static void bind(ClassBuilder<Ticker>& b) { b.field("ticks", &Ticker::ticks); }
    void onUpdate() override { ++ticks; }
};

void registerAll() {
    bench::registerEverything();
    ENGINE_REGISTER(Ticker);
}

// A data folder with one scene of `count` objects, each with a Ticker and a child.
std::string makeData(int count) {
    const auto dir = std::filesystem::temp_directory_path() / ("bench-data-" + std::to_string(count));
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "build.json") << R"({ "scenes": ["Many"] })";
    std::ofstream scene(dir / "scenes" / "Many.json");
    scene << R"({ "objects": [)";
    for (int i = 0; i < count; ++i) {
        scene << (i ? "," : "") << R"({ "name": "Object)" << i << R"(", "position": [)" << i << R"(, 0, 0],
          "components": [ { "Ticker": { "ticks": 0 } } ],
          "children": [ { "name": "Child", "position": [0, 1, 0] } ] })";
    }
    scene << "] }";
    std::ofstream(dir / "input.json") << R"({ "buttons": {}, "axes": {} })";
    return dir.string();
}

// A world over a generated scene of count objects; the scene is not loaded yet.
struct ManyWorld {
    explicit ManyWorld(int count) {
        registerAll();
        WorldSettings settings;
        settings.dataDir = makeData(count);
        world = std::make_unique<World>(settings);
    }
    std::unique_ptr<World> world;
};

void BM_FrameWithTickers(benchmark::State& state) {
    ManyWorld many(static_cast<int>(state.range(0)));
    many.world->loadSceneNow("Many");
    many.world->frame(1.0f / 60.0f);
    for (auto _ : state) many.world->frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithTickers)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LoadSceneFile(benchmark::State& state) {
    ManyWorld many(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        many.world->loadScene("Many");
        many.world->frame(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadSceneFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
