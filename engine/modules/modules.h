#pragma once
// Every module of the runtime that defines component classes, registered in
// one call, so that tools and tests get the whole runtime without a window.

namespace engine {

/// Registers the component classes of every runtime module (UI, camera,
/// physics, render, animation, audio); once, at start-up, before any scene loads.
void registerEngineComponents();

}  // namespace engine
