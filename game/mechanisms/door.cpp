/*
 * Slides door panels open and shut. A player within 3 units or a trigger volume leads to OpenDoor;
 * the tween then drives UpdateOpenDoor by name with changing values and ends in EndOpen, which
 * records the resting place and waits before the closing slide runs through UpdateCloseDoor. Both
 * slides set the position from a stored point plus an offset, so the steps do not add up from
 * frame to frame.
 */
#include "game/mechanisms/door.h"

#include "engine/audio/audio.h"
#include "engine/log/log.h"

namespace game {

using namespace engine;

namespace {

void playDoorSound(Door& door) {
    if (auto* sound = door.object().component<AudioSource>()) {
        sound->play();
    } else {
        log::warning("Door \"" + door.object().path() + "\" has no AudioSource for its sound");
    }
}

}  // namespace

void Door::bind(ClassBuilder<Door>& b) {
    b.field("translateValue", &Door::translateValue)
        .field("easeTime", &Door::easeTime)
        .field("ease", &Door::ease, easeTypeNames())
        .field("waitTime", &Door::waitTime)
        .field("StartlocalPos", &Door::StartlocalPos)
        .field("endlocalPos", &Door::endlocalPos)
        .field("doorOpen", &Door::doorOpen)
        .field("player", &Door::player)
        .field("distance", &Door::distance)
        .operation("OpenDoor", &Door::OpenDoor)
        .operation("UpdateOpenDoor", &Door::UpdateOpenDoor)
        .operation("UpdateCloseDoor", &Door::UpdateCloseDoor)
        .operation("EndOpen", &Door::EndOpen)
        .routine("WaitToClose", &Door::WaitToClose);
}

void Door::onStarted() {
    StartlocalPos = object().localPosition();
    player = world().find("!!!FPS Player");
}

void Door::onUpdate() {
    SceneObject* p = player.get();
    // Without a player found by name at the start, the door does not open by distance, but trigger
    // volumes still work.
    if (!p) return;
    distance = glm::distance(object().position(), p->position());
    if (distance < 3.0f && !doorOpen) {
        // Set before the slide starts, so a player who stays near does not restart it every frame.
        doorOpen = true;
        OpenDoor();
    }
}

void Door::OpenDoor() {
    slide(0.0f, -translateValue, "StartOpen", "UpdateOpenDoor", "EndOpen");
    playDoorSound(*this);
}

// The direction is the door's own x axis in world space, added to its local
// position: exact for a door whose parent is not turned.
void Door::UpdateOpenDoor(float f) { object().setLocalPosition(StartlocalPos + f * object().right()); }

// The two minus signs cancel: with translateValue 2, opening ends 2 units to the negative x side,
// and closing runs f from 0 to 2, back to the start.
void Door::UpdateCloseDoor(float f) { object().setLocalPosition(endlocalPos - (-f) * object().right()); }

void Door::EndOpen() {
    endlocalPos = object().localPosition();
    startRoutine(WaitToClose());
}

Routine Door::WaitToClose() {
    co_await waitSeconds(waitTime);
    slide(0.0f, translateValue, "StartClose", "UpdateCloseDoor", "EndClose");
    playDoorSound(*this);
    doorOpen = false;
}

void Door::slide(float from, float to, const char* start, const char* update, const char* end) {
    OTween::ValueTo(object(), ease, Value(from), Value(to), easeTime, 0, start, update, end);
}

void DoorManager::bind(ClassBuilder<DoorManager>& b) {
    b.field("door1", &DoorManager::door1).field("door2", &DoorManager::door2);
}

void DoorManager::onTriggerEnter(Collider&) {
    if (Door* door = door1.get()) door->OpenDoor();
    if (Door* door = door2.get()) door->OpenDoor();
}

void DoorOpenLogic::onTriggerEnter(Collider& other) {
    if (other.object().tag() != "Player") return;
    // Starts at the volume itself and climbs, so the nearest door wins and doors further up stay
    // untouched.
    for (SceneObject* at = &object(); at; at = at->parent()) {
        if (Door* door = at->component<Door>()) {
            door->OpenDoor();
            return;
        }
    }
}

}  // namespace game
