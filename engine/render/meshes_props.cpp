// The meshes of the weapon, the broken targets and the small bright effects.

#include <array>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/mesh_builder.h"

namespace engine {

namespace {

// Builds five small meshes entirely from constants. Each public function fills its own MeshBuilder
// through the helpers or direct add and triangle calls, then returns the collected data, so calls
// share no state. Corners can be listed in either direction because MeshBuilder::triangle turns
// each triangle to agree with its vertices' normals; a wrong normal therefore flips the face as
// well as its shading. Faces that meet at a hard edge add separate vertices, since normal and tint
// are stored per vertex.
constexpr float kPi = 3.14159265358979f;

// The turn is about the box's own centre, not the mesh origin. Very small sizes lose faces,
// because triangle() drops any triangle whose cross product is shorter than 1e-6; the front
// sight's 0.004 by 0.006 face gives 2.4e-5 and stays.
void addBox(MeshBuilder& m, glm::vec3 centre, glm::vec3 size, glm::quat turn, glm::vec3 tint) {
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {-1.0f, 1.0f}) {
            const glm::vec3 n = axes[a] * sign;
            const glm::vec3 u = axes[(a + 1) % 3];
            const glm::vec3 v = axes[(a + 2) % 3];
            // n, u and v each fill a different axis, so multiplying by h scales each component by
            // its own half size before the turn: size 0.03, 0.032, 0.19 puts corners at 0.015,
            // 0.016 and 0.095 from the centre.
            auto corner = [&](float su, float sv) { return centre + turn * ((n + u * su + v * sv) * h); };
            m.quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), turn * n, tint);
        }
}

// A tube along z with capped ends, smooth round the side.
void addTube(MeshBuilder& m, glm::vec2 centre, float radius, float z0, float z1, glm::vec3 tint) {
    constexpr int kSides = 12;
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2 * kPi * static_cast<float>(i) / kSides;
        const float a1 = 2 * kPi * static_cast<float>(i + 1) / kSides;
        const glm::vec3 n0{std::cos(a0), std::sin(a0), 0};
        const glm::vec3 n1{std::cos(a1), std::sin(a1), 0};
        const glm::vec3 c{centre, 0};
        // Neighbouring sides repeat the vertices on their common line but give them the same
        // radial normal, which is what makes the 30 degree steps shade as a round surface.
        const std::uint32_t v[4] = {m.add({c + n0 * radius + glm::vec3(0, 0, z0), n0, {0, 0}, tint}),
                                    m.add({c + n1 * radius + glm::vec3(0, 0, z0), n1, {1, 0}, tint}),
                                    m.add({c + n1 * radius + glm::vec3(0, 0, z1), n1, {1, 1}, tint}),
                                    m.add({c + n0 * radius + glm::vec3(0, 0, z1), n0, {0, 1}, tint})};
        m.triangle(v[0], v[1], v[2]);
        m.triangle(v[0], v[2], v[3]);
        for (float z : {z0, z1}) {
            // z is a copy of z0 or z1, so the exact comparison holds. The caps face outward only
            // if z0 is less than z1.
            const glm::vec3 n{0, 0, z == z0 ? -1.0f : 1.0f};
            m.triangle(m.add({c + glm::vec3(0, 0, z), n, {0.5f, 0.5f}, tint}), m.add({c + n0 * radius + glm::vec3(0, 0, z), n, {0, 0}, tint}),
                       m.add({c + n1 * radius + glm::vec3(0, 0, z), n, {1, 0}, tint}));
        }
    }
}

// Both faces of a flat polygon fan round its first point.
void addTwoSided(MeshBuilder& m, const std::vector<glm::vec3>& outline, glm::vec3 normal) {
    // Each side needs its own vertices because the normals are opposite. The outline must not be
    // empty, and every point must be visible from the first one, or the fan would cover area
    // outside the polygon.
    for (float side : {1.0f, -1.0f}) {
        const glm::vec3 n = normal * side;
        const std::uint32_t first = m.add({outline[0], n, {0.5f, 0.5f}, glm::vec3(1)});
        for (std::size_t i = 1; i + 1 < outline.size(); ++i)
            m.triangle(first, m.add({outline[i], n, {0, 0}, glm::vec3(1)}), m.add({outline[i + 1], n, {1, 0}, glm::vec3(1)}));
    }
}

}  // namespace

