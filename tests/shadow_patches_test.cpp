// How the renderer cuts a mesh for drawing: a wrong face order or patch
// draws a shadow away or shades a face twice, and a wrong cell count loses a
// lamp's pool of light.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/shadow_patches.h"

namespace {

using engine::Face;
using engine::MeshData;
using engine::MeshDraw;
using engine::MeshRenderer;
using engine::WorldBox;

// The sun 45 degrees up, shining towards +x.
const glm::vec3 kLight = glm::normalize(glm::vec3(1, -1, 0));

// Builds a draw whose matrix scales first, then turns about the y axis, then moves. The size
// therefore runs along the mesh's own axes, and for the unit box it is the size in metres.
MeshDraw draw(MeshRenderer::Mesh mesh, glm::vec3 at, glm::vec3 size, float turnDegrees = 0) {
    MeshDraw d;
    d.mesh = mesh;
    d.model = glm::scale(glm::rotate(glm::translate(glm::mat4(1), at), glm::radians(turnDegrees), glm::vec3(0, 1, 0)), size);
    return d;
}

// A 10 x 10 m floor slab whose top is at y = 0.
MeshDraw floorSlab() { return draw(MeshRenderer::Mesh::Box, {0, -0.5f, 0}, {10, 1, 10}); }

// A top counts as wide from 24 square metres, that limit included, and only on a box that is
// neither turned nor flipped by a negative height.
TEST(ShadowPatches, WideTopIsOnlyAnUnturnedBigBox) {
    struct Case {
        std::string what;
        MeshDraw d;
        bool wide;
    };
    const std::vector<Case> cases = {
        {"a 6 x 5 m slab", draw(MeshRenderer::Mesh::Box, {1, 2, 3}, {6, 1, 5}), true},
        {"exactly 24 square metres", draw(MeshRenderer::Mesh::Box, {0, 0, 0}, {4, 1, 6}), true},
        {"a 2 x 2 m crate", draw(MeshRenderer::Mesh::Box, {0, 0, 0}, {2, 1, 2}), false},
        {"the slab turned on its y axis", draw(MeshRenderer::Mesh::Box, {1, 2, 3}, {6, 1, 5}, 30), false},
        {"the slab upside down", draw(MeshRenderer::Mesh::Box, {1, 2, 3}, {6, -1, 5}), false},
        {"a wide plane", draw(MeshRenderer::Mesh::Plane, {0, 0, 0}, {10, 1, 10}), false},
    };
    for (const Case& c : cases) {
        const auto top = engine::wideTop(c.d);
        EXPECT_EQ(top.has_value(), c.wide) << c.what;
    }
    const auto top = engine::wideTop(cases[0].d);
    ASSERT_TRUE(top);
    // The box is 1 m high around y = 2, so its top lies at 2.5. The half size is 0 in y because
    // the result is a flat rectangle.
    EXPECT_EQ(top->centre, glm::vec3(1, 2.5f, 3));
    EXPECT_EQ(top->half, glm::vec3(3, 0, 2.5f));
}

TEST(ShadowPatches, PatchesOnlyWhereTheyPayAndNothingHidesTheTop) {
    const MeshDraw slab = floorSlab();
    const WorldBox top = *engine::wideTop(slab);
    // A post 2 m tall standing on the floor, and a roof as wide as the floor.
    const WorldBox post{{0, 1, 0}, {0.1f, 1, 0.1f}};
    // The light falls 1 m for each metre it goes towards +x. The roof's shadow therefore starts
    // about 1.4 m in from the floor's edge and covers some 8.6 of its 10 m, while the post's is a
    // narrow strip 2 m long.
    const WorldBox roof{{0, 1.5f, 0}, {5, 0.1f, 5}};
    engine::ShadowReach postOnly, withRoof, nothing;
    postOnly.build(kLight, 60, {post});
    withRoof.build(kLight, 60, {post, roof});
    nothing.build(kLight, 60, {});

    const std::vector<WorldBox> found = engine::shadowPatches(slab, {}, postOnly, -1);
    // An empty result would let the loop below pass without checking a patch.
    ASSERT_FALSE(found.empty());
    for (const WorldBox& p : found) {
        EXPECT_GE(p.centre.x - p.half.x, top.centre.x - top.half.x - 1e-4f);
        EXPECT_LE(p.centre.x + p.half.x, top.centre.x + top.half.x + 1e-4f);
        EXPECT_GE(p.centre.z - p.half.z, top.centre.z - top.half.z - 1e-4f);
        EXPECT_LE(p.centre.z + p.half.z, top.centre.z + top.half.z + 1e-4f);
    }
    EXPECT_TRUE(engine::shadowPatches(slab, {}, nothing, -1).empty()) << "no shadow reaches it";
    EXPECT_TRUE(engine::shadowPatches(slab, {}, withRoof, -1).empty()) << "the roof's shadow covers most of it";
    EXPECT_TRUE(engine::shadowPatches(draw(MeshRenderer::Mesh::Box, {0, -0.5f, 0}, {2, 1, 2}), {}, postOnly, -1).empty())
        << "too small to cut";
    // Another wide top over it hides it; one level with it or under it does not.
    const WorldBox above{{2, 3, 0}, {4, 0, 4}};
    // This top is 4 cm above the slab's and overlaps it, yet still counts as level with it.
    const WorldBox level{{2, 0.04f, 0}, {4, 0, 4}};
    // It spans x 16 to 24, far past the slab's edge at 5, so its height does not matter.
    const WorldBox aside{{20, 3, 0}, {4, 0, 4}};
    // Overlapping is enough: this top covers only x from -2 on, not the whole slab, and still no
    // patches are made.
    EXPECT_TRUE(engine::shadowPatches(slab, {above}, postOnly, -1).empty());
    EXPECT_FALSE(engine::shadowPatches(slab, {level, aside}, postOnly, -1).empty());
}

TEST(ShadowPatches, PatchMeshLiesOnTheTopWoundAsTheBoxTop) {
    const MeshDraw slab = draw(MeshRenderer::Mesh::Box, {1, -0.5f, 2}, {10, 1, 8});
    const std::vector<WorldBox> patches = {{{2, 0, 3}, {1, 0, 0.5f}}, {{-1, 0, 0}, {0.5f, 0, 2}}};
    MeshData mesh;
    mesh.vertices.resize(3);  // earlier contents are dropped
    engine::patchMesh(slab, patches, mesh);
    // Four vertices and six indices for each patch; patches share no vertices.
    ASSERT_EQ(mesh.vertices.size(), 8u);
    ASSERT_EQ(mesh.indices.size(), 12u);
    // The box's own top face, for its winding and its uv at each corner.
    const MeshData box = engine::makeMesh(MeshRenderer::Mesh::Box);
    // The y part of the cross product has the sign of the triangle's winding seen from above.
    const auto up = [](const MeshData& m, std::size_t i) {
        const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                        c = m.vertices[m.indices[i + 2]].position;
        return glm::cross(b - a, c - a).y;
    };
    float boxTopWinding = 0;
    for (std::size_t i = 0; i + 3 <= box.indices.size(); i += 3)
        if (box.vertices[box.indices[i]].normal == glm::vec3(0, 1, 0)) boxTopWinding = up(box, i);
    // Zero would mean no top face was found, and the sign comparison below would have nothing to
    // compare with.
    ASSERT_NE(boxTopWinding, 0);
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) EXPECT_GT(up(mesh, i) * boxTopWinding, 0) << i;
    for (std::size_t q = 0; q < patches.size(); ++q) {
        // The bounds start inside out, so the first vertex sets both of them.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (std::size_t k = 4 * q; k < 4 * q + 4; ++k) {
            const engine::Vertex& v = mesh.vertices[k];
            // The mesh is in the slab's own unit space, as it is drawn with the slab's matrix. The
            // patch edge at x = 3 is stored as (3 - 1) / 10 = 0.2, which gives u = 0.7.
            const glm::vec3 world(slab.model * glm::vec4(v.position, 1));
            lo = glm::min(lo, world);
            hi = glm::max(hi, world);
            EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
            // The uv the box top has at this place: a = x + 0.5, b = 0.5 - z.
            EXPECT_NEAR(v.uv.x, v.position.x + 0.5f, 1e-5f);
            EXPECT_NEAR(v.uv.y, 1 - (0.5f - v.position.z), 1e-5f);
        }
        const WorldBox& p = patches[q];
        EXPECT_NEAR(lo.x, p.centre.x - p.half.x, 1e-4f);
        EXPECT_NEAR(hi.x, p.centre.x + p.half.x, 1e-4f);
        EXPECT_NEAR(lo.z, p.centre.z - p.half.z, 1e-4f);
        EXPECT_NEAR(hi.z, p.centre.z + p.half.z, 1e-4f);
        EXPECT_NEAR(lo.y, 0, 1e-5f);
        EXPECT_NEAR(hi.y, 0, 1e-5f);
    }
}

