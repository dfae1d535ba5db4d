/*
 * Turns a character's ActionRecord into motion and the resulting motion into camera sway.
 * Walker::onUpdate settles the capsule height first, then the speeds, and makes a single
 * controller move; landing, fall distance and blocked jumps are judged from where that move left
 * the body. HeadBob measures horizontal speed, eases it into an intensity, advances a phase by the
 * distance covered and writes the result to the main camera's CameraRig. Walker's verticalSpeed,
 * jumping and m_airTop carry over between frames, so the order of steps matters.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "kit/character/character.h"

namespace kit {

using namespace engine;

namespace {

constexpr float kGroundStick = 2;      // units per second pressed down while grounded, to follow slopes down
constexpr float kMaxFallSpeed = 50;    // units per second
constexpr float kHeightSpeed = 3;      // capsule height change per second when crouching or rising
constexpr float kHeadroomMargin = 0.05f;

// Lands exactly on the target instead of overshooting. maxStep must not be negative, since
// std::clamp needs its bounds in order.
float moveTowards(float current, float target, float maxStep) {
    return current + std::clamp(target - current, -maxStep, maxStep);
}

// Joystick values from outside: anything not a number counts as centred.
float axis(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Walker

void Walker::bind(ClassBuilder<Walker>& b) {
    b.field("walkSpeed", &Walker::walkSpeed)
        .field("sprintSpeed", &Walker::sprintSpeed)
        .field("jumpSpeed", &Walker::jumpSpeed)
        .field("leanDistance", &Walker::leanDistance)
        .field("mainObject", &Walker::mainObject)
        .field("gravity", &Walker::gravity)
        .field("crouchHeight", &Walker::crouchHeight)
        .field("crouchSpeedFactor", &Walker::crouchSpeedFactor)
        .field("leanSpeed", &Walker::leanSpeed)
        .field("leanPos", &Walker::leanPos)
        .field("leanAmt", &Walker::leanAmt)
        .field("inputX", &Walker::inputX)
        .field("sprintActive", &Walker::sprintActive)
        .field("fallingDistance", &Walker::fallingDistance)
        .field("jumping", &Walker::jumping)
        .field("crouched", &Walker::crouched)
        .field("verticalSpeed", &Walker::verticalSpeed);
}

// Takes the first heading with a usable horizontal part: the look view's, then the character's
// own, then world +z.
glm::vec3 Walker::moveForward() const {
    const SceneObject* view = lookView(world());
    for (const SceneObject* o : {view ? view : &object(), static_cast<const SceneObject*>(&object())}) {
        const glm::vec3 f = o->forward();
        const glm::vec3 flat{f.x, 0, f.z};
        // Straight up or down has no yaw to go by.
        if (glm::length(flat) > 1e-3f) return glm::normalize(flat);
    }
    return {0, 0, 1};
}

void Walker::onUpdate() {
    const float dt = world().time().deltaTime;
    // Written as a negation so that a NaN delta is turned away along with zero.
    if (!(dt > 0)) return;
    auto* controller = object().component<CharacterController>();
    if (!controller || !controller->isActiveAndEnabled()) return;
    const ActionRecord* actions = object().component<ActionRecord>();

    const float moveX = actions ? axis(actions->moveX) : 0.0f;
    const float moveY = actions ? axis(actions->moveY) : 0.0f;
    glm::vec2 input{moveX, moveY};
    // A full diagonal (1, 1) becomes about (0.71, 0.71), so it is no faster than straight ahead.
    // Shorter inputs stay as they are, for slow walking.
    if (glm::length(input) > 1) input = glm::normalize(input);
    inputX = moveX;

    // Crouching shrinks the capsule about its centre: the player settles lower
    // under gravity, and rising again is pushed up out of the floor.
    if (!(m_standingHeight > 0)) m_standingHeight = controller->height;
    // A capsule cannot be lower than its two end caps, hence the floor of twice the radius. That
    // floor must not exceed the standing height, or the clamp has no valid range.
    const float low = std::clamp(crouchHeight, 2 * controller->radius, m_standingHeight);
    bool down = actions && actions->crouchHold;
    if (!down && controller->height < m_standingHeight) {
        const glm::vec3 centre = glm::vec3(object().localToWorld() * glm::vec4(controller->center, 1));
        RaycastHit above;
        // Measured from the capsule's centre to where the standing top would be. With a standing
        // height of 1.8 and a present height of 1.0, that is 1.8 - 0.5 + 0.05 = 1.35. A hit keeps
        // the player down.
        const float room = m_standingHeight - controller->height / 2 + kHeadroomMargin;
        down = raycastPast(world(), centre, {0, 1, 0}, room, object(), above);
    }
    controller->height = moveTowards(controller->height, down ? low : m_standingHeight, kHeightSpeed * dt);
    // Stays true until the capsule is back at full height, so sprinting is barred and the slower
    // speed holds during the rise too.
    crouched = down || controller->height < m_standingHeight;

    sprintActive = actions && actions->sprintHold && moveY > 0.1f && !crouched;
    const float speed = sprintActive ? sprintSpeed : walkSpeed * (crouched ? crouchSpeedFactor : 1.0f);
    const glm::vec3 forward = moveForward();
    // Forward turned a quarter about y: (0, 0, 1) gives (1, 0, 0).
    const glm::vec3 right{forward.z, 0, -forward.x};
    const glm::vec3 horizontal = (right * input.x + forward * input.y) * speed;

    // Read before this frame's move, so it tells where the previous one ended.
    const bool wasGrounded = controller->isGrounded();
    if (wasGrounded && verticalSpeed <= 0) {
        // Pressing down as fast as the player walks keeps contact on slopes down to 45 degrees: at
        // 5 units per second across, the ground there drops 5 per second.
        verticalSpeed = -std::max(kGroundStick, glm::length(horizontal));
    } else {
        verticalSpeed = std::max(verticalSpeed - gravity * dt, -kMaxFallSpeed);
    }
    // Comes after the ground press so that jumpSpeed replaces it. The jumping flag stops a held
    // button from firing again before landing; once landed, the held button jumps anew.
    if (wasGrounded && !jumping && actions && (actions->jumpPress || actions->jumpHold)) {
        verticalSpeed = jumpSpeed;
        jumping = true;
    }

    const float before = object().position().y;
    controller->move((horizontal + glm::vec3(0, verticalSpeed, 0)) * dt);
    // Less than half the expected rise counts as blocked: at 6 units per second over 0.02 s,
    // anything under 0.06 of the 0.12.
    const float y = object().position().y;
    // A ceiling ends the rise.
    if (verticalSpeed > 0 && y - before < verticalSpeed * dt * 0.5f) verticalSpeed = 0;

    if (controller->isGrounded()) {
        fallingDistance = 0;
        m_airTop = y;
        // While still rising, contact with the ground is the take-off, not a landing.
        if (verticalSpeed <= 0) jumping = false;
    } else {
        // The fall is measured from the highest point since leaving the ground, not from the
        // ledge: up 1 and then down 3 reads as 3.
        m_airTop = std::max(m_airTop, y);
        fallingDistance = m_airTop - y;
    }

    // Holding both sides cancels out to upright.
    const float lean = (actions && actions->leanRightHold ? 1.0f : 0.0f) - (actions && actions->leanLeftHold ? 1.0f : 0.0f);
    leanAmt = moveTowards(leanAmt, lean, std::max(0.0f, leanSpeed) * dt);
    leanPos = leanAmt * leanDistance;
}

// ---------------------------------------------------------------------------
// HeadBob

void HeadBob::bind(ClassBuilder<HeadBob>& b) {
    b.field("bobAmount", &HeadBob::bobAmount)
        .field("swayAmount", &HeadBob::swayAmount)
        .field("angleAmount", &HeadBob::angleAmount)
        .field("stepLength", &HeadBob::stepLength)
        .field("settleSpeed", &HeadBob::settleSpeed)
        .field("intensity", &HeadBob::intensity)
        .field("phase", &HeadBob::phase);
}

void HeadBob::onUpdate() {
    const float dt = world().time().deltaTime;
    if (!(dt > 0)) return;
    const Walker* walker = object().component<Walker>();
    // The speed that counts as intensity 1; 4 stands in when there is no Walker or its walkSpeed
    // is not positive.
    const float reference = walker && walker->walkSpeed > 0 ? walker->walkSpeed : 4.0f;

    float speed = 0;
    bool grounded = true;
    const glm::vec3 here = object().position();
    if (const auto* controller = object().component<CharacterController>(); controller && controller->isActiveAndEnabled()) {
        const glm::vec3 v = controller->velocity();
        speed = glm::length(glm::vec2(v.x, v.z));
        grounded = controller->isGrounded();
    } else if (m_hasLastPosition) {
        const glm::vec3 d = here - m_lastPosition;
        speed = glm::length(glm::vec2(d.x, d.z)) / dt;
    }
    // Kept up to date even while the controller supplies the speed, so that losing the controller
    // does not show up as a leap.
    m_lastPosition = here;
    m_hasLastPosition = true;
    // A world shift or a teleport is no walk.
    if (!std::isfinite(speed) || speed > 3 * reference) speed = 0;

    const float target = grounded && speed > 0.1f ? std::min(speed / reference, 2.0f) : 0.0f;
    intensity = moveTowards(intensity, target, std::max(0.0f, settleSpeed) * dt);
    constexpr float kTurn = 2 * std::numbers::pi_v<float>;
    if (intensity > 0) {
        // One stepLength advances the phase by pi, so a full turn is two steps, left and right.
        // The wrap keeps the float small and precise on long walks.
        if (stepLength > 0) phase = std::fmod(phase + speed * dt * std::numbers::pi_v<float> / stepLength, kTurn);
    } else {
        phase = 0;  // every walk starts from the middle of the sway
    }

    const Camera* camera = Camera::main(world());
    CameraRig* rig = camera ? camera->object().component<CameraRig>() : nullptr;
    if (!rig) return;
    const float side = std::sin(phase) * intensity;
    // Double the phase gives one bob per step, against one sway per two steps.
    const float step = std::sin(2 * phase) * intensity;
    rig->dampOriginX = side * swayAmount;
    rig->dampOriginY = step * bobAmount;
    rig->bobAngles = {step * angleAmount.x, side * angleAmount.y, side * angleAmount.z};
}

}  // namespace kit
