#include "kit/character/character.h"

#include <algorithm>

#include "engine/log/log.h"

namespace kit {

using namespace engine;

void Walker::bind(ClassBuilder<Walker>& b) {
    b.field("walkSpeed", &Walker::walkSpeed)
        .field("sprintSpeed", &Walker::sprintSpeed)
        .field("jumpSpeed", &Walker::jumpSpeed)
        .field("leanDistance", &Walker::leanDistance)
        .field("mainObject", &Walker::mainObject)
        .field("leanPos", &Walker::leanPos)
        .field("leanAmt", &Walker::leanAmt)
        .field("inputX", &Walker::inputX)
        .field("sprintActive", &Walker::sprintActive)
        .field("fallingDistance", &Walker::fallingDistance)
        .field("jumping", &Walker::jumping);
}

void Sights::bind(ClassBuilder<Sights>& b) {
    b.field("defaultFov", &Sights::defaultFov)
        .field("walkStrafeRoll", &Sights::walkStrafeRoll)
        .field("sprintStrafeRoll", &Sights::sprintStrafeRoll)
        .field("landingOffset", &Sights::landingOffset);
}

void WorldRecentering::bind(ClassBuilder<WorldRecentering>& b) {
    b.field("lastShiftTime", &WorldRecentering::lastShiftTime).field("removeTemplateRoot", &WorldRecentering::removeTemplateRoot);
}

void PlayerCharacter::bind(ClassBuilder<PlayerCharacter>& b) {
    b.field("hitPoints", &PlayerCharacter::hitPoints_)
        .field("maximumHitPoints", &PlayerCharacter::maximumHitPoints_)
        .field("zoomed", &PlayerCharacter::zoomed)
        .field("dead", &PlayerCharacter::dead);
}

void PlayerCharacter::applyDamage(float amount) {
    if (dead) return;
    hitPoints_ -= amount;
    if (hitPoints_ <= 0) {
        hitPoints_ = 0;
        die();
    }
}

void PlayerCharacter::heal(float amount) { hitPoints_ = std::min(maximumHitPoints_, hitPoints_ + amount); }

void PlayerCharacter::die() {
    dead = true;
    log::info("player died");
    world().loadScene(world().activeScene());
}

void registerCharacter() {
    registry().add<PlayerCharacter>("PlayerCharacter");
    registry().add<Walker>("Walker");
    registry().add<Sights>("Sights");
    registry().add<WorldRecentering>("WorldRecentering");
}

}  // namespace kit
