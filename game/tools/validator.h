#pragma once
// The scene validator behind `game --validate`: loads every scene of the build
// list and sets up every level of the level scene headless, then reports what
// would make a level unplayable, each with its file and object path.

#include <string>
#include <vector>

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
};

/// Runs every check over the data folder. Builds its own worlds and an
/// in-memory store; touches no saved progress.
std::vector<Problem> validate(const ValidateOptions& options);

/// The command line tool: prints each problem, then a summary. Returns the
/// exit code: 0 when there is nothing to report, 1 otherwise.
int runValidator(const std::string& dataDir);

}  // namespace game::tools
