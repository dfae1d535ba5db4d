/*
 * Projects a frame's meshes onto a grid of screen cells to find where sky must be drawn and where
 * meshes may lie over it. Both functions take mesh corners to clip space, cut them at the near
 * plane before dividing by w, and turn the result into pixels and cell indices. They lean opposite
 * ways when unsure: skyCellsToDraw drops a cell only if one face holds all four of its corners,
 * while skyCellsUnderMeshes marks every cell that a mesh's screen rectangle touches. Neither
 * depends on the other having run, but their indices match only for the same cells and
 * screenPixels.
 */
#include "engine/render/sky_cover.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace engine {

namespace {

// A face edge that is slightly off through rounding then costs an extra cell of sky instead of
// leaving a gap.
constexpr float kMargin = 2;  // pixels a cell must stay inside a face by

// The polygon part of a clip-space polygon with sign * z <= w.
std::vector<glm::vec4> clipDepth(const std::vector<glm::vec4>& in, float sign) {
    std::vector<glm::vec4> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const glm::vec4& a = in[i];
        const glm::vec4& b = in[(i + 1) % in.size()];
        // Signed distances to the plane, zero or more on the kept side. Sign 1 cuts at the far
        // plane, -1 at the near one.
        const float da = a.w - sign * a.z;
        const float db = b.w - sign * b.z;
        if (da >= 0) out.push_back(a);
        // The crossing is where the distance reaches zero: da = 3 and db = -1 give 0.75 of the way
        // to b. Opposite sides keep the divisor from being zero, and adding it after a keeps the
        // corners in order round the polygon.
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    return out;
}

// A face's corners, in the mesh's own units: the Box's six and the Plane's top.
struct LocalFace {
    glm::vec3 normal;
    // In order round the edge, so corners 0 and 2 are opposite and the polygon does not cross
    // itself.
    std::array<glm::vec3, 4> corners;
};

std::vector<LocalFace> facesOf(MeshRenderer::Mesh mesh) {
    if (mesh == MeshRenderer::Mesh::Plane)
        return {{{0, 1, 0}, {glm::vec3(-0.5f, 0, -0.5f), {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}}}};
    std::vector<LocalFace> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-0.5f, 0.5f}) {
            LocalFace f;
            f.normal = glm::vec3(0);
            f.normal[axis] = side * 2;
            // Both sides of an axis list their corners in the same order, so seen from outside
            // they run opposite ways. Callers have to measure the direction instead of assuming
            // it.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int c = 0; c < 4; ++c) {
                glm::vec3 p(0);
                p[axis] = side;
                p[u] = corner[c][0];
                p[v] = corner[c][1];
                f.corners[static_cast<std::size_t>(c)] = p;
            }
            faces.push_back(f);
        }
    return faces;
}

}  // namespace

std::vector<int> skyCellsToDraw(const SceneView& view, int cells, glm::ivec2 screenPixels) {
    const glm::vec2 size(std::max(screenPixels.x, 1), std::max(screenPixels.y, 1));
    std::vector<bool> covered(static_cast<std::size_t>(cells * cells), false);
    const glm::mat4 viewProjection = view.projection * view.view;
    const glm::vec2 cellPixels = size / static_cast<float>(cells);
    static const std::vector<LocalFace> boxFaces = facesOf(MeshRenderer::Mesh::Box);
    static const std::vector<LocalFace> planeFaces = facesOf(MeshRenderer::Mesh::Plane);
    // Without a camera nothing covers the sky.
    for (const MeshDraw& d : view.hasCamera ? view.meshes : std::vector<MeshDraw>{}) {
        // A pattern set from code out of range draws nothing, so covers nothing.
        const int pattern = static_cast<int>(d.texture);
        if (d.color.a < 1 || (d.mesh != MeshRenderer::Mesh::Box && d.mesh != MeshRenderer::Mesh::Plane) || pattern < 0 ||
            pattern >= MeshRenderer::kPatternCount)
            continue;
        // The inverse transpose keeps normals perpendicular to their faces when the model matrix
        // scales its axes unevenly.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
        for (const LocalFace& face : d.mesh == MeshRenderer::Mesh::Box ? boxFaces : planeFaces) {
            const glm::vec3 centre = glm::vec3(d.model * glm::vec4((face.corners[0] + face.corners[2]) * 0.5f, 1));
            // The camera has to be on the side the normal points to; a face seen exactly edge-on
            // is skipped too.
            if (glm::dot(normalMatrix * face.normal, view.cameraPosition - centre) <= 0) continue;
            std::vector<glm::vec4> polygon;
            for (const glm::vec3& c : face.corners) polygon.push_back(d.screen * viewProjection * d.model * glm::vec4(c, 1));
            // What is left satisfies -w <= z <= w, which rules out a negative w, so the divide
            // below cannot mirror points from behind the eye.
            polygon = clipDepth(clipDepth(polygon, -1), 1);
            if (polygon.size() < 3) continue;
            std::vector<glm::vec2> pixels;
            glm::vec2 lo(size), hi(0);
            for (const glm::vec4& p : polygon) {
                // Nothing is clipped to the screen's sides, so a face that runs past them can
                // still cover the border cells despite the margin.
                pixels.push_back((glm::vec2(p) / p.w * 0.5f + 0.5f) * size);
                lo = glm::min(lo, pixels.back());
                hi = glm::max(hi, pixels.back());
            }
            // Signed twice the area: which way round the corners go.
            float area = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const glm::vec2 a = pixels[i];
                const glm::vec2 b = pixels[(i + 1) % pixels.size()];
                area += a.x * b.y - b.x * a.y;
            }
            if (std::abs(area) < 1) continue;
            // Multiplying by this makes the inner side of every edge positive, whichever way the
            // corners run.
            const float turn = area > 0 ? 1.0f : -1.0f;
            const auto inside = [&](glm::vec2 p) {
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    const glm::vec2 a = pixels[i];
                    const glm::vec2 edge = pixels[(i + 1) % pixels.size()] - a;
                    const float length = glm::length(edge);
                    if (length < 1e-3f) continue;
                    // The cross product is the distance from the edge times its length, so the
                    // margin is scaled by length too. For an edge of (10, 0) from the origin, a
                    // point 3 pixels inside gives 30 against 20 and passes; one 1 pixel inside
                    // gives 10 and fails.
                    if (turn * (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) < kMargin * length) return false;
                }
                return true;
            };
            // Only cells under the polygon's bounds are tested. With 50-pixel cells, a left bound
            // of 120 starts at column 2.
            const glm::ivec2 first = glm::max(glm::ivec2(glm::floor(lo / cellPixels)), glm::ivec2(0));
            const glm::ivec2 last = glm::min(glm::ivec2(glm::floor(hi / cellPixels)), glm::ivec2(cells - 1));
            for (int row = first.y; row <= last.y; ++row)
                for (int col = first.x; col <= last.x; ++col) {
                    const std::size_t cell = static_cast<std::size_t>(col + row * cells);
                    // Needed for more than speed: the assignment below would otherwise clear a
                    // cell that an earlier face had covered.
                    if (covered[cell]) continue;
                    const glm::vec2 at = glm::vec2(col, row) * cellPixels;
                    // Four corners are enough because the clipped face is convex: if they are all
                    // inside, so is the whole cell.
                    covered[cell] = inside(at) && inside(at + glm::vec2(cellPixels.x, 0)) && inside(at + cellPixels) &&
                                    inside(at + glm::vec2(0, cellPixels.y));
                }
        }
    }
    std::vector<int> draw;
    for (int cell = 0; cell < cells * cells; ++cell)
        if (!covered[static_cast<std::size_t>(cell)]) draw.push_back(cell);
    return draw;
}

