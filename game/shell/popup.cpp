/*
 * Drives one shared dialog by choosing which of its six buttons are visible. Each display method
 * passes open a bit mask, and open switches every button on or off before showing the canvas, so
 * nothing is left over from the previous question. The quit and rating questions then fill in
 * their texts from the string tables. The answers that close the dialog go through OKPressed,
 * which hides the canvas and leaves the buttons as they are until the next open.
 */
#include "game/shell/popup.h"

#include "engine/locale/strings.h"
#include "engine/prefs/prefs.h"

namespace game {

using namespace engine;

void PopUpManager::bind(ClassBuilder<PopUpManager>& b) {
    b.field("popUpCanvas", &PopUpManager::popUpCanvas)
        .field("popUpHeadingText", &PopUpManager::popUpHeadingText)
        .field("popUpMessageText", &PopUpManager::popUpMessageText)
        .field("okButton", &PopUpManager::okButton)
        .field("appQuitYesButton", &PopUpManager::appQuitYesButton)
        .field("appQuitNoButton", &PopUpManager::appQuitNoButton)
        .field("rateYesButton", &PopUpManager::rateYesButton)
        .field("rateLaterButton", &PopUpManager::rateLaterButton)
        .field("rateNeverButton", &PopUpManager::rateNeverButton)
        .operation("DisplayPopUp", &PopUpManager::DisplayPopUp)
        .operation("displayApplicationQuitPopup", &PopUpManager::displayApplicationQuitPopup)
        .operation("showRatingPopup", &PopUpManager::showRatingPopup)
        .operation("OKPressed", &PopUpManager::OKPressed)
        .operation("quitGame", &PopUpManager::quitGame)
        .operation("RatingYesPressed", &PopUpManager::RatingYesPressed)
        .operation("RatingNeverPressed", &PopUpManager::RatingNeverPressed);
}

void PopUpManager::onCreated() { claimInstance(this); }
void PopUpManager::onStarted() { object().keepAlive(); }
void PopUpManager::onDestroyed() { releaseInstance(this); }

// Each button has a bit of its own: QuitYes | QuitNo is 2 | 4 = 6, so those two are activated and
// the other four hidden. A button the scene leaves unset is skipped.
void PopUpManager::open(unsigned shown) {
    const std::pair<Image*, unsigned> buttons[] = {
        {okButton.get(), Ok},           {appQuitYesButton.get(), QuitYes}, {appQuitNoButton.get(), QuitNo},
        {rateYesButton.get(), RateYes}, {rateLaterButton.get(), RateLater}, {rateNeverButton.get(), RateNever},
    };
    for (const auto& [image, bit] : buttons)
        if (image) image->object().setActive((shown & bit) != 0);
    if (popUpCanvas) popUpCanvas->setActive(true);
}

void PopUpManager::setTexts(const char* heading, const char* message) {
    const Strings& texts = strings(world());
    if (Text* t = popUpHeadingText.get()) t->text = texts.text(heading);
    if (Text* t = popUpMessageText.get()) t->text = texts.text(message);
}

void PopUpManager::DisplayPopUp() { open(Ok); }

void PopUpManager::displayApplicationQuitPopup() {
    open(QuitYes | QuitNo);
    setTexts("popup.quit.heading", "popup.quit.message");
}

void PopUpManager::showRatingPopup() {
    open(RateYes | RateLater | RateNever);
    setTexts("popup.rate.heading", "popup.rate.message");
}

void PopUpManager::OKPressed() {
    if (popUpCanvas) popUpCanvas->setActive(false);
}

void PopUpManager::quitGame() {
    // Saved before the quit request so that values set but not yet saved are kept; a world without
    // a store still quits.
    if (world().hasPrefs()) world().prefs().save();
    world().quit();
}

void PopUpManager::RatingYesPressed() { OKPressed(); }

void PopUpManager::RatingNeverPressed() {
    // Only the flag is written here; showRatingPopup does not read it, so a caller that wants to
    // respect it must check it first.
    world().prefs().setInt("NeverRate", 1);
    world().prefs().save();
    OKPressed();
}

}  // namespace game
