#pragma once
// The one component through which the game talks to the ad service: banner,
// interstitial and rewarded placements, and the store, publisher and privacy
// pages. Lives across scene loads as a single instance.

#include <string>

#include "engine/scene/single_instance.h"

namespace game {

class AdsInappManager : public engine::Component, public engine::SingleInstance<AdsInappManager> {
public:
    enum class BannerPosition { Top, Bottom };

    /// The application key at the ad service; empty in the scene file: the "appKey" setting.
    std::string appkey;
    /// The scene name last passed to showRewardedVideo.
    std::string sName;
    BannerPosition bannerPosition = BannerPosition::Top;

    static void bind(engine::ClassBuilder<AdsInappManager>& b);

    void onCreated() override;
    void onEnabled() override;
    void onStarted() override;
    void onDestroyed() override;

    /// Shows an interstitial only when one is loaded and ready; otherwise nothing.
    void showInterstitialAd();
    /// The same as showInterstitialAd.
    void showStaticInterstitial();
    void showBannerAd();
    void hideBannerAd();
    /// The ad service's answer: can a rewarded video be shown now?
    bool isRewardedVideoAvailable();
    /// Keeps sceneName in sName and asks for a rewarded video, available or not.
    void showRewardedVideo(std::string sceneName);
    void userCompletedRewardedVideo() {}
    /// Opens the store's page of every game of the publisher.
    void showMoreApps();
    /// Opens this game's own page in the store.
    void showRateUs();
    void ShowPrivacyPolicy();

    /// Starts the ad service, loads the banner and the first interstitial.
    void startAds();
    /// Loads the banner at the edge bannerPosition names.
    void createBanner();
    /// Waits 0.9 s of game time, then calls startAds.
    engine::Routine starting();
};

}  // namespace game
