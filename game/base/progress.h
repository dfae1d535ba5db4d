#pragma once
// The progress store: each level's keys, its first-run defaults and the
// level the level scene plays.

#include <string>

#include "engine/prefs/prefs.h"
#include "engine/scene/single_instance.h"

namespace game {

/// Lives across scene loads as a single instance and gives the store the
/// default progress (locked, ammunition, time) of every level of the manifest
/// above its "levelCount", then raises that count: all levels on the first run
/// after installation, only the new ones after an update that adds levels. On
/// a store of older budgets it writes this build's ammunition and time of every level.
class GlobalGameObject : public engine::Component, public engine::SingleInstance<GlobalGameObject> {
public:
    static void bind(engine::ClassBuilder<GlobalGameObject>& b);

    void onCreated() override;
    void onStarted() override;
    void onDestroyed() override;
};

/// The number of levels in the manifest of dataDir (0 when it is refused).
int levelCount(const std::string& dataDir);
/// The first-run defaults of level 1..levelCount(dataDir) of dataDir's manifest.
struct LevelDefaults {
    int ammo;
    float time;  // seconds
};
LevelDefaults levelDefaults(const std::string& dataDir, int level);

/// The level the level scene plays: "levelSelected", or level 1 when the
/// stored value names none of levels 1..count (nothing chosen yet, or a damaged store).
int levelToPlay(const engine::Prefs& prefs, int count);

/// The per-level keys of the preferences store ("level7Locked", "level7Ammo", "Level7Time").
std::string lockedKey(int level);
std::string ammoKey(int level);
std::string timeKey(int level);
/// The best of the level's wins: stars 0..3 ("level7Stars"), the fewest shots
/// ("level7BestShots") and the most whole seconds left ("level7BestSeconds");
/// the last two absent until the first win.
std::string starsKey(int level);
std::string bestShotsKey(int level);
std::string bestSecondsKey(int level);

/// Stars of levels 1..count together (0..3 * count), and those of them won (stars 1 or more).
int totalStars(const engine::Prefs& prefs, int count);
int levelsWon(const engine::Prefs& prefs, int count);

/// The store key of the number of levels whose first-run defaults the store
/// has received; a store with the first-run marker but without it has 20.
inline constexpr const char* kLevelCountKey = "levelCount";

/// The store key that says the store was asked to be kept for good (after the first win).
inline constexpr const char* kPersistenceAskedKey = "storePersistenceAsked";

/// The store key of the level budgets' version, and the budgets of this build.
/// A store below it gets every level's ammunition and time rewritten to
/// levelDefaults when the game starts; unlocks, stars and bests stay.
inline constexpr const char* kLevelDataVersionKey = "levelDataVersion";
inline constexpr int kLevelDataVersion = 2;

}  // namespace game
