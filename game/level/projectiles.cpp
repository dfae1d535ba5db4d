#include "engine/log/log.h"
#include "game/level/level.h"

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
        angles.x = 90;
        object().setLocalEulerAngles(angles);
        m_aimed = true;
    }
    startRoutine(DestroyBullet());
}

void BulletLogic::onUpdate() {
    const glm::vec3 direction = m_aimed ? object().up() : object().forward();
    object().setPosition(object().position() + direction * (100 * world().time().deltaTime));
}

Routine BulletLogic::DestroyBullet() {
    co_await waitSeconds(destroyTime);
    world().destroy(&object());
}

void BulletsDamage::onCollisionEnter(const Collision&) { world().destroy(&object()); }

}  // namespace game
