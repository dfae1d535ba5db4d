#include "engine/render/shadow_reach.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace engine {

namespace {

// Metres of overlap that still count as only touching: a shadow that short is
// smaller than a texel of the shadow map.
constexpr float kTouching = 0.02f;

}  // namespace

void ShadowReach::build(glm::vec3 lightDirection, float maxReach, std::vector<WorldBox> casters) {
    m_light = lightDirection;
    m_maxReach = maxReach;
    m_casters = std::move(casters);
}

// A caster's shadow at a height y lies under the part of it above y, moved
// along the light by how far that part stands above y. Over the box's
// heights, that is the caster's footprint swept between two distances.
template <typename Found>
void ShadowReach::forEachReach(const WorldBox& box, int self, Found found) const {
    const float down = -m_light.y;
    const glm::vec3 lo = box.centre - box.half;
    const glm::vec3 hi = box.centre + box.half;
    const glm::vec2 along(m_light.x, m_light.z);
    for (std::size_t i = 0; i < m_casters.size(); ++i) {
        if (static_cast<int>(i) == self) continue;
        const glm::vec3 casterLo = m_casters[i].centre - m_casters[i].half;
        const glm::vec3 casterHi = m_casters[i].centre + m_casters[i].half;
        if (casterHi.y <= lo.y + kTouching) continue;
        float nearest = 0;
        float farthest = m_maxReach;
        if (down > 1e-4f) {
            nearest = std::min(std::max(0.0f, (casterLo.y - hi.y) / down), m_maxReach);
            farthest = std::min((casterHi.y - lo.y) / down, m_maxReach);
        }
        const glm::vec2 a = along * nearest;
        const glm::vec2 b = along * farthest;
        const glm::vec2 footLo = glm::vec2(casterLo.x, casterLo.z) + glm::min(a, b);
        const glm::vec2 footHi = glm::vec2(casterHi.x, casterHi.z) + glm::max(a, b);
        if (footLo.x < hi.x - kTouching && lo.x + kTouching < footHi.x && footLo.y < hi.z - kTouching &&
            lo.z + kTouching < footHi.y &&
            found(glm::max(footLo, glm::vec2(lo.x, lo.z)), glm::min(footHi, glm::vec2(hi.x, hi.z))))
            return;
    }
}

bool ShadowReach::reaches(const WorldBox& box, int self) const {
    bool reached = false;
    forEachReach(box, self, [&](glm::vec2, glm::vec2) { return reached = true; });
    return reached;
}

std::vector<WorldBox> ShadowReach::patches(const WorldBox& box, int self) const {
    std::vector<WorldBox> found;
    forEachReach(box, self, [&](glm::vec2 lo, glm::vec2 hi) {
        const glm::vec2 centre = (lo + hi) * 0.5f;
        const glm::vec2 half = (hi - lo) * 0.5f;
        found.push_back({{centre.x, box.centre.y, centre.y}, {half.x, box.half.y, half.y}});
        return false;
    });
    return found;
}

}  // namespace engine
