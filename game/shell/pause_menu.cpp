/*
 * Runs the level's pop-up and pause panel, and hands the level's result to the screen that
 * follows. Pausing sets the world's time scale to 0, which also halts the pop-up's wait; the
 * resume, replay and main menu buttons set it back to 1. Each late update reads GameLogic and the
 * player controller into a snapshot and freezes a copy when the level is first won and when it is
 * first lost. When the component is destroyed, the scene about to load decides which snapshot goes
 * into the preferences store.
 */
#include "game/shell/pause_menu.h"

#include <algorithm>

#include "engine/locale/strings.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/shell/services.h"

namespace game {

using namespace engine;

void MainGameUIManager::bind(ClassBuilder<MainGameUIManager>& b) {
    b.field("pauseCanvas", &MainGameUIManager::pauseCanvas)
        .field("levelSelected", &MainGameUIManager::levelSelected)
        .field("popup", &MainGameUIManager::popup)
        .field("popupText", &MainGameUIManager::popupText)
        .routine("DisablePopup", &MainGameUIManager::DisablePopup)
        .operation("pauseClicked", &MainGameUIManager::pauseClicked)
        .operation("resumeClicked", &MainGameUIManager::resumeClicked)
        .operation("replayClicked", &MainGameUIManager::replayClicked)
        .operation("mainMenuClicked", &MainGameUIManager::mainMenuClicked)
        .operation("OkBtn", &MainGameUIManager::OkBtn);
}

void MainGameUIManager::onStarted() {
    if (auto* music = musicManager(world(), "pauseMusic")) music->pauseMusic();
    if (popup) popup->setActive(true);
    startRoutine(DisablePopup());
    levelSelected = world().prefs().getInt("levelSelected");
}

// Setting tim here lets the level timer run. While tim is still false, recordOutcome does not take
// that for a lost level unless Seconds has also fallen below 0.
Routine MainGameUIManager::DisablePopup() {
    co_await waitSeconds(3);
    if (popup) popup->setActive(false);
    // Cleared so that a later resumeClicked cannot bring the pop-up back once its time is up.
    m_popupUnderPause = false;
    if (SceneObject* manager = world().find("GameManager"))
        if (auto* logic = manager->component<GameLogic>()) logic->tim = true;
}

void MainGameUIManager::onUpdate() {
    // With the panel already open the back key does nothing, so it cannot ask for a second
    // interstitial.
    if (world().input().backPressed() && pauseCanvas && !pauseCanvas->activeInHierarchy()) pauseClicked();
    SceneObject* manager = world().find("GameManager");
    const GameLogic* logic = manager ? manager->component<GameLogic>() : nullptr;
    if (!logic) return;
    // Written on every frame the pop-up is up, so a changed target count or string table shows
    // without a further call.
    if (popup && popup->activeSelf()) writeBriefing(*logic);
}

void MainGameUIManager::onLateUpdate() {
    // After every update: a target hit by this frame's shot has broken by now.
    SceneObject* manager = world().find("GameManager");
    if (const GameLogic* logic = manager ? manager->component<GameLogic>() : nullptr)
        recordOutcome(*logic, manager->component<FPSPlayerController>());
}

void MainGameUIManager::writeBriefing(const GameLogic& logic) {
    Text* t = popupText.get();
    if (!t) return;
    const int seconds = static_cast<int>(world().prefs().getFloat(timeKey(logic.level)));
    const int targets = logic.BottlesToDestroy;
    const Strings& texts = strings(world());
    // The targets phrase is built first and put into the time phrase as {targets}, so each number
    // goes through its own table entry.
    t->text = texts.count("briefing.time", seconds, {{"targets", texts.count("briefing.targets", targets)}});
}

void MainGameUIManager::recordOutcome(const GameLogic& logic, const FPSPlayerController* controls) {
    // Shots pressed after the level has ended do not count: the outcome is what it
    // was when the ending began. A win and a loss may both be under way; the
    // scene that loads picks between them.
    Outcome now;
    now.budget = world().prefs().getInt(ammoKey(logic.level));
    // A budget of 12 with 5 rounds left gives 7 shots used; more rounds than the budget gives 0.
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    now.shotsUsed = controls ? std::clamp(now.budget - controls->Ammo, 0, std::max(now.budget, 0)) : 0;
    // The cast drops the fraction, so 12.7 counts as 12 whole seconds; a timer below 0 counts as
    // 0.
    now.secondsLeft = std::max(0, static_cast<int>(logic.Timer));
    // Without the first test a target count of 0 would be a win at once, as 0 >= 0.
    const bool won = logic.BottlesToDestroy > 0 && logic.BottleDestroyed >= logic.BottlesToDestroy;
    const bool lost = (!logic.tim && logic.Seconds < 0) || (controls && controls->failure() != SurfaceFailure::None);
    // The flags are raised only after these two tests, so each snapshot is taken once, on the
    // first frame its condition holds.
    if (won && !m_hasWon) m_won = now;
    if (lost && !m_hasLost) m_lost = now;
    m_hasWon = m_hasWon || won;
    m_hasLost = m_hasLost || lost;
    m_now = now;
}

void MainGameUIManager::onDestroyed() {
    if (!world().hasPrefs()) return;
    const std::string scene = SceneFade::pendingScene(world());
    // With both a win and a loss recorded, "LevelFailed" pending stores the loss, while a scene
    // such as "MainMenu" falls through to the win. A level left undecided stores its latest state.
    const Outcome& o = scene == "LevelComplete" && m_hasWon ? m_won
                       : scene == "LevelFailed" && m_hasLost ? m_lost
                       : m_hasWon ? m_won
                       : m_hasLost ? m_lost
                                   : m_now;
    Prefs& prefs = world().prefs();
    prefs.setInt(kResultShotsUsedKey, o.shotsUsed);
    prefs.setInt(kResultShotsBudgetKey, o.budget);
    prefs.setInt(kResultSecondsLeftKey, o.secondsLeft);
    prefs.save();
}

void MainGameUIManager::showPause() {
    // The pop-up's 3 s are game time, so they stand still under the panel.
    if (popup && popup->activeSelf()) {
        popup->setActive(false);
        m_popupUnderPause = true;
    }
    if (pauseCanvas) pauseCanvas->setActive(true);
    world().time().timeScale = 0;
}

// The interstitial belongs to this path alone: onApplicationPause calls showPause directly and
// asks for none.
void MainGameUIManager::pauseClicked() {
    showPause();
    if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
}

void MainGameUIManager::onApplicationPause(bool paused) {
    // Coming back finds the level paused, not a timer that ran on in the background.
    if (paused && pauseCanvas && !pauseCanvas->activeInHierarchy()) showPause();
}

void MainGameUIManager::resumeClicked() {
    clickSound(world());
    if (pauseCanvas) pauseCanvas->setActive(false);
    if (m_popupUnderPause && popup) popup->setActive(true);
    m_popupUnderPause = false;
    world().time().timeScale = 1;
}

void MainGameUIManager::replayClicked() {
    clickSound(world());
    // Nothing else on this path restores the scale, and game time stands still while it is 0.
    world().time().timeScale = 1;
    SceneFade::Fade(world(), "Loading", kBlack, 3);
}

void MainGameUIManager::mainMenuClicked() {
    // Undoes the pause made in onStarted; replayClicked leaves the music paused.
    if (auto* music = musicManager(world(), "resumeMusic")) music->resumeMusic();
    clickSound(world());
    world().time().timeScale = 1;
    SceneFade::Fade(world(), "MainMenu", kBlack, 3);
}

// A pop-up closed here is no longer active, so a later pause does not mark it and resuming does
// not show it again.
void MainGameUIManager::OkBtn() {
    if (popup) popup->setActive(false);
}

}  // namespace game
