// The ad service stand-in and the ad manager: start-up, the interstitial
// cycle, banner placement, the single instance and the pages it opens.

#include <algorithm>

#include <gtest/gtest.h>

#include "game/promotion/ads_inapp_manager.h"
#include "kit/ads/ads.h"
#include "tests/promotion_support.h"

using namespace engine;
using game::AdsInappManager;
using kit::AdAgent;

namespace {

// The appKey differs from the test-key that the Ads scene starts with, so a test can tell which
// source was used. storeWebPage ends in a bare query because the package name is appended to it.
const char* kSettings = R"({ "appKey": "from-settings", "publisherPage": "https://store.example/dev?id=Us",
  "privacyPolicy": "https://example.org/privacy", "storeWebPage": "https://store.example/details?id=" })";

// Settings, device, opener and ad agent are all in place before a test loads the scene, so the
// manager finds them when it starts. The three pointers are borrowed from the world and must not
// be used after it.
struct AdsWorld : tests::WorldTest {
    AdAgent* sdk = nullptr;
    RecordingUrlOpener* opener = nullptr;
    FakeDevice* phone = nullptr;

    explicit AdsWorld(AdAgent::Mode mode = AdAgent::Mode::Test) {
        tests::installSettings(world(), kSettings);
        phone = &tests::installDevice(world());
        opener = &tests::installOpener(world());
        world().addSystem(std::make_unique<AdAgent>(mode));
        sdk = world().system<AdAgent>();
    }
    AdsInappManager* manager() { return AdsInappManager::instance(); }
    // Matches the whole recorded text, so a call with arguments counts only when the arguments are
    // given too, as in "init test-key".
    int count(const std::string& call) const { return static_cast<int>(std::count(sdk->calls.begin(), sdk->calls.end(), call)); }
    /// Loads the scene and runs past the start-up wait and the first load.
    void startAndLoad() {
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(world().loadSceneNow("Ads"));
        // The manager waits 0.9 s before it starts the SDK, the first load then takes loadDelay,
        // and the last 0.1 s is margin for whole frames.
        run(0.9 + sdk->loadDelay + 0.1);
        ASSERT_TRUE(sdk->isInterstitialReady());
    }
};

}  // namespace

TEST(AdManager, NothingHappensInTheFirstNineTenthsOfASecondThenTheSdkStartsInOrder) {
    AdsWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Ads"));
    // At 60 frames a second the 0.9 s mark lies between frames 53 and 55 (0.917 s), so the two
    // steps further down cross it.
    t.step(53);  // 0.883 s
    t.manager()->showInterstitialAd();
    t.manager()->showStaticInterstitial();
    EXPECT_TRUE(t.sdk->calls.empty());
    t.step(2);
    // The full list is compared, so an extra call or a changed order fails, and so would a trace
    // of the two early show requests.
    const std::vector<std::string> expected{"init test-key", "loadBanner 1 2", "loadInterstitial", "validateIntegration"};
    EXPECT_EQ(t.sdk->calls, expected);
    EXPECT_EQ(t.sdk->BannerAdLeftApplicationEvent.count(), 1u);
    EXPECT_EQ(t.sdk->RewardedVideoAdShowFailedEvent.count(), 1u);
    EXPECT_EQ(t.sdk->InterstitialAdClosedEvent.count(), 1u);
}

TEST(AdManager, AnEmptyKeyInTheSceneTakesTheSetting) {
    AdsWorld t;
    // Adding the component to an inactive object holds back its start-up until setActive(true).
    // The key is expected right then, without a single step.
    SceneObject* o = t.world().createObject("Late");
    o->setActive(false);
    o->addComponent<AdsInappManager>();
    o->setActive(true);
    EXPECT_EQ(o->component<AdsInappManager>()->appkey, "from-settings");
}

TEST(AdManager, ShowsAnInterstitialOnlyWhenOneIsReady) {
    AdsWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Ads"));
    // One second is past the start-up wait, so the load has been asked for but has not completed.
    t.run(1.0);
    ASSERT_FALSE(t.sdk->isInterstitialReady());
    t.manager()->showInterstitialAd();
    EXPECT_EQ(t.count("showInterstitial"), 0);
    // The load began about 0.1 s before this wait, so waiting one full loadDelay more is enough
    // for it to finish.
    t.run(t.sdk->loadDelay);
    t.manager()->showInterstitialAd();
    EXPECT_EQ(t.count("showInterstitial"), 1);
    t.step();
    EXPECT_TRUE(t.sdk->interstitialShowing());
    EXPECT_TRUE(t.world().findPath("AdsSdk/Interstitial")->activeInHierarchy());
}

