// The sky is left out only where one opaque face covers a cell whole: a cell
// left out wrongly would show the last frame through a hole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/sky_cover.h"

namespace {

using namespace engine;

// The grid is 12 by 12, so 144 cells. A cell's index is column + row * 12, with row 0 at the
// bottom of the screen.
constexpr int kCells = 12;
// The size has the same 16:9 shape as the projection in view().
const glm::ivec2 kScreen{1280, 720};

// A camera at eye height looking along +z, seeing up to 100 m.
SceneView view() {
    SceneView v;
    v.hasCamera = true;
    v.cameraPosition = {0, 1.6f, 0};
    v.cameraForward = {0, 0, 1};
    v.view = glm::lookAtLH(v.cameraPosition, v.cameraPosition + v.cameraForward, glm::vec3(0, 1, 0));
    // With 60 degrees from top to bottom, the view at 20 m is about 23 m high and 41 m wide. The
    // walls below are sized against that.
    v.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 100.0f);
    return v;
}

MeshDraw mesh(MeshRenderer::Mesh kind, glm::vec3 at, glm::vec3 scale, float turnX = 0, float alpha = 1) {
    MeshDraw d;
    d.mesh = kind;
    // The mesh is scaled first, then turned about x, then moved. A plane faces up, so a turn of
    // -90 points it at the camera, towards -z, and a turn of 90 points it away.
    d.model = glm::scale(glm::rotate(glm::translate(glm::mat4(1), at), glm::radians(turnX), glm::vec3(1, 0, 0)), scale);
    d.color = {1, 1, 1, alpha};
    return d;
}

struct Case {
    std::string what;
    std::vector<MeshDraw> meshes;
    int drawn;  // cells, of 144
};

TEST(SkyCover, OnlyCellsThatOneOpaqueFaceCoversWholeAreLeftOut) {
    const MeshDraw wall = mesh(MeshRenderer::Mesh::Box, {0, 0, 20}, {200, 200, 1});
    // Two of the cases depend on where the wall's left edge falls. At x = 99.8 - 100 = -0.2 it
    // lies just left of the centre line, so six whole columns are covered and 72 cells remain. At
    // x = 1 it cuts into the seventh column, which is about 3.3 m wide there, so five columns are
    // covered and 144 - 60 = 84 remain.
    const std::vector<Case> cases = {
        {"nothing in view", {}, 144},
        {"a wall filling the view", {wall}, 0},
        {"the same wall see-through", {mesh(MeshRenderer::Mesh::Box, {0, 0, 20}, {200, 200, 1}, 0, 0.5f)}, 144},
        {"a wall beyond the far plane", {mesh(MeshRenderer::Mesh::Box, {0, 0, 150}, {400, 400, 1})}, 144},
        {"a plane turned to the camera", {mesh(MeshRenderer::Mesh::Plane, {0, 0, 20}, {200, 1, 200}, -90)}, 0},
        {"a plane turned away, which is not drawn", {mesh(MeshRenderer::Mesh::Plane, {0, 0, 20}, {200, 1, 200}, 90)}, 144},
        {"a wall with a pattern out of range, which is not drawn", {[&] {
             // A copy of the wall that alone leaves 0 cells, so the change to 144 is due to the
             // pattern.
             MeshDraw d = wall;
             d.texture = static_cast<MeshRenderer::Pattern>(99);
             return d;
         }()},
         144},
        {"a camera inside a box, whose faces all turn away", {mesh(MeshRenderer::Mesh::Box, {0, 1.6f, 0}, {10, 10, 10})}, 144},
        {"a wall covering the right half and a little more", {mesh(MeshRenderer::Mesh::Box, {99.8f, 0, 20}, {200, 200, 1})}, 72},
        {"a wall whose edge runs down the middle of the middle columns", {mesh(MeshRenderer::Mesh::Box, {101, 0, 20}, {200, 200, 1})}, 84},
    };
    for (const Case& c : cases) {
        SceneView v = view();
        v.meshes = c.meshes;
        EXPECT_EQ(static_cast<int>(skyCellsToDraw(v, kCells, kScreen).size()), c.drawn) << c.what;
    }
}

