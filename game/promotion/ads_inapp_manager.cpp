#include "game/promotion/ads_inapp_manager.h"

namespace game {

using namespace engine;

void AdsInappManager::bind(ClassBuilder<AdsInappManager>& b) {
    b.operation("showInterstitialAd", &AdsInappManager::showInterstitialAd)
        .operation("showBannerAd", &AdsInappManager::showBannerAd)
        .operation("hideBannerAd", &AdsInappManager::hideBannerAd)
        .operation("showMoreApps", &AdsInappManager::showMoreApps)
        .operation("showRateUs", &AdsInappManager::showRateUs)
        .operation("ShowPrivacyPolicy", &AdsInappManager::ShowPrivacyPolicy);
}

void AdsInappManager::onCreated() { claimInstance(this); }
void AdsInappManager::onDestroyed() { releaseInstance(this); }

// The ad service is wired in by the monetisation work; until then every call is a no-op.
void AdsInappManager::showInterstitialAd() {}
void AdsInappManager::showBannerAd() {}
void AdsInappManager::hideBannerAd() {}
void AdsInappManager::showMoreApps() {}
void AdsInappManager::showRateUs() {}
void AdsInappManager::ShowPrivacyPolicy() {}

}  // namespace game
