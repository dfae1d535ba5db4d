#include "game/shell/main_menu.h"

#include <algorithm>
#include <memory>

#include "engine/locale/strings.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/promotion/ads_inapp_manager.h"
#include "game/promotion/cross_promotion.h"
#include "game/shell/popup.h"
#include "game/shell/services.h"

namespace game {

using namespace engine;

void MainMenuUIManager::bind(ClassBuilder<MainMenuUIManager>& b) {
    b.field("mainMenu", &MainMenuUIManager::mainMenu)
        .field("selectLevel", &MainMenuUIManager::selectLevel)
        .field("levelGrid", &MainMenuUIManager::levelGrid)
        .field("levelObjects", &MainMenuUIManager::levelObjects)
        .field("levelLocks", &MainMenuUIManager::levelLocks)
        .field("privacyPanel", &MainMenuUIManager::privacyPanel)
        .field("levelStars", &MainMenuUIManager::levelStars)
        .field("totalStarsText", &MainMenuUIManager::totalStarsText)
        .field("levelsWonText", &MainMenuUIManager::levelsWonText)
        .operation("CheckLevelLock", &MainMenuUIManager::CheckLevelLock)
        .operation("PlayPressed", &MainMenuUIManager::PlayPressed)
        .operation("MoreGamesPressed", &MainMenuUIManager::MoreGamesPressed)
        .operation("RateUsPressed", &MainMenuUIManager::RateUsPressed)
        .operation("PrivacyPolicyPressed", &MainMenuUIManager::PrivacyPolicyPressed)
        .operation("LevelSelected", &MainMenuUIManager::LevelSelected)
        .operation("SelectLevelBackPressed", &MainMenuUIManager::SelectLevelBackPressed);
}

void MainMenuUIManager::onStarted() {
    if (SceneObject* grid = levelGrid.get(); grid && levelObjects.empty() && levelLocks.empty() && levelStars.empty()) {
        for (int n = 1; n <= levelCount(world().dataDir()); ++n) {
            SceneObject* button = grid->findPath("Level" + std::to_string(n));
            levelObjects.push_back(button);
            levelLocks.push_back(button ? button->findPath("Lock") : nullptr);
            levelStars.push_back(button ? button->findPath("Stars") : nullptr);
        }
    }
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
    const Prefs& prefs = world().prefs();
    for (std::size_t i = 0; i < levelLocks.size(); ++i)
        if (SceneObject* badge = levelLocks[i].get()) badge->setActive(prefs.getInt(lockedKey(static_cast<int>(i) + 1)) == 1);
    for (std::size_t i = 0; i < levelStars.size(); ++i) {
        SceneObject* row = levelStars[i].get();
        if (!row) continue;
        const int level = static_cast<int>(i) + 1;
        row->setActive(prefs.getInt(lockedKey(level)) != 1);
        const int stars = prefs.getInt(starsKey(level));
        for (int k = 1; k <= 3; ++k)
            if (SceneObject* filled = row->findPath("Star" + std::to_string(k) + "/Filled")) filled->setActive(stars >= k);
    }
    const int count = levelCount(world().dataDir());
    const Strings& texts = strings(world());
    const std::string total =
        texts.format("menu.stars", {{"stars", std::to_string(totalStars(prefs, count))}, {"max", std::to_string(3 * count)}});
    if (Text* t = totalStarsText.get(); t && t->text != total) t->text = total;
    const std::string won = texts.format("levels.won", {{"won", std::to_string(levelsWon(prefs, count))}, {"count", std::to_string(count)}});
    if (Text* t = levelsWonText.get(); t && t->text != won) t->text = won;
}

void MainMenuUIManager::PlayPressed() {
    clickSound(world());
    if (selectLevel) selectLevel->setActive(true);
    // The icon is hidden while levels are being chosen; SelectLevelBackPressed brings it back.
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
            if (Text* t = popUp->popUpHeadingText.get()) t->text = strings(world()).text("popup.locked.heading");
            if (Text* t = popUp->popUpMessageText.get())
                t->text = strings(world()).text("popup.locked.message");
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

void LevelGrid::bind(ClassBuilder<LevelGrid>& b) { b.field("grid", &LevelGrid::grid).field("columns", &LevelGrid::columns); }

void LevelGrid::onCreated() {
    SceneObject* parent = grid.get();
    SceneObject* first = parent ? parent->findPath("Level1") : nullptr;
    const int count = levelCount(world().dataDir());
    if (!first || count < 1) {
        log::warning("LevelGrid: no button \"Level1\" to copy, or no levels");
        return;
    }
    const int across = std::max(columns, 1);
    const int rows = (count + across - 1) / across;
    for (int n = 1; n <= count; ++n) {
        SceneObject* button = n == 1 ? first : world().spawn(*first, parent);
        button->setName("Level" + std::to_string(n));
        const int column = (n - 1) % across, row = (n - 1) / across;
        if (auto* rect = button->component<UiRect>()) {
            const auto wide = static_cast<float>(across), high = static_cast<float>(rows);
            rect->anchorMin = {static_cast<float>(column) / wide, static_cast<float>(row) / high};
            rect->anchorMax = {static_cast<float>(column + 1) / wide, static_cast<float>(row + 1) / high};
        }
        if (SceneObject* number = button->findPath("Number"))
            if (auto* text = number->component<Text>()) text->text = std::to_string(n);
        if (auto* press = button->component<Button>())
            for (Binding& call : press->onClick.bindings)
                if (call.operation == "LevelSelected") call.argument = std::make_shared<Value>(n);
    }
}

}  // namespace game
