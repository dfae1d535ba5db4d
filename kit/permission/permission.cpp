/*
 * Grants every permission through one shared plugin object and tells at compile time whether the
 * build targets Android.
 */
#include "kit/permission/permission.h"

namespace kit {

namespace {

// Desktop systems have no runtime permissions: everything counts as granted.
class DesktopPermissions : public PermissionPlugin {
public:
    Activity currentActivity() override { return {}; }
    bool isPermissionGranted(Activity, const std::string&) override { return true; }
    void requestPermissionsAsync(Activity, const std::vector<std::string>& permissions, PermissionResult result) override {
        // The answers come before this call returns, one per name in list order; an unset granted
        // callback is skipped.
        for (const std::string& p : permissions)
            if (result.granted) result.granted(p);
    }
};

}  // namespace

PermissionPlugin& permissionPlugin() {
    static DesktopPermissions plugin;
    return plugin;
}

bool runningOnAndroid() {
#ifdef __ANDROID__
    return true;
#else
    return false;
#endif
}

}  // namespace kit