TEST(AdManager, ReloadsAfterCloseAndClickButNotAfterAFailedLoadOrShow) {
    enum class What { Close, Click, FailedLoad, FailedShow };
    struct Case {
        const char* name;
        What what;
        // Includes the first load at start-up: 2 means one reload followed, 1 means none did.
        int loadsAfter;
    } cases[] = {{"close", What::Close, 2}, {"click", What::Click, 2}, {"failed load", What::FailedLoad, 1},
                 {"failed show", What::FailedShow, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld t;
        if (c.what == What::FailedLoad) {
            // Must be set before the scene runs, as the first load happens by itself during
            // start-up. Five seconds then leave room for an unwanted retry to show up.
            t.sdk->failLoads = true;
            ASSERT_TRUE(t.world().loadSceneNow("Ads"));
            t.run(5);
            t.manager()->showInterstitialAd();
        } else {
            t.startAndLoad();
            // Set only after a good load, so that it is the show that fails and not the load
            // before it.
            t.sdk->failShows = c.what == What::FailedShow;
            t.manager()->showInterstitialAd();
            t.step();
            // Close is a child of the panel; a click on the panel itself counts as a click on the
            // ad.
            if (c.what == What::Close) tests::clickElement(t, "AdsSdk/Interstitial/Close");
            if (c.what == What::Click) tests::clickElement(t, "AdsSdk/Interstitial");
            t.run(5);
        }
        EXPECT_EQ(t.count("loadInterstitial"), c.loadsAfter);
    }
}

TEST(AdManager, AfterACloseTheNextShowWaitsForTheReload) {
    AdsWorld t;
    t.startAndLoad();
    t.manager()->showInterstitialAd();
    t.step();
    tests::clickElement(t, "AdsSdk/Interstitial/Close");
    EXPECT_FALSE(t.sdk->interstitialShowing());
    // The close has already asked for a new ad, but loadDelay has not passed. The request is
    // dropped without reaching the SDK, so the count stays at 1.
    t.manager()->showInterstitialAd();
    EXPECT_EQ(t.count("showInterstitial"), 1) << "the reload has not completed yet";
    t.run(t.sdk->loadDelay + 0.1);
    t.manager()->showInterstitialAd();
    EXPECT_EQ(t.count("showInterstitial"), 2);
}

TEST(AdManager, BannerPositionCodes) {
    struct Case {
        int position;
        const char* call;
        float anchorY;
    } cases[] = {{1, "loadBanner 1 2", 1.0f}, {0, "loadBanner 1 1", 0.0f}, {7, "loadBanner 1 1", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        AdsWorld t;
        ASSERT_TRUE(t.world().loadSceneNow("Ads"));
        // Changed after the scene is loaded but within the 0.9 s wait. The manager reads the field
        // only when it asks for the banner, so the new value still takes effect.
        t.manager()->bannerPosition = static_cast<AdsInappManager::BannerPosition>(c.position);
        t.run(0.9 + t.sdk->loadDelay + 0.1);
        EXPECT_EQ(t.count(c.call), 1);
        ASSERT_TRUE(t.sdk->bannerVisible());
        EXPECT_EQ(t.world().findPath("AdsSdk/Banner")->component<UiRect>()->anchorMin.y, c.anchorY);
        t.manager()->hideBannerAd();
        t.step();
        EXPECT_FALSE(t.world().findPath("AdsSdk/Banner")->activeSelf());
        t.manager()->showBannerAd();
        t.step();
        EXPECT_TRUE(t.world().findPath("AdsSdk/Banner")->activeSelf());
    }
}

TEST(AdManager, ASecondManagerRemovesItselfAndTheFirstKeepsItsSubscriptions) {
    AdsWorld t;
    t.startAndLoad();
    AdsInappManager* first = t.manager();
    // Loads the same scene again while the first manager lives on, which brings in a second one.
    // Two seconds are well past the start-up wait, so a second manager still alive would have
    // called init again.
    ASSERT_TRUE(t.world().loadScene("Ads"));
    t.run(2);
    EXPECT_EQ(t.manager(), first);
    EXPECT_EQ(t.world().findAllPath("Ads").size(), 1u);
    EXPECT_EQ(t.sdk->InterstitialAdClosedEvent.count(), 1u);
    EXPECT_EQ(t.count("init test-key"), 1);
    t.manager()->showInterstitialAd();
    t.step();
    tests::clickElement(t, "AdsSdk/Interstitial/Close");
    t.step();
    // One load from start-up plus one reload; a leftover second subscription would make it 3.
    EXPECT_EQ(t.count("loadInterstitial"), 2) << "exactly one handler heard the close";
}

TEST(AdManager, HandlersOfARemovedManagerAreNeverCalled) {
    AdsWorld t;
    t.startAndLoad();
    t.world().destroyNow(&t.manager()->object());
    t.step();
    // Called on the SDK directly, as no manager is left. The ad loaded earlier can still be shown
    // and closed, but nobody hears the close, so no reload follows.
    t.sdk->showInterstitial();
    t.step();
    tests::clickElement(t, "AdsSdk/Interstitial/Close");
    t.run(1);
    EXPECT_EQ(t.count("loadInterstitial"), 1);
    EXPECT_EQ(t.sdk->InterstitialAdClosedEvent.count(), 0u);
}

TEST(AdManager, RewardedVideoIsAskedForEvenWhenNoneIsAvailable) {
    AdsWorld t;
    ASSERT_TRUE(t.world().loadSceneNow("Ads"));
    // Just past the 0.9 s mark: the SDK is running, but its rewarded video has had no time to
    // load.
    t.step(55);
    EXPECT_FALSE(t.manager()->isRewardedVideoAvailable());
    // Unlike the interstitial, this request is passed on without a readiness check. The name given
    // is kept in sName either way.
    t.manager()->showRewardedVideo("Level3");
    EXPECT_EQ(t.manager()->sName, "Level3");
    EXPECT_EQ(t.count("showRewardedVideo"), 1);
    t.run(t.sdk->loadDelay + 0.1);
    EXPECT_TRUE(t.manager()->isRewardedVideoAvailable());
    t.manager()->showRewardedVideo("Level4");
    t.step();
    EXPECT_TRUE(t.world().findPath("AdsSdk/RewardedVideo")->activeInHierarchy());
    tests::clickElement(t, "AdsSdk/RewardedVideo/Close");
    EXPECT_FALSE(t.sdk->rewardedVideoShowing());
}

TEST(AdManager, SwitchedOffNothingEverLoadsOrShows) {
    AdsWorld t(AdAgent::Mode::Off);
    ASSERT_TRUE(t.world().loadSceneNow("Ads"));
    t.manager()->showBannerAd();
    t.run(30);
    t.manager()->showInterstitialAd();
    t.manager()->showRewardedVideo("x");
    t.step();
    EXPECT_FALSE(t.sdk->isInterstitialReady());
    EXPECT_FALSE(t.sdk->bannerVisible());
    // The manager never sees a ready interstitial, so it never asks for one. Rewarded video is not
    // counted here because the manager asks for it regardless.
    EXPECT_EQ(t.count("showInterstitial"), 0);
    // The panels exist in this mode too, so each is looked up and found inactive.
    for (const char* panel : {"AdsSdk/Banner", "AdsSdk/Interstitial", "AdsSdk/RewardedVideo"})
        EXPECT_FALSE(t.world().findPath(panel)->activeInHierarchy()) << panel;
}

TEST(AdManager, OpensTheStoreAndPolicyPages) {
    struct Case {
        const char* name;
        bool storeApp;
        void (AdsInappManager::*call)();
        const char* opened;
    } cases[] = {
        {"rate us, store app", true, &AdsInappManager::showRateUs, "market://details?id=com.example.game"},
        {"rate us, no store app", false, &AdsInappManager::showRateUs, "https://store.example/details?id=com.example.game"},
        {"more apps", true, &AdsInappManager::showMoreApps, "https://store.example/dev?id=Us"},
        {"privacy", false, &AdsInappManager::ShowPrivacyPolicy, "https://example.org/privacy"},
    };
    // Only "rate us" depends on the store app: with the market scheme available it opens the app,
    // otherwise the web page with the package name appended. "More apps" goes to the web page even
    // when the app is there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld t;
        if (c.storeApp) t.opener->schemes.insert("market");
        ASSERT_TRUE(t.world().loadSceneNow("Ads"));
        (t.manager()->*c.call)();
        // Comparing with a one-element list also proves that nothing else was opened. No step is
        // run, so these pages do not depend on the SDK having started.
        EXPECT_EQ(t.opener->opened, std::vector<std::string>{c.opened});
    }
}

TEST(AdManager, AnEmptyPageSettingOpensNothing) {
    AdsWorld t;
    std::string error;
    // Replaces the value that the AdsWorld constructor installed, before the scene brings in the
    // manager.
    ASSERT_TRUE(settings(t.world()).set("privacyPolicy", "", error));
    ASSERT_TRUE(t.world().loadSceneNow("Ads"));
    t.manager()->ShowPrivacyPolicy();
    EXPECT_TRUE(t.opener->opened.empty());
}

TEST(AdManager, InTheGameATestInterstitialIsClosedWithAClickAndTheGameGoesOn) {
    // The first wait of 2.5 s covers the start-up delay and the first loads, so the interstitial
    // is ready when a level is picked. The level is reached only after the ad is closed.
    const auto r = tests::runGame("--scene MainMenu --setting ads=test --data-dir " + tests::tempDir(), R"(
wait 2.5
expect active AdsSdk/Banner
click Canvas/MainMenu/Play
frames 3
click Canvas/SelectLevel/Grid/Level1
frames 3
expect active AdsSdk/Interstitial
click AdsSdk/Interstitial/Close
frames 2
expect inactive AdsSdk/Interstitial
until scene MainGame 10
expect active AdsSdk/Banner
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The same path without the ads setting: no panel appears, and the level is reached with no ad
    // to close.
    const auto off = tests::runGame("--scene MainMenu --data-dir " + tests::tempDir(), R"(
wait 2.5
click Canvas/MainMenu/Play
frames 3
click Canvas/SelectLevel/Grid/Level1
frames 3
expect inactive AdsSdk/Interstitial
expect inactive AdsSdk/Banner
until scene MainGame 10
)");
    EXPECT_EQ(off.exitCode, 0) << off.output;
}
