#pragma once
// What a player standing in a level can reach and see: the ground points the
// player can walk to from the spawn point, on a grid, and straight shots from
// the muzzle's height. Shared by the scene validator and the autoplay bot, so
// that the bot plays the levels the validator passed.

#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace game::tools {

/// The look limits around a level's start direction: yaw 90 degrees either
/// side, pitch 85 up or down.
bool withinLookLimits(glm::vec3 direction, float startYaw);
/// Yaw (turning right positive) and pitch (up positive) of direction, in
/// degrees, relative to the start direction startYaw.
glm::vec2 lookAngles(glm::vec3 direction, float startYaw);

/// The world centre of a collider and the smallest of its world extents (metres).
void colliderMeasure(const engine::Collider& collider, glm::vec3& centre, float& smallest);

class Survey {
public:
    /// Grid spacing of the standing points, metres.
    static constexpr float kStep = 1.0f;

    /// Works on world as it is now; the world must outlive the survey.
    explicit Survey(engine::World& world) : m_world(world) {}

    /// The nearest hit from `from` to `to` that is neither the player nor a
    /// door, or nullptr. Walking ignores triggers (but not hazards) and targets.
    /// The pointer is valid until the next call.
    const engine::RaycastHit* firstHit(glm::vec3 from, glm::vec3 to, bool walking);
    /// The height of walkable ground below from, at most depth metres down.
    bool groundBelow(glm::vec3 from, float depth, float& ground);

    /// Floods the grid from start (a point at about body height): fills
    /// points() with the ground points the player can walk to and links()
    /// with the cells reachable in one step from each. Returns false when
    /// there is no ground under start.
    bool walkFrom(glm::vec3 start);
    const std::vector<glm::vec3>& points() const { return m_points; }
    const std::vector<std::vector<int>>& links() const { return m_links; }
    /// The index of the standing point nearest to p (in the horizontal plane).
    int nearest(glm::vec3 p) const;

private:
    bool clear(glm::vec3 a, glm::vec3 b);

    engine::World& m_world;
    std::vector<glm::vec3> m_points;
    std::vector<std::vector<int>> m_links;
    std::vector<engine::RaycastHit> m_hits;
};

}  // namespace game::tools
