#pragma once
// The first-person character kit: walking, health, weapons, sights, head bob
// and world recentring. The game talks to it through the pieces declared
// here: it fills the ActionRecord that the kit reads, reads the kit's state
// from these components, and implements CameraRig and LookRecoil for the kit.

#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace engine {
struct RaycastHit;
}

namespace kit {

/// The actions requested this frame, filled by the game every frame and read by
/// the kit's components. "Hold" entries are true while held, "Press" entries in
/// the frame the button went down.
struct ActionRecord {
    bool fireHold = false, reloadPress = false, fireModePress = false, jumpHold = false, jumpPress = false;
    bool crouchHold = false, proneHold = false, sprintHold = false, zoomHold = false;
    bool leanLeftHold = false, leanRightHold = false, useHold = false, holsterPress = false, dropPress = false;
    bool bulletTimePress = false, moveHold = false, movePress = false, throwHold = false, helpPress = false;
    bool pausePress = false, restartHold = false, exitHold = false, selectNextPress = false, selectPrevPress = false;
    bool selectWeap1Press = false, selectWeap2Press = false, selectWeap3Press = false, selectWeap4Press = false;
    bool selectWeap5Press = false, selectWeap6Press = false, selectWeap7Press = false, selectWeap8Press = false;
    bool selectWeap9Press = false, selectWeap0Press = false;
    float mouseWheel = 0;
    bool leftHold = false, rightHold = false, forwardHold = false, backHold = false;
    float deadzone = 0.25f;
    glm::vec2 lookInput{0};
    float moveX = 0, moveY = 0;  // joystick: right and forward positive, about -1..1
    float lookX = 0, lookY = 0;  // degrees the view turns this frame, right and up positive
    bool xboxDpadLeftHold = false, xboxDpadRightHold = false, xboxDpadUpHold = false, xboxDpadDownHold = false;
    bool xboxDpadLeftPress = false, xboxDpadRightPress = false, xboxDpadUpPress = false, xboxDpadDownPress = false;
    bool xbdpLstate = false, xbdpRstate = false, xbdpUstate = false, xbdpDstate = false;
    float xValue = 0, yValue = 0;
    virtual ~ActionRecord() = default;
};

/// What the player's health looks like to the game.
class PlayerVitals {
public:
    virtual ~PlayerVitals() = default;
    /// Current and maximum health, in hit points.
    virtual float hitPoints() const = 0;
    virtual float maximumHitPoints() const = 0;
    /// Takes amount hit points off; at 0 or below the player dies (the kit's business).
    virtual void applyDamage(float amount) = 0;
    /// Adds amount hit points, capped at the maximum.
    virtual void heal(float amount) = 0;
};

/// The camera placement the game does for the kit: the kit's head bob writes
/// its offsets here; the game applies them to the camera.
struct CameraRig {
    engine::ObjectRef gun;
    glm::vec3 bobAngles{0};  // degrees
    float dampOriginX = 0;   // sideways bob offset, units
    float dampOriginY = 0;   // vertical bob offset, units
    /// The player character the camera follows; null when it follows none. Not owned.
    virtual engine::SceneObject* followedPlayer() const { return nullptr; }
    virtual ~CameraRig() = default;
};

/// The view that the kit's weapons kick on each shot.
class LookRecoil {
public:
    virtual ~LookRecoil() = default;
    /// Adds pending recoil in degrees (x horizontal, y vertical, up positive).
    virtual void addRecoil(float x, float y) = 0;
};

/// Moves the player's CharacterController every frame from the ActionRecord on
/// the same object: walking and sprinting relative to the view's yaw, gravity,
/// jumping, crouching and leaning. Without a controller it leaves everything
/// as it is; at time scale 0 it stands still.
class Walker : public engine::Component {
public:
    float walkSpeed = 4;     // units per second
    float sprintSpeed = 7;
    float jumpSpeed = 5;     // initial upward speed
    float leanDistance = 0.4f;
    engine::ObjectRef mainObject;  // the object the player normally hangs under
    float gravity = 9.81f;         // downward acceleration, units per second squared
    float crouchHeight = 1.2f;     // capsule height while crouching, units
    float crouchSpeedFactor = 0.5f;  // walking speed multiplier while crouching
    float leanSpeed = 4;           // leanAmt change per second
    // State, updated by the walker every frame:
    float leanPos = 0;          // sideways distance of the current lean, units
    float leanAmt = 0;          // -1..1
    float inputX = 0;           // sideways movement input, -1..1
    bool sprintActive = false;
    float fallingDistance = 0;  // units fallen since the top of this spell in the air; 0 on the ground
    bool jumping = false;
    bool crouched = false;      // crouching, or not yet stood up again
    float verticalSpeed = 0;    // units per second, up positive

