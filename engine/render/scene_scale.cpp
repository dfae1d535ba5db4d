/*
 * Keeps the scene scale in a system owned by the world, added on first read or write, and works
 * out pixel sizes from a scale.
 */
#include "engine/render/scene_scale.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

namespace {

class SceneScale final : public System {
public:
    float scale = 1;
};

SceneScale& holder(World& world) {
    if (auto* s = world.system<SceneScale>()) return *s;
    auto made = std::make_unique<SceneScale>();
    // Taken before the move below, which leaves made null.
    SceneScale& out = *made;
    world.addSystem(std::move(made));
    return out;
}

}  // namespace

float sceneScale(World& world) { return holder(world).scale; }

void setSceneScale(World& world, float scale) {
    // std::clamp would let NaN through; either infinity also gives 1.
    holder(world).scale = std::isfinite(scale) ? std::clamp(scale, kMinSceneScale, 1.0f) : 1.0f;
}

glm::ivec2 scaledSceneSize(glm::ivec2 screen, float scale) {
    // 1081 at 0.5 is 540.5, which rounds to 541.
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(screen.x) * scale))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(screen.y) * scale)))};
}

}  // namespace engine
