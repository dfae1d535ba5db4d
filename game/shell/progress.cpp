/*
 * Holds the level budgets, the names of the per-level store keys and the sums taken over them, and
 * fills the store when the game starts. GlobalGameObject writes the locks on the first run only,
 * but the ammo and time budgets whenever the stored data version is behind. A new set of budgets
 * therefore reaches existing players without touching their unlocked levels, stars or bests.
 */
#include <algorithm>
#include <array>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/shell/shell.h"

namespace game {

using namespace engine;

namespace {

// Present once the defaults have been written; its value is never read.
const char* const kFirstRunMarker = "settingsDone17";

// Row i belongs to level i + 1, so the order of rows matters. Too many rows for kLevelCount do not
// compile, but too few do.
constexpr std::array<LevelDefaults, kLevelCount> kDefaults{{
    {6, 30}, {6, 12}, {8, 22}, {7, 12}, {9, 17}, {11, 60}, {9, 17}, {11, 18}, {10, 19}, {12, 15},
    {10, 12}, {12, 16}, {10, 12}, {14, 25}, {10, 25}, {10, 10}, {10, 9}, {12, 60}, {9, 7}, {13, 17},
}};

}  // namespace

// Levels count from 1. Level 0 wraps to a huge index, and at() throws std::out_of_range for it as
// for a level above kLevelCount.
LevelDefaults levelDefaults(int level) { return kDefaults.at(static_cast<std::size_t>(level - 1)); }

int levelToPlay(const Prefs& prefs) {
    const int level = prefs.getInt("levelSelected");
    return level >= 1 && level <= kLevelCount ? level : 1;
}

// Stored progress is found by these exact spellings, the capital L of the time key included;
// changing one would orphan what players have saved.
std::string lockedKey(int level) { return "level" + std::to_string(level) + "Locked"; }
std::string ammoKey(int level) { return "level" + std::to_string(level) + "Ammo"; }
std::string timeKey(int level) { return "Level" + std::to_string(level) + "Time"; }
std::string starsKey(int level) { return "level" + std::to_string(level) + "Stars"; }
std::string bestShotsKey(int level) { return "level" + std::to_string(level) + "BestShots"; }
std::string bestSecondsKey(int level) { return "level" + std::to_string(level) + "BestSeconds"; }

// Each level adds 0 to 3 whatever is stored, so the total stays within 3 * kLevelCount.
int totalStars(const Prefs& prefs) {
    int total = 0;
    for (int level = 1; level <= kLevelCount; ++level) total += std::clamp(prefs.getInt(starsKey(level)), 0, 3);
    return total;
}

// starsOfWin gives at least 1, so one stored star is enough to mark a level as won.
int levelsWon(const Prefs& prefs) {
    int won = 0;
    for (int level = 1; level <= kLevelCount; ++level) won += prefs.getInt(starsKey(level)) >= 1 ? 1 : 0;
    return won;
}

void GlobalGameObject::bind(ClassBuilder<GlobalGameObject>&) {}

void GlobalGameObject::onCreated() { claimInstance(this); }

void GlobalGameObject::onStarted() {
    Prefs& prefs = world().prefs();
    const bool firstRun = !prefs.has(kFirstRunMarker);
    if (firstRun) {
        prefs.setInt(kFirstRunMarker, 2000);
        // Level 1 starts open (0) and the others locked (1). Moving this into the budget branch
        // below would lock players' levels again with each new data version.
        for (int level = 1; level <= kLevelCount; ++level) prefs.setInt(lockedKey(level), level == 1 ? 0 : 1);
    }
    // Written on the first run as well: budgets written once would stay those of the build that wrote them.
    const bool oldBudgets = prefs.getInt(kLevelDataVersionKey) < kLevelDataVersion;
    if (oldBudgets) {
        for (int level = 1; level <= kLevelCount; ++level) prefs.setInt(ammoKey(level), levelDefaults(level).ammo);
        for (int level = 1; level <= kLevelCount; ++level) prefs.setFloat(timeKey(level), levelDefaults(level).time);
        prefs.setInt(kLevelDataVersionKey, kLevelDataVersion);
    }
    if (firstRun || oldBudgets) prefs.save();
    if (firstRun) log::info("first run: level defaults written");
    else if (oldBudgets) log::info("level budgets of version " + std::to_string(kLevelDataVersion) + " written");
    object().keepAlive();
}

void GlobalGameObject::onDestroyed() { releaseInstance(this); }

}  // namespace game
