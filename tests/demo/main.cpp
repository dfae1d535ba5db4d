// The runtime demo as an executable: the game's runtime and classes plus the
// demo's own two, over the tests' data folder. The console tests drive it.

#include <cstdio>

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"
#include "tests/demo/demo.h"

int main(int argc, char** argv) {
    engine::RuntimeOptions options;
    std::string message;
    if (!engine::parseOptions(argc, argv, options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    if (options.gameData.empty()) options.gameData = TEST_DATA_DIR;
    engine::registerEngineComponents();
    game::registerComponents();
    tests::registerDemoComponents();
    return engine::run(options);
}
