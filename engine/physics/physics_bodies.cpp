// Bodies and colliders: turning Rigidbody and Collider components into
// Bullet's bodies, compounds and collision objects, keeping them in step with
// the components' fields and the objects' poses, and writing simulated poses
// back to the objects.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.h"
#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

// Shapes thinner than this are clamped: the solver cannot handle zero extents.
constexpr float kMinExtent = 1e-3f;
// Speeds under which a body may fall asleep (Bullet's defaults are too eager
// for slow hinges and rolling bottles).
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

// Rotating an object wobbles its matrix's column lengths in the last bits.
bool sameScale(glm::vec3 a, glm::vec3 b) {
    // The tolerance grows with the largest component of a but does not drop below 1e-5: at scale
    // 100 a difference of 0.001 still counts as the same. A false result makes checkChanges()
    // detach the collider for a new shape.
    const glm::vec3 d = glm::abs(a - b);
    return std::max({d.x, d.y, d.z}) <= 1e-5f * std::max({1.0f, a.x, a.y, a.z});
}

// Unity-style drag (velocity shrinks by 1 / (1 + drag * dt) each step) as
// Bullet's damping factor (velocity shrinks by (1 - d)^dt).
btScalar damping(float drag, float dt) {
    // Solves (1 - d)^dt = 1 / (1 + drag * dt) for d. With drag 1 and dt 0.02, d is 1 - 1.02^-50,
    // about 0.63, and 0.37^0.02 gives back 1 / 1.02. The negated tests also send NaN to 0.
    if (!(drag > 0) || !(dt > 0)) return 0;
    return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

// The largest extent of a shape kind: keep margins well inside thin boxes.
void fitMargin(btConvexInternalShape& shape, float smallestHalfExtent) {
    // A fifth of the smallest half extent, capped at 0.04: a half extent of 0.05 gets 0.01, and
    // from 0.2 upwards the cap applies.
    shape.setMargin(std::min(btScalar(0.04), btScalar(0.2f * smallestHalfExtent)));
}

// Weight of a collider in its body's centre of mass: its bounding box is close enough.
float volumeOf(const btCollisionShape& shape) {
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = hi - lo;
    // The floor keeps the sum of weights in rebuildBody() above zero, so the division by it stays
    // defined even for tiny shapes.
    return std::max(float(e.x() * e.y() * e.z()), 1e-9f);
}

// The parent's pose, copied only when its version moved on.
void rememberParent(PhysicsBody& b, const SceneObject* parent) {
    // Comparing versions first spares the matrix copy on most calls for an unmoved parent. With no
    // parent the old version and pose stay behind, which is harmless because movedSinceSeen()
    // stops at the null parent.
    if (parent == b.lastParent && (!parent || parent->poseVersion() == b.lastParentVersion)) return;
    b.lastParent = parent;
    if (!parent) return;
    b.lastParentVersion = parent->poseVersion();
    b.lastParentPose = parent->localToWorld();
}

// Records the pose that Bullet and the object now agree on. It has to follow each write in either
// direction; without it pushBodies() would take the poses set by writeBack() for moves made by
// code and teleport the bodies.
void remember(PhysicsBody& b) {
    const SceneObject& o = *b.sceneObject;
    b.lastLocalPosition = o.localPosition();
    b.lastLocalRotation = o.localRotation();
    rememberParent(b, o.parent());
}

bool movedSinceSeen(PhysicsBody& b) {
    const SceneObject& o = *b.sceneObject;
    // Exact comparison works here because remember() copied these values from the object itself.
    if (o.localPosition() != b.lastLocalPosition || o.localRotation() != b.lastLocalRotation || o.parent() != b.lastParent)
        return true;
    const SceneObject* parent = b.lastParent;
    if (!parent || parent->poseVersion() == b.lastParentVersion) return false;
    if (parent->localToWorld() != b.lastParentPose) return true;
    // The parent's version moved on but its matrix is the same. Taking over the new version lets
    // the next call return at the cheap test above.
    b.lastParentVersion = parent->poseVersion();
    return false;
}

}  // namespace

