// The character controller: moving the player's capsule by sweeps, sliding
// along walls, climbing steps and walkable slopes, and settling on the ground.

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

// The character controller keeps this gap to what it touches, so that its
// sweeps never start in contact.
constexpr float kSkin = 0.01f;

// Decides what stops the controller: not its own object, not objects without contact response, nor
// anything on or below its scene object. An object without a tag still blocks.
bool blocks(const btCollisionObject* object, const PhysicsCollider& self) {
    if (object == self.object.get() || (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    const PhysicsTag* tag = tagOf(object);
    return !tag || !inSubtree(objectOf(*tag), &self.component->object());
}

}  // namespace

// Casts the unrotated shape along motion and reports the nearest surface facing against it, with
// distance in metres. Motion shorter than 1e-6 counts as no hit, so callers treat the way as free.
PhysicsSystem::Impl::SweepHit PhysicsSystem::Impl::sweep(const PhysicsCollider& self, glm::vec3 from, glm::vec3 motion) const {
    SweepHit result;
    const float length = glm::length(motion);
    if (length < 1e-6f) return result;
    struct Callback : btCollisionWorld::ClosestConvexResultCallback {
        const PhysicsCollider& self;
        btVector3 motion;
        Callback(const PhysicsCollider& s, const btVector3& from, const btVector3& to)
            : ClosestConvexResultCallback(from, to), self(s), motion(to - from) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return ConvexResultCallback::needsCollision(proxy) &&
                   blocks(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
            // Bullet may give the normal in the hit object's own axes; it must be turned into
            // world space before it is compared with the world-space motion.
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                   : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // Surfaces we move along or away from do not stop us.
            if (n.dot(motion) >= 0) return m_closestHitFraction;
            return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
        }
    } callback(self, bt(from), bt(from + motion));
    // The cast is unchecked, so self must own a convex shape.
    const auto* shape = static_cast<const btConvexShape*>(self.shape.get());
    dynamics.convexSweepTest(shape, pose({1, 0, 0, 0}, from), pose({1, 0, 0, 0}, from + motion), callback);
    if (!callback.hasHit()) return result;
    result.hit = true;
    // The hit fraction runs from 0 to 1 over the whole motion: 0.25 of a 2 m motion is 0.5 m.
    result.distance = float(callback.m_closestHitFraction) * length;
    result.normal = glm::normalize(gl(callback.m_hitNormalWorld));
    return result;
}

// Pushes the capsule out of anything it overlaps (an object moved into it).
glm::vec3 PhysicsSystem::Impl::depenetrate(PhysicsCollider& self, glm::vec3 center) {
    struct Callback : btCollisionWorld::ContactResultCallback {
        const PhysicsCollider& self;
        glm::vec3 push{0};
        float deepest = 0;
        explicit Callback(const PhysicsCollider& s) : self(s) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return ContactResultCallback::needsCollision(proxy) &&
                   blocks(static_cast<const btCollisionObject*>(proxy->m_clientObject), self);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            // The controller can be either side of the pair. Bullet's normal points from B towards
            // A, so it is negated when the controller is B, to push outwards.
            const bool first = w0->getCollisionObject() == self.object.get();
            if (!blocks(first ? w1->getCollisionObject() : w0->getCollisionObject(), self)) return 0;
            // Overlap is a negative distance in Bullet. Mere gaps give a negative depth and never
            // pass the starting 0.
            const float depth = -float(cp.getDistance());
            if (depth > deepest) {
                deepest = depth;
                push = gl(first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * depth;
            }
            return 0;
        }
    };
    // Each pass undoes only the deepest overlap, and that push may press into something else,
    // hence the repeats. After four passes some overlap can remain, as in a gap too narrow for the
    // capsule.
    for (int i = 0; i < 4; ++i) {
        // contactTest reads the object's own transform, so it has to follow center on each pass.
        // moveController sets the final transform afterwards.
        self.object->setWorldTransform(pose({1, 0, 0, 0}, center));
        Callback callback(self);
        dynamics.contactTest(self.object.get(), callback);
        if (callback.deepest < 1e-4f) break;
        center += callback.push;
    }
    return center;
}

// Collide and slide: move, stop at the hit, go on along the surface.
glm::vec3 PhysicsSystem::Impl::slide(const PhysicsCollider& self, glm::vec3 center, glm::vec3 motion, float cosLimit,
                                     bool flattenWalls) const {
    for (int i = 0; i < 4; ++i) {
        const float length = glm::length(motion);
        if (length < 1e-6f) break;
        const SweepHit hit = sweep(self, center, motion);
        if (!hit.hit) {
            center += motion;
            break;
        }
        const glm::vec3 dir = motion / length;
        // Stops one skin short of the surface. A hit already nearer than that gives 0 rather than
        // a step backwards.
        const float moved = std::max(0.0f, hit.distance - kSkin);
        center += dir * moved;
        glm::vec3 n = hit.normal;
        // Walls and steep slopes push sideways only: walking never climbs them.
        if (flattenWalls && n.y < cosLimit) {
            n.y = 0;
            // A ceiling's normal, such as (0, -1, 0), has no sideways part left to slide along, so
            // the motion ends here.
            if (glm::length(n) < 1e-4f) break;
            n = glm::normalize(n);
        }
        const glm::vec3 rest = dir * (length - moved);
        // Drops the part of the remainder that runs into the surface. With rest (1, 0, 0) and n
        // (-0.6, 0, 0.8) the dot is -0.6, leaving (0.64, 0, 0.48).
        motion = rest - glm::dot(rest, n) * n;
    }
    return center;
}

// Moves up, then sideways, then down, so that a low step is passed over and settled upon. It
// changes no state, which lets moveController run it again from the same center.
PhysicsSystem::Impl::Slide PhysicsSystem::Impl::moveOnce(const PhysicsCollider& self, glm::vec3 center, glm::vec3 d,
                                                         float stepUp, float cosLimit) const {
    const glm::vec3 side{d.x, 0, d.z};
    const float rise = std::max(d.y, 0.0f);
    const float fall = std::max(-d.y, 0.0f);
    float lifted = 0;
    if (rise + stepUp > 0) {
        const SweepHit up = sweep(self, center, {0, rise + stepUp, 0});
        const float moved = up.hit ? std::max(0.0f, up.distance - kSkin) : rise + stepUp;
        center.y += moved;
        // Only the lift beyond the requested rise is taken back later. A rise of 0.1 with stepUp
        // 0.3 and free headroom moves 0.4 and lifts 0.3; under a low ceiling it can be 0.
        lifted = std::max(0.0f, moved - rise);
    }
    center = slide(self, center, side, cosLimit, true);
    Slide out;
    const float drop = fall + lifted;
    // Probe a little further than the drop, so that standing still on the ground reads as grounded.
    const SweepHit down = sweep(self, center, {0, -(drop + 2 * kSkin), 0});
    if (!down.hit) {
        center.y -= drop;
    } else {
        // The probe's extra reach never moves the capsule: with drop 0 and ground 0.01 below,
        // moved is 0, yet the hit still counts.
        const float moved = std::min(drop, std::max(0.0f, down.distance - kSkin));
        center.y -= moved;
        // The normal's y is the cosine of the slope's angle, so larger means flatter: a 45 degree
        // limit accepts 0.707 and above.
        if (down.normal.y >= cosLimit) {
            out.grounded = true;
        } else {
            out.steep = true;
            // The unused drop continues down the slope. Normals stay unflattened here, since a
            // sideways one would not turn the fall along the surface.
            center = slide(self, center, {0, -(drop - moved), 0}, cosLimit, false);
        }
    }
    out.center = center;
    return out;
}

void PhysicsSystem::Impl::moveController(CharacterController& cc, glm::vec3 displacement) {
    // Pending changes and stale broadphase bounds are dealt with before any sweep, which would
    // otherwise test against old places.
    sync();
    catchUpBounds();
    PhysicsCollider* self = cc.m_collider;
    if (!self || !self->object) return;
    const btTransform before = self->object->getWorldTransform();
    SceneObject& o = cc.object();
    const glm::vec3 start = o.position();
    // World-space vector from the object's origin to the capsule's centre. The sweeps work on the
    // centre, and the same offset is subtracted when the position is written back.
    const glm::vec3 offset = glm::vec3(o.localToWorld() * glm::vec4(self->built.center, 1)) - start;
    // Clamping to 0 to 90 degrees keeps the cosine between 1 and 0, so an overhang never counts as
    // ground.
    const float cosLimit = std::cos(glm::radians(std::clamp(cc.slopeLimit, 0.0f, 90.0f)));
    glm::vec3 center = depenetrate(*self, start + offset);
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
        displacement = glm::vec3(0);
    const bool walking = displacement.x != 0 || displacement.z != 0;
    // Steps are climbed only when moving sideways and grounded after the previous move, so an
    // airborne capsule gets no extra lift.
    const float stepUp = walking && cc.m_grounded ? std::max(0.0f, cc.stepOffset) : 0;
    Slide result = moveOnce(*self, center, displacement, stepUp, cosLimit);
    // A step that lands on a steep slope would let the capsule climb it bit by bit.
    if (stepUp > 0 && result.steep) result = moveOnce(*self, center, displacement, 0, cosLimit);
    o.setPosition(result.center - offset);
    cc.m_grounded = result.grounded;
    const float dt = world.time().deltaTime;
    // Measured from the distance really covered, including any push out of an overlap, so walking
    // into a wall does not report the requested speed.
    cc.m_velocity = dt > 0 ? (o.position() - start) / dt : glm::vec3(0);
    // The record takes the new pose and its version together, keeping it in line with the position
    // just written.
    self->pose = o.localToWorld();
    self->poseVersion = o.poseVersion();
    self->object->setWorldTransform(placement(*self, self->pose));
    dynamics.updateSingleAabb(self->object.get());
    // Compared with the transform from before depenetrate, so a move that ends exactly where it
    // began does not mark the world as stirred.
    if (!(self->object->getWorldTransform() == before)) stirred = true;
}

}  // namespace engine
