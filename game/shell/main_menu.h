#pragma once
// The main menu: the main panel (play, more games, rate us, privacy policy)
// and the level selection with one button and one lock badge per level.

#include <vector>

#include "engine/scene/component.h"

namespace game {

class MainMenuUIManager : public engine::Component {
public:
    engine::ObjectRef mainMenu;
    engine::ObjectRef selectLevel;
    std::vector<engine::ObjectRef> levelObjects;
    std::vector<engine::ObjectRef> levelLocks;  // element i: the badge of level i + 1

    static void bind(engine::ClassBuilder<MainMenuUIManager>& b);

    /// Shows badge i exactly when level i + 1 is stored as locked (1).
    void CheckLevelLock();
    void PlayPressed();
    void MoreGamesPressed();
    void RateUsPressed();
    void PrivacyPolicyPressed();
    /// Starts level num when it is unlocked, else explains why not.
    void LevelSelected(int num);
    void SelectLevelBackPressed();

    void onStarted() override;
    void onUpdate() override;
};

}  // namespace game
