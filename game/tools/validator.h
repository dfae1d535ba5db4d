#pragma once
// The scene validator behind `game --validate`: loads every scene of the build
// list and sets up every level of the level scene headless, then reports what
// would make a level unplayable, each with its file and object path. It also
// plays each level with the perfect bot, and on request with the human hand,
// and fails a level whose three stars cannot all be earned.

#include <optional>
#include <string>
#include <vector>

#include "game/tools/autoplay.h"

namespace game::tools {

/// One thing wrong with the game's data.
struct Problem {
    std::string file;  // under the data folder, such as "scenes/levels/level07.json"
    std::string path;  // object path from the scene's roots; empty for the whole file
    std::string what;
};

/// "file: path: what", the form the validator prints.
std::string describe(const Problem& problem);

/// Which levels to check; empty means every level of the level scene.
struct ValidateOptions {
    std::string dataDir;
    std::vector<int> levels;
    bool scenes = true;  // also load every scene of the build list
    bool play = true;    // play each level with the perfect bot
    int humanSeeds = 0;  // also play each level with the human hand on seeds 1..humanSeeds
};

/// How one run of one level went, as the store has it after the run.
struct LevelPlay {
    bool won = false;
    int shotsUsed = 0;
    int secondsLeft = 0;  // whole seconds, as the stars count them
    int stars = 0;        // 0 for a loss
};

/// One level's pars, what it gives the player, and how the bots played it.
struct LevelReport {
    int level = 0;
    std::string file;  // the level's file under the data folder
    std::string path;  // the level object's path
    int targets = 0;
    int budget = 0;     // shots
    float limit = 0;    // seconds
    std::optional<int> parShots;
    std::optional<int> parSeconds;  // whole seconds left
    std::optional<LevelPlay> perfect;
    std::vector<LevelPlay> human;  // seed 1, 2, ...
};

/// Everything the checks found.
struct Validation {
    std::vector<Problem> problems;
    std::vector<LevelReport> levels;
};

/// Runs every check over the data folder. Builds its own worlds and in-memory
/// stores; touches no saved progress.
Validation check(const ValidateOptions& options);
/// The problems of check(options).
std::vector<Problem> validate(const ValidateOptions& options);

/// Plays level from the main menu, headless on a 1/60 s step, from an
/// in-memory store with every level unlocked: the perfect bot, or with hand
/// the human one. A level the bot cannot finish counts as lost.
LevelPlay playLevel(const std::string& dataDir, int level, std::optional<HumanHand> hand = std::nullopt);

/// "file: path: par ..." with the perfect bot's run and, when there are any,
/// the human hand's medians.
std::string describe(const LevelReport& report);

/// The command line tool: prints a line per level, each problem, then a
/// summary; with humanSeeds above 0 each level's line also tells the human
/// hand's medians. Returns the exit code: 0 when there is nothing to report, 1 otherwise.
int runValidator(const std::string& dataDir, int humanSeeds = 0);

}  // namespace game::tools
