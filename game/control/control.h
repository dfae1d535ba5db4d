#pragma once
// Player control: the touch control surface, the action record the kit reads,
// the camera placement and the look rotation.

#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"
#include "kit/character/character.h"
#include "kit/controls/controls.h"

namespace game {

class SlowMotion;

/// What the latest shot of the touch surface did, for the HUD's feedback.
struct ShotReport {
    enum class Outcome { None, Miss, Surface, Target, Hostage };
    Outcome outcome = Outcome::None;
    glm::vec3 point{0};       // where the ray stopped, world units; unused for Miss
    glm::vec3 normal{0, 1, 0};
    engine::ObjectRef target;  // the object hit, for Target and Hostage
    int serial = 0;           // one more for every shot, so a reader sees each once
};

/// Why the touch surface ended the level, if it did.
enum class SurfaceFailure { None, OutOfShots, HostageHit };

/// Turns the on-screen controls into the player's actions; sits on
/// "GameManager". Owns the level's ammunition budget and the shot test.
class FPSPlayerController : public engine::Component {
public:
    float xValue = 0, yValue = 0;  // joystick, written by the on-screen joystick
    float xLook = 0, yLook = 0;    // touch-pad drag in pixels since the action record last took it
    engine::ObjectRef player;
    engine::ObjectRef fpsWeaponContainer;
    engine::ObjectRef weaponActive;  // the muzzle
    bool fireHold = false, jumpHold = false, jumpPress = false, reloadPress = false;
    bool changeWeapon = false, actionPress = false, sprintHold = false;
    int Ammo = 0;
    engine::Ref<engine::Text> Ammo_txt;

    static void bind(engine::ClassBuilder<FPSPlayerController>& b);

    void OnPointerDownShootButton();
    void OnPointerUpShootButton() { fireHold = false; }
    void OnPointerDownJumpButton() { jumpHold = true; }
    void OnPointerUpJumpButton() { jumpHold = false; }
    void JumpButtonPressed();
    void OnPointerDownSprintButton() { sprintHold = true; }
    void OnPointerUpSprintButton() { sprintHold = false; }
    void ReloadButtonPressed();
    void ChangeWeaponPressed();
    void OnPointerDownActionButton() { actionPress = true; }
    void OnPointerUpActionButton() { actionPress = false; }
    void ZoomInAndOut();

    engine::Routine Equip();
    engine::Routine MakeJumpFalse();
    engine::Routine MakeReloadFalse();
    engine::Routine MakeChangeWeaponFalse();
    engine::Routine LevelFail();

    void onStarted() override;
    void onUpdate() override;

    /// What a shot fired now would meet: Miss with no weapon or nothing ahead,
    /// Target for a breakable target, Hostage for the hostage, else Surface.
    /// Casts the shot's own ray, so it agrees with the next press of FIRE.
    ShotReport::Outcome aim();
    /// The same, from one cast, and point := where the ray stops, in world
    /// units (200 units ahead of the muzzle when it meets nothing; left as it
    /// was without a muzzle).
    ShotReport::Outcome aim(glm::vec3& point);

    /// The latest shot; serial 0 before the first.
    const ShotReport& lastShot() const { return m_lastShot; }
    /// Set when a shoot press found no shots left or a shot hit the hostage.
    SurfaceFailure failure() const { return m_failure; }

private:
    void JoystickControl();
    /// The shot's ray from the muzzle; false when there is no muzzle or it meets nothing.
    bool castShot(engine::RaycastHit& hit);
    bool m_reportedTargetWithoutBreak = false;
    ShotReport m_lastShot;
    SurfaceFailure m_failure = SurfaceFailure::None;
};

/// Desktop keys in a level, through the touch surface on the same object as
/// the on-screen controls go: the walking keys move the stick's values (while
/// the on-screen stick is idle), and run, jump, reload and zoom call the
/// surface's button operations. The mouse stays a finger.
class DesktopKeys : public engine::Component {
public:
    static void bind(engine::ClassBuilder<DesktopKeys>&) {}
    void onStarted() override;
    void onUpdate() override;

private:
    engine::Ref<FPSPlayerController> m_surface;
    bool m_walking = false;  // the keys wrote the stick's values last frame
};

/// The action record of the player, refilled every frame from the touch
/// surface on "GameManager" and the named inputs.
class InputControl : public engine::Component, public kit::ActionRecord {
public:
    /// Degrees the view turns per dp of drag at look sensitivity 1, unzoomed:
    /// 100 dp turn 10 degrees on every screen, whatever the frame rate. The look
    /// values are this times the drag in dp, the player's sensitivity, the sights'
    /// zoom scale and, over a target with aim friction on, kAimFriction.
    static constexpr float kDegreesPerDp = 0.1f;
    /// The share of the turn kept while the crosshair is over a target.
    static constexpr float kAimFriction = 0.6f;

