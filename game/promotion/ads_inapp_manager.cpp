/*
 * Passes the game's ad requests to the ad SDK and opens the related web and store pages. On
 * creation the component claims the single instance and settles the key; on enabling it subscribes
 * to the interstitial events. Its start launches a short wait, after which startAds initialises
 * the SDK, subscribes to the banner and rewarded-video events and loads the first ads. From then
 * on a click on an interstitial or its closing loads the next one, so the show calls need not load
 * anything.
 */
#include "game/promotion/ads_inapp_manager.h"

#include "engine/settings/settings.h"
#include "engine/device/device.h"
#include "game/promotion/store_link.h"
#include "kit/ads/ads.h"

namespace game {

using namespace engine;

// The routine "starting" must be registered under this name because onStarted starts it by name.
void AdsInappManager::bind(ClassBuilder<AdsInappManager>& b) {
    b.field("appkey", &AdsInappManager::appkey)
        .field("sName", &AdsInappManager::sName)
        .field("bannerPosition", &AdsInappManager::bannerPosition, {"Top", "Bottom"})
        .operation("showInterstitialAd", &AdsInappManager::showInterstitialAd)
        .operation("showStaticInterstitial", &AdsInappManager::showStaticInterstitial)
        .operation("showBannerAd", &AdsInappManager::showBannerAd)
        .operation("hideBannerAd", &AdsInappManager::hideBannerAd)
        .operation("showRewardedVideo", &AdsInappManager::showRewardedVideo)
        .operation("userCompletedRewardedVideo", &AdsInappManager::userCompletedRewardedVideo)
        .operation("showMoreApps", &AdsInappManager::showMoreApps)
        .operation("showRateUs", &AdsInappManager::showRateUs)
        .operation("ShowPrivacyPolicy", &AdsInappManager::ShowPrivacyPolicy)
        .operation("startAds", &AdsInappManager::startAds)
        .operation("createBanner", &AdsInappManager::createBanner)
        .routine("starting", &AdsInappManager::starting);
}

void AdsInappManager::onCreated() {
    // An instance that fails to claim the place stops here and leaves its key as it was.
    if (!claimInstance(this)) return;
    // A key set in the scene wins; the setting only fills an empty one.
    if (appkey.empty()) appkey = settings(world()).get("appKey");
}

void AdsInappManager::onDestroyed() { releaseInstance(this); }

void AdsInappManager::onEnabled() {
    // Subscribed on every enable and never unsubscribed; the SDK drops them when this component goes.
    kit::AdAgent& sdk = kit::adAgent(world());
    // The lambda keeps a reference to the SDK object and runs long after this method returns, so
    // that object must outlive the subscriptions.
    auto reload = [&sdk] { sdk.loadInterstitial(); };
    sdk.InterstitialAdReadyEvent.subscribe(*this, [] {});
    sdk.InterstitialAdLoadFailedEvent.subscribe(*this, [](const kit::AdError&) {});
    sdk.InterstitialAdShowSucceededEvent.subscribe(*this, [] {});
    sdk.InterstitialAdShowFailedEvent.subscribe(*this, [](const kit::AdError&) {});
    // Of the seven interstitial handlers, this one and the one for closing do work: each requests
    // the next interstitial.
    sdk.InterstitialAdClickedEvent.subscribe(*this, reload);
    sdk.InterstitialAdOpenedEvent.subscribe(*this, [] {});
    sdk.InterstitialAdClosedEvent.subscribe(*this, reload);
}

void AdsInappManager::onStarted() { startRoutine("starting"); }

Routine AdsInappManager::starting() {
    // The wait suspends this routine alone; the game's frames go on meanwhile.
    co_await waitSeconds(0.9);
    startAds();
}

void AdsInappManager::startAds() {
    kit::AdAgent& sdk = kit::adAgent(world());
    // Initialisation comes before the load calls below, which need the SDK to know the application
    // key.
    sdk.init(appkey);
    // Every banner and rewarded-video event is received and ignored.
    sdk.BannerAdLoadedEvent.subscribe(*this, [] {});
    sdk.BannerAdLoadFailedEvent.subscribe(*this, [](const kit::AdError&) {});
    sdk.BannerAdClickedEvent.subscribe(*this, [] {});
    sdk.BannerAdScreenPresentedEvent.subscribe(*this, [] {});
    sdk.BannerAdScreenDismissedEvent.subscribe(*this, [] {});
    sdk.BannerAdLeftApplicationEvent.subscribe(*this, [] {});
    createBanner();
    // Loads the first interstitial; later ones are requested by the reload handlers set in
    // onEnabled.
    sdk.loadInterstitial();
    sdk.RewardedVideoAdOpenedEvent.subscribe(*this, [] {});
    sdk.RewardedVideoAdClosedEvent.subscribe(*this, [] {});
    sdk.RewardedVideoAvailabilityChangedEvent.subscribe(*this, [](bool) {});
    sdk.RewardedVideoAdStartedEvent.subscribe(*this, [] {});
    sdk.RewardedVideoAdEndedEvent.subscribe(*this, [] {});
    sdk.RewardedVideoAdRewardedEvent.subscribe(*this, [](const kit::AdPlacement&) {});
    sdk.RewardedVideoAdShowFailedEvent.subscribe(*this, [](const kit::AdError&) {});
    sdk.validateIntegration();
}

// Every position other than Bottom gives the top edge. The position is read at the time of the
// call, so a later change to bannerPosition has no effect until this runs again.
void AdsInappManager::createBanner() {
    kit::adAgent(world()).loadBanner(kit::kBannerSizeStandard,
                                     bannerPosition == BannerPosition::Bottom ? kit::kBannerBottom : kit::kBannerTop);
}

void AdsInappManager::showInterstitialAd() {
    kit::AdAgent& sdk = kit::adAgent(world());
    // A request that comes too early is dropped, not queued, and the caller is not told.
    if (sdk.isInterstitialReady()) sdk.showInterstitial();
}

void AdsInappManager::showStaticInterstitial() { showInterstitialAd(); }
void AdsInappManager::showBannerAd() { kit::adAgent(world()).displayBanner(); }
void AdsInappManager::hideBannerAd() { kit::adAgent(world()).hideBanner(); }
bool AdsInappManager::isRewardedVideoAvailable() { return kit::adAgent(world()).isRewardedVideoAvailable(); }

void AdsInappManager::showRewardedVideo(std::string sceneName) {
    // Stored before the SDK call, so code that runs during that call already finds the new name.
    sName = std::move(sceneName);
    kit::adAgent(world()).showRewardedVideo();
}

void AdsInappManager::showMoreApps() { openSettingPage(world(), "publisherPage"); }
// The identifier comes from the device layer, so the page matches the package that is running.
void AdsInappManager::showRateUs() { openStorePage(world(), device(world()).packageId()); }
void AdsInappManager::ShowPrivacyPolicy() { openSettingPage(world(), "privacyPolicy"); }

}  // namespace game
