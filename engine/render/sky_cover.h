#pragma once
// Which parts of the screen the sky can show through. The sky is drawn after
// the opaque meshes on a grid of cells across the screen; a software
// rasteriser pays for every pixel of it, hidden or not, so the cells that one
// opaque face covers whole are left out.

#include <vector>

#include <glm/glm.hpp>

#include "engine/render/render.h"

namespace engine {

/// The cells of a cells x cells grid over a screen of screenPixels (cell
/// col + row * cells, row 0 at the bottom) that no single face of an opaque
/// Box or Plane in view covers whole, with a margin of a couple of pixels:
/// the sky needs drawing only there. Faces turned from the camera, and the
/// parts of faces outside the near and far planes, cover nothing; without a
/// camera, nothing does.
std::vector<int> skyCellsToDraw(const SceneView& view, int cells, glm::ivec2 screenPixels);

/// For each cell of the same grid, whether an opaque mesh in view may be drawn
/// over part of it, judged by the mesh's box on the screen. Elsewhere the
/// depth buffer still holds the far plane when the sky is drawn, so the sky
/// needs no depth test there. Without a camera no mesh is drawn.
std::vector<bool> skyCellsUnderMeshes(const SceneView& view, int cells, glm::ivec2 screenPixels);

}  // namespace engine
