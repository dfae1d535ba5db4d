#pragma once
// The main menu: the main panel (play, more games, rate us, privacy policy)
// and the level selection with one button and one lock badge per level.

#include <vector>

#include "engine/scene/component.h"
#include "game/shell/privacy_panel.h"

namespace game {

class MainMenuUIManager : public engine::Component {
public:
    engine::ObjectRef mainMenu;
    engine::ObjectRef selectLevel;
    std::vector<engine::ObjectRef> levelObjects;
    std::vector<engine::ObjectRef> levelLocks;  // element i: the badge of level i + 1
    engine::Ref<PrivacyPanel> privacyPanel;     // the bundled statement; the back key closes it first

    static void bind(engine::ClassBuilder<MainMenuUIManager>& b);

    /// Shows badge i exactly when level i + 1 is stored as locked (1).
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

    /// Shows the promotion icon and the banner.
    void onStarted() override;
    /// Refreshes the badges; the back key closes the privacy statement, else asks before quitting.
    void onUpdate() override;
};

}  // namespace game
