// Where the sun's shadow map lies in a frame (see shadow_placement.h).
#include "engine/render/shadow_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_traits.h"

namespace engine {

namespace {

constexpr float kFollowFade = 12;  // a map that follows the camera fades over its outer twelfth

}  // namespace

ShadowSetup placeShadows(const SceneView& view, glm::ivec2 size, int mapSize) {
    ShadowSetup s;
    s.on = view.hasCamera && view.shadows && mapSize > 0;
    if (!s.on) return s;
    const glm::vec3 dir = view.lightDirection;
    // lookAtLH crosses the light direction with up, which degenerates when the two are parallel,
    // so a nearly vertical sun takes z as its up.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 turn = glm::lookAtLH(glm::vec3(0), dir, up);

    // The part of the view frustum within shadowDistance, bounded by a sphere.
    const float d = std::max(view.shadowDistance, 1.0f);
    const float aspect = static_cast<float>(size.x) / static_cast<float>(std::max(size.y, 1));
    const float ty = 1.0f / std::max(view.projection[1][1], 1e-3f);
    const float tx = ty * aspect;
    const float k = tx * tx + ty * ty;
    // The sphere's centre lies as far from the eye as from the far corners, capped at d. With k =
    // 0.5 it sits at 0.75 d, and the radius is also 0.75 d.
    const float along = std::min(d * (1 + k) * 0.5f, d);
    const float radius = std::sqrt(std::max(along * along, (d - along) * (d - along) + d * d * k));
    const float follow = radius * 1.2f;

    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(-std::numeric_limits<float>::max());
    for (const MeshDraw& draw : view.meshes) {
        if (!known(draw)) continue;
        const glm::mat4 toLight = turn * draw.model;
        const MeshBounds& b = meshBounds(draw.mesh);
        for (int c = 0; c < 8; ++c) {
            const glm::vec3 corner{c & 1 ? b.hi.x : b.lo.x, c & 2 ? b.hi.y : b.lo.y, c & 4 ? b.hi.z : b.lo.z};
            const glm::vec3 p = glm::vec3(toLight * glm::vec4(corner, 1));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // Whole metres, one spare: pieces flying about inside the scene leave it be.
    lo = glm::floor(lo) - 1.0f;
    // Bounds from 3.4 to 7.2 become 2 to 9, and the matrix stays the same until a bound crosses a
    // whole metre.
    hi = glm::ceil(hi) + 1.0f;
    const float whole = std::max(hi.x - lo.x, hi.y - lo.y) * 0.5f;
    if (whole <= follow) {
        // Only x and y are centred: lo.z and hi.z go into the projection as they stand, so
        // shifting depth as well would misplace the range.
        const glm::vec3 c = (lo + hi) * 0.5f;
        s.texelWorld = 2 * whole / static_cast<float>(mapSize);
        s.fade = 1e6f;
        s.light = glm::orthoLH_NO(-whole, whole, -whole, whole, lo.z, hi.z) *
                  glm::translate(glm::mat4(1), glm::vec3(-c.x, -c.y, 0)) * turn;
        return s;
    }
    s.texelWorld = 2 * follow / static_cast<float>(mapSize);
    s.fade = kFollowFade;
    // Integer division keeps the step at whole texels, 128 for a 2048 map. That is 0.15 of radius,
    // so the floored centre lags by less than the 0.2 that follow adds.
    const float step = s.texelWorld * static_cast<float>(mapSize / 16);
    const glm::vec3 centre = glm::vec3(turn * glm::vec4(view.cameraPosition + view.cameraForward * along, 1));
    const glm::vec3 c = glm::floor(centre / step) * step;
    // Light travels along +z here, so the near side is pushed towards the sun by kCasterReach to
    // take in casters outside the sphere.
    s.light = glm::orthoLH_NO(-follow, follow, -follow, follow, -follow - kCasterReach, follow) *
              glm::translate(glm::mat4(1), -c) * turn;
    return s;
}

}  // namespace engine