TEST(ShadowPatches, FaceOrderPutsTheFacesNoShadowReachesFirst) {
    const MeshData box = engine::makeMesh(MeshRenderer::Mesh::Box);
    const std::vector<Face> faces = engine::flatFaces(box);
    ASSERT_EQ(faces.size(), 6u);
    // A set drops duplicates, so six entries prove that each side of the box was found once.
    std::set<std::tuple<float, float, float>> normals;
    for (const Face& f : faces) {
        EXPECT_EQ(f.count, 6u);
        normals.insert({f.normal.x, f.normal.y, f.normal.z});
        // A unit box's face lies on its side of the box, flat across its normal.
        EXPECT_NEAR(glm::dot(f.centre, f.normal), 0.5f, 1e-5f);
        EXPECT_NEAR(glm::dot(f.half, glm::abs(f.normal)), 0, 1e-5f);
    }
    EXPECT_EQ(normals.size(), 6u);

    for (std::size_t shadowed = 0; shadowed < faces.size(); ++shadowed) {
        std::vector<bool> reached(faces.size(), false);
        reached[shadowed] = true;
        // 99 is no possible answer for 36 indices, so a count that was never written shows up.
        std::size_t plain = 99;
        const std::vector<std::uint32_t> order = engine::faceOrder(box, faces, reached, plain);
        ASSERT_EQ(order.size(), box.indices.size());
        // Five faces out of reach times six indices; the reached face must follow them with its
        // indices unchanged.
        EXPECT_EQ(plain, 30u);
        const std::vector<std::uint32_t> tail(order.begin() + 30, order.end());
        const std::vector<std::uint32_t> face(box.indices.begin() + static_cast<std::ptrdiff_t>(faces[shadowed].first),
                                              box.indices.begin() + static_cast<std::ptrdiff_t>(faces[shadowed].first + 6));
        EXPECT_EQ(tail, face) << "face " << shadowed;
    }
    std::size_t plain = 99;
    // With no face reached, or with all of them, the original order stays and only the count
    // differs: all the indices or none.
    EXPECT_EQ(engine::faceOrder(box, faces, std::vector<bool>(6, false), plain), box.indices);
    EXPECT_EQ(plain, box.indices.size());
    EXPECT_EQ(engine::faceOrder(box, faces, std::vector<bool>(6, true), plain), box.indices);
    EXPECT_EQ(plain, 0u);
}

