// The game executable: registers every component class, then hands over to the
// runtime, or to one of the game's tools (--validate, --autoplay LEVELS).

#include <cstdio>
#include <string>
#include <vector>

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/game.h"
#include "game/tools/autoplay.h"
#include "game/tools/validator.h"

int main(int argc, char** argv) {
    // The tools' own arguments come out first; the rest are the runtime's.
    std::vector<const char*> rest{argv[0]};
    bool validate = false;
    std::string autoplay;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--validate") {
            validate = true;
        } else if (arg == "--autoplay") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--autoplay takes levels, such as 1-20 or 3,5\n");
                return 2;
            }
            autoplay = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    engine::RuntimeOptions options;
    std::string message;
    if (!engine::parseOptions(static_cast<int>(rest.size()), rest.data(), options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    engine::registerEngineComponents();
    game::registerComponents();
    if (validate) return game::tools::runValidator(options.gameData.empty() ? engine::defaultGameData() : options.gameData);
    if (!autoplay.empty()) {
        auto bot = game::tools::Autoplay::fromText(autoplay, message);
        if (!bot) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 2;
        }
        options.driver = std::move(bot);
    }
    return engine::run(options);
}
