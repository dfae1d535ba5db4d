#pragma once
// The level scene's own menu: silences the music, shows the opening pop-up
// for 3 s before the level timer starts, runs the pause panel (button, back
// key, or the application going to the background), and leaves the level's
// outcome for the result screens.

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
    /// Shows the pause panel at time scale 0, hiding the opening pop-up under
    /// it, and asks for an interstitial.
    void pauseClicked();
    /// Each sets the time scale back to 1 first (resume hides the panel and shows
    /// the opening pop-up again for what is left of its 3 s; the others fade out of the level).
    void resumeClicked();
    void replayClicked();
    void mainMenuClicked();
    /// Hides the opening pop-up; the timer still waits for its 3 s.
    void OkBtn();

    void onStarted() override;
    void onUpdate() override;
    /// Records the outcome once this frame's shots and breaks are in.
    void onLateUpdate() override;
    void onApplicationPause(bool paused) override;
    void onDestroyed() override;

private:
    /// What the result screens show of a level.
    struct Outcome {
        int shotsUsed = 0;
        int budget = 0;
        int secondsLeft = 0;
    };
    void showPause();
    void writeBriefing(const GameLogic& logic);
    void recordOutcome(const GameLogic& logic, const FPSPlayerController* controls);
    Outcome m_now;   // the level as it stands
    Outcome m_won;   // as it stood when the last target broke
    Outcome m_lost;  // as it stood when the level was first lost
    bool m_hasWon = false;
    bool m_hasLost = false;
    bool m_popupUnderPause = false;  // the opening pop-up was hidden by the pause panel
};

}  // namespace game
