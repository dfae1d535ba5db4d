#pragma once
// How sharp the 3D scene is drawn: its internal resolution as a fraction of the
// screen's on each side. The renderer draws the scene at that size and
// stretches it over the screen; the HUD, the menus and text are always drawn
// at the screen's full resolution. Filling pixels is most of a phone's frame,
// so three quarters costs about half as much and a half about a quarter.

#include "engine/scene/world.h"

namespace engine {

/// The smallest scale the renderer draws at.
inline constexpr float kMinSceneScale = 0.25f;

/// The world's scene scale, 1 unless set; kept by the world for its life.
float sceneScale(World& world);
/// Sets the scene scale, clamped to kMinSceneScale..1 (anything not a number reads as 1).
void setSceneScale(World& world, float scale);
/// The size in pixels the scene is drawn at on a screen of screen pixels: each
/// side times scale, rounded, at least 1.
glm::ivec2 scaledSceneSize(glm::ivec2 screen, float scale);

}  // namespace engine
