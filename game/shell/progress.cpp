/*
 * Seeds the preferences store with the progress of a new player and gives the rest of the game the
 * level defaults and the key names it reads them by. The seeding runs as the global object starts
 * and is guarded by a marker key, so later starts leave earned progress alone.
 */
#include <array>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/shell/shell.h"

namespace game {

using namespace engine;

namespace {

// Present once the defaults have been written; its value is never read.
const char* const kFirstRunMarker = "settingsDone17";

// Row n - 1 holds level n as {ammo, seconds}: level 1 has 6 and 30, level 20 has 14 and 60.
constexpr std::array<LevelDefaults, kLevelCount> kDefaults{{
    {6, 30}, {4, 25}, {8, 30}, {6, 35}, {8, 35}, {10, 40}, {10, 40}, {12, 45}, {10, 40}, {14, 45},
    {12, 45}, {12, 45}, {12, 50}, {20, 55}, {10, 45}, {10, 50}, {12, 50}, {18, 60}, {9, 35}, {14, 60},
}};

}  // namespace

// Levels count from 1. Any level outside 1..kLevelCount makes at() throw; level 0 turns into a
// huge index.
LevelDefaults levelDefaults(int level) { return kDefaults.at(static_cast<std::size_t>(level - 1)); }

int levelToPlay(const Prefs& prefs) {
    const int level = prefs.getInt("levelSelected");
    return level >= 1 && level <= kLevelCount ? level : 1;
}

std::string lockedKey(int level) { return "level" + std::to_string(level) + "Locked"; }
std::string ammoKey(int level) { return "level" + std::to_string(level) + "Ammo"; }
std::string timeKey(int level) { return "Level" + std::to_string(level) + "Time"; }

void GlobalGameObject::bind(ClassBuilder<GlobalGameObject>&) {}

void GlobalGameObject::onCreated() { claimInstance(this); }

void GlobalGameObject::onStarted() {
    Prefs& prefs = world().prefs();
    // The marker goes in with the defaults and is saved with them. Without it the next start would
    // lock levels 2 to 20 again and undo the player's unlocks.
    if (!prefs.has(kFirstRunMarker)) {
        prefs.setInt(kFirstRunMarker, 2000);
        for (int level = 1; level <= kLevelCount; ++level) prefs.setInt(lockedKey(level), level == 1 ? 0 : 1);
        for (int level = 1; level <= kLevelCount; ++level) prefs.setInt(ammoKey(level), levelDefaults(level).ammo);
        for (int level = 1; level <= kLevelCount; ++level) prefs.setFloat(timeKey(level), levelDefaults(level).time);
        prefs.save();
        log::info("first run: level defaults written");
    }
    object().keepAlive();
}

void GlobalGameObject::onDestroyed() { releaseInstance(this); }

}  // namespace game
