/*
 * Turns the look input of the player's InputControl into a smoothed view rotation and works weapon
 * recoil into it. onStarted finds the player through the main camera's CameraKick and fixes the
 * level's starting yaw; onUpdate then builds a target on top of that yaw and blends towards it.
 * addRecoil feeds recoilX and recoilY, which stay apart from the input angles until onUpdate finds
 * them past a limit.
 */
#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "game/base/level_manifest.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"

namespace game {

using namespace engine;

void SmoothMouseLook::bind(ClassBuilder<SmoothMouseLook>& b) {
    b.field("InputComponent", &SmoothMouseLook::InputComponent)
        .field("playerObj", &SmoothMouseLook::playerObj)
        .field("spawnRotation", &SmoothMouseLook::spawnRotation)
        .field("currentRotation", &SmoothMouseLook::currentRotation)
        .field("sensitivity", &SmoothMouseLook::sensitivity)
        .field("sensitivityAmt", &SmoothMouseLook::sensitivityAmt)
        .field("minimumX", &SmoothMouseLook::minimumX)
        .field("maximumX", &SmoothMouseLook::maximumX)
        .field("minimumY", &SmoothMouseLook::minimumY)
        .field("maximumY", &SmoothMouseLook::maximumY)
        .field("rotationX", &SmoothMouseLook::rotationX)
        .field("rotationY", &SmoothMouseLook::rotationY)
        .field("inputY", &SmoothMouseLook::inputY)
        .field("smoothSpeed", &SmoothMouseLook::smoothSpeed)
        .field("originalRotation", &SmoothMouseLook::originalRotation)
        .field("myTransform", &SmoothMouseLook::myTransform)
        .field("recoilX", &SmoothMouseLook::recoilX)
        .field("recoilY", &SmoothMouseLook::recoilY);
}

// fmod keeps the sign of the angle, so 370 becomes 10 and -370 becomes -10 before the limits
// apply. min must not be greater than max, as std::clamp requires.
float SmoothMouseLook::ClampAngle(float angle, float min, float max) {
    return std::clamp(std::fmod(angle, 360.0f), min, max);
}

void SmoothMouseLook::addRecoil(float x, float y) {
    const SceneObject* player = playerObj.get();
    const auto* sights = player ? player->component<kit::Sights>() : nullptr;
    const float scale = sights ? sights->pictureScale() : 1.0f;
    recoilX += x * scale;
    recoilY += y * scale;
}

void SmoothMouseLook::onStarted() {
    // Without a CameraKick, playerObj keeps the value it had. This comes before the InputComponent
    // lookup, which goes through playerObj.
    if (Camera* cam = Camera::main(world()))
        if (auto* kick = cam->object().component<CameraKick>()) playerObj = kick->playerObj;
    if (SceneObject* p = playerObj.get()) InputComponent = p->component<InputControl>();
    if (auto* body = object().component<Rigidbody>()) body->freezeRotation = true;  // only the look turns the view
    myTransform = &object();
    m_slowMotion = SlowMotion::of(world());
    log::info("Current Level: " + std::to_string(world().prefs().getInt("levelSelected")));
    const std::vector<LevelEntry>& levels = levelManifest(world().dataDir());
    const int level = levelToPlay(world().prefs(), static_cast<int>(levels.size()));
    // A scene that gives no rotations faces each level the way its manifest entry says.
    if (spawnRotation.empty())
        for (const LevelEntry& entry : levels) spawnRotation.push_back(entry.spawnRotation);
    // Levels count from 1 and the list from 0: with five entries, level 3 reads entry 2 and level
    // 6 falls to the warning.
    if (static_cast<std::size_t>(level) <= spawnRotation.size()) {
        currentRotation = spawnRotation[static_cast<std::size_t>(level - 1)];
    } else {
        log::warning("SmoothMouseLook: no spawnRotation entry for level " + std::to_string(level) + ": facing yaw 0");
        currentRotation = 0;
    }
    originalRotation = eulerToQuat({0, currentRotation, 0});
    sensitivityAmt = sensitivity;
    world().input().setCursorVisible(true);
}

void SmoothMouseLook::onUpdate() {
    const Time& t = world().time();
    // The early return also keeps timeScale above zero for the division further down.
    if (!(t.timeScale > 0) || !(t.smoothDeltaTime > 0)) {
        // Paused: the pointer is free for the menu.
        world().input().setCursorLocked(false);
        world().input().setCursorVisible(true);
        return;
    }
    const InputControl* input = InputComponent.get();
    const float lookX = input ? input->lookX : 0.0f;
    const float lookY = input ? input->lookY : 0.0f;
    // A slow motion leaves the look at its normal pace.
    const SlowMotion* slow = m_slowMotion.get();
    // At timeScale 0.3 with a slowdown of 0.3 the pace is 1.
    const float pace = slow ? t.timeScale / slow->slowdown() : t.timeScale;
    const float k = sensitivityAmt * pace;

    rotationX += lookX * k;
    rotationY += lookY * k;
    // The limit minus this frame's step, not minus the accumulated angle.
    if (maximumY - lookY * k < recoilY) {
        rotationY += recoilY;
        recoilY = 0;
    }
    if (maximumX - lookX * k < recoilX) {
        rotationX += recoilX;
        recoilX = 0;
    }
    rotationX = ClampAngle(rotationX, minimumX, maximumX);
    // The limits move by the recoil so that the sum stays in range: with limits of -80 to 80 and
    // recoilY 5, rotationY may run from -85 to 75.
    rotationY = ClampAngle(rotationY, minimumY - recoilY, maximumY - recoilY);
    inputY = rotationY + recoilY;

    const glm::quat yaw = glm::angleAxis(glm::radians(rotationX + recoilX), glm::vec3(0, 1, 0));
    const glm::quat pitch = glm::angleAxis(glm::radians(rotationY + recoilY), glm::vec3(-1, 0, 0));
    const glm::quat target = originalRotation * yaw * pitch;
    // Dividing by timeScale takes the slowdown back out: smoothSpeed 0.5 gives 0.5 for a delta of
    // 1/60 s at normal speed, and also for 0.005 s at timeScale 0.3. The clamp keeps slerp from
    // running past the target.
    const float f = std::clamp(smoothSpeed * t.smoothDeltaTime * 60 / t.timeScale, 0.0f, 1.0f);
    object().setRotation(glm::slerp(object().rotation(), target, f));
    const glm::vec3 e = object().eulerAngles();
    object().setEulerAngles({e.x, e.y, 0});  // no roll
}

}  // namespace game
