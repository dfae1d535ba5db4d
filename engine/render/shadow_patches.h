#pragma once
// How a mesh is cut up for drawing: its flat faces, which of them go first,
// the patches of a wide box top that read the shadow map, and the cells a
// lamp-lit box or plane is cut into. Decisions only: the renderer uploads
// and draws what they give.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/render.h"
#include "engine/render/shadow_reach.h"

namespace engine {

/// A flat face of a mesh: a run of triangles in index order sharing a normal,
/// with its box in the mesh's own units.
struct Face {
    glm::vec3 centre{0}, half{0}, normal{0};
    std::size_t first = 0, count = 0;  // indices
};

/// The faces of data, each at most maxTriangles long: a mesh cut into cells
/// gives each cell's pair of triangles a face of its own.
std::vector<Face> flatFaces(const MeshData& data, std::size_t maxTriangles = std::numeric_limits<std::size_t>::max());

/// data's indices reordered face by face: those whose reached flag is false
/// first, then the rest, each group in the faces' order. plain is set to the
/// number of indices in the first group.
std::vector<std::uint32_t> faceOrder(const MeshData& data, const std::vector<Face>& faces,
                                     const std::vector<bool>& reached, std::size_t& plain);

/// The top of box d (in the world, flat at its height) when d is a Box that
/// stands unturned and whose top is at least 24 square metres; none otherwise.
std::optional<WorldBox> wideTop(const MeshDraw& d);

/// The parts of wide box d's top that the shadows reach counts (self as in
/// ShadowReach::reaches) may fall on, when reading the map only there pays:
/// d has a wideTop, no top in wideTops stands over it, and the patches are
/// few and cover at most 70% of it (the rest is still rasterised under them).
/// Empty when the whole top is better drawn in one piece.
std::vector<WorldBox> shadowPatches(const MeshDraw& d, const std::vector<WorldBox>& wideTops, const ShadowReach& reach,
                                    int self);

/// Fills out with the patches as quads in box d's own units, laid out and
/// wound as the box mesh lays out its top; out's earlier contents are dropped.
void patchMesh(const MeshDraw& d, const std::vector<WorldBox>& patches, MeshData& out);

/// The cells along each local axis that a Box or Plane d lit by lamps whose
/// shortest range is shortestRange metres is cut into, so that the pools of
/// light keep their shape (at most 32 each way); all ones when it needs no
/// cutting or is another mesh.
glm::ivec3 lampCells(const MeshDraw& d, float shortestRange);

/// The lamps of a frame whose range reaches a world box, at most kMaxPointLights.
struct LampSet {
    glm::vec4 position[kMaxPointLights]{};  // w: one over the range
    glm::vec3 color[kMaxPointLights]{};
    int count = 0;
    float shortestRange = std::numeric_limits<float>::max();
};

/// The lamps of view whose range reaches box, in view's order.
LampSet lampsReaching(const SceneView& view, const WorldBox& box);

}  // namespace engine
