// The runtime demo as an executable: the game's runtime and classes plus the
// demo's own two, over the tests' data folder. The console tests drive it.

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"
#include "tests/demo/demo.h"

int main(int argc, char** argv) {
    return engine::runFromCommandLine(
        argc, argv,
        [] {
            engine::registerEngineComponents();
            game::registerComponents();
            tests::registerDemoComponents();
        },
        TEST_DATA_DIR);
}
