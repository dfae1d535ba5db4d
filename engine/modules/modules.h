#pragma once
// The engine put together in one call: every module's component classes,
// and the scene files and UI that every world gets, so that tools and tests
// get the whole runtime without a window.

namespace engine {

/// Registers the component classes of every runtime module (UI, camera,
/// physics, render, animation, audio) and sets the makers of every world's
/// scene source (the scene files) and UI; once, at start-up, before any world is made.
void registerEngineComponents();

}  // namespace engine
