// The look turns by how far the finger drags on the look pad, 0.1 degree per
// dp times the player's sensitivity, on every screen and at every density,
// whatever the frame rate and however the finger's moves fall into frames.
// Through the sights it turns, and the weapon kicks, by the zoom's share of
// that; over a target it slows, if the player keeps aim friction on.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"
#include "game/control/control.h"
#include "tests/support.h"

using namespace engine;

namespace {

using T = InputEvent::Type;
constexpr float kZoom = 40.0f / 75.0f;  // the sights' zoomed over unzoomed field of view

// Level 1 at a given screen, density and sensitivity, past its briefing with the pistol up.
class LevelOne {
public:
    struct Setup {
        glm::ivec2 screen{1280, 720};
        float density = 1;
        float sensitivity = 0;  // 0: never set, the default
        bool friction = true;
        float delta = 1 / 60.0f;
    };

    explicit LevelOne(const Setup& s) : m_delta(s.delta) {
        t.world().setScreenSize(s.screen);
        t.world().setPixelsPerDp(s.density);
        t.prefs().setInt("levelSelected", 1);
        if (s.sensitivity > 0) t.prefs().setFloat(game::kLookSensitivityKey, s.sensitivity);
        if (!s.friction) t.prefs().setInt(game::kAimFrictionKey, 0);
        EXPECT_TRUE(t.world().loadSceneNow("MainGame"));
        t.run(3.5, m_delta);
    }

    SceneObject& view() { return *t.world().findPath("!!!FPS Main/FPS Camera"); }
    SceneObject& eye() { return Camera::main(t.world())->object(); }
    game::FPSPlayerController& surface() { return *t.world().findComponent<game::FPSPlayerController>(); }
    // Yaw and pitch of the view in degrees: right and up positive.
    glm::vec2 angles() {
        const glm::vec3 f = view().forward();
        return {glm::degrees(std::atan2(f.x, f.z)), glm::degrees(std::asin(std::clamp(f.y, -1.0f, 1.0f)))};
    }
    // A point on the look pad, clear of every button, from which a drag of 500 px to the left stays on screen.
    glm::vec2 padPoint() {
        const glm::ivec2 s = t.world().screenSize();
        return {static_cast<float>(s.x) * 0.78f, static_cast<float>(s.y) * 0.35f};
    }

    // A finger drags by `by` pixels in `moves` equal moves, one every `everyNth`
    // frames (0: all in one frame), then lifts; the view is left to settle.
    void drag(glm::vec2 by, int moves, int everyNth = 1) {
        glm::vec2 finger = padPoint();
        t.world().queueEvent({T::FingerDown, {}, 1, finger});
        t.step(1, m_delta);
        for (int i = 0; i < moves; ++i) {
            finger += by / static_cast<float>(moves);
            t.world().queueEvent({T::FingerMove, {}, 1, finger});
            if (everyNth > 0) t.step(everyNth, m_delta);
        }
        if (everyNth == 0) t.step(1, m_delta);
        t.world().queueEvent({T::FingerUp, {}, 1, finger});
        t.run(0.5, m_delta);
    }
    // A finger taps the centre of a HUD element.
    void tap(const char* path) {
        const glm::vec2 at = t.world().ui().rectOf(*t.world().findPath(path)).center();
        t.world().queueEvent({T::FingerDown, {}, 2, at});
        t.step(1, m_delta);
        t.world().queueEvent({T::FingerUp, {}, 2, at});
        t.step(1, m_delta);
    }
    // The zoom button, then time for the sights to ease in.
    void zoomIn() {
        tap("Canvas/Zoom");
        t.run(2, m_delta);
        EXPECT_FLOAT_EQ(Camera::main(t.world())->fieldOfView, 40);
    }

    tests::WorldTest t{GAME_SOURCE_DATA_DIR};

private:
    float m_delta;
};

struct Pacing {
    const char* name;
    float delta;   // seconds a frame
    int moves;     // finger moves that make up the drag
    int everyNth;  // a move every this many frames; 0: all moves in one frame
};

constexpr float kDrag = 96;  // pixels, to the left, away from the level's one bottle

// Drags kDrag pixels in the level scene and returns the accumulated yaw to the left, in degrees.
float turnFor(const Pacing& p, float sensitivity) {
    LevelOne level({.sensitivity = sensitivity, .delta = p.delta});
    auto* look = level.view().component<game::SmoothMouseLook>();
    const float before = look->rotationX;
    level.drag({-kDrag, 0}, p.moves, p.everyNth);
    return before - look->rotationX;
}

}  // namespace

