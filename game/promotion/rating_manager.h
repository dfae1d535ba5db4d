#pragma once
// Decides, each time its scene starts, whether to ask the player for a
// rating: on every result screen, and in the main menu once the minutes part
// of the time since the last question reaches 5. Never again after the
// player chose "never". All its state is in the preferences store.

#include "engine/scene/component.h"

namespace game {

class RatingManager : public engine::Component {
public:
    int MenuSceneIndex = -1;  // build index of "MainMenu"
    int LevelCompleteSceneIndex = -1;
    int LevelFailedSceneIndex = -1;

    static void bind(engine::ClassBuilder<RatingManager>& b);
    void onStarted() override;
};

}  // namespace game
