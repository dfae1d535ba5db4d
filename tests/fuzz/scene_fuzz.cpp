// Each input is a scene file, staged beside the game's own scenes and
// templates (which it may include and instantiate) and then discarded. Any
// crash, sanitizer report or escaping exception is a finding; a refusal is not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/scenefile/scenefile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::GameWorld& game = fuzz::GameWorld::get(GAME_DATA_DIR);
    static const bool listed = [] {
        std::ofstream(game.dataDir + "/scenes/build.json") << R"({ "scenes": ["Fuzz"] })";
        return true;
    }();
    (void)listed;
    std::ofstream(game.dataDir + "/scenes/Fuzz.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // A fresh library per input: the library caches the files it has read.
    engine::SceneLibrary library(game.dataDir);
    std::string error;
    if (!library.loadBuildList(error)) std::abort();
    std::vector<engine::SceneObject*> roots;
    if (library.stageScene(*game.world, "Fuzz", roots, error)) engine::SceneLibrary::discard(*game.world, roots);
    game.world->frame(1.0f / 60.0f);  // frees what was discarded
    engine::log::clear();
    return 0;
}
