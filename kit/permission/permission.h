#pragma once
// Stand-in for the Android runtime-permission plugin: the three operations the
// game relies on. On this platform no permission is ever asked of a user;
// the Android port puts the real plugin behind the same interface.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

/// The activity the plugin works through; opaque to the game.
struct Activity {
    const void* handle = nullptr;
};

/// Told, later, which permissions were granted and which denied. May be
/// called outside the frame loop, so it must touch no game state.
struct PermissionResult {
    std::function<void(const std::string& permission)> granted;
    std::function<void(const std::string& permission)> denied;
};

class PermissionPlugin {
public:
    virtual ~PermissionPlugin() = default;
    /// The current Android activity, obtained once and held by the plugin.
    virtual Activity currentActivity() = 0;
    virtual bool isPermissionGranted(Activity activity, const std::string& permission) = 0;
    /// Asks for every permission at once; the answers come later through result.
    virtual void requestPermissionsAsync(Activity activity, const std::vector<std::string>& permissions,
                                         PermissionResult result) = 0;
};

/// The plugin of this platform, living for the whole run.
PermissionPlugin& permissionPlugin();

/// True when the runtime runs on Android.
bool runningOnAndroid();

}  // namespace kit
