#pragma once
// The game's component classes.

namespace game {

/// Registers every component class of the game with the runtime's registry.
/// Call once at start-up, after the runtime's own classes.
void registerComponents();

}  // namespace game
