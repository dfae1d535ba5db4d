// Queries: ray casts against the colliders, for code, shots and taps.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

// Rays longer than this are cut; far enough for any level.
constexpr float kMaxRayLength = 1e5f;

}  // namespace

// Decides whether a ray may hit this collider, cheapest refusals first: it must be active and
// enabled, a trigger counts only while hitTriggers is set, and kIgnoreRaycastLayer is refused even
// when the mask names it.
bool PhysicsSystem::Impl::accepts(const PhysicsCollider& c, unsigned mask) const {
    if (!c.component->isActiveAndEnabled()) return false;
    if (c.trigger && !hitTriggers) return false;
    const int layer = c.component->object().layer();
    if (layer == kIgnoreRaycastLayer) return false;
    // Layer 3 gives 1u << 3 = 8, so a mask with bit 8 set lets it through. A layer outside 0 to 31
    // is treated as layer 0, as a shift by 32 or more is undefined.
    const unsigned bit = layer >= 0 && layer < 32 ? 1u << layer : 1u;
    return (mask & bit) != 0;
}

std::vector<RaycastHit> PhysicsSystem::Impl::cast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask, bool all) {
    std::vector<RaycastHit> hits;
    const float length = glm::length(direction);
    // Written as negated comparisons so that NaN fails them too. An infinite maxDistance passes,
    // since reach cuts it below.
    if (!(length > 1e-8f) || !(maxDistance > 0) || !std::isfinite(length)) return hits;
    // Both run before rayTest: Bullet picks candidates by their bounding boxes, and a stale box
    // could hide a collider.
    sync();
    catchUpBounds();
    // With a unit direction, fraction times reach is a world distance: direction (0, 0, 2) with
    // maxDistance 10 ends 10 units away, and a hit at fraction 0.25 lies at 2.5.
    const glm::vec3 dir = direction / length;
    const float reach = std::min(maxDistance, kMaxRayLength);
    struct Callback : btCollisionWorld::RayResultCallback {
        const Impl& impl;
        unsigned mask;
        bool all;
        glm::vec3 from;
        glm::vec3 dir;
        float reach;
        std::vector<RaycastHit>& hits;
        Callback(const Impl& i, unsigned m, bool a, glm::vec3 f, glm::vec3 d, float r, std::vector<RaycastHit>& h)
            : impl(i), mask(m), all(a), from(f), dir(d), reach(r), hits(h) {}
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            PhysicsCollider* c = colliderOf(r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
            // Returning the fraction unchanged lets the ray go on through a refused collider to
            // those behind it.
            if (!c || !impl.accepts(*c, mask)) return m_closestHitFraction;
            RaycastHit hit;
            hit.distance = float(r.m_hitFraction) * reach;
            hit.point = from + dir * hit.distance;
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hit.normal = glm::normalize(gl(n));
            hit.collider = c->component;
            hit.object = &c->component->object();
            hit.rigidbody = c->body ? c->body->component : nullptr;
            m_collisionObject = r.m_collisionObject;
            // Keeping the fraction where it started leaves the ray at full length, so farther
            // colliders are still reported. Nothing merges hits, so a shape that reports several
            // gives several entries.
            if (all) {
                hits.push_back(hit);
                return m_closestHitFraction;
            }
            // Shortening the ray to this hit makes Bullet report only nearer ones from here on, so
            // the last hit stored is the nearest.
            hits.assign(1, hit);
            m_closestHitFraction = r.m_hitFraction;
            return r.m_hitFraction;
        }
    } callback(*this, static_cast<unsigned>(layerMask), all, origin, dir, reach, hits);
    dynamics.rayTest(bt(origin), bt(origin + dir * reach), callback);
    // Bullet reports hits in no order of distance. In nearest mode there is at most one, and this
    // changes nothing.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

// On a miss, hit keeps whatever the caller had in it.
bool PhysicsSystem::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, int layerMask) {
    const std::vector<RaycastHit> hits = m_impl->cast(origin, direction, maxDistance, layerMask, false);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsSystem::raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask) {
    return m_impl->cast(origin, direction, maxDistance, layerMask, true);
}

bool raycast(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, int layerMask) {
    return physics(world).raycast(origin, direction, maxDistance, hit, layerMask);
}

std::vector<RaycastHit> raycastAll(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask) {
    return physics(world).raycastAll(origin, direction, maxDistance, layerMask);
}

}  // namespace engine