TEST(LookPacing, TheSameDragTurnsTheSameAngleHoweverTheMovesArrive) {
    const float expected = kDrag * game::InputControl::kDegreesPerDp;  // a pixel is a dp here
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

TEST(LookCalibration, AHundredDpTurnTenDegreesOnEveryScreenTimesSensitivityAndZoom) {
    struct Case {
        glm::ivec2 screen;
        float density;
        float sensitivity;
        bool zoomed;
        float degrees;  // the turn of a 100 dp drag
    };
    const Case cases[] = {
        {{1280, 720}, 1, 1, false, 10},       {{1560, 720}, 1, 1, false, 10},          {{1024, 768}, 1, 1, false, 10},
        {{1280, 720}, 2.625f, 1, false, 10},  {{1560, 720}, 2.625f, 1, false, 10},     {{1024, 768}, 2.625f, 1, false, 10},
        {{1280, 720}, 1, 0.4f, false, 4},     {{1024, 768}, 2.625f, 1.8f, false, 18},
        {{1280, 720}, 1, 1, true, 10 * kZoom}, {{1560, 720}, 2.625f, 1, true, 10 * kZoom},
        {{1024, 768}, 2.625f, 1.8f, true, 18 * kZoom},
    };
    for (const Case& c : cases) {
        LevelOne level({.screen = c.screen, .density = c.density, .sensitivity = c.sensitivity});
        if (c.zoomed) level.zoomIn();
        const glm::vec2 before = level.angles();
        // To the left and a little up, away from the level's one bottle, in eight moves.
        const float px = 100 * c.density;
        level.drag({-px, -px * 0.25f}, 8);
        const glm::vec2 turned = level.angles() - before;
        const std::string name = std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) + " at " +
                                 std::to_string(c.density) + " px/dp, sensitivity " + std::to_string(c.sensitivity) +
                                 (c.zoomed ? ", zoomed" : "");
        EXPECT_NEAR(turned.x, -c.degrees, c.degrees * 0.03f) << name;
        EXPECT_NEAR(turned.y, c.degrees * 0.25f, c.degrees * 0.25f * 0.03f) << name;
    }
}

TEST(AimFriction, TheLookSlowsToSixtyPercentOverATargetAndNowhereElse) {
    for (bool friction : {true, false}) {
        LevelOne level({.friction = friction});
        // Off the target: the full turn.
        glm::vec2 before = level.angles();
        level.drag({-10, 0}, 5);
        EXPECT_NEAR(level.angles().x - before.x, -1.0f, 0.03f) << "off target, friction " << friction;
        EXPECT_NE(level.surface().aim(), game::ShotReport::Outcome::Target);

        // Onto level 1's bottle, to the right and a little below the eye, in one move.
        level.drag({176, 13}, 1);
        ASSERT_EQ(level.surface().aim(), game::ShotReport::Outcome::Target);
        before = level.angles();
        level.drag({4, 0}, 4);
        const float expected = (friction ? game::InputControl::kAimFriction : 1.0f) * 0.4f;
        EXPECT_NEAR(level.angles().x - before.x, expected, expected * 0.03f) << "over the target, friction " << friction;
        if (friction) {
            EXPECT_EQ(level.surface().aim(), game::ShotReport::Outcome::Target) << "slowed all the way";
        }
    }
}

TEST(ZoomedKick, AShotThroughTheSightsMovesThePictureNoFurtherThanUnzoomed) {
    // How far the picture moves for a swing, in half screen heights at that field of view.
    auto onScreen = [](float degrees, float fov) { return std::tan(glm::radians(degrees)) / std::tan(glm::radians(fov) / 2); };
    struct Kick {
        float peak = 0;     // the furthest the eye swung from where it looked, degrees
        float settled = 0;  // where it came to rest, the weapon's recoil, degrees
    };
    auto kick = [](bool zoomed) {
        LevelOne level({});
        if (zoomed) level.zoomIn();
        const glm::vec3 before = level.eye().forward();
        auto swing = [&] { return glm::degrees(std::acos(std::clamp(glm::dot(before, level.eye().forward()), -1.0f, 1.0f))); };
        Kick k;
        level.tap("Canvas/Shoot");
        EXPECT_EQ(level.surface().lastShot().serial, 1);
        for (int i = 0; i < 60; ++i) {
            k.peak = std::max(k.peak, swing());
            level.t.step(1);
        }
        level.t.run(2);
        k.settled = swing();
        return k;
    };
    const Kick open = kick(false);
    const Kick zoomed = kick(true);
    ASSERT_GT(open.peak, 2) << "the kick throws the view";
    ASSERT_GT(open.settled, 0.5f) << "the recoil stays";
    for (auto [zoomedAngle, openAngle, what] : {std::tuple{zoomed.peak, open.peak, "peak"}, {zoomed.settled, open.settled, "settled"}}) {
        const float z = onScreen(zoomedAngle, 40), o = onScreen(openAngle, 75);
        EXPECT_LE(z, o * 1.02f) << what << ": " << openAngle << " deg unzoomed, " << zoomedAngle << " deg zoomed";
        EXPECT_GE(z, o * 0.9f) << what << ": the zoomed kick still shows";
    }
}
