/*
 * Turns the outcome stored by the level scene into stars, bests and an unlock, and runs the
 * buttons of both result screens. LevelCompleted reads the level and its figures from the
 * preferences, rates them against the pars, saves, and then reveals the stars one at a time.
 * LevelFailed stores nothing as it starts. ResultSummary only displays the stored figures. Leaving
 * either screen goes through a click and a fade, and the chosen level passes to the next scene in
 * "levelSelected".
 */
#include "game/shell/results.h"

#include <algorithm>
#include <limits>

#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/base/fade.h"
#include "game/base/level_manifest.h"
#include "game/base/progress.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/shell/pause_menu.h"
#include "game/shell/services.h"

namespace game {

using namespace engine;

namespace {

// LevelFailed starts with this; LevelCompleted makes the same two calls itself, with the storing
// of the win between them.
void resumeMusicAndAskForAd(World& world) {
    if (auto* music = musicManager(world, "resumeMusic")) music->resumeMusic();
    if (auto* ads = adManager(world, "showInterstitialAd")) ads->showInterstitialAd();
}

void moreApps(World& world) {
    clickSound(world);
    if (auto* ads = adManager(world, "showMoreApps")) ads->showMoreApps();
}

void fadeWithClick(World& world, const char* scene) {
    clickSound(world);
    SceneFade::Fade(world, scene, kBlack, 3);
}

}  // namespace

// Both pars are inclusive. With pars of 5 shots and 10 seconds, 4 shots and 12 seconds left give 3
// stars, while 6 shots and 10 seconds left give 1 + 0 + 1 = 2.
int starsOfWin(int shotsUsed, int secondsLeft, int parShots, int parSeconds) {
    return 1 + (shotsUsed <= parShots ? 1 : 0) + (secondsLeft >= parSeconds ? 1 : 0);
}

// Stars, shots and seconds are compared separately, so the stored bests may come from different
// wins. A 2-star win after a 3-star one leaves 3 in the store, yet the record returned says 2.
WinRecord recordWin(Prefs& prefs, int level, int shotsUsed, int secondsLeft, int parShots, int parSeconds) {
    WinRecord record;
    record.stars = starsOfWin(shotsUsed, secondsLeft, parShots, parSeconds);
    if (record.stars > prefs.getInt(starsKey(level))) prefs.setInt(starsKey(level), record.stars);
    // The has() test makes the first win a best. An absent value read as 0 could never be beaten
    // by a lower shot count.
    record.newBestShots = !prefs.has(bestShotsKey(level)) || shotsUsed < prefs.getInt(bestShotsKey(level));
    if (record.newBestShots) prefs.setInt(bestShotsKey(level), shotsUsed);
    // Here the has() test matters for a first win with 0 seconds left, which would not exceed an
    // absent value read as 0.
    record.newBestSeconds = !prefs.has(bestSecondsKey(level)) || secondsLeft > prefs.getInt(bestSecondsKey(level));
    if (record.newBestSeconds) prefs.setInt(bestSecondsKey(level), secondsLeft);
    return record;
}

void LevelCompleted::bind(ClassBuilder<LevelCompleted>& b) {
    b.field("levelCleared", &LevelCompleted::levelCleared)
        .field("parShots", &LevelCompleted::parShots)
        .field("parSeconds", &LevelCompleted::parSeconds)
        .field("starMarks", &LevelCompleted::starMarks)
        .field("newBestShots", &LevelCompleted::newBestShots)
        .field("newBestSeconds", &LevelCompleted::newBestSeconds)
        .field("starInterval", &LevelCompleted::starInterval)
        .field("starsEarned", &LevelCompleted::starsEarned)
        .operation("mainMenuClicked", &LevelCompleted::mainMenuClicked)
        .operation("replayClicked", &LevelCompleted::replayClicked)
        .operation("moreAppsClicked", &LevelCompleted::moreAppsClicked)
        .operation("nextMissionClicked", &LevelCompleted::nextMissionClicked);
}

void LevelCompleted::onStarted() {
    if (auto* music = musicManager(world(), "resumeMusic")) music->resumeMusic();
    Prefs& prefs = world().prefs();
    // One past the level just won: after level 4 this is 5, the level unlocked below and the one
    // nextMissionClicked goes to.
    levelCleared = prefs.getInt("levelSelected") + 1;
    prefs.setInt(lockedKey(levelCleared), 0);
    const int level = levelCleared - 1;
    WinRecord record;
    const std::vector<LevelEntry>& levels = levelManifest(world().dataDir());
    // A scene that gives no pars takes those of the manifest.
    if (parShots.empty())
        for (const LevelEntry& entry : levels) parShots.push_back(entry.parShots);
    if (parSeconds.empty())
        for (const LevelEntry& entry : levels) parSeconds.push_back(entry.parSeconds);
    // A level outside the manifest records nothing: the record keeps its defaults, so no star and
    // no new-best mark is shown.
    if (level >= 1 && level <= static_cast<int>(levels.size())) {
        const auto at = static_cast<std::size_t>(level - 1);
        if (at >= parShots.size() || at >= parSeconds.size())
            log::warning("LevelCompleted: no par for level " + std::to_string(level) + ": the win's star only");
        // Without a par no shot count and no time earns more than the win's star.
        const int shotsPar = at < parShots.size() ? parShots[at] : -1;
        // Each par falls back separately, so a level that lacks only its time par can still earn
        // the star for shots.
        const int secondsPar = at < parSeconds.size() ? parSeconds[at] : std::numeric_limits<int>::max();
        // Both figures were stored by MainGameUIManager::onDestroyed, so the level scene has to be
        // torn down before this runs.
        record = recordWin(prefs, level, prefs.getInt(kResultShotsUsedKey), prefs.getInt(kResultSecondsLeftKey), shotsPar, secondsPar);
    }
    // The first win is progress worth keeping from a browser's clean-ups of storage.
    if (prefs.getInt(kPersistenceAskedKey) == 0) {
        prefs.requestPersistence();
        prefs.setInt(kPersistenceAskedKey, 1);
    }
    prefs.save();
    // Set before the routine starts, because RevealStars takes its count from here.
    starsEarned = record.stars;
    if (newBestShots) newBestShots->setActive(record.newBestShots);
    if (newBestSeconds) newBestSeconds->setActive(record.newBestSeconds);
    // All marks are hidden first, so the reveal starts from none even if the scene has them
    // active.
    for (const ObjectRef& mark : starMarks)
        if (mark) mark->setActive(false);
    startRoutine(RevealStars());
    if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
}

Routine LevelCompleted::RevealStars() {
    for (std::size_t i = 0; i < starMarks.size() && static_cast<int>(i) < starsEarned; ++i) {
        co_await waitRealSeconds(starInterval);
        if (SceneObject* mark = starMarks[i].get()) mark->setActive(true);
    }
}

void LevelCompleted::mainMenuClicked() { fadeWithClick(world(), "MainMenu"); }
void LevelCompleted::replayClicked() { fadeWithClick(world(), "Loading"); }
void LevelCompleted::moreAppsClicked() { moreApps(world()); }

void LevelCompleted::nextMissionClicked() {
    // After the last level levelCleared is one past the end, for example 21 of 20, and this brings
    // it back to 20, so the last level is played again.
    levelCleared = std::min(levelCleared, levelCount(world().dataDir()));
    clickSound(world());
    // Stored before the fade begins, so that the scene it leads to finds the new level.
    world().prefs().setInt("levelSelected", levelCleared);
    world().prefs().save();
    SceneFade::Fade(world(), "Loading", kBlack, 3);
}

void LevelFailed::bind(ClassBuilder<LevelFailed>& b) {
    b.operation("mainMenuClicked", &LevelFailed::mainMenuClicked)
        .operation("moreAppsClicked", &LevelFailed::moreAppsClicked)
        .operation("replayClicked", &LevelFailed::replayClicked);
}

void LevelFailed::onStarted() { resumeMusicAndAskForAd(world()); }
void LevelFailed::mainMenuClicked() { fadeWithClick(world(), "MainMenu"); }
void LevelFailed::moreAppsClicked() { moreApps(world()); }
void LevelFailed::replayClicked() { fadeWithClick(world(), "Loading"); }

void ResultSummary::bind(ClassBuilder<ResultSummary>& b) {
    b.field("levelText", &ResultSummary::levelText)
        .field("shotsText", &ResultSummary::shotsText)
        .field("secondsText", &ResultSummary::secondsText)
        .field("levelKey", &ResultSummary::levelKey);
}

void ResultSummary::writeLevel() {
    const Strings& texts = strings(world());
    // Remembering the revision here stops onUpdate from rewriting the title until the string
    // tables change again.
    m_revision = texts.revision();
    const int level = levelToPlay(world().prefs(), levelCount(world().dataDir()));
    if (Text* t = levelText.get()) t->text = texts.format(levelKey, {{"n", std::to_string(level)}});
}

void ResultSummary::onUpdate() {
    if (strings(world()).revision() != m_revision) writeLevel();
}

// The shots read as used over budget, such as "7 / 12". Like the seconds they hold digits and no
// words, so they are written once and need no update when the language changes.
void ResultSummary::onStarted() {
    const Prefs& prefs = world().prefs();
    writeLevel();
    if (Text* t = shotsText.get())
        t->text = std::to_string(prefs.getInt(kResultShotsUsedKey)) + " / " + std::to_string(prefs.getInt(kResultShotsBudgetKey));
    if (Text* t = secondsText.get()) t->text = std::to_string(prefs.getInt(kResultSecondsLeftKey));
}

}  // namespace game