    static void bind(engine::ClassBuilder<Walker>& b);
    /// The unit horizontal forward the walker moves along: the view's yaw
    /// (the object of a LookRecoil at or above the main camera), else the player's.
    glm::vec3 moveForward() const;
    void onUpdate() override;

private:
    float m_standingHeight = 0;  // the controller's height before any crouch; 0 until first seen
    float m_airTop = 0;          // highest point of the current airborne phase
};

/// Head bob: while the player walks on the ground, sways and bobs the camera
/// through the CameraRig on the main camera object, in proportion to speed;
/// settles to exactly zero when the player stands or is in the air.
class HeadBob : public engine::Component {
public:
    float bobAmount = 0.04f;      // vertical bob at walking speed, units
    float swayAmount = 0.03f;     // sideways sway at walking speed, units
    glm::vec3 angleAmount{0.15f, 0.05f, 0.2f};  // pitch, yaw, roll at walking speed, degrees
    float stepLength = 2;         // units walked per vertical bob
    float settleSpeed = 4;        // intensity change per second
    // State:
    float intensity = 0;          // 1 at walking speed, 0 at rest
    float phase = 0;              // radians; a full turn is two steps

    static void bind(engine::ClassBuilder<HeadBob>& b);
    void onUpdate() override;

private:
    glm::vec3 m_lastPosition{0};
    bool m_hasLastPosition = false;
};

/// The sights: eases the main camera's field of view and dips the weapon taken
/// up by landingOffset; keeps the roll settings the camera uses.
class Sights : public engine::Component {
public:
    float defaultFov = 75;        // degrees, the unzoomed field of view the camera eases to
    float walkStrafeRoll = 1;     // degrees per unit of sideways input
    float sprintStrafeRoll = 2;
    float landingOffset = 0;      // weapon dip after a landing, written by the game; negative is down
    float zoomFov = 40;           // degrees, eased to while the PlayerCharacter is zoomed
    float fovSpeed = 8;           // fraction of the remaining difference closed per second

    static void bind(engine::ClassBuilder<Sights>& b);
    /// The unzoomed field of view in degrees: defaultFov as the sights started,
    /// before anything switched it to zoom.
    float normalFov() const { return m_normalFov; }
    /// The field of view the main camera shows now over normalFov(): 1 unzoomed,
    /// 40 / 75 fully zoomed from 75 to 40, in between while the camera eases;
    /// 1 without a camera or a usable field of view. A turn by this fraction of
    /// an angle moves the picture about as far on screen as the whole angle unzoomed.
    float zoomScale() const;
    /// How far the picture moves on screen for a small turn now, over unzoomed:
    /// tan(fov / 2) / tan(normalFov / 2), 0.474 fully zoomed from 75 to 40; 1
    /// where zoomScale() is. A kick scaled by it moves the picture exactly as far
    /// as unzoomed, where zoomScale() would move it about 12% further.
    float pictureScale() const;
    void onStarted() override;
    void onLateUpdate() override;

private:
    engine::ObjectRef m_dipped;  // the weapon object carrying the applied offset
    float m_applied = 0;         // the offset it carries, units
    float m_normalFov = 75;
};

/// World recentring: when the player wanders far, the world is shifted back.
/// Sits on the player.
class WorldRecentering : public engine::Component {
public:
    float lastShiftTime = 0;        // game time of the last shift, seconds
    bool removeTemplateRoot = false;  // the player then has no parent object
    float recenterDistance = 2000;  // units from the origin that trigger a shift

    static void bind(engine::ClassBuilder<WorldRecentering>& b);
    /// Shifts every root object by minus the player's position, so that the
    /// player ends at the origin; records the game time in lastShiftTime.
    void recenter();
    void onStarted() override;
    void onUpdate() override;
};

/// The player: health, death, the zoom state and the use ray. Reads the
/// ActionRecord on its own object.
class PlayerCharacter : public engine::Component, public PlayerVitals {
public:
    float hitPoints_ = 100;
    float maximumHitPoints_ = 100;
    bool zoomed = false;  // aiming down the sights
    bool dead = false;
    float useRange = 2.5f;        // units the use ray reaches from the main camera
    float deathFadeTime = 1.5f;   // seconds of fade to black before the scene reloads

