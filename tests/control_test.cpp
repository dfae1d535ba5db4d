// The action record, the look rotation, the camera placement and the touch
// surface's buttons, pulses and zoom.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "game/control/control.h"
#include "tests/support.h"

using namespace engine;
using game::CameraKick;
using game::FPSPlayerController;
using game::InputControl;
using game::SmoothMouseLook;

namespace {

// "GameManager" with the touch surface, and a player with the record and the kit.
struct ControlWorld : tests::WorldTest {
    // No step runs in here, so a test can still set preferences or add objects before the first
    // step makes the components read them. The surface gets its player by direct assignment, so it
    // does not depend on a lookup by name or tag.
    ControlWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        World& w = world();
        player = w.createObject("!!!FPS Player");
        player->setTag("Player");
        record = player->addComponent<InputControl>();
        walker = player->addComponent<kit::Walker>();
        sights = player->addComponent<kit::Sights>();
        character = player->addComponent<kit::PlayerCharacter>();
        SceneObject* manager = w.createObject("GameManager");
        surface = manager->addComponent<FPSPlayerController>();
        surface->player = player;
    }
    // Only queues the event: the key counts as down from the next step on, and stays down over
    // later steps until lift() is called and stepped.
    void hold(const std::string& key) { world().queueEvent({InputEvent::Type::KeyDown, key, 0, {}}); }
    void lift(const std::string& key) { world().queueEvent({InputEvent::Type::KeyUp, key, 0, {}}); }

    SceneObject* player;
    InputControl* record;
    kit::Walker* walker;
    kit::Sights* sights;
    kit::PlayerCharacter* character;
    FPSPlayerController* surface;
};

}  // namespace

// The stick's length is cut by a dead zone of 0.25 and the rest is stretched back to start at 0,
// as (length - 0.25) / 0.75. So 0.2 reads 0, 0.625 reads 0.375 / 0.75 = 0.5, and 1 still reads 1.
TEST(ActionRecord, GamepadLookStickDeadZone) {
    ControlWorld t;
    struct Case {
        float x, y, lookX, lookY;
    };
    // Keys stand in for the stick: "l" is +1 on "Joystick Look X"; held axes give other values.
    for (const Case& c : {Case{0.2f, 0, 0, 0}, Case{1, 0, 1, 0}, Case{0.625f, 0, 0.5f, 0}, Case{0, -0.625f, 0, -0.5f},
                          Case{1, 1, 0, 0}}) {
        // Both axes are set for every case, so the value held for one case cannot leak into the
        // next.
        t.world().input().holdAxis("Joystick Look X", c.x);
        t.world().input().holdAxis("Joystick Look Y", c.y);
        t.step(1, 0.02f);
        // The expected values in the (1, 1) row are not read; this branch checks the length of the
        // vector instead.
        if (c.x == 1 && c.y == 1) {
            // Not clamped: a full diagonal is longer than 1.
            const float m = std::sqrt(2.0f);
            // About (1.4142 - 0.25) / 0.75 = 1.552, so code that uses lookInput must expect
            // lengths above 1.
            EXPECT_NEAR(glm::length(t.record->lookInput), (m - 0.25f) / 0.75f, 1e-5);
        } else {
            EXPECT_NEAR(t.record->lookInput.x, c.lookX, 1e-5) << c.x;
            EXPECT_NEAR(t.record->lookInput.y, c.lookY, 1e-5) << c.y;
        }
    }
}

