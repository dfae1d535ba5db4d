#pragma once
// Game shell: the progress store's first-run defaults and the scene fade
// through which every change of scene by name goes.

#include <string>

#include "engine/prefs/prefs.h"
#include "engine/scene/single_instance.h"
#include "engine/ui/ui.h"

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

/// The one way to change scene by name: an overlay of colour col fades in,
/// scene is loaded under it, and it fades out over the new scene.
struct SceneFade {
    /// Creates the "Fader" object in the current scene; returns at once. damp is
    /// how fast the overlay approaches its target, per second of scaled time.
    static void Fade(engine::World& world, const std::string& scene, engine::Color col, float damp);
    /// The scene that the fades under way will load: the one already loading,
    /// else the one that covers the screen first (at equal damp, the one that
    /// started first); empty when no fade is on its way out.
    static std::string pendingScene(const engine::World& world);
};

/// The overlay object of one fade; removes itself when the fade-in is over.
class Fader : public engine::Component {
public:
    bool start = false;
    float fadeDamp = 0;
    std::string fadeScene;
    float alpha = 0;
    engine::Color fadeColor;
    bool isFadeIn = false;

    static void bind(engine::ClassBuilder<Fader>& b);

    void onEnabled() override;
    void onDisabled() override;
    void onGui(engine::Gui& gui) override;
    void OnLevelFinishedLoading(const std::string& scene);

    /// Seconds of scaled time until this fade covers the screen and asks for
    /// its scene: 0 once asked or about to; infinite when it never will (not
    /// started, fading in, or a damp of 0).
    float secondsToCover() const;
    /// True from the pass that asked for fadeScene until the scene has loaded.
    bool loading() const { return m_loadRequested && !isFadeIn; }

private:
    bool anotherLoading() const;
    bool m_loadRequested = false;
    engine::Texture m_pixel;  // 1 x 1, fadeColor
};

/// A "Start" button in the overlay that fades to scene.
class DemoScript : public engine::Component {
public:
    std::string scene;
    engine::Color loadToColor{1, 1, 1, 1};

    static void bind(engine::ClassBuilder<DemoScript>& b);
    void onGui(engine::Gui& gui) override;
};

/// Opaque black, the colour of every fade the game makes.
inline constexpr engine::Color kBlack{0, 0, 0, 1};

}  // namespace game
