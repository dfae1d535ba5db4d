/*
 * Runs the end-of-level screens. Starting the completed screen unlocks the following level in the
 * store, while the failed screen leaves progress as it is; the buttons then fade to another scene
 * by name. The chosen level travels between scenes in the stored "levelSelected", which the
 * next-mission button moves on and replay leaves untouched. The summary reads that same value and
 * the stored result numbers into its texts.
 */
#include "game/shell/results.h"

#include <algorithm>

#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/shell/pause_menu.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"

namespace game {

using namespace engine;

namespace {

// The two lookups are independent: a missing music manager does not keep the ad request from being
// made, nor the other way round.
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

void LevelCompleted::bind(ClassBuilder<LevelCompleted>& b) {
    b.field("levelCleared", &LevelCompleted::levelCleared)
        .operation("mainMenuClicked", &LevelCompleted::mainMenuClicked)
        .operation("replayClicked", &LevelCompleted::replayClicked)
        .operation("moreAppsClicked", &LevelCompleted::moreAppsClicked)
        .operation("nextMissionClicked", &LevelCompleted::nextMissionClicked);
}

// After level 3, levelCleared is 4 and "level4Locked" becomes 0. The unlock is saved before the ad
// is asked for, so it is already stored whatever the player does next.
void LevelCompleted::onStarted() {
    if (auto* music = musicManager(world(), "resumeMusic")) music->resumeMusic();
    Prefs& prefs = world().prefs();
    levelCleared = prefs.getInt("levelSelected") + 1;
    prefs.setInt(lockedKey(levelCleared), 0);
    prefs.save();
    if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
}

void LevelCompleted::mainMenuClicked() { fadeWithClick(world(), "MainMenu"); }
void LevelCompleted::replayClicked() { fadeWithClick(world(), "Loading"); }
void LevelCompleted::moreAppsClicked() { moreApps(world()); }

// After level 20 levelCleared is 21, and the cap makes this button play level 20 again. The choice
// is stored before the fade starts, because the scenes that follow read it from the store.
void LevelCompleted::nextMissionClicked() {
    levelCleared = std::min(levelCleared, kLevelCount);
    clickSound(world());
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
        .field("levelFormat", &ResultSummary::levelFormat);
}

void ResultSummary::onStarted() {
    const Prefs& prefs = world().prefs();
    // Goes through levelToPlay, so a damaged "levelSelected" is shown as level 1.
    const int level = levelToPlay(prefs);
    if (Text* t = levelText.get()) {
        std::string text = levelFormat;
        // Replaces the first "{}" alone: "LEVEL {}" with level 7 gives "LEVEL 7". A format without
        // the mark is shown unchanged.
        if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, std::to_string(level));
        t->text = text;
    }
    if (Text* t = shotsText.get())
        t->text = std::to_string(prefs.getInt(kResultShotsUsedKey)) + " / " + std::to_string(prefs.getInt(kResultShotsBudgetKey));
    if (Text* t = secondsText.get()) t->text = std::to_string(prefs.getInt(kResultSecondsLeftKey));
}

}  // namespace game