// Keys and the touch surface feed the same record. The "a" key stays down for the whole test, and
// the touch values still arrive beside it.
TEST(ActionRecord, DirectionsTouchValuesAndZoomHold) {
    ControlWorld t;
    t.hold("a");
    t.hold("d");
    t.step(1, 0.02f);
    EXPECT_EQ(t.record->xValue, 0) << "left and right together cancel";
    t.lift("d");
    t.step(1, 0.02f);
    EXPECT_EQ(t.record->xValue, -1);

    // The surface's fields are written directly, as its touch handling would leave them, and the
    // next step copies them into the record under other names: actionPress becomes useHold and
    // changeWeapon becomes selectNextPress.
    t.surface->xLook = 10;  // a 10 px drag in this frame
    t.surface->xValue = 0.5f;
    t.surface->actionPress = true;
    t.surface->changeWeapon = true;
    t.step(1, 0.02f);
    EXPECT_NEAR(t.record->lookX, 1.0f, 1e-6) << "a degree for 10 dp, at one pixel a dp";
    EXPECT_FLOAT_EQ(t.record->moveX, 0.5f);
    EXPECT_TRUE(t.record->useHold);
    EXPECT_TRUE(t.record->selectNextPress);
    EXPECT_FALSE(t.record->zoomHold) << "never filled";

    // Drags are turned from pixels into dp before they become degrees, at 0.1 degree a dp: 10 /
    // 2.5 = 4 dp gives 0.4, and -5 / 2.5 = -2 dp gives -0.2. The same finger travel therefore
    // turns the view equally on any screen.
    t.world().setPixelsPerDp(2.5f);
    t.surface->xLook = 10;
    t.surface->yLook = -5;
    t.step(1, 0.02f);
    EXPECT_NEAR(t.record->lookX, 0.4f, 1e-6) << "10 px are 4 dp on a denser screen";
    EXPECT_NEAR(t.record->lookY, -0.2f, 1e-6);
    // No new drag is set before this step. If reading the drag did not also clear it, the view
    // would go on turning with the finger still.
    t.step(1, 0.02f);
    EXPECT_EQ(t.record->lookX, 0) << "the drag was taken";
}

// A press is the change from not held to held, so it is true for one frame, while the hold flag
// stays true for as long as the key is down.
TEST(ActionRecord, DirectionPadPressesLastOneFrame) {
    ControlWorld t;
    std::vector<bool> right;
    t.hold("keypad 6");
    for (int i = 0; i < 3; ++i) {
        t.step(1, 0.02f);
        right.push_back(t.record->xboxDpadRightPress);
        EXPECT_TRUE(t.record->xboxDpadRightHold);
    }
    EXPECT_EQ(right, (std::vector<bool>{true, false, false}));
    // The lift and the new key arrive in the same step, so there is no neutral frame between the
    // two sides. The left press must still be seen as new, and both right flags must fall.
    t.lift("keypad 6");
    t.hold("keypad 4");
    t.step(1, 0.02f);
    EXPECT_TRUE(t.record->xboxDpadLeftPress) << "straight to the other side";
    EXPECT_FALSE(t.record->xboxDpadRightPress);
    EXPECT_FALSE(t.record->xboxDpadRightHold);
    // With no direction held, the two state flags that remember the last side must clear as well,
    // or the next press would not count as new.
    t.lift("keypad 4");
    t.step(1, 0.02f);
    EXPECT_FALSE(t.record->xboxDpadLeftHold || t.record->xboxDpadLeftPress || t.record->xbdpLstate || t.record->xbdpRstate);
}

// Built on the plain test world, because ControlWorld would add the surface.
TEST(ActionRecord, WithoutTheSurfaceTheStepDoesNothingAndSaysSoOnce) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    SceneObject* player = t.world().createObject("Player");
    auto* record = player->addComponent<InputControl>();
    // A marker value: had any of the 30 steps filled the record, moveX would have been overwritten
    // and the held "a" would have set leftHold.
    record->moveX = 0.3f;
    t.world().queueEvent({InputEvent::Type::KeyDown, "a", 0, {}});
    t.step(30);
    EXPECT_FLOAT_EQ(record->moveX, 0.3f);
    EXPECT_FALSE(record->leftHold);
    int lines = 0;
    // Adds 1 for each log line with the message. A message written every frame would give 30 here
    // instead of 1.
    for (const std::string& l : log::lines()) lines += l.find("no FPSPlayerController") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// Times from the first tap: the second tap comes at 0.1 s, the flag is still up at 0.18 s and is
