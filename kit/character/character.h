#pragma once
// The first-person character kit: walking, health, weapons, sights, head bob
// and world recentring. The game talks to it through the pieces declared
// here: it fills the ActionRecord that the kit reads, reads the kit's state
// from these components, and implements CameraRig and LookRecoil for the kit.

#include <string>

#include "engine/scene/scene.h"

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
    float lookX = 0, lookY = 0;  // degrees-ish look step of this frame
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
    virtual ~CameraRig() = default;
};

/// The view that the kit's weapons kick on each shot.
class LookRecoil {
public:
    virtual ~LookRecoil() = default;
    /// Adds pending recoil in degrees (x horizontal, y vertical, up positive).
    virtual void addRecoil(float x, float y) = 0;
};

/// The first component of object implementing T, or nullptr.
template <class T>
T* findOn(const engine::SceneObject& object) {
    for (const auto& c : object.components())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

inline PlayerVitals* vitalsOf(const engine::SceneObject& object) { return findOn<PlayerVitals>(object); }

/// The walker's state as the camera reads it. The walker moves the player.
class Walker : public engine::Component {
public:
    float walkSpeed = 4;     // units per second
    float sprintSpeed = 7;
    float jumpSpeed = 5;     // initial upward speed
    float leanDistance = 0.4f;
    engine::ObjectRef mainObject;  // the object the player normally hangs under
    // State, updated by the walker every frame:
    float leanPos = 0;          // sideways distance of the current lean, units
    float leanAmt = 0;          // -1..1
    float inputX = 0;           // sideways movement input, -1..1
    bool sprintActive = false;
    float fallingDistance = 0;  // units fallen since leaving the ground
    bool jumping = false;

    static void bind(engine::ClassBuilder<Walker>& b);
};

/// The sights: field of view and the roll and dip settings the camera uses.
class Sights : public engine::Component {
public:
    float defaultFov = 75;        // degrees, the unzoomed field of view the camera eases to
    float walkStrafeRoll = 1;     // degrees per unit of sideways input
    float sprintStrafeRoll = 2;
    float landingOffset = 0;      // weapon dip after a landing, written by the game

    static void bind(engine::ClassBuilder<Sights>& b);
};

/// World recentring: when the player wanders far, the world is shifted back.
class WorldRecentering : public engine::Component {
public:
    float lastShiftTime = 0;        // game time of the last shift, seconds
    bool removeTemplateRoot = false;  // the player then has no parent object

    static void bind(engine::ClassBuilder<WorldRecentering>& b);
};

/// The player: health, death and the zoom state.
class PlayerCharacter : public engine::Component, public PlayerVitals {
public:
    float hitPoints_ = 100;
    float maximumHitPoints_ = 100;
    bool zoomed = false;  // aiming down the sights
    bool dead = false;

    static void bind(engine::ClassBuilder<PlayerCharacter>& b);
    float hitPoints() const override { return hitPoints_; }
    float maximumHitPoints() const override { return maximumHitPoints_; }
    void applyDamage(float amount) override;
    void heal(float amount) override;
    /// The player's death: the kit reloads the current scene through its own fade.
    virtual void die();
};

/// Registers the kit's character classes.
void registerCharacter();

}  // namespace kit
