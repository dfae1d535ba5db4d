/*
 * Answers questions of reach and sight by casting rays through a world's colliders. Each cast goes
 * through firstHit, which filters the hits down to the one that matters; groundBelow points it
 * down, and clear sends a bundle of them along a step. walkFrom joins the two in a breadth-first
 * flood and leaves points and links under matching indices. The casts share one hit buffer, so
 * groundBelow, clear and walkFrom also end the life of a pointer got from firstHit.
 */
#include "game/tools/survey.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "game/level/level.h"

namespace game::tools {

using namespace engine;

namespace {

constexpr int kGridReach = 40;       // cells from the start each way
constexpr float kStepUp = 0.35f;     // what the player's capsule climbs, with a margin
constexpr float kMaxDrop = 6.0f;     // deeper than this is a fall out of the level
constexpr float kBodyRadius = 0.3f;  // clearance rays run this far either side of the centre line

bool hasComponent(const SceneObject& object, const char* className) { return object.component(className) != nullptr; }

// Doors open when the player walks up, so they stand in nobody's way.
bool isDoor(const SceneObject* object) {
    for (; object; object = object->parent())
        if (hasComponent(*object, "Door")) return true;
    return false;
}

bool isPlayer(const SceneObject* object) {
    for (; object; object = object->parent())
        if (object->tag() == "Player" || object->name() == "!!!FPS Main") return true;
    return false;
}

bool isHazard(const SceneObject* object) { return object && hasComponent(*object, "ElevatorCrushCollider"); }

glm::vec3 worldScale(const SceneObject& object) {
    const glm::mat4 m = object.localToWorld();
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

}  // namespace

glm::vec2 lookAngles(glm::vec3 direction, float startYaw) {
    const glm::vec3 local = glm::inverse(eulerToQuat({0, startYaw, 0})) * direction;
    // With startYaw 0, the direction (1, 0, 1) gives yaw 45 and pitch 0; the vector's length does
    // not matter.
    return {glm::degrees(std::atan2(local.x, local.z)), glm::degrees(std::atan2(local.y, std::hypot(local.x, local.z)))};
}

bool withinLookLimits(glm::vec3 direction, float startYaw) {
    const glm::vec2 a = lookAngles(direction, startYaw);
    return std::abs(a.x) <= 90 && std::abs(a.y) <= 85;
}

void colliderMeasure(const Collider& collider, glm::vec3& centre, float& smallest) {
    const SceneObject& o = collider.object();
    const ColliderShape s = collider.shape();
    const glm::vec3 scale = worldScale(o);
    // The centre takes the full transform, but the extents below take the scale alone, so they lie
    // along the collider's own axes: a 1 x 2 x 0.1 box at scale 2 measures 0.2.
    centre = glm::vec3(o.localToWorld() * glm::vec4(s.center, 1));
    glm::vec3 extent{0};
    switch (s.kind) {
        case ColliderShape::Kind::Box: extent = s.size * scale; break;
        case ColliderShape::Kind::Sphere: extent = glm::vec3(2 * s.radius) * scale; break;
        case ColliderShape::Kind::Capsule:
        case ColliderShape::Kind::Cylinder: extent = glm::vec3(2 * s.radius, s.height, 2 * s.radius) * scale; break;
    }
    smallest = std::min({extent.x, extent.y, extent.z});
}

const RaycastHit* Survey::firstHit(glm::vec3 from, glm::vec3 to, bool walking) {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    if (length <= 1e-4f) return nullptr;
    m_hits = raycastAll(m_world, from, d, length);
    // The first hit to pass the filters is returned, so the hits have to come ordered by distance.
    for (const RaycastHit& h : m_hits) {
        if (isPlayer(h.object) || isDoor(h.object)) continue;
        if (walking) {
            if (h.collider && h.collider->isTrigger && !isHazard(h.object)) continue;
            if (h.object->component<destruction>()) continue;
        }
        return &h;
    }
    return nullptr;
}

bool Survey::groundBelow(glm::vec3 from, float depth, float& ground) {
    const RaycastHit* h = firstHit(from, from - glm::vec3(0, depth, 0), true);
    // A normal with y below 0.7 is a slope steeper than about 45 degrees. Just the first hit
    // counts: a hazard lying on a floor rules out the floor as well.
    if (!h || h->normal.y < 0.7f || isHazard(h->object)) return false;
    ground = h->point.y;
    return true;
}

bool Survey::clear(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 along = b - a;
    // Needs a and b apart in x or z, since the sideways vector is normalized; walkFrom passes
    // neighbouring cells.
    const glm::vec3 side = glm::normalize(glm::vec3(along.z, 0, -along.x)) * kBodyRadius;
    // Twelve rays, three at each height; the lowest is 0.45 m up, so a ledge low enough to climb
    // does not block.
    for (float height : {kStepUp + 0.1f, 0.8f, 1.2f, 1.7f})
        for (float s : {-1.0f, 0.0f, 1.0f}) {
            const glm::vec3 lift(0, height, 0);
            // Ahead by the body's radius too, so the player never brushes a wall.
            if (firstHit(a + lift + side * s, b + lift + side * s + glm::normalize(along) * kBodyRadius, true))
                return false;
        }
    return true;
}

bool Survey::walkFrom(glm::vec3 start) {
    m_points.clear();
    m_links.clear();
    float ground = 0;
    if (!groundBelow(start, 10, ground)) return false;
    std::map<std::pair<int, int>, int> index;
    std::deque<std::pair<int, int>> open;
    index[{0, 0}] = 0;
    m_points.push_back({start.x, ground, start.z});
    m_links.emplace_back();
    open.push_back({0, 0});
    while (!open.empty()) {
        const auto cell = open.front();
        open.pop_front();
        const int from = index[cell];
        // A copy, because the push_back below may move the points in memory.
        const glm::vec3 here = m_points[static_cast<std::size_t>(from)];
        for (auto [di, dj] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const std::pair<int, int> next{cell.first + di, cell.second + dj};
            if (std::abs(next.first) > kGridReach || std::abs(next.second) > kGridReach) continue;
            const float x = start.x + next.first * kStep;
            const float z = start.z + next.second * kStep;
            auto found = index.find(next);
            if (found != index.end()) {
                // Already known: link it when it is level enough to step onto from here.
                const glm::vec3 there = m_points[static_cast<std::size_t>(found->second)];
                // Links go one way: from a ledge 2 m up the floor can be reached, but the floor
                // gets no link back.
                if (there.y <= here.y + kStepUp && clear(here, {there.x, here.y, there.z}))
                    m_links[static_cast<std::size_t>(from)].push_back(found->second);
                continue;
            }
            float g = 0;
            // The ray starts 0.4 m above the ground here and runs 6.4 m, so it finds ground as far
            // as 6 m below.
            if (!groundBelow({x, here.y + kStepUp + 0.05f, z}, kStepUp + 0.05f + kMaxDrop, g)) continue;
            if (!clear(here, {x, here.y, z})) continue;
            const int to = static_cast<int>(m_points.size());
            // The first arrival fixes the cell's height; later visits link to this same point.
            index[next] = to;
            m_points.push_back({x, g, z});
            m_links.emplace_back();
            m_links[static_cast<std::size_t>(from)].push_back(to);
            open.push_back(next);
        }
    }
    return true;
}

int Survey::nearest(glm::vec3 p) const {
    // Stays -1 when walkFrom has found no points; on a tie the lower index wins.
    int best = -1;
    float bestD = 0;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const glm::vec2 d(m_points[i].x - p.x, m_points[i].z - p.z);
        const float dd = glm::dot(d, d);
        if (best < 0 || dd < bestD) {
            best = static_cast<int>(i);
            bestD = dd;
        }
    }
    return best;
}

}  // namespace game::tools