// down at 0.22 s. A second tap does not extend the pulse to 0.3 s, and the last check, at 0.32 s,
// is past the end of the second routine too.
TEST(TouchSurface, PulsesFallTwoTenthsAfterTheFirstTapAndZoomToggles) {
    ControlWorld t;
    t.surface->ReloadButtonPressed();
    t.run(0.1, 0.02f);
    t.surface->ReloadButtonPressed();
    t.run(0.08, 0.02f);
    EXPECT_TRUE(t.surface->reloadPress);
    t.run(0.04, 0.02f);
    EXPECT_FALSE(t.surface->reloadPress) << "falls 0.2 s after the first tap";
    t.run(0.1, 0.02f);
    EXPECT_FALSE(t.surface->reloadPress) << "and stays down after the second routine";

    // The toggle swaps 75 and 40. Any other field of view, such as 60, belongs to neither state
    // and is left as it is.
    for (auto [before, after] : {std::pair{75.0f, 40.0f}, std::pair{40.0f, 75.0f}, std::pair{60.0f, 60.0f}}) {
        t.sights->defaultFov = before;
        t.surface->ZoomInAndOut();
        EXPECT_EQ(t.sights->defaultFov, after);
    }
}

// The budget's key is built from the chosen level, so both preferences must be set before the
// first step. The weapon change is then looked for on both sides of 2 s: at 0.02 + 1.9 = 1.92 s
// and at 2.12 s.
TEST(TouchSurface, EquipsTwoSecondsInAndReadsTheBudget) {
    ControlWorld t;
    t.prefs().setInt("levelSelected", 7);
    t.prefs().setInt("level7Ammo", 10);
    t.step(1, 0.02f);
    EXPECT_EQ(t.surface->Ammo, 10);
    t.run(1.9, 0.02f);
    EXPECT_FALSE(log::contains("Changing Weapon"));
    t.run(0.2, 0.02f);
    EXPECT_TRUE(log::contains("Changing Weapon"));
    EXPECT_TRUE(t.surface->changeWeapon);
}

TEST(TouchSurface, WithNoLevelChosenTheBudgetIsLevelOnes) {
    ControlWorld t;
    t.prefs().setInt("level1Ammo", 6);
    t.prefs().setInt("level0Ammo", 99);  // never read: level 0 does not exist
    t.step(1, 0.02f);
    EXPECT_EQ(t.surface->Ammo, 6) << "the level scene plays level 1, budget included";
}

// Both children have the same name, so only their order tells them apart; the later one is
// switched off to show that the search does not skip inactive objects.
TEST(TouchSurface, TheLastMuzzleChildWinsAndJoystickZeroLeavesFlags) {
    ControlWorld t;
    SceneObject* weapon = t.world().createObject("Weapon");
    t.world().createObject("muzle_flash", weapon);
    SceneObject* second = t.world().createObject("muzle_flash", weapon);
    second->setActive(false);
    t.surface->fpsWeaponContainer = weapon;
    t.surface->xValue = -1;
    t.step(1, 0.02f);
    EXPECT_EQ(t.surface->weaponActive.get(), second) << "inactive children count too";
    t.surface->xValue = 0;
    t.record->leftHold = true;
    // Called directly instead of through a step, so that the record's own update cannot change
    // leftHold between setting it and checking it.
    t.surface->onUpdate();
    EXPECT_TRUE(t.record->leftHold);
}