std::vector<bool> skyCellsUnderMeshes(const SceneView& view, int cells, glm::ivec2 screenPixels) {
    const glm::vec2 size(std::max(screenPixels.x, 1), std::max(screenPixels.y, 1));
    std::vector<bool> under(static_cast<std::size_t>(cells * cells), false);
    if (!view.hasCamera) return under;
    const glm::mat4 viewProjection = view.projection * view.view;
    const glm::vec2 cellPixels = size / static_cast<float>(cells);
    for (const MeshDraw& d : view.meshes) {
        if (d.color.a < 1) continue;
        // Each mesh by its own box: the weapon in the camera's hand must not
        // seem to fill the screen.
        const MeshBounds& bounds = meshBounds(d.mesh);
        std::array<glm::vec4, 8> corners;
        // Each bit of i picks the high or low bound of one axis, so 5 is high x, low y, high z.
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const glm::vec3 corner(i & 1 ? bounds.hi.x : bounds.lo.x, i & 2 ? bounds.hi.y : bounds.lo.y,
                                   i & 4 ? bounds.hi.z : bounds.lo.z);
            corners[i] = d.screen * viewProjection * d.model * glm::vec4(corner, 1);
        }
        // The box's part in front of the near plane: its corners there, and
        // where its edges cross the plane.
        const auto front = [](const glm::vec4& c) { return c.w + c.z; };
        // Starts inside out, so the first point added sets both ends and a box with no points can
        // be recognised afterwards.
        glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        const auto add = [&](const glm::vec4& c) {
            const glm::vec2 pixel = (glm::vec2(c) / c.w * 0.5f + 0.5f) * size;
            lo = glm::min(lo, pixel);
            hi = glm::max(hi, pixel);
        };
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (front(corners[i]) >= 0 && corners[i].w > 0) add(corners[i]);
            for (std::size_t axis = 1; axis < corners.size(); axis <<= 1) {
                // Visiting an edge only from the end whose bit is clear takes each of the box's 12
                // edges once.
                if (i & axis) continue;
                const glm::vec4& a = corners[i];
                const glm::vec4& b = corners[i | axis];
                if ((front(a) >= 0) == (front(b) >= 0)) continue;
                const glm::vec4 crossing = a + (b - a) * (front(a) / (front(a) - front(b)));
                if (crossing.w > 0) add(crossing);
            }
        }
        if (lo.x > hi.x) continue;
        // A pixel of slack for rounding.
        const glm::ivec2 first = glm::max(glm::ivec2(glm::floor((lo - 1.0f) / cellPixels)), glm::ivec2(0));
        // For a box wholly off the screen the clamping leaves first beyond last on some axis,
        // unless it is within the slack, and the loops mark nothing.
        const glm::ivec2 last = glm::min(glm::ivec2(glm::floor((hi + 1.0f) / cellPixels)), glm::ivec2(cells - 1));
        for (int row = first.y; row <= last.y; ++row)
            for (int col = first.x; col <= last.x; ++col) under[static_cast<std::size_t>(col + row * cells)] = true;
    }
    return under;
}

}  // namespace engine
