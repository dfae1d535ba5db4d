// How a mesh is cut up for drawing (see shadow_patches.h).
#include "engine/render/shadow_patches.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

// Lamps light per vertex: a box or plane they reach is drawn cut into cells of
// at most half the shortest lamp's range, so pools of light keep their shape;
// smaller cells look the same and cost the rasteriser more along their edges.
constexpr float kCellsPerRange = 2;
constexpr int kMaxLampCells = 32;  // cells along each axis, at most
// A wide box's top reads the shadow map only in patches under the shadows that
// reach it when it is at least this big (square metres), the patches are few
// enough, and they cover at most this share of it: the rest of the top is
// still rasterised under them, so patches over most of it cost more than they save.
constexpr float kPatchedTopArea = 24;
constexpr std::size_t kMaxPatches = 64;
constexpr float kPatchedShare = 0.7f;
constexpr float kCovering = 0.05f;  // metres a wide top must stand above another to hide it

}  // namespace

std::vector<Face> flatFaces(const MeshData& data, std::size_t maxTriangles) {
    std::vector<Face> faces;
    glm::vec3 lo(0), hi(0);
    const auto close = [&] {
        if (faces.empty()) return;
        faces.back().centre = (lo + hi) * 0.5f;
        faces.back().half = (hi - lo) * 0.5f;
    };
    for (std::size_t i = 0; i + 3 <= data.indices.size(); i += 3) {
        const glm::vec3 n = data.vertices[data.indices[i]].normal;
        if (faces.empty() || faces.back().normal != n || faces.back().count == 3 * maxTriangles) {
            close();
            faces.push_back({glm::vec3(0), glm::vec3(0), n, i, 0});
            lo = glm::vec3(std::numeric_limits<float>::max());
            hi = -lo;
        }
        for (std::size_t k = i; k < i + 3; ++k) {
            lo = glm::min(lo, data.vertices[data.indices[k]].position);
            hi = glm::max(hi, data.vertices[data.indices[k]].position);
        }
        faces.back().count += 3;
    }
    close();
    return faces;
}

std::vector<std::uint32_t> faceOrder(const MeshData& data, const std::vector<Face>& faces,
                                     const std::vector<bool>& reached, std::size_t& plain) {
    std::vector<std::uint32_t> indices;
    plain = 0;
    for (const bool shadowed : {false, true}) {
        if (shadowed) plain = indices.size();
        for (std::size_t f = 0; f < faces.size() && f < reached.size(); ++f)
            if (reached[f] == shadowed) {
                const auto first = data.indices.begin() + static_cast<std::ptrdiff_t>(faces[f].first);
                indices.insert(indices.end(), first, first + static_cast<std::ptrdiff_t>(faces[f].count));
            }
    }
    return indices;
}

std::optional<WorldBox> wideTop(const MeshDraw& d) {
    const glm::mat4& model = d.model;
    const float tilt = std::abs(model[0].y) + std::abs(model[0].z) + std::abs(model[1].x) + std::abs(model[1].z) +
                       std::abs(model[2].x) + std::abs(model[2].y);
    if (d.mesh != MeshRenderer::Mesh::Box || tilt > 1e-5f || model[1].y <= 0) return std::nullopt;
    const WorldBox top{glm::vec3(model[3]) + glm::vec3(0, model[1].y * 0.5f, 0),
                       {std::abs(model[0].x) * 0.5f, 0, std::abs(model[2].z) * 0.5f}};
    if (4 * top.half.x * top.half.z < kPatchedTopArea) return std::nullopt;
    return top;
}

std::vector<WorldBox> shadowPatches(const MeshDraw& d, const std::vector<WorldBox>& wideTops, const ShadowReach& reach,
                                    int self) {
    const std::optional<WorldBox> wide = wideTop(d);
    if (!wide) return {};
    const WorldBox& top = *wide;
    for (const WorldBox& other : wideTops) {
        const glm::vec2 apart = glm::abs(glm::vec2(other.centre.x - top.centre.x, other.centre.z - top.centre.z));
        const glm::vec2 span(other.half.x + top.half.x, other.half.z + top.half.z);
        if (other.centre.y > top.centre.y + kCovering && glm::all(glm::lessThan(apart, span))) return {};
    }
    const float area = 4 * top.half.x * top.half.z;
    std::vector<WorldBox> found = reach.patches(top, self);
    float covered = 0;
    for (const WorldBox& p : found) covered += 4 * p.half.x * p.half.z;
    if (found.empty() || found.size() > kMaxPatches || covered > kPatchedShare * area) return {};
    return found;
}

void patchMesh(const MeshDraw& d, const std::vector<WorldBox>& patches, MeshData& out) {
    // The box mesh lays out its top as x = a - 0.5, z = 0.5 - b and
    // uv = (a, 1 - b).
    out.vertices.clear();
    out.indices.clear();
    const glm::vec3 centre(d.model[3]);
    const glm::vec2 scale(d.model[0].x, d.model[2].z);
    for (const WorldBox& p : patches) {
        const glm::vec2 c(p.centre.x - centre.x, p.centre.z - centre.z);
        const glm::vec2 h(p.half.x, p.half.z);
        const glm::vec2 lo = glm::min((c - h) / scale, (c + h) / scale);
        const glm::vec2 hi = glm::max((c - h) / scale, (c + h) / scale);
        const float a0 = lo.x + 0.5f, a1 = hi.x + 0.5f, b0 = 0.5f - hi.y, b1 = 0.5f - lo.y;
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        for (const auto& [a, b] : {std::pair{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}})
            out.vertices.push_back({{a - 0.5f, 0.5f, 0.5f - b}, {0, 1, 0}, {a, 1 - b}, glm::vec3(1)});
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(first + k);
    }
}

glm::ivec3 lampCells(const MeshDraw& d, float shortestRange) {
    if (d.mesh != MeshRenderer::Mesh::Box && d.mesh != MeshRenderer::Mesh::Plane) return glm::ivec3(1);
    const float cell = shortestRange / kCellsPerRange;
    glm::ivec3 cells;
    for (int axis = 0; axis < 3; ++axis) {
        const float metres = glm::length(glm::vec3(d.model[axis]));
        cells[axis] = std::clamp(static_cast<int>(std::ceil(metres / cell)), 1, kMaxLampCells);
    }
    return cells;
}

LampSet lampsReaching(const SceneView& view, const WorldBox& box) {
    LampSet set;
    for (const SceneView::Lamp& lamp : view.lamps) {
        const glm::vec3 outside = glm::max(glm::abs(lamp.position - box.centre) - box.half, glm::vec3(0));
        if (set.count == kMaxPointLights || glm::dot(outside, outside) >= lamp.range * lamp.range) continue;
        set.position[set.count] = glm::vec4(lamp.position, 1.0f / lamp.range);
        set.color[set.count] = lamp.color;
        set.shortestRange = std::min(set.shortestRange, lamp.range);
        ++set.count;
    }
    return set;
}

}  // namespace engine
