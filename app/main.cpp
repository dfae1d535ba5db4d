// The game executable: registers every component class, then hands over to the
// runtime, or to one of the game's tools (--validate [--report], --autoplay LEVELS
// [--human [--seed N]]).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/modules/modules.h"
#include "engine/runtime/runtime.h"
#include "game/base/level_manifest.h"
#include "game/game.h"
#include "game/tools/autoplay.h"
#include "game/tools/validator.h"

int main(int argc, char** argv) {
    // The tools' own arguments come out first; the rest are the runtime's.
    std::vector<const char*> rest{argv[0]};
    bool validate = false;
    bool report = false;
    std::string autoplay;
    bool human = false;
    std::optional<game::tools::HumanHand> hand;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--validate") {
            validate = true;
        } else if (arg == "--report") {
            report = true;
        } else if (arg == "--autoplay") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--autoplay takes levels, such as 1-20 or 3,5\n");
                return 2;
            }
            autoplay = argv[++i];
        } else if (arg == "--human") {
            human = true;
        } else if (arg == "--seed") {
            char* end = nullptr;
            const unsigned long seed = i + 1 < argc ? std::strtoul(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || end == argv[i + 1] || *end || seed > 0xffffffffUL || argv[i + 1][0] == '-') {
                std::fprintf(stderr, "--seed takes a whole number from 0 to 4294967295\n");
                return 2;
            }
            hand.emplace().seed = static_cast<std::uint32_t>(seed);
            ++i;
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
    if (report && !validate) {
        std::fprintf(stderr, "--report goes with --validate\n");
        return 2;
    }
    // The report plays each level five times by hand, seeds 1 to 5.
    if (validate)
        return game::tools::runValidator(options.gameData.empty() ? engine::defaultGameData() : options.gameData, report ? 5 : 0);
    // A broken level manifest is refused like a broken scene file, before anything runs.
    const std::string gameData = options.gameData.empty() ? engine::defaultGameData() : options.gameData;
    std::vector<game::LevelEntry> levels;
    if (!gameData.empty() && std::filesystem::exists(gameData + "/levels.json") &&
        !game::readLevelManifest(gameData, levels, message)) {
        std::fprintf(stderr, "game: %s\n", message.c_str());
        return 2;
    }
    if ((human || hand) && autoplay.empty()) {
        std::fprintf(stderr, "--human and --seed go with --autoplay LEVELS\n");
        return 2;
    }
    if (hand && !human) {
        std::fprintf(stderr, "--seed goes with --human\n");
        return 2;
    }
    if (human && !hand) hand.emplace();
    if (!autoplay.empty()) {
        auto bot = game::tools::Autoplay::fromText(autoplay, static_cast<int>(levels.size()), message, hand);
        if (!bot) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 2;
        }
        options.driver = std::move(bot);
    }
    return engine::run(options);
}