TEST(SkyCover, AFloorReachingBehindTheCameraCoversTheLowerRows) {
    SceneView v = view();
    // The top of the floor is at y = 0, 1.6 m below the eye, and runs from z = -30 to 30, so part
    // of it lies behind the camera. Its far edge shows a little below the horizon, about half a
    // row down. The row just under the horizon is therefore covered in part, and the loop below
    // leaves it unchecked.
    v.meshes = {mesh(MeshRenderer::Mesh::Box, {0, -0.5f, 0}, {60, 1, 60})};
    std::vector<bool> drawn(kCells * kCells, false);
    for (const int cell : skyCellsToDraw(v, kCells, kScreen)) drawn[static_cast<std::size_t>(cell)] = true;
    for (int col = 0; col < kCells; ++col) {
        EXPECT_FALSE(drawn[static_cast<std::size_t>(col)]) << "bottom row, column " << col;
        EXPECT_TRUE(drawn[static_cast<std::size_t>(col + (kCells - 1) * kCells)]) << "top row, column " << col;
        EXPECT_TRUE(drawn[static_cast<std::size_t>(col + (kCells / 2) * kCells)]) << "the row above the horizon, column " << col;
    }
}

// Where no mesh is drawn the sky skips the depth test; a cell wrongly counted
// clear would paint the sky over a mesh.
TEST(SkyCover, CellsUnderMeshesFollowEachMeshsBoxOnTheScreen) {
    // Counts the cells flagged as lying under a mesh. Each call starts from a new view, so the
    // checks do not affect one another.
    const auto under = [](std::vector<MeshDraw> meshes, bool camera = true) {
        SceneView v = view();
        v.hasCamera = camera;
        v.meshes = std::move(meshes);
        int count = 0;
        for (const bool u : skyCellsUnderMeshes(v, kCells, kScreen)) count += u;
        return count;
    };
    const MeshDraw floor = mesh(MeshRenderer::Mesh::Box, {0, -0.5f, 0}, {60, 1, 60});
    EXPECT_EQ(under({}), 0) << "nothing in view";
    EXPECT_EQ(under({floor}, false), 0) << "no camera: no mesh is drawn";
    EXPECT_EQ(under({mesh(MeshRenderer::Mesh::Box, {0, 20, 20}, {200, 1, 200}, 0, 0.5f)}), 0) << "see-through";
    EXPECT_EQ(under({mesh(MeshRenderer::Mesh::Box, {0, 1.6f, -10}, {2, 2, 2})}), 0) << "behind the camera";
    // The floor reaches from under the camera to the horizon: the lower half.
    const int floorCells = under({floor});
    // The limits are 72 and 84 cells: six full rows, and one more row in case the box's outline
    // reaches past the horizon.
    EXPECT_GE(floorCells, kCells * kCells / 2);
    EXPECT_LE(floorCells, kCells * (kCells / 2 + 1));
    EXPECT_EQ(under({mesh(MeshRenderer::Mesh::Box, {0, 1.6f, 0.5f}, {1, 1, 1})}), kCells * kCells)
        << "a box the near plane cuts through";
    MeshDraw bottle = mesh(MeshRenderer::Mesh::Bottle, {0, 1.6f, 10}, {1, 1, 1});
    const int bottleCells = under({bottle});
    EXPECT_GE(bottleCells, 1);
    // At 10 m a row is about 0.96 m high and a column 1.7 m wide. A small mesh at the centre of
    // the screen touches at most the four cells that meet there, while one reaching 1 m up and
    // down would touch four rows.
    EXPECT_LE(bottleCells, 4) << "a modelled mesh by its own size, not a unit round it";
}

}  // namespace
