#pragma once
// The order a frame's meshes are drawn in: the opaque ones near to far, so
// that hidden pixels fail the depth test before they are shaded, and the
// see-through ones far to near, so that each blends over what lies behind it.

#include <utility>
#include <vector>

#include "engine/render/render.h"

namespace engine {

/// A mesh of a frame with the depth it is sorted by, in metres along the view.
using DepthDraw = std::pair<float, const MeshDraw*>;

/// view's known opaque meshes (alpha 1 or more), nearest far end first: a
/// floor ends beyond the things standing on it, and a pier ends nearer than
/// the wide water under it, though their centres can be level. Equal depths
/// keep view's order. The pointers are into view.meshes.
std::vector<DepthDraw> opaqueOrder(const SceneView& view);

/// view's known see-through meshes (alpha between 0 and 1, both left out),
/// farthest origin first; equal depths keep view's order. The pointers are
/// into view.meshes.
std::vector<DepthDraw> seeThroughOrder(const SceneView& view);

}  // namespace engine