TEST(ShadowPatches, CutMeshesGiveEachCellItsOwnFace) {
    // A box cut 4 x 1 x 2: its y faces have 8 cells, its x faces 2, its z faces 4.
    const MeshData grid = engine::makeGridMesh(MeshRenderer::Mesh::Box, {4, 1, 2});
    // The 2 ends a face after two triangles. Without it, neighbouring cells with the same normal
    // run together into one face, as the last check shows.
    const std::vector<Face> faces = engine::flatFaces(grid, 2);
    EXPECT_EQ(faces.size(), 2u * (8 + 2 + 4));
    for (const Face& f : faces) EXPECT_EQ(f.count, 6u);
    EXPECT_EQ(engine::flatFaces(grid).size(), 6u) << "uncut, a face runs as long as its normal";
}

TEST(ShadowPatches, LampCellsFollowTheShortestRange) {
    struct Case {
        std::string what;
        MeshDraw d;
        float range;
        glm::ivec3 cells;
    };
    // A cell is half the range, and a part cell counts as a whole one: with a range of 4, the wall
    // of 20 x 3 x 1 m gives 10, 2 and 1. The floor would need 500 a side and is held to 32.
    const std::vector<Case> cases = {
        {"a box smaller than a cell", draw(MeshRenderer::Mesh::Box, {0, 0, 0}, {1, 1, 1}), 10, {1, 1, 1}},
        {"a long wall: cells of half the range", draw(MeshRenderer::Mesh::Box, {0, 0, 0}, {20, 3, 1}), 4, {10, 2, 1}},
        {"a turned wall measures along its own axes", draw(MeshRenderer::Mesh::Box, {5, 0, 5}, {20, 3, 1}, 90), 4,
         {10, 2, 1}},
        {"a huge floor: at most 32 a side", draw(MeshRenderer::Mesh::Plane, {0, 0, 0}, {1000, 1, 1000}), 4, {32, 1, 32}},
        {"a sphere is never cut", draw(MeshRenderer::Mesh::Sphere, {0, 0, 0}, {30, 30, 30}), 4, {1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::lampCells(c.d, c.range), c.cells) << c.what;
}

TEST(ShadowPatches, LampsReachingKeepTheNearestFourInRange) {
    engine::SceneView view;
    // Along x from a 2 m box at the origin: 3 m off with a 2 m range misses it.
    view.lamps = {{{5, 0, 0}, {1, 0, 0}, 4.5f}, {{3, 0, 0}, {0, 1, 0}, 2}, {{-2, 0, 0}, {0, 0, 1}, 3},
                  {{0, 4, 0}, {1, 1, 0}, 3.5f}, {{0, 0, 2}, {0, 1, 1}, 6}, {{0, 0, -2}, {1, 0, 1}, 1.5f}};
    // Distance is measured to the box's surface, and a gap equal to the range, as for the second
    // lamp, is a miss. Five lamps reach, with gaps of 4, 1, 3, 1 and 1 m. The last is left out
    // although the first is farther off, so the gap alone does not decide. Range less gap is 0.5
    // for the last, a tie with two earlier lamps that stay.
    const engine::LampSet set = engine::lampsReaching(view, {{0, 0, 0}, {1, 1, 1}});
    ASSERT_EQ(set.count, engine::kMaxPointLights);
    // The kept lamps stand in the order of the view's list, not sorted by distance.
    const std::vector<glm::vec3> colors = {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    for (int i = 0; i < set.count; ++i) EXPECT_EQ(set.color[i], colors[static_cast<std::size_t>(i)]) << i;
    // The fourth component holds one over the lamp's range.
    EXPECT_EQ(set.position[0], glm::vec4(5, 0, 0, 1 / 4.5f));
    // Only kept lamps count: the ranges 2 and 1.5 belong to the two left out.
    EXPECT_EQ(set.shortestRange, 3);
    EXPECT_EQ(engine::lampsReaching(view, {{100, 0, 0}, {1, 1, 1}}).count, 0);
}

}  // namespace