    static void bind(engine::ClassBuilder<InputControl>& b);
    void onUpdate() override;

private:
    bool m_reportedMissing = false;
};

/// Places the main camera after every frame's updates: smoothed follow, lean,
/// head bob, weapon kick, strafe roll and the landing dip.
class CameraKick : public engine::Component, public kit::CameraRig {
public:
    engine::ObjectRef playerObj;
    engine::ObjectRef myTransform;
    float CameraYawAmt = 0, CameraPitchAmt = 0, CameraRollAmt = 0;
    float returnSpeed = 4;
    bool landState = false;
    float landStartTime = 0, landElapsedTime = 0;
    float landTime = 0.35f;
    float landAmt = 20;
    float landValue = 0;
    float gunDown = 0;
    glm::vec3 tempLerpPos{0};
    glm::vec3 dampVel{0};
    float camSmoothSpeed = 0.075f;
    float lerpSpeedAmt = 0;
    engine::ObjectRef playerObjTransform;
    engine::ObjectRef mainCameraTransform;
    glm::vec3 targetPos{0};
    float strafeRollAmt = 0;

    static void bind(engine::ClassBuilder<CameraKick>& b);
    engine::SceneObject* followedPlayer() const override { return playerObj.get(); }
    void onStarted() override;
    void onLateUpdate() override;

private:
    engine::Ref<kit::Walker> m_walker;
    engine::Ref<kit::Sights> m_sights;
    engine::Ref<kit::WorldRecentering> m_recentering;
    engine::Ref<SlowMotion> m_slowMotion;  // the level's, kept from the start
};

/// Turns the view (the camera's parent) from the look values, within limits,
/// starting each level facing that level's direction.
class SmoothMouseLook : public engine::Component, public kit::LookRecoil {
public:
    engine::Ref<InputControl> InputComponent;
    engine::ObjectRef playerObj;
    std::vector<float> spawnRotation;
    float currentRotation = 0;
    float sensitivity = 1;     // the scene's factor on the look values, which come in degrees
    float sensitivityAmt = 1;
    float minimumX = -90, maximumX = 90;
    float minimumY = -85, maximumY = 85;
    float rotationX = 0, rotationY = 0;
    float inputY = 0;
    float smoothSpeed = 5;
    glm::quat originalRotation{1, 0, 0, 0};
    engine::ObjectRef myTransform;
    float recoilX = 0, recoilY = 0;

    static void bind(engine::ClassBuilder<SmoothMouseLook>& b);
    /// angle reduced by a floating remainder of 360 (sign kept), then clamped.
    static float ClampAngle(float angle, float min, float max);
    /// Adds the weapon's kick, in degrees, scaled by the sights' zoom so that a
    /// zoomed shot throws the picture no further than an unzoomed one.
    void addRecoil(float x, float y) override;

    void onStarted() override;
    void onUpdate() override;

private:
    engine::Ref<SlowMotion> m_slowMotion;  // the level's, kept from the start
};

/// The on-screen joystick of the level: writes its axes into the touch surface
/// on "GameManager" on every drag, and zeros them on release.
class MoveStick : public kit::VirtualJoystick {
public:
    static void bind(engine::ClassBuilder<MoveStick>& b) { bindFields(b); }
    void dragged() override;
    void released() override;
    /// Between touches, takes up the player's joystick mode and dead zone.
    void onUpdate() override;
};

/// The on-screen look pad of the level: adds every move of its finger to the
/// touch surface's look values, which the action record takes once a frame.
class LookPad : public kit::TouchPad {
public:
    static void bind(engine::ClassBuilder<LookPad>& b) { bindFields(b); }
    void dragged() override;
};

/// The standard critically damped spring step towards target over about
/// smoothTime seconds; velocity carries over between calls.
glm::vec3 smoothDamp(glm::vec3 current, glm::vec3 target, glm::vec3& velocity, float smoothTime, float dt);

}  // namespace game
