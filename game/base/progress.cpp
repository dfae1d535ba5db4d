/*
 * Seeds and reads the per-level progress kept in the preferences store. The key functions turn a
 * level number into a store key, and both the seeding and the star totals go through them. Seeding
 * happens in onStarted, which compares the store's level count and budget version with the
 * manifest and this build, writes what is due and saves once at the end. Level numbers start at 1,
 * so manifest lookups subtract 1.
 */
#include <algorithm>
#include <vector>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/base/level_manifest.h"
#include "game/base/player_settings.h"
#include "game/base/progress.h"

namespace game {

using namespace engine;

namespace {

// Present once the first defaults have been written; its value is never read.
const char* const kFirstRunMarker = "settingsDone17";
// The levels the game had when stores began to carry no level count.
constexpr int kLevelsBeforeCount = 20;

}  // namespace

int levelCount(const std::string& dataDir) { return static_cast<int>(levelManifest(dataDir).size()); }

LevelDefaults levelDefaults(const std::string& dataDir, int level) {
    // Level 0 becomes a huge index after the cast, so at() throws std::out_of_range for it just as
    // for a level past the end.
    const LevelEntry& entry = levelManifest(dataDir).at(static_cast<std::size_t>(level - 1));
    return {entry.ammo, entry.time};
}

int levelToPlay(const Prefs& prefs, int count) {
    const int level = prefs.getInt("levelSelected");
    return level >= 1 && level <= count ? level : 1;
}

std::string lockedKey(int level) { return "level" + std::to_string(level) + "Locked"; }
std::string ammoKey(int level) { return "level" + std::to_string(level) + "Ammo"; }
// The capital L is part of the stored name; spelling it like the other keys would leave times
// already stored unread.
std::string timeKey(int level) { return "Level" + std::to_string(level) + "Time"; }
std::string starsKey(int level) { return "level" + std::to_string(level) + "Stars"; }
std::string bestShotsKey(int level) { return "level" + std::to_string(level) + "BestShots"; }
std::string bestSecondsKey(int level) { return "level" + std::to_string(level) + "BestSeconds"; }

int totalStars(const Prefs& prefs, int count) {
    int total = 0;
    // Clamped per level, so a damaged value cannot push the total out of range: 7 counts as 3 and
    // -2 as 0.
    for (int level = 1; level <= count; ++level) total += std::clamp(prefs.getInt(starsKey(level)), 0, 3);
    return total;
}

int levelsWon(const Prefs& prefs, int count) {
    int won = 0;
    for (int level = 1; level <= count; ++level) won += prefs.getInt(starsKey(level)) >= 1 ? 1 : 0;
    return won;
}

void GlobalGameObject::bind(ClassBuilder<GlobalGameObject>&) {}

void GlobalGameObject::onCreated() {
    if (claimInstance(this)) applyLanguage(world());
}

void GlobalGameObject::onStarted() {
    Prefs& prefs = world().prefs();
    const std::vector<LevelEntry>& levels = levelManifest(world().dataDir());
    const int count = static_cast<int>(levels.size());
    const bool firstRun = !prefs.has(kFirstRunMarker);
    // With the marker but no count and a manifest of 25 levels, stored is 20 and the loop below
    // fills levels 21 to 25.
    const int stored = firstRun ? 0 : prefs.has(kLevelCountKey) ? prefs.getInt(kLevelCountKey) : kLevelsBeforeCount;
    // Only levels the store has never seen get defaults: a key missing below the count stays missing.
    const bool countChanged = count > stored || !prefs.has(kLevelCountKey);
    if (firstRun) prefs.setInt(kFirstRunMarker, 2000);
    // A negative stored count is treated as 0, which keeps the index below from going under 0.
    for (int level = std::max(stored, 0) + 1; level <= count; ++level) {
        const LevelEntry& entry = levels[static_cast<std::size_t>(level - 1)];
        prefs.setInt(lockedKey(level), level == 1 ? 0 : 1);
        prefs.setInt(ammoKey(level), entry.ammo);
        prefs.setFloat(timeKey(level), entry.time);
    }
    // The count never goes down: with 20 stored and an empty manifest it stays 20, so a later full
    // manifest does not lock those levels again.
    if (countChanged) prefs.setInt(kLevelCountKey, std::max(count, stored));
    // Written on the first run as well: budgets written once would stay those of the build that wrote them.
    const bool oldBudgets = prefs.getInt(kLevelDataVersionKey) < kLevelDataVersion;
    if (oldBudgets) {
        for (int level = 1; level <= count; ++level) {
            prefs.setInt(ammoKey(level), levels[static_cast<std::size_t>(level - 1)].ammo);
            prefs.setFloat(timeKey(level), levels[static_cast<std::size_t>(level - 1)].time);
        }
        prefs.setInt(kLevelDataVersionKey, kLevelDataVersion);
    }
    if (firstRun || countChanged || oldBudgets) prefs.save();
    if (firstRun) log::info("first run: level defaults written");
    else if (oldBudgets) log::info("level budgets of version " + std::to_string(kLevelDataVersion) + " written");
    if (!firstRun && count > stored)
        log::info("levels " + std::to_string(stored + 1) + " to " + std::to_string(count) + ": defaults written");
    object().keepAlive();
}

void GlobalGameObject::onDestroyed() { releaseInstance(this); }

}  // namespace game
