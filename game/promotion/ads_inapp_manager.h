#pragma once
// The one component through which the game talks to the ad service: banner,
// interstitial and rewarded placements, and the store, publisher and privacy
// pages. Lives across scene loads as a single instance.

#include "engine/scene/scene.h"

namespace game {

class AdsInappManager : public engine::Component, public engine::SingleInstance<AdsInappManager> {
public:
    static void bind(engine::ClassBuilder<AdsInappManager>& b);

    void onCreated() override;
    void onDestroyed() override;

    /// Shows an interstitial only when one is loaded and ready; otherwise nothing.
    void showInterstitialAd();
    void showBannerAd();
    void hideBannerAd();
    /// Opens the store's page of every game of the publisher.
    void showMoreApps();
    /// Opens this game's own page in the store.
    void showRateUs();
    void ShowPrivacyPolicy();
};

}  // namespace game