MeshData pistolMesh() {
    MeshBuilder m;
    const glm::quat level{1, 0, 0, 0};
    const glm::vec3 slide{0.32f}, frame{0.2f}, steel{0.16f}, grip{0.2f, 0.15f, 0.11f};
    addBox(m, {0, 0.03f, 0.055f}, {0.03f, 0.032f, 0.19f}, level, slide);
    // Serrations at the back of the slide catch the light.
    for (int i = 0; i < 4; ++i) addBox(m, {0, 0.03f, -0.025f + 0.009f * static_cast<float>(i)}, {0.031f, 0.026f, 0.003f}, level, frame);
    // The top of this box is at 0.015 and the slide's underside at 0.014, so they overlap slightly
    // and leave no gap.
    addBox(m, {0, 0.004f, 0.06f}, {0.027f, 0.022f, 0.16f}, level, frame);
    // The tube starts inside the slide, which ends at z 0.15, so only the last 0.008 shows.
    addTube(m, {0, 0.03f}, 0.0075f, 0.14f, 0.158f, steel);
    addBox(m, {0, -0.052f, -0.012f}, {0.028f, 0.1f, 0.04f}, glm::angleAxis(glm::radians(-14.0f), glm::vec3(1, 0, 0)), grip);
    addBox(m, {0, -0.016f, 0.042f}, {0.008f, 0.006f, 0.046f}, level, frame);  // trigger guard
    addBox(m, {0, -0.01f, 0.03f}, {0.005f, 0.016f, 0.005f}, level, steel);    // trigger
    addBox(m, {0, 0.049f, 0.14f}, {0.004f, 0.008f, 0.006f}, level, steel);    // front sight
    // These leave a gap 0.007 wide, in which the 0.004 wide front sight can be seen.
    for (float x : {-0.006f, 0.006f}) addBox(m, {x, 0.049f, -0.03f}, {0.005f, 0.008f, 0.006f}, level, steel);  // rear sight
    return m.data;
}

MeshData glassShardMesh() {
    MeshBuilder m;
    // A piece of a wall of radius 0.5, 60 degrees wide, with a broken top and bottom.
    constexpr float kRadius = 0.5f, kThickness = 0.04f, kShift = 0.05f;
    constexpr std::array<float, 7> top{0.25f, 0.42f, 0.5f, 0.34f, 0.46f, 0.3f, 0.18f};
    constexpr std::array<float, 7> bottom{-0.3f, -0.45f, -0.38f, -0.5f, -0.41f, -0.47f, -0.28f};
    constexpr int n = static_cast<int>(top.size());
    auto at = [&](int i, float r, float y) {
        const float a = glm::radians(-30.0f + 60.0f * static_cast<float>(i) / (n - 1));
        // The shift puts the wall's axis at z 0.45, so the piece lies around the origin: at the
        // middle column, i = 3, the outer face is at z -0.05 and the inner at -0.01.
        return glm::vec3(r * std::sin(a), y, -r * std::cos(a) + kRadius - kShift);
    };
    auto outward = [&](int i) {
        const float a = glm::radians(-30.0f + 60.0f * static_cast<float>(i) / (n - 1));
        return glm::vec3(std::sin(a), 0, -std::cos(a));
    };
    for (float side : {1.0f, -1.0f}) {
        const float r = side > 0 ? kRadius : kRadius - kThickness;
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t v[4] = {m.add({at(i, r, bottom[i]), outward(i) * side, {0, 0}, glm::vec3(1)}),
                                        m.add({at(i + 1, r, bottom[i + 1]), outward(i + 1) * side, {1, 0}, glm::vec3(1)}),
                                        m.add({at(i + 1, r, top[i + 1]), outward(i + 1) * side, {1, 1}, glm::vec3(1)}),
                                        m.add({at(i, r, top[i]), outward(i) * side, {0, 1}, glm::vec3(1)})};
            m.triangle(v[0], v[1], v[2]);
            m.triangle(v[0], v[2], v[3]);
        }
    }
    // The broken edges, a little brighter as thick glass is.
    const glm::vec3 edge{1.25f};
    const float inner = kRadius - kThickness;
    for (int i = 0; i + 1 < n; ++i)
        for (const auto* ys : {&top, &bottom}) {
            const glm::vec3 a = at(i, kRadius, (*ys)[i]), b = at(i + 1, kRadius, (*ys)[i + 1]);
            // The cross product is at right angles to both the broken edge and the wall's outward
            // direction. It points up for either outline as columns run left to right, so the next
            // line turns it over for the bottom.
            glm::vec3 normal = glm::normalize(glm::cross(b - a, outward(i) + outward(i + 1)));
            if ((normal.y > 0) != (ys == &top)) normal = -normal;
            m.quad(a, b, at(i + 1, inner, (*ys)[i + 1]), at(i, inner, (*ys)[i]), normal, edge);
        }
    for (int i : {0, n - 1}) {
        const float a = glm::radians(i == 0 ? -30.0f : 30.0f);
        // This is the direction of increasing angle along the wall, negated at the first column so
        // that both end faces point away from the piece.
        const glm::vec3 normal = glm::vec3(std::cos(a), 0, std::sin(a)) * (i == 0 ? -1.0f : 1.0f);
        m.quad(at(i, kRadius, bottom[i]), at(i, kRadius, top[i]), at(i, inner, top[i]), at(i, inner, bottom[i]), normal, edge);
    }
    return m.data;
}

