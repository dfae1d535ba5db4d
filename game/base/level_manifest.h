#pragma once
// The level manifest, DATA/levels.json: one entry per level, in play order,
// holding everything the game keeps per level. Adding a level is its scene
// file under scenes/levels/ and one entry here.
//
//   { "levels": [
//       { "file": "scenes/levels/level01.json", "spawnRotation": 0, "ammo": 6, "time": 30,
//         "parShots": 2, "parSeconds": 27 } ] }

#include <string>
#include <vector>

namespace game {

/// One level: its scene file (from the data folder), the yaw the view starts
/// at (degrees), the shots and seconds it gives, and the pars of its stars.
struct LevelEntry {
    std::string file;
    float spawnRotation = 0;
    int ammo = 0;
    float time = 0;  // seconds
    int parShots = 0;
    int parSeconds = 0;  // whole seconds left
};

/// Reads dataDir/levels.json. Returns false with one error naming the file,
/// the entry and the field when it is missing, malformed or has unknown keys.
bool readLevelManifest(const std::string& dataDir, std::vector<LevelEntry>& levels, std::string& error);

/// The levels of dataDir, read once per folder and kept for the process; an
/// empty list when the folder has no manifest, and (with the error logged
/// once) when the manifest is refused.
const std::vector<LevelEntry>& levelManifest(const std::string& dataDir);

}  // namespace game
