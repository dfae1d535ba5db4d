#pragma once
// The game's one dialog: a panel with a heading, a message and six buttons,
// shown as an alert (OK), the quit question (yes / no) or the rating question
// (yes / later / never). Lives across scene loads on "PopupCanvas".

#include "engine/scene/single_instance.h"
#include "engine/ui/ui.h"

namespace game {

class PopUpManager : public engine::Component, public engine::SingleInstance<PopUpManager> {
public:
    engine::ObjectRef popUpCanvas;
    engine::Ref<engine::Text> popUpHeadingText;
    engine::Ref<engine::Text> popUpMessageText;
    engine::Ref<engine::Image> okButton;
    engine::Ref<engine::Image> appQuitYesButton;
    engine::Ref<engine::Image> appQuitNoButton;
    engine::Ref<engine::Image> rateYesButton;
    engine::Ref<engine::Image> rateLaterButton;
    engine::Ref<engine::Image> rateNeverButton;

    static void bind(engine::ClassBuilder<PopUpManager>& b);

    /// The alert: only OK shown; heading and message stay as they are, for the caller to set.
    void DisplayPopUp();
    void displayApplicationQuitPopup();
    void showRatingPopup();
    void OKPressed();
    /// Saves the store and asks the runtime to quit.
    void quitGame();
    void RatingYesPressed();
    /// Stores "NeverRate" = 1 and saves at once.
    void RatingNeverPressed();

    void onCreated() override;
    void onStarted() override;
    void onDestroyed() override;

private:
    enum Buttons : unsigned { Ok = 1, QuitYes = 2, QuitNo = 4, RateYes = 8, RateLater = 16, RateNever = 32 };
    void open(unsigned shown);
    void setTexts(const char* heading, const char* message);
};

}  // namespace game