// ClampAngle first takes off a full turn beyond 360 either way, then clamps: 400 becomes 40 and
// -400 becomes -40. 200 is within a turn, so it is clamped to 90; wrapped to -160 it would have
// ended at -90.
TEST(LookRotation, ClampAngleAndLimitsAndStartYawPerLevel) {
    EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(400, -90, 90), 40);
    EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(-400, -90, 90), -40);
    EXPECT_FLOAT_EQ(SmoothMouseLook::ClampAngle(200, -90, 90), 90);

    ControlWorld t;
    t.prefs().setInt("levelSelected", 3);
    SceneObject* rig = t.world().createObject("FPS Camera");
    auto* look = rig->addComponent<SmoothMouseLook>();
    // Levels count from 1 and the list from 0, so level 3 takes the third entry, 180.
    look->spawnRotation = {0, 45, 180};
    look->InputComponent = t.record;
    t.step(1, 0.02f);
    EXPECT_FLOAT_EQ(look->currentRotation, 180);
    // The start yaw is known after one step, but the rig itself is compared only after two
    // seconds, when its turn has settled.
    t.run(2, 0.02f);
    EXPECT_NEAR(rig->eulerAngles().y, 180, 0.01);

    // A long drag right and up: the view stops 90 degrees right and 85 up of the start.
    for (int i = 0; i < 200; ++i) {
        t.surface->xLook = 50;
        t.surface->yLook = 50;
        t.step(1, 0.02f);
    }
    EXPECT_FLOAT_EQ(look->rotationX, 90);
    EXPECT_FLOAT_EQ(look->rotationY, 85);
    // The y of a unit forward vector is the sine of its elevation, so this measures the real pitch
    // of the rig and not just the clamped field.
    const glm::vec3 f = rig->forward();
    EXPECT_NEAR(glm::degrees(std::asin(f.y)), 85, 0.5);

    const glm::quat before = rig->rotation();
    t.world().time().timeScale = 0;
    t.run(1, 0.02f);
    EXPECT_EQ(rig->rotation(), before) << "frozen while paused";
}

// Level 9 would need a ninth entry and the list has two. The look must fall back to yaw 0 and log
// it, not read past the end.
TEST(LookRotation, AMissingSpawnEntryFacesYawZero) {
    ControlWorld t;
    t.prefs().setInt("levelSelected", 9);
    auto* look = t.world().createObject("FPS Camera")->addComponent<SmoothMouseLook>();
    look->spawnRotation = {10, 20};
    t.step(1, 0.02f);
    EXPECT_FLOAT_EQ(look->currentRotation, 0);
    EXPECT_TRUE(log::contains("no spawnRotation entry for level 9"));
}

TEST(LookRotation, FreezesItsBodyShowsTheCursorAndFreesItWhilePaused) {
    ControlWorld t;
    t.prefs().setInt("levelSelected", 1);
    Input& input = t.world().input();
    input.setCursorVisible(false);
    SceneObject* rig = t.world().createObject("FPS Camera");
    auto* body = rig->addComponent<Rigidbody>();
    // Without this the body would fall during the steps.
    body->useGravity = false;
    rig->addComponent<SmoothMouseLook>()->spawnRotation = {0};
    t.step(1, 0.02f);
    EXPECT_TRUE(body->freezeRotation) << "physics never turns the view";
    EXPECT_TRUE(input.cursorVisible()) << "shown when the look starts";

    // Hidden and locked again after the start, so the next two steps show separately that playing
    // leaves the cursor alone and that a time scale of 0 releases it.
    input.setCursorVisible(false);
    input.setCursorLocked(true);
    t.step(1, 0.02f);
    EXPECT_TRUE(input.cursorLocked()) << "left alone while playing";
    t.world().time().timeScale = 0;
    t.step(1, 0.02f);
    EXPECT_FALSE(input.cursorLocked());
    EXPECT_TRUE(input.cursorVisible());
}

namespace {

// The camera rig: "FPS Camera" (turned by the look) holding "Main Camera" with the kick.
struct RigWorld : ControlWorld {
    // Runs after ControlWorld's constructor, so the player and the walker already exist. The
    // walker's mainObject is emptied.
    RigWorld() {
        rig = world().createObject("FPS Camera");
        camera = world().createObject("Main Camera", rig);
        camera->setTag("MainCamera");
        camera->addComponent<Camera>();
        kick = camera->addComponent<CameraKick>();
        kick->playerObj = player;
        walker->mainObject = ObjectRef();
    }
    SceneObject* rig;
    SceneObject* camera;
    CameraKick* kick;
};

}  // namespace

