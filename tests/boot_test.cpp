// Start-up: the storage permissions, and the loading scene that holds the
// level back until it has been ready for a second.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "game/shell/boot.h"
#include "tests/support.h"

using namespace engine;
using game::StoragePermissionRequester;

namespace {

// Answers from a table and remembers what it was asked.
class FakePlugin : public kit::PermissionPlugin {
public:
    // By default nothing is granted yet and a request is answered with yes.
    bool writeGranted = false;
    bool grantOnRequest = true;
    std::vector<std::string> asked;
    std::vector<std::vector<std::string>> requested;

    kit::Activity currentActivity() override { return {this}; }
    // Records each query before answering. The read permission is reported as missing even when
    // writeGranted is set, so a requester that also tested for reading would show up both in the
    // list and in its behaviour.
    bool isPermissionGranted(kit::Activity, const std::string& permission) override {
        asked.push_back(permission);
        return permission == StoragePermissionRequester::WRITE_STORAGE_PERMISSION && writeGranted;
    }
    // Answers before it returns, once for each permission, so the requester's log line already
    // exists when InitiatePermissionsUsage comes back and the test need not wait.
    void requestPermissionsAsync(kit::Activity, const std::vector<std::string>& permissions, kit::PermissionResult result) override {
        requested.push_back(permissions);
        for (const std::string& p : permissions) (grantOnRequest ? result.granted : result.denied)(p);
    }
};

}  // namespace

// The rows are: not Android, Android with the permission already held, Android where the user
// agrees, and Android where the user refuses. Just the last two lead to a request.
TEST(Permissions, OnlyAnAndroidWithoutTheWritePermissionIsAsked) {
    struct Case {
        bool android, writeGranted, grant;
        bool requests;
        const char* logged;
    };
    for (const Case& c : {Case{false, false, true, false, nullptr}, Case{true, true, true, false, nullptr},
                          Case{true, false, true, true, "permissions granted"}, Case{true, false, false, true, "permissions denied"}}) {
        SCOPED_TRACE(std::to_string(c.android) + std::to_string(c.writeGranted) + std::to_string(c.grant));
        // The log outlives a single case, so lines from an earlier one could otherwise satisfy the
        // check on c.logged.
        log::clear();
        FakePlugin plugin;
        plugin.writeGranted = c.writeGranted;
        plugin.grantOnRequest = c.grant;
        StoragePermissionRequester requester(plugin, c.android);
        requester.InitiatePermissionsUsage();
        // The permission is spelled out here instead of taken from WRITE_STORAGE_PERMISSION, which
        // the fake compares against, so a wrong value in that constant is caught.
        const std::vector<std::string> asked = c.android ? std::vector<std::string>{"android.permission.WRITE_EXTERNAL_STORAGE"}
                                                         : std::vector<std::string>{};
        EXPECT_EQ(plugin.asked, asked) << "only the write permission is tested, and only on Android";
        // Must stop the test on a mismatch, because requested[0] is read below and an empty list
        // has no such element.
        ASSERT_EQ(plugin.requested.size(), c.requests ? 1u : 0u);
        if (c.requests) {
            EXPECT_EQ(plugin.requested[0], (std::vector<std::string>{"android.permission.WRITE_EXTERNAL_STORAGE",
                                                                     "android.permission.READ_EXTERNAL_STORAGE"}));
            // Stays inside the branch because c.logged is null in the rows that expect no request.
            EXPECT_TRUE(log::contains(c.logged));
        }
    }
}

// Both calls must yield the same object, compared by address, and the check must succeed without
// any plugin being set up here.
TEST(Permissions, TheSingleInstanceOfThisPlatformNeverAsks) {
    StoragePermissionRequester& a = StoragePermissionRequester::Instance();
    EXPECT_EQ(&a, &StoragePermissionRequester::Instance());
    EXPECT_TRUE(a.CheckPermissions());
}

// Steps the real Loading scene, notes the time at which the pending load first reports 0.9, and
// compares it with the time at which MainGame becomes active.
TEST(Loading, TheLevelShowsOneSecondAfterItIsReadyAndNotBefore) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Loading"));
    auto* loading = w.findPath("Loading")->component<game::Loading>();
    double readyAt = -1;
    // The limit of 10 s of game time turns a load that gets stuck into a failed assertion below
    // instead of an endless loop.
    while (w.activeScene() == "Loading" && w.time().time < 10) {
        t.step();
        // The first condition keeps the earliest ready time and also stops the loading pointer
        // from being followed again once that time is known, whatever the scene change does to the
        // component. GoTonextScene is empty until the load begins, hence its own test.
        if (readyAt < 0 && loading && loading->GoTonextScene && loading->GoTonextScene->progress == 0.9f) readyAt = w.time().time;
    }
    ASSERT_EQ(w.activeScene(), "MainGame");
    // Also fails when the ready state was never seen, since readyAt is then still -1.
    ASSERT_GE(readyAt, 2.0) << "the load starts 2 s in";
    // The tolerance leaves room for the wait ending on a frame boundary rather than at exactly one
    // second.
    EXPECT_NEAR(w.time().time - readyAt, 1.0, 0.05);
}
