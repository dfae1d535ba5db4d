// Each input is a console script, run against the runtime's demo scene (in
// the tests' data folder) for at most a few frames. Any crash, sanitizer report or escaping exception is a
// finding; FAIL and ERROR lines are not.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "engine/console/console.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "tests/demo/demo.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Enough for clicks, taps and a short wait; the longest waits are cut off.
constexpr int kMaxFrames = 30;

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::GameWorld& game = fuzz::GameWorld::get(TEST_DATA_DIR, tests::registerDemoComponents);
    static const auto platform = engine::makeHeadlessPlatform({1280, 720});
    static Discard discard;
    static std::streambuf* const quiet = std::cout.rdbuf(&discard);
    (void)quiet;

    engine::World& world = *game.world;
    if (!world.loadSceneNow("DemoStart")) std::abort();
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    engine::Console console(script);
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        if (console.next(world, *platform).kind == engine::Console::Step::Kind::Exit) break;
        world.frame(1.0f / 60.0f);
    }
    engine::log::clear();
    return 0;
}
