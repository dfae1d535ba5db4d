// The game executable: registers every component class, then hands over to the runtime.

#include <cstdio>

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"

int main(int argc, char** argv) {
    engine::RuntimeOptions options;
    std::string message;
    if (!engine::parseOptions(argc, argv, options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    engine::registerEngineComponents();
    game::registerComponents();
    return engine::run(options);
}
