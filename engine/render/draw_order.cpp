// The order a frame's meshes are drawn in (see draw_order.h).
#include "engine/render/draw_order.h"

#include <algorithm>

#include "engine/render/mesh_traits.h"

namespace engine {

namespace {

// The depth along the view of the far end of the mesh's world box.
float farDepthOf(const SceneView& view, const MeshDraw& d) {
    const WorldBox box = worldBox(d);
    return glm::dot(box.centre - view.cameraPosition, view.cameraForward) + glm::dot(box.half, glm::abs(view.cameraForward));
}

float depthOf(const SceneView& view, const MeshDraw& d) {
    return glm::dot(glm::vec3(d.model[3]) - view.cameraPosition, view.cameraForward);
}

}  // namespace

std::vector<DepthDraw> opaqueOrder(const SceneView& view) {
    std::vector<DepthDraw> opaque;
    for (const MeshDraw& d : view.meshes)
        if (d.color.a >= 1 && known(d)) opaque.emplace_back(farDepthOf(view, d), &d);
    std::stable_sort(opaque.begin(), opaque.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return opaque;
}

std::vector<DepthDraw> seeThroughOrder(const SceneView& view) {
    std::vector<DepthDraw> clear;
    for (const MeshDraw& d : view.meshes)
        if (d.color.a > 0 && d.color.a < 1 && known(d)) clear.emplace_back(depthOf(view, d), &d);
    std::stable_sort(clear.begin(), clear.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return clear;
}

}  // namespace engine
