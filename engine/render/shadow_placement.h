#pragma once
// Where the sun's shadow map lies in a frame. A scene smaller than the
// shadowed part of the view is covered whole, so the map stands still while
// the camera moves. Otherwise the map follows the camera in steps of an
// eighth of its size, whole texels each, so edges do not shimmer and the
// casters that stand still are drawn again only per step.

#include <glm/glm.hpp>

#include "engine/render/render.h"

namespace engine {

/// Metres behind the shadowed area whose objects may still cast into it.
constexpr float kCasterReach = 60;

/// A frame's shadow map placement.
struct ShadowSetup {
    bool on = false;
    glm::mat4 light{1};    // world to the map's clip space
    float texelWorld = 0;  // metres one texel covers
    float fade = 0;        // the shader's edge fade; large: none
};

/// The placement for view drawn at size pixels into a map mapSize texels
/// across; off when view has no camera or no shadows, or mapSize is 0.
ShadowSetup placeShadows(const SceneView& view, glm::ivec2 size, int mapSize);

}  // namespace engine
