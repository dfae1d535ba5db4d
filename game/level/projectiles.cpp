/*
 * Moves projectiles and handles the health pickup. A bullet takes its direction once at its start,
 * flies straight on from there and is removed by a timer or, with BulletsDamage on its object, by
 * a collision. A pickup finds its player at its start and heals when PickUpItem is called.
 */
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "game/level/level.h"
#include "kit/character/character.h"

namespace game {

using namespace engine;

void BulletLogic::bind(ClassBuilder<BulletLogic>& b) {
    b.field("player", &BulletLogic::player).field("destroyTime", &BulletLogic::destroyTime).routine("DestroyBullet", &BulletLogic::DestroyBullet);
}

void BulletLogic::onStarted() {
    player = world().findWithTag("Player");
    if (SceneObject* target = player.get()) {
        object().lookAt(target->position(), {0, 1, 0});
        // Pitched down by 90 degrees, the up axis points level at the player.
        glm::vec3 angles = object().localEulerAngles();
        // Overwrites the pitch that lookAt gave and keeps the yaw, so the bullet flies level even
        // if the player stands higher or lower.
        angles.x = 90;
        object().setLocalEulerAngles(angles);
        m_aimed = true;
    }
    startRoutine(DestroyBullet());
}

void BulletLogic::onUpdate() {
    const glm::vec3 direction = m_aimed ? object().up() : object().forward();
    // Scaled by the frame time: a frame of 0.02 s moves the bullet 2 units.
    object().setPosition(object().position() + direction * (100 * world().time().deltaTime));
}

// With the default of 3 s a bullet gets about 300 units far.
Routine BulletLogic::DestroyBullet() {
    co_await waitSeconds(destroyTime);
    world().destroy(&object());
}

void BulletsDamage::onCollisionEnter(const Collision&) { world().destroy(&object()); }

void HealthPickup::bind(ClassBuilder<HealthPickup>& b) {
    b.field("playerObj", &HealthPickup::playerObj)
        .field("myTransform", &HealthPickup::myTransform)
        .field("healthToAdd", &HealthPickup::healthToAdd)
        .field("removeOnUse", &HealthPickup::removeOnUse)
        .field("pickupSound", &HealthPickup::pickupSound)
        .field("fullSound", &HealthPickup::fullSound)
        .operation("PickUpItem", &HealthPickup::PickUpItem);
}

void HealthPickup::onStarted() {
    myTransform = &object();
    // The player is whoever the main camera's rig follows.
    Camera* cam = Camera::main(world());
    const auto* rig = cam ? cam->object().component<kit::CameraRig>() : nullptr;
    // With no camera, rig or followed player, playerObj keeps the value it had.
    if (SceneObject* followed = rig ? rig->followedPlayer() : nullptr) playerObj = followed;
}

void HealthPickup::PickUpItem() {
    SceneObject* player = playerObj.get();
    kit::PlayerVitals* vitals = player ? player->component<kit::PlayerVitals>() : nullptr;
    if (!vitals) return;
    // At full health the item stays for later use and only fullSound is played. An empty sound
    // path means silence.
    if (vitals->hitPoints() < vitals->maximumHitPoints()) {
        vitals->heal(healthToAdd);
        if (!pickupSound.path.empty()) playClipAtPoint(world(), pickupSound, object().position(), 0.75f);
        // Comes last, as the sound above still needs the object's position.
        if (removeOnUse) world().destroy(&object());
    } else if (!fullSound.path.empty()) {
        playClipAtPoint(world(), fullSound, object().position(), 0.75f);
    }
}

}  // namespace game
