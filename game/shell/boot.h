#pragma once
// From start-up to the main menu, and from the menu into the level: the
// splash (which also asks for the storage permissions), the menu loading
// scene, and the loading scene that brings up "MainGame" in the background.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "kit/permission/permission.h"

namespace game {

/// Asks once per run for the storage permissions, where the platform has them.
class StoragePermissionRequester {
public:
    static constexpr const char* WRITE_STORAGE_PERMISSION = "android.permission.WRITE_EXTERNAL_STORAGE";
    static constexpr const char* READ_STORAGE_PERMISSION = "android.permission.READ_EXTERNAL_STORAGE";
    std::vector<std::string> permissionNames{WRITE_STORAGE_PERMISSION, READ_STORAGE_PERMISSION};

    /// The single instance over this platform's plugin, made on first use; lives for the run.
    static StoragePermissionRequester& Instance();
    /// A requester over plugin (which must outlive it), behaving as on Android when android is true.
    StoragePermissionRequester(kit::PermissionPlugin& plugin, bool android) : m_plugin(plugin), m_android(android) {}

    /// Asks for the permissions unless the write permission is granted already.
    void InitiatePermissionsUsage();
    /// On Android, whether the write permission is granted; elsewhere always true.
    bool CheckPermissions();
    /// Requests every name of permissionNames at once; the answers are only logged.
    void AskForGrantPermissions();

private:
    static inline std::unique_ptr<StoragePermissionRequester> _instance;
    kit::PermissionPlugin& m_plugin;
    bool m_android;
};

/// The splash scene: asks for the permissions, then after 6 s fades to "LoadingMenu".
class SplashManager : public engine::Component {
public:
    static void bind(engine::ClassBuilder<SplashManager>& b);
    engine::Routine LoadScene();
    void onStarted() override;
};

/// "LoadingMenu": fades to "MainMenu" 3 s after it starts.
class LoadingMenu : public engine::Component {
public:
    static void bind(engine::ClassBuilder<LoadingMenu>& b);
    void GoToMenu();
    void onStarted() override;
};

/// "Loading": after 2 s loads "MainGame" with activation held, and lets it
/// show 1 s after it is ready.
class Loading : public engine::Component {
public:
    std::shared_ptr<engine::SceneLoad> GoTonextScene;

    static void bind(engine::ClassBuilder<Loading>& b);
    engine::Routine LoadingNextScene();
    /// How far the whole wait has come, 0..1, for the progress bar.
    float progressShown() const;
    void onStarted() override;

private:
    double m_readyAt = -1;  // time since scene load when the level finished loading
};

/// A bar whose fill object stretches from the left with the progress: that
/// of loading when set, else the scene's time against seconds.
class ProgressBar : public engine::Component {
public:
    engine::ObjectRef fill;
    float seconds = 3;
    engine::Ref<Loading> loading;
    engine::Ref<engine::Text> percent;

    static void bind(engine::ClassBuilder<ProgressBar>& b);
    void onUpdate() override;
};

}  // namespace game
