#pragma once
// The two screens that end a level. The completed screen unlocks the next
// level and keeps the win's stars and bests as it starts; both let the music
// play again, ask for an interstitial and offer main menu, replay and more
// apps, the completed one also the next mission.

#include <vector>

#include "engine/prefs/prefs.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace game {

/// Stars of a win, 1..3: one for the win, one for no more than parShots shots,
/// one for at least parSeconds whole seconds left.
int starsOfWin(int shotsUsed, int secondsLeft, int parShots, int parSeconds);

/// What a win changed among the level's bests.
struct WinRecord {
    int stars = 0;                // of this win
    bool newBestShots = false;    // fewer shots than any win before (or the first win)
    bool newBestSeconds = false;  // more seconds left than any win before (or the first win)
};
/// Writes the level's stars, best shots and best seconds into prefs where the
/// win beats them (unsaved: the caller saves them together with the unlock).
WinRecord recordWin(engine::Prefs& prefs, int level, int shotsUsed, int secondsLeft, int parShots, int parSeconds);

class LevelCompleted : public engine::Component {
public:
    int levelCleared = 0;                      // the level after the one just completed
    std::vector<int> parShots;                 // element i: the par of level i + 1, shots
    std::vector<int> parSeconds;               // element i: the par of level i + 1, whole seconds left
    std::vector<engine::ObjectRef> starMarks;  // the filled stars, shown one by one as many as were earned
    engine::ObjectRef newBestShots;            // shown beside a new best shots figure
    engine::ObjectRef newBestSeconds;          // shown beside a new best seconds figure
    float starInterval = 0.35f;                // seconds of real time before each star
    int starsEarned = 0;                       // by the win just completed

    static void bind(engine::ClassBuilder<LevelCompleted>& b);
    /// Click, then the fade to "MainMenu", the fade to "Loading", or the publisher's games.
    void mainMenuClicked();
    void replayClicked();
    void moreAppsClicked();
    /// Stores the next level (20 at most) as the one to play and fades to "Loading".
    void nextMissionClicked();
    /// Music on; the next level unlocked, the stars and bests kept, in one save;
    /// NEW BEST marks shown, the stars begun; an interstitial asked for.
    void onStarted() override;

private:
    engine::Routine RevealStars();
};

class LevelFailed : public engine::Component {
public:
    static void bind(engine::ClassBuilder<LevelFailed>& b);
    /// Click, then the fade to "MainMenu", the publisher's games, or the fade to "Loading".
    void mainMenuClicked();
    void moreAppsClicked();
    void replayClicked();
    /// Music on and an interstitial asked for; nothing stored.
    void onStarted() override;
};

/// Writes what the level left behind into the screen's texts: its number,
/// the shots used of the budget and the seconds left.
class ResultSummary : public engine::Component {
public:
    engine::Ref<engine::Text> levelText;
    engine::Ref<engine::Text> shotsText;
    engine::Ref<engine::Text> secondsText;
    std::string levelKey = "result.level";  // id of the level's title in the string tables; {n} is the level

    static void bind(engine::ClassBuilder<ResultSummary>& b);
    void onStarted() override;
    /// Writes the level's title again when the player picks another language.
    void onUpdate() override;

private:
    void writeLevel();
    int m_revision = -1;  // of the string tables, when the title was written
};

}  // namespace game
