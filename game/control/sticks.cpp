#include "game/control/control.h"

namespace game {

using namespace engine;

namespace {

// Looked up at the moment of each write, as the surface may come and go with its scene.
FPSPlayerController* surface(World& world) {
    SceneObject* manager = world.find("GameManager");
    return manager ? manager->component<FPSPlayerController>() : nullptr;
}

}  // namespace

void MoveStick::dragged() {
    if (FPSPlayerController* s = surface(world())) {
        s->xValue = axis().x;
        s->yValue = axis().y;
    }
}

void MoveStick::released() {
    if (FPSPlayerController* s = surface(world())) s->xValue = s->yValue = 0;
}

void LookPad::dragged() {
    if (FPSPlayerController* s = surface(world())) {
        s->xLook = dragVector().x;
        s->yLook = dragVector().y;
    }
}

void LookPad::released() {
    if (FPSPlayerController* s = surface(world())) s->xLook = s->yLook = 0;
}

void LookPad::afterUpdate() {
    if (dragging()) return;
    if (FPSPlayerController* s = surface(world())) s->xLook = s->yLook = 0;
}

}  // namespace game
