#pragma once
// The main menu: the main panel (play, more games, rate us, privacy policy)
// and the level selection with one button and one lock badge per level of the
// manifest, each unlocked one with the stars of its best win; the stars of all
// levels on the main panel.

#include <vector>

#include "engine/scene/component.h"
#include "game/shell/privacy_panel.h"

namespace game {

class MainMenuUIManager : public engine::Component {
public:
    engine::ObjectRef mainMenu;
    engine::ObjectRef selectLevel;
    engine::ObjectRef levelGrid;                // holds the buttons "Level1".."LevelN"
    // Empty in the scene: filled at start from levelGrid's buttons, one per level.
    std::vector<engine::ObjectRef> levelObjects;
    std::vector<engine::ObjectRef> levelLocks;  // element i: the badge of level i + 1 (child "Lock")
    engine::Ref<PrivacyPanel> privacyPanel;     // the bundled statement; the back key closes it first
    std::vector<engine::ObjectRef> levelStars;  // element i: the row of level i + 1 (child "Stars"), children Star1..Star3 each with a child Filled
    engine::Ref<engine::Text> totalStarsText;   // "★ S / 60"
    engine::Ref<engine::Text> levelsWonText;    // "WON W / N"

    static void bind(engine::ClassBuilder<MainMenuUIManager>& b);

    /// Shows badge i exactly when level i + 1 is stored as locked (1), its
    /// stars otherwise, and the totals of stars and levels won.
    void CheckLevelLock();
    /// Click; shows the level selection and hides the promotion icon.
    void PlayPressed();
    /// Click; the publisher's games, this game's store page, the privacy policy.
    void MoreGamesPressed();
    void RateUsPressed();
    void PrivacyPolicyPressed();
    /// Starts level num when it is unlocked, else explains why not.
    void LevelSelected(int num);
    /// Click; hides the level selection, shows the promotion icon, asks for an interstitial.
    void SelectLevelBackPressed();

    /// Takes the buttons, badges and star rows of levelGrid's levels when the
    /// scene names none; shows the promotion icon and the banner.
    void onStarted() override;
    /// Refreshes the badges and stars; the back key closes the privacy statement, else asks before quitting.
    void onUpdate() override;
};

/// The level selection's buttons: grid's child "Level1" is level 1's button,
/// and every other level of the manifest gets a copy named "Level<n>",
/// numbered and calling LevelSelected(n); the buttons fill the grid in rows of
/// columns, from the top left, as many rows as the levels need. Sits on an
/// active object: the grid itself is hidden until the selection opens.
class LevelGrid : public engine::Component {
public:
    engine::ObjectRef grid;
    int columns = 5;

    static void bind(engine::ClassBuilder<LevelGrid>& b);
    /// Makes the buttons; they exist once the scene has loaded.
    void onCreated() override;
};

}  // namespace game