// The nearest Rigidbody record at or above the object wins, so a body nested under another keeps
// its own colliders. Null means that no object up to the root has one.
PhysicsBody* PhysicsSystem::Impl::ownerOf(const SceneObject& object) const {
    for (const SceneObject* o = &object; o; o = o->parent())
        if (auto it = bodyAt.find(o); it != bodyAt.end()) return it->second;
    return nullptr;
}

// Bodies asleep on an object would stay hanging in place when it is moved or taken away. The
// contacts are found through the manifolds, so this must run before the object leaves the world,
// which discards them.
void PhysicsSystem::Impl::wakeTouching(const btCollisionObject* object) {
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == object ? m->getBody1()
                                         : m->getBody1() == object ? m->getBody0()
                                                                   : nullptr;
        if (other && !other->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

float PhysicsSystem::Impl::checked(float value, PhysicsCollider& c, const char* what) {
    // NaN, infinity, zero, negative and tiny values all fall through to the minimum. The warned
    // flag belongs to the whole record, so a collider with several bad values logs just the first.
    if (std::isfinite(value) && value >= kMinExtent) return value;
    if (!c.warned) {
        log::warning("physics: " + c.component->classInfo().name + " on " + c.component->object().path() + " has " +
                     what + " " + formatFloat(value) + "; using " + formatFloat(kMinExtent));
        c.warned = true;
    }
    return kMinExtent;
}

std::unique_ptr<btCollisionShape> PhysicsSystem::Impl::makeShape(PhysicsCollider& c, glm::vec3 scale) {
    // Works from the snapshot in c.built, not from the component, so attachCollider() must have
    // filled it first.
    const ColliderShape& s = c.built;
    switch (s.kind) {
        case ColliderShape::Kind::Box: {
            // The minimum applies to the full size, before halving: a size of 0 becomes a half
            // extent of 0.0005.
            const glm::vec3 half{checked(s.size.x * scale.x, c, "size x") * 0.5f,
                                 checked(s.size.y * scale.y, c, "size y") * 0.5f,
                                 checked(s.size.z * scale.z, c, "size z") * 0.5f};
            auto box = std::make_unique<btBoxShape>(bt(half));
            fitMargin(*box, std::min({half.x, half.y, half.z}));
            return box;
        }
        case ColliderShape::Kind::Sphere:
            // A sphere cannot be squashed, so the largest scale decides: radius 0.5 at scale (1,
            // 2, 1) becomes 1.
            return std::make_unique<btSphereShape>(checked(s.radius * std::max({scale.x, scale.y, scale.z}), c, "radius"));
        case ColliderShape::Kind::Capsule: {
            int axis = s.direction;
            if (axis < 0 || axis > 2) {
                if (!c.warned) log::warning("physics: capsule on " + c.component->object().path() + " has direction " +
                                            std::to_string(axis) + "; using 1 (y)");
                c.warned = true;
                axis = 1;
            }
            // The two axes across the capsule; for axis 1 the indices are 2 and 0.
            const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
            const float r = checked(s.radius * across, c, "radius");
            // The component's height includes the round ends, while Bullet wants the straight part
            // alone. Height 2 with radius 0.5 leaves 1; height 0.8 would leave -0.2 and is held at
            // 0, which makes a sphere.
            const float cylinder = std::max(0.0f, checked(s.height * scale[axis], c, "height") - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
        case ColliderShape::Kind::Cylinder: {
            // The cross-section stays round, so the larger of the x and z scales sets the radius.
            const float r = checked(s.radius * std::max(scale.x, scale.z), c, "radius");
            const float half = checked(s.height * scale.y, c, "height") * 0.5f;
            auto cylinder = std::make_unique<btCylinderShape>(btVector3(r, half, r));
            fitMargin(*cylinder, std::min(r, half));
            return cylinder;
        }
    }
    return nullptr;
}

btTransform PhysicsSystem::Impl::placement(const PhysicsCollider& c, const glm::mat4& toWorld) const {
    // The centre goes through the full matrix and so picks up scale and rotation. The shape
    // already contains the scale, which is why the pose returned has rotation and position alone.
    const glm::vec3 center = glm::vec3(toWorld * glm::vec4(c.built.center, 1));
    return pose(c.controller ? glm::quat{1, 0, 0, 0} : c.component->object().rotation(), center);
}

void PhysicsSystem::Impl::addBody(Rigidbody& rb) {
    if (rb.m_body) return;
    // bodyAt holds one record per object. The second component keeps a null m_body, so its methods
    // work on stored values and its removal does nothing.
    if (bodyAt.count(&rb.object())) {
        log::warning("physics: " + rb.object().path() + " has a second Rigidbody; it is ignored");
        return;
    }
    auto b = std::make_unique<PhysicsBody>();
    b->component = &rb;
    b->sceneObject = &rb.object();
    b->handle = rb.handle();
    b->tag.body = b.get();
    rb.m_body = b.get();
    bodyAt[&rb.object()] = b.get();
    bodies.push_back(std::move(b));
    // Colliders already attached at or below this object may now belong to it, so sync() has to
    // look up the owners again.
    structureDirty = resolveOwners = true;
}

void PhysicsSystem::Impl::removeBody(Rigidbody& rb) {
    PhysicsBody* b = rb.m_body;
    if (!b) return;
    // Saved so that a Rigidbody enabled again carries on with the motion it had.
    if (b->body) {
        rb.m_velocity = gl(b->body->getLinearVelocity());
        rb.m_angularVelocity = gl(b->body->getAngularVelocity());
    }
    // Detached while the record still exists, since they point to it. They stay in the colliders
    // list unattached, and sync() gives them their next owner or an object of their own.
    for (auto& c : colliders)
        if (c->body == b) detachCollider(*c);
    releaseBody(*b);
    bodyAt.erase(&rb.object());
    rb.m_body = nullptr;
    std::erase_if(bodies, [b](const auto& p) { return p.get() == b; });
    structureDirty = resolveOwners = true;
}

// Creates the record alone; the shape and its place in the world come from attachCollider() at the
// next sync(). resolveOwners is not needed, because sync() looks up the owner of an unattached
// collider anyway.
void PhysicsSystem::Impl::addCollider(Collider& c) {
    if (c.m_collider) return;
    auto p = std::make_unique<PhysicsCollider>();
    p->component = &c;
    p->sceneObject = &c.object();
    p->handle = c.handle();
    p->controller = dynamic_cast<CharacterController*>(&c);
    c.m_collider = p.get();
    colliders.push_back(std::move(p));
    structureDirty = true;
}

void PhysicsSystem::Impl::removeCollider(Collider& c) {
    PhysicsCollider* p = c.m_collider;
    if (!p) return;
    detachCollider(*p);
    // Forgetting the pairs means that trackPairs() raises no exit events for a collider that was
    // removed.
    dropPairsOf(p->handle);
    c.m_collider = nullptr;
    std::erase_if(colliders, [p](const auto& q) { return q.get() == p; });
}

void PhysicsSystem::Impl::detachCollider(PhysicsCollider& c) {
    if (!c.attached) return;
    if (c.object) {
        // Must come before the removal, as the manifolds that name the touching bodies go with the
        // object.
        wakeTouching(c.object.get());
        dynamics.removeCollisionObject(c.object.get());
        c.object.reset();
        c.shape.reset();
    } else if (c.body) {
        std::erase(c.body->members, &c);
        // The slot is emptied, not erased: parts follows the order of the compound's children, and
        // a shift would assign later indices to the wrong collider until the rebuild.
        std::replace(c.body->parts.begin(), c.body->parts.end(), &c, static_cast<PhysicsCollider*>(nullptr));
        if (c.body->tag.whole == &c) c.body->tag.whole = nullptr;
        c.body->dirty = true;
    }
    c.body = nullptr;
    c.tag = {};
    c.attached = false;
    // The record stays listed, so the next sync() attaches it afresh. This is how checkChanges()
    // gets a new shape for an edited collider.
    structureDirty = true;
}

void PhysicsSystem::Impl::attachCollider(PhysicsCollider& c, PhysicsBody* owner) {
    // Snapshot of the fields in use, against which checkChanges() later detects edits.
    c.built = c.component->shape();
    c.trigger = !c.controller && c.component->isTrigger;
    c.body = owner;
    c.attached = true;
    // A solid collider under a Rigidbody becomes part of that body, and rebuildBody() makes its
    // shape. Triggers under a body, controllers and colliders without an owner continue below and
    // get a collision object of their own.
    if (owner && !c.trigger) {
        owner->members.push_back(&c);
        owner->dirty = true;
        return;
    }
    const glm::mat4 m = c.component->object().localToWorld();
    c.pose = m;
    c.poseVersion = c.component->object().poseVersion();
    c.shape = makeShape(c, lossyScale(m));
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setWorldTransform(placement(c, m));
    c.tag = {owner, &c, &c, keyOf(c.handle), c.trigger, owner || c.controller};
    c.object->setUserPointer(&c.tag);
    int flags = c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    // Objects that follow a body or a controller are kinematic and kept active, because Bullet
    // skips pairs in which neither side is active. The rest are static, and their filter keeps
    // them from being paired with one another.
    if (owner || c.controller) {
        c.object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        c.object->forceActivationState(DISABLE_DEACTIVATION);
        dynamics.addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    } else {
        c.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        c.object->forceActivationState(ISLAND_SLEEPING);
        dynamics.addCollisionObject(c.object.get(), btBroadphaseProxy::StaticFilter,
                                    btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
}

void PhysicsSystem::Impl::releaseBody(PhysicsBody& b) {
    // Joints go first, as their constraints refer to the Bullet body about to be destroyed. Then
    // the body leaves the world, and its shapes are freed after it. The members list is kept, so
    // rebuildBody() can start from it.
    for (auto& j : joints)
        if (j->own == &b || j->connected == &b) releaseJoint(*j);
    if (b.body) {
        wakeTouching(b.body.get());
        dynamics.removeRigidBody(b.body.get());
    }
    b.body.reset();
    b.compound.reset();
    b.shape = nullptr;
    b.direct = false;
    b.tag.whole = nullptr;
    b.shapes.clear();
    b.parts.clear();
}

BodyProps PhysicsSystem::Impl::propsOf(PhysicsBody& b) {
    const Rigidbody& rb = *b.component;
    // The final true marks the value as valid. It makes these properties differ from an empty
    // BodyProps, so the first applyProps() after a rebuild is not skipped.
    BodyProps p{rb.mass, rb.drag, rb.angularDrag, rb.useGravity, rb.isKinematic, rb.freezeRotation, true};
    // Written as a negation so that NaN is caught too. Bullet treats mass 0 as static, so the
    // value is raised to a small positive mass.
    if (!(p.mass > 0) || !std::isfinite(p.mass)) {
        if (!b.warned) log::warning("physics: Rigidbody on " + rb.object().path() + " has mass " + formatFloat(p.mass) + "; using 0.001");
        b.warned = true;
        p.mass = 1e-3f;
    }
    return p;
}

btVector3 PhysicsSystem::Impl::inertiaOf(const PhysicsBody& b, float mass) const {
    btVector3 inertia(0, 0, 0);
    // A direct body has no compound, so b.direct must be tested before the compound is touched.
    if (b.direct || b.compound->getNumChildShapes() > 0) b.shape->calculateLocalInertia(mass, inertia);
    // A body with no solid collider still needs to turn like something.
    if (inertia.length2() == 0) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
    return inertia;
}

void PhysicsSystem::Impl::applyProps(PhysicsBody& b) {
    const BodyProps p = propsOf(b);
    // checkChanges() calls this for each built body, and the dynamic branch below activates the
    // body. Without the early return no dynamic body could stay asleep.
    if (p == b.applied) return;
    btRigidBody& r = *b.body;
    const bool wasKinematic = b.applied.valid && b.applied.kinematic;
    if (p.kinematic) {
        r.setCollisionFlags(r.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        r.setMassProps(0, btVector3(0, 0, 0));
        r.setLinearVelocity(btVector3(0, 0, 0));
        r.setAngularVelocity(btVector3(0, 0, 0));
        // Bullet derives a kinematic body's velocity from the distance between its interpolation
        // pose and its current one. Making them equal lets it start from rest.
        r.setInterpolationWorldTransform(r.getWorldTransform());
        r.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        r.setCollisionFlags(r.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        r.setMassProps(p.mass, inertiaOf(b, p.mass));
        // Drops the velocity derived while the body was kinematic, so it starts its dynamic life
        // at rest.
        if (wasKinematic) {
            r.setLinearVelocity(btVector3(0, 0, 0));
            r.setAngularVelocity(btVector3(0, 0, 0));
        }
        // A plain activate() does not leave DISABLE_DEACTIVATION, so the state has to be forced
        // after a kinematic phase or the body could not sleep again.
        if (!b.applied.valid || wasKinematic) r.forceActivationState(ACTIVE_TAG);
        r.activate(true);
    }
    // setMassProps() changes the local inertia; the world-space tensor has to be refreshed from
    // it.
    r.updateInertiaTensor();
    r.setGravity(p.useGravity ? bt(gravity) : btVector3(0, 0, 0));
    r.setDamping(damping(p.drag, fixedDt()), damping(p.angularDrag, fixedDt()));
    r.setAngularFactor(p.freeze ? 0 : 1);
    // The zero angular factor blocks new spin, but existing spin would carry on without this.
    if (p.freeze) r.setAngularVelocity(btVector3(0, 0, 0));
    b.applied = p;
}

void PhysicsSystem::Impl::rebuildBody(PhysicsBody& b) {
    Rigidbody& rb = *b.component;
    btVector3 velocity = bt(rb.m_velocity), angular = bt(rb.m_angularVelocity);
    // A live body's velocities are newer than the stored ones, and they must be read before
    // releaseBody() destroys it.
    if (b.body) {
        velocity = b.body->getLinearVelocity();
        angular = b.body->getAngularVelocity();
    }
    releaseBody(b);

    const SceneObject& o = rb.object();
    const glm::vec3 p = o.position();
    const glm::quat q = o.rotation();
    const glm::quat inverse = glm::inverse(q);
    struct Placement {
        btTransform local;
        float volume;
    };
    std::vector<Placement> placed;
    glm::vec3 weighted{0};
    float total = 0;
    for (PhysicsCollider* c : b.members) {
        const SceneObject& co = c->component->object();
        const glm::mat4 m = co.localToWorld();
        b.shapes.push_back(makeShape(*c, lossyScale(m)));
        const glm::vec3 center = glm::vec3(m * glm::vec4(c->built.center, 1));
        // Position in the body's axes with the scale left in, since the body's pose has rotation
        // and position but no scale.
        const glm::vec3 local = inverse * (center - p);
        const float v = volumeOf(*b.shapes.back());
        placed.push_back({pose(inverse * co.rotation(), local), v});
        weighted += local * v;
        total += v;
    }
    // Average of the centres weighted by volume: volume 1 at x = 0 and volume 2 at x = 3 give x =
    // 2. Without solid colliders the centre is the object's origin.
    b.com = total > 0 ? weighted / total : glm::vec3(0);
    constexpr float kSameAxes = 1e-6f;  // rotation from the body's axes, as 1 - |w|
    // A single collider's centre is the centre of mass, so it needs no offset, and if its axes
    // match the body's the shape can be used without a compound. The absolute value is taken
    // because q and -q are the same rotation. The limit allows about 0.16 degrees.
    b.direct = placed.size() == 1 && 1 - std::abs(float(placed[0].local.getRotation().getW())) < kSameAxes;
    if (b.direct) {
        b.shape = b.shapes.front().get();
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.members.size()));
        for (std::size_t i = 0; i < placed.size(); ++i) {
            btTransform t = placed[i].local;
            // Bullet takes a body's origin as its centre of mass, so the children are shifted to
            // put that point at zero.
            t.setOrigin(t.getOrigin() - bt(b.com));
            b.compound->addChildShape(t, b.shapes[i].get());
        }
        b.shape = b.compound.get();
    }
    // Copied in the order in which the children were added, so a child's index finds its collider.
    // members may change before the next rebuild; this list describes the shape in use.
    b.parts = b.members;
    if (b.direct) {
        // Lets collectContacts() treat a manifold as one pair without looking up a collider for
        // each point, provided the other side has a whole collider too.
        b.tag.whole = b.parts.front();
        b.tag.key = keyOf(b.tag.whole->handle);
        b.tag.trigger = false;
        b.tag.movable = true;
    }

    const float mass = propsOf(b).mass;
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape, inertiaOf(b, mass));
    // Object pose to body pose: an unrotated object at (5, 0, 0) with com (0, 1, 0) puts the body
    // at (5, 1, 0). pushBodies() repeats this and writeBack() undoes it.
    info.m_startWorldTransform = pose(q, p + q * b.com);
    info.m_linearSleepingThreshold = kSleepLinear;
    info.m_angularSleepingThreshold = kSleepAngular;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.tag);
    // Must be set before addRigidBody(), which otherwise gives the body the world's gravity.
    // applyProps() then decides per body from useGravity.
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    dynamics.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.applied = {};
    applyProps(b);
    // Velocities are restored after applyProps(), once it is known whether the body is kinematic;
    // a kinematic one keeps the zeros set there.
    if (!b.applied.kinematic) {
        b.body->setLinearVelocity(velocity);
        b.body->setAngularVelocity(b.applied.freeze ? btVector3(0, 0, 0) : angular);
    }
    remember(b);
    b.dirty = false;
}

// Attaches what is new, moves colliders between bodies, rebuilds compounds
// and connects joints. Cheap when nothing changed.
void PhysicsSystem::Impl::sync() {
    if (!structureDirty) return;
    // Read and cleared in one go. Attached colliders are looked up again just when a body was
    // added or removed.
    const bool resolve = std::exchange(resolveOwners, false);
    for (auto& c : colliders) {
        if (c->attached && !resolve) continue;
        PhysicsBody* owner = c->controller ? nullptr : ownerOf(c->component->object());
        if (c->attached && owner == c->body) continue;
        detachCollider(*c);
        attachCollider(*c, owner);
    }
    // Runs after the colliders, whose moves mark bodies dirty, and before the joints, because
    // rebuilding a body releases the joints on it.
    for (auto& b : bodies)
        if (b->dirty) rebuildBody(*b);
    for (auto& j : joints)
        if (!j->constraint) buildJoint(*j);
    // Cleared at the end because detachCollider() sets it again during the loop above.
    structureDirty = false;
}

// Field edits made by code since the last step, and colliders of their own
// whose objects moved.
void PhysicsSystem::Impl::checkChanges() {
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        lookAhead(colliders, i, [](const PhysicsCollider& r) { return r.component; });
        const auto& c = colliders[i];
        if (!c->attached) continue;
        // Detaching is enough: it sets structureDirty, and the next sync() attaches the collider
        // with its new shape or trigger state.
        if (c->component->shape() != c->built || (!c->controller && c->component->isTrigger != c->trigger)) {
            detachCollider(*c);
            continue;
        }
        if (!c->object) continue;
        const SceneObject& o = *c->sceneObject;
        if (o.poseVersion() == c->poseVersion) continue;
        c->poseVersion = o.poseVersion();
        const glm::mat4 m = o.localToWorld();
        // The version can move on while the matrix stays equal; then there is nothing to update
        // and nobody to wake.
        if (m == c->pose) continue;
        // The scale is built into the shape, so a new scale needs a new shape, while a plain move
        // just needs a new transform.
        if (!sameScale(lossyScale(m), lossyScale(c->pose))) {
            detachCollider(*c);
            continue;
        }
        c->pose = m;
        c->object->setWorldTransform(placement(*c, m));
        dynamics.updateSingleAabb(c->object.get());
        stirred = true;
        if (!c->body && !c->controller) wakeTouching(c->object.get());
    }
    for (auto& b : bodies)
        if (b->body) applyProps(*b);
    for (auto& j : joints) {
        if (!j->constraint) continue;
        if (j->connectedHandle != j->component->connectedBody.handle()) {
            releaseJoint(*j);
            continue;
        }
        applyJointProps(*j);
    }
}

// Objects moved by code, kinematic poses and this step's forces go in.
void PhysicsSystem::Impl::pushBodies() {
    for (auto& b : bodies) {
        if (!b->body) continue;
        Rigidbody& rb = *b->component;
        btRigidBody& r = *b->body;
        // Something other than writeBack() changed the pose, so the body is placed there directly.
        // Its velocity is left as it is.
        if (movedSinceSeen(*b)) {
            const SceneObject& o = *b->sceneObject;
            const glm::vec3 p = o.position();
            const glm::quat q = o.rotation();
            const btTransform t = pose(q, p + q * b->com);
            r.setWorldTransform(t);
            // Kinematic bodies keep the old interpolation pose: Bullet derives their velocity from it.
            if (!b->applied.kinematic) {
                r.setInterpolationWorldTransform(t);
                r.activate(true);
            }
            remember(*b);
        }
        if (!b->applied.kinematic && (rb.m_force != glm::vec3(0) || rb.m_torque != glm::vec3(0))) {
            r.applyCentralForce(bt(rb.m_force));
            r.applyTorque(bt(rb.m_torque));
            r.activate(true);
        }
        // Cleared for kinematic bodies as well, or forces would pile up and strike at once when
        // the body turns dynamic. A component whose body is not built yet keeps its sum, as the
        // loop skips it.
        rb.m_force = rb.m_torque = glm::vec3(0);
        // Kept from before the solver runs, so velocityOf() can report a dynamic body's speed
        // going into a collision, not the one left after it.
        b->preStepVelocity = r.getLinearVelocity();
        // Remembered so that writeBack() still writes the last pose of a body that falls asleep
        // during the step.
        b->awake = r.isActive();
    }
}

// Poses out to the objects, as setRotation then setPosition would put
// them. Siblings come one after another (shards of one target): their
// parent's inverse pose is worked out once for a run of them, which
// nothing written within the run can move.
void PhysicsSystem::Impl::writeBack() {
    const SceneObject* parent = nullptr;
    glm::quat parentTurn{1, 0, 0, 0};
    glm::mat4 parentInverse{1};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        lookAhead(bodies, i, [](const PhysicsBody& r) { return r.sceneObject; }, [](const PhysicsBody& r) { return r.body.get(); });
        const auto& b = bodies[i];
        // For kinematic bodies the object leads and the body follows, so nothing is written back.
        if (!b->body || b->applied.kinematic) continue;
        if (!b->awake && !b->body->isActive()) continue;
        SceneObject& o = *b->sceneObject;
        const btTransform& t = b->body->getWorldTransform();
        const glm::quat q = gl(t.getRotation());
        // Undoes the shift by com: from a body at (5, 1, 0) with com (0, 1, 0) and no rotation,
        // the object gets (5, 0, 0).
        const glm::vec3 p = gl(t.getOrigin()) - q * b->com;
        if (const SceneObject* up = o.parent()) {
            if (up != parent) {
                parent = up;
                parentTurn = glm::inverse(up->rotation());
                parentInverse = up->worldToLocal();
            }
            o.setLocalRotation(parentTurn * q);
            o.setLocalPosition(glm::vec3(parentInverse * glm::vec4(p, 1)));
        } else {
            parent = nullptr;  // it may be above the next one's parent
            o.setLocalRotation(q);
            o.setLocalPosition(p);
        }
        // Marks the pose just written as seen, so the next pushBodies() does not send it back into
        // Bullet as a move.
        remember(*b);
    }
}

}  // namespace engine
