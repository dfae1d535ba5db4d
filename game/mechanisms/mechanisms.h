#pragma once
// Level mechanisms: hazards and animated props.

#include "engine/physics/physics.h"
#include "engine/scene/object.h"

namespace game {

/// Spins its object about its local y axis at speed degrees per second.
class Rotate : public engine::Component {
public:
    float speed = 0;
    static void bind(engine::ClassBuilder<Rotate>& b);
    void onUpdate() override;
};

/// Spins its object about its local x axis at 20 degrees per second.
class WheelRotate : public engine::Component {
public:
    static void bind(engine::ClassBuilder<WheelRotate>&) {}
    void onUpdate() override;
};

/// Turns a globe slowly about its local up axis: 3 degrees per second.
class Worldmap : public engine::Component {
public:
    static void bind(engine::ClassBuilder<Worldmap>&) {}
    void onUpdate() override;
};

/// Spins its object about its local x axis at angleX degrees per second.
class TurnAndMove : public engine::Component {
public:
    float angleX = 45;
    static void bind(engine::ClassBuilder<TurnAndMove>& b);
    void onUpdate() override;
};

/// Keeps its object facing the main camera, turning about the vertical only.
class BillboardLaub : public engine::Component {
public:
    engine::ObjectRef mainCamTransform;
    engine::ObjectRef cachedTransform;
    static void bind(engine::ClassBuilder<BillboardLaub>& b);
    void onStarted() override;
    void onUpdate() override;
};

/// A trigger volume that crushes the player once.
class ElevatorCrushCollider : public engine::Component {
public:
    engine::AssetRef squishSnd;
    bool fxPlayed = false;

    static void bind(engine::ClassBuilder<ElevatorCrushCollider>& b);
    void onTriggerEnter(engine::Collider& other) override;
};

/// A trigger volume that switches another trigger on when anything enters it.
class EdgeClimbTriggerActivate : public engine::Component {
public:
    engine::Ref<engine::BoxCollider> triggerToActivate;

    static void bind(engine::ClassBuilder<EdgeClimbTriggerActivate>& b);
    void onTriggerEnter(engine::Collider& other) override;
};

/// Turns the children of its object into a chain of hinged links hanging from
/// a fixed anchor on the object itself.
class Rope : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rBody;

    static void bind(engine::ClassBuilder<Rope>& b);
    void onStarted() override;
};

/// Spins object about one of its own axes by degrees.
void spinLocal(engine::SceneObject& object, glm::vec3 axis, float degrees);

}  // namespace game
