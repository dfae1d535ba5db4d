#include "game/base/player_settings.h"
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

void MoveStick::onUpdate() {
    if (held()) return;  // a touch keeps the behaviour it started with
    const PlayerSettings settings = (world().hasPrefs() ? PlayerSettings::load(world().prefs()) : PlayerSettings{});
    snapsToFinger = settings.joystickMode == JoystickMode::Floating;
    deadValue = settings.joystickDeadZone;
}

// The surface sums the moves until the action record takes them, so each
// pixel of a drag turns the view once, however the events fall into frames.
void LookPad::dragged() {
    if (FPSPlayerController* s = surface(world())) {
        s->xLook += lastMove().x;
        s->yLook += lastMove().y;
    }
}

}  // namespace game
