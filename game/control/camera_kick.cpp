/*
 * Moves the main camera late in the frame and adds the weapon kick, lean, strafe roll and landing
 * dip. onStarted caches the player's components, and onLateUpdate tests each before use, so a
 * missing one drops its effect. Each frame first settles the view's time step, then the smoothed
 * anchor, the camera's position, its angles and last the dip passed to the sights. The anchor, its
 * velocity and the dip's state carry over between frames, so the steps depend on their order.
 */
#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/camera/camera.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/base/player_settings.h"

namespace game {

using namespace engine;

glm::vec3 smoothDamp(glm::vec3 current, glm::vec3 target, glm::vec3& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // Approximates exp(-x) and stays between 0 and 1 for any positive step, so a long frame cannot
    // blow up. With smoothTime 0.075 and dt 1/60, x is 0.444 and decay about 0.641.
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const glm::vec3 change = current - target;
    const glm::vec3 temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    glm::vec3 output = target + (change + temp) * decay;
    // Never overshoot the target.
    if (glm::dot(target - current, output - target) > 0) {
        output = target;
        // output already equals target, so this gives zero and the next step starts from rest; the
        // dt test avoids 0 / 0.
        velocity = dt > 0 ? (output - target) / dt : glm::vec3(0);
    }
    return output;
}

void CameraKick::bind(ClassBuilder<CameraKick>& b) {
    b.field("gun", &CameraKick::gun)
        .field("playerObj", &CameraKick::playerObj)
        .field("myTransform", &CameraKick::myTransform)
        .field("CameraYawAmt", &CameraKick::CameraYawAmt)
        .field("CameraPitchAmt", &CameraKick::CameraPitchAmt)
        .field("CameraRollAmt", &CameraKick::CameraRollAmt)
        .field("bobAngles", &CameraKick::bobAngles)
        .field("returnSpeed", &CameraKick::returnSpeed)
        .field("landState", &CameraKick::landState)
        .field("landStartTime", &CameraKick::landStartTime)
        .field("landElapsedTime", &CameraKick::landElapsedTime)
        .field("landTime", &CameraKick::landTime)
        .field("landAmt", &CameraKick::landAmt)
        .field("landValue", &CameraKick::landValue)
        .field("gunDown", &CameraKick::gunDown)
        .field("dampOriginX", &CameraKick::dampOriginX)
        .field("dampOriginY", &CameraKick::dampOriginY)
        .field("tempLerpPos", &CameraKick::tempLerpPos)
        .field("dampVel", &CameraKick::dampVel)
        .field("camSmoothSpeed", &CameraKick::camSmoothSpeed)
        .field("lerpSpeedAmt", &CameraKick::lerpSpeedAmt)
        .field("playerObjTransform", &CameraKick::playerObjTransform)
        .field("mainCameraTransform", &CameraKick::mainCameraTransform)
        .field("targetPos", &CameraKick::targetPos)
        .field("strafeRollAmt", &CameraKick::strafeRollAmt);
}

void CameraKick::onStarted() {
    myTransform = &object();
    playerObjTransform = playerObj;
    if (Camera* cam = Camera::main(world())) mainCameraTransform = &cam->object();
    if (SceneObject* p = playerObj.get()) {
        m_walker = p->component<kit::Walker>();
        m_sights = p->component<kit::Sights>();
        m_recentering = p->component<kit::WorldRecentering>();
    }
    m_slowMotion = SlowMotion::of(world());
}

void CameraKick::onLateUpdate() {
    const Time& t = world().time();
    const float dt = t.deltaTime;
    // A paused frame ends here, before the divisions by the time scale; the negated tests turn
    // away NaN as well.
    if (!(t.timeScale > 0) || !(dt > 0)) return;
    SceneObject* player = playerObj.get();
    SceneObject* me = myTransform.get();
    if (!player || !me) return;
    const kit::Walker* walker = m_walker.get();
    const float now = static_cast<float>(t.time);
    // A slow motion leaves the view and its kick at their normal pace: this
    // frame's time without it, and the kick clip's next frame at full speed.
    const SlowMotion* slow = m_slowMotion.get();
    const float viewDt = slow ? dt / slow->frameSlowdown() : dt;

    // 2. Without a kick animation playing, no kick.
    Animation* animation = object().component<Animation>();
    if (animation) animation->speed = slow ? 1 / slow->slowdown() : 1.0f;
    // The amounts are added to the camera's angles every frame below, so leftovers from a finished
    // clip would keep turning it.
    if (!animation || !animation->isPlaying()) CameraYawAmt = CameraPitchAmt = CameraRollAmt = 0;

    // 3. Anchor: snap right after a world shift, else smooth towards the player.
    const kit::WorldRecentering* recentering = m_recentering.get();
    const float lastShift = recentering ? recentering->lastShiftTime : -1e9f;
    // The window stretches as time slows: 0.3 at normal speed, 0.6 at a time scale of 0.5.
    if (now < lastShift + 0.3f / t.timeScale) {
        tempLerpPos = targetPos = player->position();
    } else {
        const bool removedRoot = recentering && recentering->removeTemplateRoot;
        const SceneObject* normalParent = removedRoot ? nullptr : walker ? walker->mainObject.get() : nullptr;
        // This is a smoothing time, so smaller follows more tightly: a player under any parent but
        // the expected one gets 0.025.
        const float s = player->parent() == normalParent ? camSmoothSpeed : 0.025f;
        // Eases towards s by at most viewDt a frame, so going from 0.075 to 0.025 takes 0.05
        // seconds instead of jumping.
        lerpSpeedAmt = lerpSpeedAmt + std::clamp(s - lerpSpeedAmt, -viewDt, viewDt);
        targetPos = player->position() + player->right() * (walker ? walker->leanPos : 0.0f);
        tempLerpPos = smoothDamp(tempLerpPos, targetPos, dampVel, lerpSpeedAmt, viewDt);
    }

    // 4. Camera position, with the head bob.
    const glm::vec3 p = tempLerpPos + player->right() * dampOriginX + glm::vec3(0, dampOriginY, 0);
    SceneObject* cam = mainCameraTransform.get();
    if (cam) {
        // The parent moves first because it carries the camera along; the camera's own position is
        // then set on top.
        if (SceneObject* parent = cam->parent()) parent->setPosition(p);
        cam->setPosition(p);
    }

    // 5, 6.
    returnSpeed = t.timeSinceLevelLoad < 1 ? 32.0f : 4.0f;
    const kit::Sights* sights = m_sights.get();
    strafeRollAmt = sights ? (walker && walker->sprintActive ? sights->sprintStrafeRoll : sights->walkStrafeRoll) : 0.0f;

    // 7. The kick springs back towards rest.
    me->setLocalRotation(glm::slerp(me->localRotation(), glm::quat(1, 0, 0, 0), std::clamp(viewDt * returnSpeed, 0.0f, 1.0f)));

    // 8. This frame's angle offsets. Through the sights the kick's pitch and yaw
    // shrink with the view, so the picture jumps no further than unzoomed; a roll
    // turns the picture about its centre by the same amount at any zoom.
    if (cam) {
        // Reduced motion keeps a quarter of the kick's angles.
        const bool calm = world().hasPrefs() && PlayerSettings::load(world().prefs()).reducedMotion;
        const float kick = calm ? 0.25f : 1.0f;
        const float lean = walker ? walker->leanAmt : 0.0f;
        const float sideways = walker ? walker->inputX : 0.0f;
        const float zoom = sights ? sights->pictureScale() : 1.0f;
        glm::vec3 e = cam->localEulerAngles();
        // The factor 75 makes the kick independent of frame rate: a frame of 1/75 second adds
        // exactly the pitch amount, before the reduced-motion and zoom factors.
        e.x = e.x - bobAngles.x + CameraPitchAmt * kick * zoom * viewDt * 75;
        e.y = e.y + bobAngles.y + CameraYawAmt * kick * zoom * viewDt * 75;
        // Only the kick's roll shrinks with reduced motion; lean and strafe roll keep their full
        // strength.
        e.z = e.z - bobAngles.z + CameraRollAmt * kick * viewDt * 75 - 3 * lean * viewDt * returnSpeed -
              sideways * strafeRollAmt * viewDt * returnSpeed;
        cam->setLocalEulerAngles(e);
    }

    // 9. The landing dip.
    landElapsedTime = now - landStartTime;
    const bool grounded = walker && walker->fallingDistance < 1.25f && !walker->jumping;
    if (grounded) {
        // landState lets one landing stamp the start time once. It is released only off the ground
        // and after landTime, so a short bounce does not restart the dip.
        if (!landState) {
            landStartTime = now;
            landState = true;
        }
    } else if (landState && landElapsedTime >= landTime) {
        landState = false;
    }
    if (landElapsedTime < landTime) {
        // Sinks for the first half and rises for the second: with landAmt 20 and landTime 0.35 it
        // reaches about -3.5, which makes gunDown about -0.036, or -0.018 when zoomed.
        landValue += (landElapsedTime <= landTime * 0.5f ? -landAmt : landAmt) * dt;
    } else {
        // Clears what uneven frame steps leave over, so the error does not build up from landing
        // to landing.
        landValue = 0;
    }
    const auto* character = player->component<kit::PlayerCharacter>();
    gunDown = landValue / (character && character->zoomed ? 192.0f : 96.0f);
    if (kit::Sights* s = m_sights.get()) s->landingOffset = gunDown;
}

}  // namespace game
