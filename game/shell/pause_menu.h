#pragma once
// The level scene's own menu: silences the music, shows the opening pop-up
// for 3 s before the level timer starts, and runs the pause panel (button,
// back key, or the application going to the background).

#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

class GameLogic;
class FPSPlayerController;

/// The store keys under which a level leaves its outcome for the result screens.
inline constexpr const char* kResultShotsUsedKey = "resultShotsUsed";
inline constexpr const char* kResultShotsBudgetKey = "resultShotsBudget";
inline constexpr const char* kResultSecondsLeftKey = "resultSecondsLeft";

class MainGameUIManager : public engine::Component {
public:
    engine::ObjectRef pauseCanvas;
    int levelSelected = 0;
    engine::ObjectRef popup;
    engine::Ref<engine::Text> popupText;  // the opening pop-up's briefing line

    static void bind(engine::ClassBuilder<MainGameUIManager>& b);

    /// 3 s, then hides the pop-up and starts the level timer.
    engine::Routine DisablePopup();
    /// Shows the pause panel at time scale 0 and asks for an interstitial.
    void pauseClicked();
    void resumeClicked();
    void replayClicked();
    void mainMenuClicked();
    void OkBtn();

    void onStarted() override;
    void onUpdate() override;
    void onApplicationPause(bool paused) override;
    void onDestroyed() override;

private:
    void showPause();
    void writeBriefing(const GameLogic& logic);
    void recordOutcome(const GameLogic& logic, const FPSPlayerController* controls);
    bool m_outcomeFinal = false;
    int m_shotsUsed = 0;
    int m_budget = 0;
    int m_secondsLeft = 0;
};

}  // namespace game
