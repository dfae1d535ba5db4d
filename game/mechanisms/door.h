#pragma once
// Sliding doors: a door opens by itself when the player comes within 3 units,
// waits open and slides shut again; trigger volumes can open doors too. Every
// slide is a value tween whose values arrive through the door's handlers.

#include "engine/physics/physics.h"
#include "engine/scene/component.h"
#include "game/mechanisms/tween.h"

namespace game {

/// A door panel that slides along its own x axis. Its object carries the
/// door's audio source.
class Door : public engine::Component {
public:
    float translateValue = 0;  // units the door slides, towards its own negative x side
    float easeTime = 0;        // seconds of real time per slide
    EaseType ease = EaseType::Linear;
    float waitTime = 0;        // seconds of game time the door stays open
    glm::vec3 StartlocalPos{0};
    glm::vec3 endlocalPos{0};
    bool doorOpen = false;     // opening or open; cleared when the closing slide starts
    engine::ObjectRef player;
    float distance = 0;        // to the player, as measured last frame

    static void bind(engine::ClassBuilder<Door>& b);

    /// Starts an opening slide and plays the door sound from its beginning.
    void OpenDoor();
    /// The opening slide's value: 0 down to -translateValue.
    void UpdateOpenDoor(float f);
    /// The closing slide's value: 0 up to translateValue.
    void UpdateCloseDoor(float f);
    /// The opening slide ended: remember where, then wait and close.
    void EndOpen();
    /// Waits waitTime seconds of game time, then starts the closing slide.
    engine::Routine WaitToClose();

    void onStarted() override;
    void onUpdate() override;

private:
    void slide(float from, float to, const char* start, const char* update, const char* end);
};

/// A trigger volume that opens up to two doors when anything enters it.
class DoorManager : public engine::Component {
public:
    engine::Ref<Door> door1;
    engine::Ref<Door> door2;

    static void bind(engine::ClassBuilder<DoorManager>& b);
    void onTriggerEnter(engine::Collider& other) override;
};

/// A trigger volume on a door or below it that opens that door when the
/// player enters it.
class DoorOpenLogic : public engine::Component {
public:
    static void bind(engine::ClassBuilder<DoorOpenLogic>&) {}
    void onTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
