// The level's stick follows the player's settings: fixed or floating under
// the thumb, and the dead zone.

#include <gtest/gtest.h>

#include "game/base/player_settings.h"
#include "game/control/control.h"
#include "tests/support.h"

using namespace engine;

namespace {

using T = InputEvent::Type;

// Holds one loaded level whose stick settings are fixed up front: mode and dead zone go into the
// store before the scene loads, so they are in place for anything that reads them at start-up.
// ringHome is taken once the scene has run two frames and serves as the resting place that later
// presses are compared with.
struct StickWorld : tests::WorldTest {
    StickWorld(int mode, float deadZone) : WorldTest(GAME_SOURCE_DATA_DIR) {
        prefs().setInt("levelSelected", 1);
        prefs().setInt(game::kJoystickModeKey, mode);
        prefs().setFloat(game::kJoystickDeadZoneKey, deadZone);
        EXPECT_TRUE(world().loadSceneNow("MainGame"));
        step(2);
        surface = world().findPath("GameManager")->component<game::FPSPlayerController>();
        ringHome = ring();
    }
    glm::vec2 ring() { return world().ui().rectOf(*world().findPath("Canvas/Joystick/Ring")).center(); }
    // Queues one event and runs a frame, so the values read after the call already include the
    // touch.
    void finger(T type, glm::vec2 p) {
        world().queueEvent({type, {}, 1, p});
        step();
    }
    game::FPSPlayerController* surface = nullptr;
    glm::vec2 ringHome{0};
};

}  // namespace

TEST(Stick, FixedReadsFromTheRingAndFloatingCentresUnderTheThumb) {
    const glm::vec2 press{190, 520};  // in the stick's zone, up and right of the ring's centre
    {
        StickWorld t(0, 0.1f);
        t.finger(T::FingerDown, press);
        EXPECT_GT(t.surface->xValue, 0.5f);
        EXPECT_GT(t.surface->yValue, 0.5f);
        EXPECT_EQ(t.ring(), t.ringHome) << "a fixed ring stays";
    }
    {
        StickWorld t(1, 0.1f);
        t.finger(T::FingerDown, press);
        EXPECT_EQ(t.surface->xValue, 0);
        EXPECT_EQ(t.surface->yValue, 0);
        EXPECT_NEAR(glm::distance(t.ring(), press), 0, 0.01f) << "the ring comes to the thumb";
        // y grows downwards, so -100 pushes forward. That is past the ring's radius of 72 units,
        // and the value must stop at 1 instead of reaching 100 / 72.
        t.finger(T::FingerMove, press + glm::vec2(0, -100));
        EXPECT_NEAR(t.surface->yValue, 1, 1e-4f);
        EXPECT_EQ(t.surface->xValue, 0);
        t.finger(T::FingerUp, press + glm::vec2(0, -100));
        EXPECT_EQ(t.ring(), t.ringHome) << "and goes home on release";
        EXPECT_EQ(t.surface->yValue, 0);
    }
}

TEST(Stick, TheDeadZoneSettingSwallowsSmallPushes) {
    for (float deadZone : {0.1f, 0.4f}) {
        StickWorld t(0, deadZone);
        // A quarter of the radius (72 units at scale 1) forward of the ring's centre.
        t.finger(T::FingerDown, t.ringHome + glm::vec2(0, -18));
        // The push is 18 / 72 = 0.25 of the radius: it must count with a dead zone of 0.1 and
        // vanish with one of 0.4.
        EXPECT_EQ(t.surface->yValue > 0, deadZone < 0.25f) << deadZone;
    }
}
