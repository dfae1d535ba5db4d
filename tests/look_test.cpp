// The look turns by how far the finger drags on the look pad, whatever the
// frame rate and however the finger's moves fall into frames; the player's
// look sensitivity scales it.

#include <gtest/gtest.h>

#include "game/control/control.h"
#include "game/shell/player_settings.h"
#include "tests/support.h"

using namespace engine;

namespace {

using T = InputEvent::Type;
constexpr glm::vec2 kPadPoint{1000, 420};  // on the look pad, away from every button and the opening pop-up
constexpr float kDrag = 96;                // pixels, to the right

struct Pacing {
    const char* name;
    float delta;       // seconds a frame
    int moves;         // finger moves that make up the drag
    int everyNth;      // a move every this many frames; 0: all moves in one frame
};

// Drags kDrag pixels in the level scene and returns the accumulated yaw, in degrees.
float turnFor(const Pacing& p, float sensitivity) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", 1);
    if (sensitivity > 0) t.prefs().setFloat(game::kLookSensitivityKey, sensitivity);
    EXPECT_TRUE(t.world().loadSceneNow("MainGame"));
    t.step(5, p.delta);
    auto* look = t.world().findPath("!!!FPS Main/FPS Camera")->component<game::SmoothMouseLook>();
    const float before = look->rotationX;

    glm::vec2 finger = kPadPoint;
    t.world().queueEvent({T::FingerDown, {}, 1, finger});
    t.step(1, p.delta);
    for (int i = 0; i < p.moves; ++i) {
        finger.x += kDrag / static_cast<float>(p.moves);
        t.world().queueEvent({T::FingerMove, {}, 1, finger});
        if (p.everyNth > 0) t.step(p.everyNth, p.delta);
    }
    if (p.everyNth == 0) t.step(1, p.delta);
    t.world().queueEvent({T::FingerUp, {}, 1, finger});
    t.run(0.5, p.delta);
    return look->rotationX - before;
}

}  // namespace

TEST(LookPacing, TheSameDragTurnsTheSameAngleHoweverTheMovesArrive) {
    // 96 px at 0.08 of a look step a pixel, times the scene's look sensitivity of 4.
    const float expected = kDrag * 0.08f * 4;
    for (const Pacing& p : {Pacing{"one event", 1 / 60.0f, 1, 1}, Pacing{"one move a frame", 1 / 60.0f, 12, 1},
                            Pacing{"every 2nd frame", 1 / 60.0f, 12, 2}, Pacing{"every 4th frame", 1 / 60.0f, 12, 4},
                            Pacing{"twelve moves in one frame", 1 / 60.0f, 12, 0}, Pacing{"30 fps", 1 / 30.0f, 12, 1},
                            Pacing{"120 fps", 1 / 120.0f, 12, 1}, Pacing{"120 fps, every 4th frame", 1 / 120.0f, 24, 4}})
        EXPECT_NEAR(turnFor(p, 0), expected, expected * 0.01f) << p.name;
}

TEST(LookPacing, TheSensitivitySettingScalesTheTurn) {
    const Pacing p{"one move a frame", 1 / 60.0f, 12, 1};
    const float normal = turnFor(p, 0);
    for (float sensitivity : {game::PlayerSettings::kMinLookSensitivity, 1.0f, game::PlayerSettings::kMaxLookSensitivity})
        EXPECT_NEAR(turnFor(p, sensitivity), normal * sensitivity, normal * 0.01f) << sensitivity;
}