    static void bind(engine::ClassBuilder<PlayerCharacter>& b);
    float hitPoints() const override { return hitPoints_; }
    float maximumHitPoints() const override { return maximumHitPoints_; }
    /// Ignored once dead and for amounts that are not positive.
    void applyDamage(float amount) override;
    /// Ignored once dead and for amounts that are not positive.
    void heal(float amount) override;
    /// The player's death: the kit reloads the current scene through its own fade.
    virtual void die();
    /// Casts the use ray once: on a "Usable" object in front within useRange,
    /// sends "PickUpItem" and then "ActivateObject" upwards from it. True when sent.
    bool use();

    void onUpdate() override;
    void onFixedUpdate() override;
    void onGui(engine::Gui& gui) override;

private:
    engine::Routine reloadAfterFade();
    bool m_zoomWas = false;
    bool m_useSpent = false;  // sent for this press; re-armed on release
    bool m_dying = false;
    double m_deathTime = 0;
};

/// One weapon, on each weapon object under the weapon container. While taken
/// up it is driven by its WeaponManager: shots at fireRate with a muzzle flash,
/// the shot sound, recoil on the view and a camera kick; reloading keeps it
/// busy for a while. Ammunition is the game's business: the weapon never runs dry.
class Weapon : public engine::Component {
public:
    float fireRate = 4;           // shots per second while the trigger is held
    float recoilUp = 1;           // degrees the view climbs per shot
    float recoilSide = 0.5f;      // largest sideways kick per shot, degrees either way
    float reloadTime = 1;         // seconds busy reloading
    float flashTime = 0.05f;      // seconds the muzzle flash shows per shot
    engine::AssetRef shotSound{"audio/shot.ogg"};
    std::string kickClip = "Kick";  // played on the main camera's Animation
    float takeUpTime = 0.35f;     // seconds the weapon takes to rise into place when taken up
    float takeUpDrop = 0.12f;     // units below its place that it rises from
    float kickBack = 0.03f;       // units the weapon jumps back towards the eye on each shot
    float kickTime = 0.12f;       // seconds it takes to settle again
    // State:
    int shotsFired = 0;
    bool reloading = false;

    static void bind(engine::ClassBuilder<Weapon>& b);
    /// This frame's trigger and reload, and the flash and reload timers.
    void operate(const ActionRecord& actions);
    /// One shot now, busy or not.
    void fire();
    /// Starts a reload unless one is under way.
    void reload();
    /// The object named "muzle_flash" below this one, active or not, or nullptr.
    engine::SceneObject* muzzleFlash() const;
    void onEnabled() override;
    void onDisabled() override;

private:
    /// Moves the weapon by this frame's take-up and kick, as a change of offset.
    void animate(double now);
    glm::vec3 m_offset{0};       // the take-up and kick offset the weapon carries now, local units
    double m_takenUpAt = 0;
    double m_shotAt = -1e9;
    double m_flashOff = 0;
    double m_reloadEnd = 0;
    double m_nextShot = 0;
    bool m_fireWas = false;
    bool m_reloadWas = false;
    bool m_pending = false;      // a trigger press not yet answered with a shot
    engine::Handle m_kickless;   // the camera Animation found without the kick clip
};

/// Takes up the weapons under a container one after another and drives the one
/// taken up, from the ActionRecord of the player. Sits on the player or on the
/// container.
class WeaponManager : public engine::Component {
public:
    engine::ObjectRef weaponContainer;  // whose children are the weapons; empty: this object
    engine::ObjectRef playerObj;        // holds the ActionRecord; empty: found from this object
    int currentWeapon = -1;             // index into weapons(), -1 before the first is taken up

    static void bind(engine::ClassBuilder<WeaponManager>& b);
    /// The Weapon children of the container in child order, taken up or not;
    /// pointers valid for this frame.
    std::vector<Weapon*> weapons() const;
    /// The weapon taken up, or nullptr.
    Weapon* activeWeapon() const;
    /// Puts the current weapon away and takes up the next, wrapping round.
    void selectNext();

    void onStarted() override;
    void onUpdate() override;

private:
    bool m_nextWas = false;
};

/// The ActionRecord for a kit component on from: on from or its nearest
/// ancestor holding one, else on the active object tagged "Player"; or nullptr.
ActionRecord* actionsFor(const engine::SceneObject& from);

/// The nearest hit along a ray of maxDistance units that is not on ignored or
/// below it (the player's own capsule, seen from inside).
bool raycastPast(engine::World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance,
                 const engine::SceneObject& ignored, engine::RaycastHit& hit);

/// The view the player looks through: the object holding the LookRecoil at or
/// above the main camera (the game's look rotation), or nullptr.
engine::SceneObject* lookView(engine::World& world);

/// Registers the kit's character classes.
void registerCharacter();

}  // namespace kit
