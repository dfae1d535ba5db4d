#include "game/shell/boot.h"

#include <algorithm>
#include <cmath>

#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "game/base/fade.h"

namespace game {

using namespace engine;

StoragePermissionRequester& StoragePermissionRequester::Instance() {
    if (!_instance) _instance = std::make_unique<StoragePermissionRequester>(kit::permissionPlugin(), kit::runningOnAndroid());
    return *_instance;
}

void StoragePermissionRequester::InitiatePermissionsUsage() {
    // The write permission alone decides; when it is granted, the read permission is not asked for
    // separately.
    if (!CheckPermissions()) AskForGrantPermissions();
}

bool StoragePermissionRequester::CheckPermissions() {
    if (!m_android) return true;
    return m_plugin.isPermissionGranted(m_plugin.currentActivity(), WRITE_STORAGE_PERMISSION);
}

void StoragePermissionRequester::AskForGrantPermissions() {
    // The receiver may run outside the frame loop: it only logs.
    kit::PermissionResult result{[](const std::string&) { log::info("permissions granted"); },
                                 [](const std::string&) { log::info("permissions denied"); }};
    // Returns at once, so the splash timer runs whether or not the player has answered.
    m_plugin.requestPermissionsAsync(m_plugin.currentActivity(), permissionNames, std::move(result));
}

void SplashManager::bind(ClassBuilder<SplashManager>& b) { b.routine("LoadScene", &SplashManager::LoadScene); }

void SplashManager::onStarted() {
    StoragePermissionRequester::Instance().InitiatePermissionsUsage();
    startRoutine(LoadScene());
}

Routine SplashManager::LoadScene() {
    co_await waitSeconds(6);
    SceneFade::Fade(world(), "LoadingMenu", kBlack, 3);
}

void LoadingMenu::bind(ClassBuilder<LoadingMenu>& b) { b.operation("GoToMenu", &LoadingMenu::GoToMenu); }

void LoadingMenu::onStarted() { invoke("GoToMenu", 3); }

void LoadingMenu::GoToMenu() { SceneFade::Fade(world(), "MainMenu", kBlack, 3); }

void Loading::bind(ClassBuilder<Loading>& b) { b.routine("LoadingNextScene", &Loading::LoadingNextScene); }

void Loading::onStarted() { startRoutine(LoadingNextScene()); }

Routine Loading::LoadingNextScene() {
    co_await waitSeconds(2);
    GoTonextScene = world().loadSceneAsync("MainGame");
    // Without a load there is nothing to wait for, and the loop below would dereference null.
    if (!GoTonextScene) co_return;
    // Held so that the level cannot replace this scene before the bar has run its last stretch.
    GoTonextScene->allowSceneActivation = false;
    while (!GoTonextScene->done && !GoTonextScene->failed) {
        // 0.9 exactly is what a finished load reports while its activation is held.
        if (GoTonextScene->progress == 0.9f && !GoTonextScene->allowSceneActivation) {
            // Starts the bar's final second. Once activation is allowed the condition above is
            // false, so this wait happens a single time.
            m_readyAt = world().time().timeSinceLevelLoad;
            co_await waitSeconds(1);
            GoTonextScene->allowSceneActivation = true;
        }
        co_await nextFrame();
    }
}

// Joins three phases into one rising value: the 2 s wait fills 0 to 0.4, the load 0.4 to 0.7, and
// the held second 0.7 to 1. One second into the wait gives 0.2; a load progress of 0.45 gives
// 0.55.
float Loading::progressShown() const {
    const double elapsed = world().time().timeSinceLevelLoad;
    if (!GoTonextScene) return static_cast<float>(std::min(elapsed / 2.0, 1.0) * 0.4);
    // A negative m_readyAt means the load has not finished. Dividing by 0.9 makes a held, finished
    // load count as full.
    if (m_readyAt < 0) return 0.4f + 0.3f * std::clamp(GoTonextScene->progress / 0.9f, 0.0f, 1.0f);
    return 0.7f + 0.3f * static_cast<float>(std::clamp(elapsed - m_readyAt, 0.0, 1.0));
}

void ProgressBar::bind(ClassBuilder<ProgressBar>& b) {
    b.field("fill", &ProgressBar::fill)
        .field("seconds", &ProgressBar::seconds)
        .field("loading", &ProgressBar::loading)
        .field("percent", &ProgressBar::percent);
}

void ProgressBar::onUpdate() {
    float shown = 0;
    if (const Loading* l = loading.get()) {
        shown = l->progressShown();
    } else if (seconds > 0) {
        shown = static_cast<float>(std::min(world().time().timeSinceLevelLoad / seconds, 1.0));
    }
    if (fill)
        if (UiRect* r = fill->component<UiRect>()) r->anchorMax.x = shown;
    if (Text* t = percent.get()) t->text = strings(world()).percent(static_cast<long long>(std::floor(shown * 100)));
}

}  // namespace game