MeshData melonChunkMesh() {
    MeshBuilder m;
    // A sixth of a melon of diameter 1 (0.85 tall), cut through the stem axis.
    constexpr float kRadius = 0.5f, kSquash = 0.85f, kShift = 0.25f;
    constexpr int kRows = 10, kColumns = 6;
    const glm::vec3 dark{0.16f, 0.38f, 0.12f}, light{0.42f, 0.68f, 0.27f};
    const glm::vec3 flesh{0.93f, 0.24f, 0.27f}, pith{0.9f, 0.93f, 0.68f};
    auto direction = [](float lat, float lon) { return glm::vec3(std::cos(lat) * std::sin(lon), std::sin(lat), -std::cos(lat) * std::cos(lon)); };
    auto surface = [&](float lat, float lon) {
        const glm::vec3 d = direction(lat, lon);
        // The stem axis ends up at z 0.25 and the middle of the rind at z -0.25, which centres the
        // chunk on the origin in depth.
        return glm::vec3(d.x * kRadius, d.y * kRadius * kSquash, d.z * kRadius + kShift);
    };
    auto lat = [](int j) { return -kPi / 2 + kPi * static_cast<float>(j) / kRows; };
    auto lon = [](int i) { return glm::radians(-30.0f + 60.0f * static_cast<float>(i) / kColumns); };
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const glm::vec3 tint = i % 2 == 0 ? dark : light;  // the stripes
            // Every cell adds its own four vertices; sharing them would blend the dark and light
            // tints across the stripes.
            std::uint32_t v[4];
            const int cj[4] = {j, j, j + 1, j + 1}, ci[4] = {i, i + 1, i + 1, i};
            for (int k = 0; k < 4; ++k) {
                glm::vec3 d = direction(lat(cj[k]), lon(ci[k]));
                // Squashing a sphere tilts its normals towards the poles, so y is divided by the
                // factor that the position was multiplied by.
                const glm::vec3 n = glm::normalize(glm::vec3(d.x, d.y / kSquash, d.z));
                v[k] = m.add({surface(lat(cj[k]), lon(ci[k])), n, {0, 0}, tint});
            }
            // In the rows at the poles two corners coincide, so one of these two triangles has no
            // area and is dropped.
            m.triangle(v[0], v[1], v[2]);
            m.triangle(v[0], v[2], v[3]);
        }
    // The two cut faces: red flesh, a pale band, then the rind.
    constexpr float kBands[4] = {0, 0.84f, 0.93f, 1};
    const glm::vec3 bandTint[3] = {flesh, pith, dark};
    for (int side : {0, kColumns}) {
        const float a = lon(side);
        const glm::vec3 normal = glm::vec3(std::cos(a), 0, std::sin(a)) * (side == 0 ? -1.0f : 1.0f);
        for (int j = 0; j < kRows; ++j) {
            const glm::vec3 s0 = surface(lat(j), a), s1 = surface(lat(j + 1), a);
            // These are the points on the stem axis level with s0 and s1. The bands are fractions
            // of the way from there to the rind: at the equator, 0.5 out, flesh ends at 0.42 and
            // pith at 0.465.
            const glm::vec3 a0{0, s0.y, kShift}, a1{0, s1.y, kShift};
            for (int b = 0; b < 3; ++b)
                m.quad(glm::mix(a0, s0, kBands[b]), glm::mix(a0, s0, kBands[b + 1]), glm::mix(a1, s1, kBands[b + 1]),
                       glm::mix(a1, s1, kBands[b]), normal, bandTint[b]);
        }
    }
    return m.data;
}

MeshData flashMesh() {
    MeshBuilder m;
    // Seen from behind the weapon: an eight-pointed star, with two blades reaching forward.
    std::vector<glm::vec3> star{{0, 0, 0}};
    // The ninth point repeats the first to close the fan, and k % 8 makes it exactly equal. The
    // centre comes first in the list because the outline is concave and cannot be fanned from its
    // rim.
    for (int k = 0; k <= 8; ++k) {
        const float a = 2 * kPi * static_cast<float>(k % 8) / 8;
        const float r = k % 2 == 0 ? 0.5f : 0.18f;
        star.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    addTwoSided(m, star, {0, 0, 1});
    // The blades lie in the planes y = 0 and x = 0, crossing along z, so the flash still has area
    // when the flat star is seen edge-on.
    addTwoSided(m, {{0, 0, -0.1f}, {0.14f, 0, 0.2f}, {0, 0, 0.5f}, {-0.14f, 0, 0.2f}}, {0, 1, 0});
    addTwoSided(m, {{0, 0, -0.1f}, {0, 0.14f, 0.2f}, {0, 0, 0.5f}, {0, -0.14f, 0.2f}}, {1, 0, 0});
    return m.data;
}

MeshData sparkMesh() {
    MeshBuilder m;
    const glm::vec3 tips[6] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}};
    // Taking one tip from each axis gives the eight faces of an octahedron. The normal is the sum
    // of the tips, for example (0.577, 0.577, 0.577), and unshared vertices keep the faces flat.
    for (int x : {0, 1})
        for (int y : {2, 3})
            for (int z : {4, 5}) {
                const glm::vec3 n = glm::normalize(tips[x] + tips[y] + tips[z]);
                m.triangle(m.add({tips[x], n, {0, 0}, glm::vec3(1)}), m.add({tips[y], n, {1, 0}, glm::vec3(1)}),
                           m.add({tips[z], n, {0, 1}, glm::vec3(1)}));
            }
    return m.data;
}

}  // namespace engine
