#include "game/shell/main_menu.h"

#include "engine/prefs/prefs.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/promotion/cross_promotion.h"
#include "game/shell/popup.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"

namespace game {

using namespace engine;

void MainMenuUIManager::bind(ClassBuilder<MainMenuUIManager>& b) {
    b.field("mainMenu", &MainMenuUIManager::mainMenu)
        .field("selectLevel", &MainMenuUIManager::selectLevel)
        .field("levelObjects", &MainMenuUIManager::levelObjects)
        .field("levelLocks", &MainMenuUIManager::levelLocks)
        .field("privacyPanel", &MainMenuUIManager::privacyPanel)
        .operation("CheckLevelLock", &MainMenuUIManager::CheckLevelLock)
        .operation("PlayPressed", &MainMenuUIManager::PlayPressed)
        .operation("MoreGamesPressed", &MainMenuUIManager::MoreGamesPressed)
        .operation("RateUsPressed", &MainMenuUIManager::RateUsPressed)
        .operation("PrivacyPolicyPressed", &MainMenuUIManager::PrivacyPolicyPressed)
        .operation("LevelSelected", &MainMenuUIManager::LevelSelected)
        .operation("SelectLevelBackPressed", &MainMenuUIManager::SelectLevelBackPressed);
}

void MainMenuUIManager::onStarted() {
    if (auto* promotion = crossPromotionByType(world(), "showCPIcon")) promotion->showCPIcon();
    if (auto* ads = adManager(world(), "showBannerAd")) ads->showBannerAd();
}

void MainMenuUIManager::onUpdate() {
    CheckLevelLock();
    PrivacyPanel* statement = privacyPanel.get();
    if (statement && statement->isOpen() && world().input().backPressed()) {
        statement->Close();
        return;
    }
    if (mainMenu && mainMenu->activeInHierarchy() && world().input().backPressed()) {
        if (auto* popUp = popUps(world(), "displayApplicationQuitPopup")) popUp->displayApplicationQuitPopup();
        if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
    }
}

void MainMenuUIManager::CheckLevelLock() {
    for (std::size_t i = 0; i < levelLocks.size(); ++i)
        if (SceneObject* badge = levelLocks[i].get())
            badge->setActive(world().prefs().getInt(lockedKey(static_cast<int>(i) + 1)) == 1);
}

void MainMenuUIManager::PlayPressed() {
    clickSound(world());
    if (selectLevel) selectLevel->setActive(true);
    if (auto* promotion = crossPromotionByType(world(), "hideCPIcon")) promotion->hideCPIcon();
}

void MainMenuUIManager::MoreGamesPressed() {
    clickSound(world());
    if (auto* ads = adManager(world(), "showMoreApps")) ads->showMoreApps();
}

void MainMenuUIManager::RateUsPressed() {
    clickSound(world());
    if (auto* ads = adManager(world(), "showRateUs")) ads->showRateUs();
}

void MainMenuUIManager::PrivacyPolicyPressed() {
    clickSound(world());
    if (auto* ads = adManager(world(), "ShowPrivacyPolicy")) ads->ShowPrivacyPolicy();
}

void MainMenuUIManager::LevelSelected(int num) {
    clickSound(world());
    Prefs& prefs = world().prefs();
    if (prefs.getInt(lockedKey(num)) != 0) {
        if (auto* popUp = popUps(world(), "DisplayPopUp")) {
            popUp->DisplayPopUp();
            if (Text* t = popUp->popUpHeadingText.get()) t->text = "Sorry";
            if (Text* t = popUp->popUpMessageText.get())
                t->text = "This level is locked. Please complete previous levels to unlock this level";
        }
    } else {
        prefs.setInt("levelSelected", num);
        prefs.save();
        SceneFade::Fade(world(), "Loading", kBlack, 2);
    }
    if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
}

void MainMenuUIManager::SelectLevelBackPressed() {
    clickSound(world());
    if (selectLevel) selectLevel->setActive(false);
    if (auto* promotion = crossPromotionByName(world(), "showCPIcon")) promotion->showCPIcon();
    if (auto* ads = adManager(world(), "showInterstitialAd")) ads->showInterstitialAd();
}

}  // namespace game
