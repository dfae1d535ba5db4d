#pragma once
// What the game asks of the first-person character kit's player: its health,
// damage and healing. The kit's player component implements it.

#include "engine/scene/scene.h"

namespace kit {

class PlayerVitals {
public:
    virtual ~PlayerVitals() = default;
    /// Current and maximum health, in hit points.
    virtual float hitPoints() const = 0;
    virtual float maximumHitPoints() const = 0;
    /// Takes amount hit points off; at 0 or below the player dies (the kit's business).
    virtual void applyDamage(float amount) = 0;
    /// Adds amount hit points, capped at the maximum.
    virtual void heal(float amount) = 0;
};

/// The first component of object that implements PlayerVitals, or nullptr.
inline PlayerVitals* vitalsOf(const engine::SceneObject& object) {
    for (const auto& c : object.components())
        if (auto* v = dynamic_cast<PlayerVitals*>(c.get())) return v;
    return nullptr;
}

}  // namespace kit