// The anchor is the player's position plus the walker's lean, except inside the snap window, where
// the lean is left out.
TEST(CameraPlacement, SnapWindowReturnSpeedAndPause) {
    RigWorld t;
    auto* recentering = t.player->addComponent<kit::WorldRecentering>();
    // Puts the last shift at time 0, so the first step, at 0.02 s, falls inside the snap window.
    recentering->lastShiftTime = 0;
    t.walker->leanPos = 1;
    t.player->setPosition({3, 0, 0});
    t.step(1, 0.02f);
    EXPECT_EQ(t.kick->tempLerpPos, glm::vec3(3, 0, 0)) << "snap window: exactly the player, no lean";
    EXPECT_EQ(t.camera->position(), glm::vec3(3, 0, 0));
    EXPECT_FLOAT_EQ(t.kick->returnSpeed, 32) << "first second after the load";
    t.run(1.2, 0.02f);
    EXPECT_FLOAT_EQ(t.kick->returnSpeed, 4);
    // The player's x of 3 plus a lean of 1, with the camera unturned.
    EXPECT_NEAR(t.kick->targetPos.x, 4, 1e-5) << "outside the window the lean shifts the anchor sideways";

    const glm::vec3 placed = t.camera->position();
    const float dip = t.kick->landValue;
    t.world().time().timeScale = 0;
    // The player is moved while time stands still; a camera that followed it would leave the
    // stored place.
    t.player->setPosition({10, 0, 0});
    t.run(1, 0.02f);
    EXPECT_EQ(t.camera->position(), placed);
    EXPECT_EQ(t.kick->landValue, dip);
}

// Zooming halves only the gun's share: landValue reaches about -3.6 either way, while gunDown, a
// hundredth of it, reaches -0.036 unzoomed and -0.018 zoomed.
TEST(CameraPlacement, LandingDipFallsAndRisesAndIsHalvedWhenZoomed) {
    for (bool zoomed : {false, true}) {
        RigWorld t;
        t.character->zoomed = zoomed;
        // Both start at 0, so a dip that never happens leaves 0 and fails the checks below.
        float lowest = 0;
        float lowestGun = 0;
        // Every level begins with a dip: the player stands on the ground, the cycle armed.
        for (int i = 0; i < 25; ++i) {
            t.step(1, 0.02f);
            lowest = std::min(lowest, t.kick->landValue);
            lowestGun = std::min(lowestGun, t.kick->gunDown);
        }
        // The lowest point is sampled once a frame and can fall between two frames, hence the wide
        // tolerance.
        EXPECT_NEAR(lowest, -3.6f, 0.25f);
        EXPECT_NEAR(lowestGun, zoomed ? -0.018f : -0.036f, 0.003f);
        EXPECT_EQ(t.kick->landValue, 0) << "set to exactly 0 once the dip is over";
        EXPECT_EQ(t.sights->landingOffset, t.kick->gunDown);

        // A short fall does not re-arm; a jump does, and the next landing dips again.
        t.walker->fallingDistance = 1;
        t.run(0.5, 0.02f);
        // landState true means the landing has been used up; it must turn false before another dip
        // can start.
        EXPECT_TRUE(t.kick->landState);
        t.walker->jumping = true;
        t.step(1, 0.02f);
        EXPECT_FALSE(t.kick->landState);
        t.walker->jumping = false;
        t.walker->fallingDistance = 0;
        // 0.1 s is well inside the dip, which is over within the 0.5 s of the loop above.
        t.run(0.1, 0.02f);
        EXPECT_LT(t.kick->landValue, 0);
    }
}
