/*
 * Turns scene objects a little each frame. Four spinners pass a fixed local axis and their speed
 * times deltaTime to one shared helper, so 90 degrees per second over a 0.02 s frame gives 1.8
 * degrees. The billboard finds the main camera once at start and then turns towards it on every
 * update.
 */
#include "engine/camera/camera.h"
#include "game/mechanisms/mechanisms.h"

namespace game {

using namespace engine;

void spinLocal(SceneObject& object, glm::vec3 axis, float degrees) {
    if (degrees == 0) return;  // paused or still: leave the pose bit for bit
    // Multiplying on the right applies the turn in the object's own frame; on the left it would
    // turn about the parent's axis.
    object.setLocalRotation(object.localRotation() * glm::angleAxis(glm::radians(degrees), axis));
}

void Rotate::bind(ClassBuilder<Rotate>& b) { b.field("speed", &Rotate::speed); }
void Rotate::onUpdate() { spinLocal(object(), {0, 1, 0}, speed * world().time().deltaTime); }

void WheelRotate::onUpdate() { spinLocal(object(), {1, 0, 0}, 20 * world().time().deltaTime); }

void Worldmap::onUpdate() { spinLocal(object(), {0, 1, 0}, 3 * world().time().deltaTime); }

void TurnAndMove::bind(ClassBuilder<TurnAndMove>& b) { b.field("angleX", &TurnAndMove::angleX); }
void TurnAndMove::onUpdate() { spinLocal(object(), {1, 0, 0}, angleX * world().time().deltaTime); }

void BillboardLaub::bind(ClassBuilder<BillboardLaub>& b) {
    b.field("mainCamTransform", &BillboardLaub::mainCamTransform).field("cachedTransform", &BillboardLaub::cachedTransform);
}

void BillboardLaub::onStarted() {
    // Without a main camera the billboard keeps its pose.
    if (Camera* cam = Camera::main(world())) mainCamTransform = &cam->object();
    cachedTransform = &object();
}

void BillboardLaub::onUpdate() {
    SceneObject* cam = mainCamTransform.get();
    if (!cam) return;
    // Taking the object's own height keeps the line of sight level, so the billboard never tilts.
    const glm::vec3 target{cam->position().x, object().position().y, cam->position().z};
    object().lookAt(target, {0, 1, 0});
}

}  // namespace game
