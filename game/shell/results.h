#pragma once
// The two screens that end a level. The completed screen unlocks the next
// level as it starts; both let the music play again, ask for an interstitial
// and offer main menu, replay and more apps, the completed one also the next mission.

#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

class LevelCompleted : public engine::Component {
public:
    int levelCleared = 0;  // the level after the one just completed

    static void bind(engine::ClassBuilder<LevelCompleted>& b);
    void mainMenuClicked();
    void replayClicked();
    void moreAppsClicked();
    /// Stores the next level (20 at most) as the one to play and fades to "Loading".
    void nextMissionClicked();
    void onStarted() override;
};

class LevelFailed : public engine::Component {
public:
    static void bind(engine::ClassBuilder<LevelFailed>& b);
    void mainMenuClicked();
    void moreAppsClicked();
    void replayClicked();
    void onStarted() override;
};

/// Writes what the level left behind into the screen's texts: its number,
/// the shots used of the budget and the seconds left.
class ResultSummary : public engine::Component {
public:
    engine::Ref<engine::Text> levelText;
    engine::Ref<engine::Text> shotsText;
    engine::Ref<engine::Text> secondsText;
    std::string levelFormat = "LEVEL {}";

    static void bind(engine::ClassBuilder<ResultSummary>& b);
    void onStarted() override;
};

}  // namespace game
