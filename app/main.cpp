// The game executable: registers every component class, then hands over to the runtime.

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"

int main(int argc, char** argv) {
    return engine::runFromCommandLine(argc, argv, [] {
        engine::registerEngineComponents();
        game::registerComponents();
    });
}
