#include "engine/audio/audio.h"
#include "game/mechanisms/mechanisms.h"
#include "kit/character/character.h"

namespace game {

using namespace engine;

void ElevatorCrushCollider::bind(ClassBuilder<ElevatorCrushCollider>& b) {
    b.field("squishSnd", &ElevatorCrushCollider::squishSnd)
        .field("fxPlayed", &ElevatorCrushCollider::fxPlayed)
        .authoring([](SceneObject& o) {
            // The hazard always works on a trigger volume: a box unless the author gives another.
            if (o.component<Collider>()) return;
            o.addComponent<BoxCollider>()->isTrigger = true;
        });
}

void ElevatorCrushCollider::onTriggerEnter(Collider& other) {
    SceneObject& entering = other.object();
    if (entering.tag() != "Player") return;
    kit::PlayerVitals* player = entering.component<kit::PlayerVitals>();
    if (!player || fxPlayed) return;
    player->applyDamage(player->maximumHitPoints() + 1);
    if (!squishSnd.path.empty()) playClipAtPoint(world(), squishSnd, entering.position(), 0.75f);
    fxPlayed = true;
}

void EdgeClimbTriggerActivate::bind(ClassBuilder<EdgeClimbTriggerActivate>& b) {
    b.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate);
}

void EdgeClimbTriggerActivate::onTriggerEnter(Collider&) {
    if (BoxCollider* trigger = triggerToActivate.get()) trigger->setEnabled(true);
}

void Rope::bind(ClassBuilder<Rope>& b) { b.field("rBody", &Rope::rBody); }

void Rope::onStarted() {
    auto* anchor = object().addComponent<Rigidbody>();
    anchor->setKinematic(true);
    rBody = anchor;
    Rigidbody* previous = anchor;
    const std::vector<SceneObject*> links = object().children();
    for (SceneObject* link : links) {
        // A joint needs a dynamic body of its own to swing.
        Rigidbody* body = link->component<Rigidbody>();
        if (!body) body = link->addComponent<Rigidbody>();
        auto* joint = link->addComponent<HingeJoint>();
        // Re-enabled so the joint is made with its connection, not to the world.
        joint->setEnabled(false);
        joint->connectedBody = previous;
        joint->useSpring = true;
        joint->setEnabled(true);
        previous = body;
    }
}

}  // namespace game
