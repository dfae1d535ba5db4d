/*
 * Mirrors enabled rigid bodies, colliders, hinges and character controllers into Bullet objects
 * and carries poses, velocities and contacts back. Enabling a component makes a record in Impl;
 * sync() later turns records into Bullet objects, guided by dirty flags. A fixed step runs
 * checkChanges, sync, pushBodies, the solve, writeBack, trackPairs and deliver in that order:
 * edits must be in before the solve, and objects must hold their new poses before callbacks look
 * at them. Ray queries and controller moves call sync and catchUpBounds first, so they see the
 * present scene. Impl owns the records; components hold plain pointers to them, cleared on
 * removal.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/constants.hpp>

#include "engine/camera/camera.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Shapes thinner than this are clamped: the solver cannot handle zero extents.
constexpr float kMinExtent = 1e-3f;
// Contacts and overlaps count as begun once the surfaces are this close; they
// end only when the pair has no contact point left, which gives hysteresis.
constexpr float kTouchDistance = 0.01f;
// Rays longer than this are cut; far enough for any level.
constexpr float kMaxRayLength = 1e5f;
// The character controller keeps this gap to what it touches, so that its
// sweeps never start in contact.
constexpr float kSkin = 0.01f;
// Speeds under which a body may fall asleep (Bullet's defaults are too eager
// for slow hinges and rolling bottles).
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
// Bullet's quaternion constructor takes w last and glm's takes it first, so these conversions
// reorder the components. On the glm side the identity is therefore written {1, 0, 0, 0}.
btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform pose(glm::quat rotation, glm::vec3 position) { return btTransform(bt(rotation), bt(position)); }

// The first three columns are the images of the local axes, so their lengths are the scale along
// each. A length has no sign: a mirrored object with scale (-2, 1, 1) reads as (2, 1, 1).
glm::vec3 lossyScale(const glm::mat4& m) {
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

// Rotating an object wobbles its matrix's column lengths in the last bits.
bool sameScale(glm::vec3 a, glm::vec3 b) {
    // The tolerance grows with the scale but not below 1e-5: a scale of 100 may differ by 0.001, a
    // scale of 0.5 by 0.00001. Anything larger makes checkChanges rebuild the shape.
    const glm::vec3 d = glm::abs(a - b);
    return std::max({d.x, d.y, d.z}) <= 1e-5f * std::max({1.0f, a.x, a.y, a.z});
}

// The rotation taking +x onto axis (unit).
glm::quat rotationFromX(glm::vec3 axis) {
    const glm::vec3 x{1, 0, 0};
    // c is the cosine of the angle between the two axes. Close to +x or -x the cross product
    // shrinks to zero and could not be normalized, so both ends are handled apart: within about a
    // quarter of a degree of +x there is no turn, and for -x a half turn about y is used, one of
    // many that would do.
    const float c = glm::dot(x, axis);
    if (c > 0.99999f) return {1, 0, 0, 0};
    if (c < -0.99999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(x, axis)));
}

// Unity-style drag (velocity shrinks by 1 / (1 + drag * dt) each step) as
// Bullet's damping factor (velocity shrinks by (1 - d)^dt).
btScalar damping(float drag, float dt) {
    // With drag 1 and dt 0.02 a step should divide the velocity by 1.02. 1.02 to the power -50 is
    // about 0.37, so d is about 0.63, and Bullet's (1 - 0.63)^0.02 gives 1 / 1.02 again. The
    // result belongs to that dt alone. The negated tests also send NaN to zero damping.
    if (!(drag > 0) || !(dt > 0)) return 0;
    return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

// Index 3 with generation 2 gives 0x300000002. Pairs are ordered and matched by this number, which
// keeps their order the same from step to step, unlike record addresses.
std::uint64_t keyOf(Handle h) { return (std::uint64_t{h.index} << 32) | h.generation; }

bool inSubtree(const SceneObject* object, const SceneObject* root) {
    // The walk starts at the object itself, so root counts as part of its own subtree, and a null
    // object is in none.
    for (const SceneObject* o = object; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// The largest extent of a shape kind: keep margins well inside thin boxes.
void fitMargin(btConvexInternalShape& shape, float smallestHalfExtent) {
    // A half extent of 0.05 gets a margin of 0.01; from 0.2 upwards the cap of 0.04 holds. A
    // margin near the half extent would leave a thin box with hardly any core.
    shape.setMargin(std::min(btScalar(0.04), btScalar(0.2f * smallestHalfExtent)));
}

}  // namespace

namespace detail {

// What one Bullet collision object stands for: a body's compound, or a single
// collider of its own (static geometry, a trigger, the character controller).
// Contacts are sorted out from the tag alone where they can be, so it holds
// what they need of an object that is one collider throughout.
struct PhysicsTag {
    PhysicsBody* body = nullptr;
    // Set on objects made by attachCollider. body can be set beside it: a trigger under a
    // Rigidbody has an object of its own and still names the body it follows.
    PhysicsCollider* single = nullptr;
    PhysicsCollider* whole = nullptr;  // the one collider, or nullptr (a compound, or none left)
    // key, trigger and movable mean something only while whole is set. Detaching a collider from a
    // body, or releasing the body, clears whole and leaves the other three stale.
    std::uint64_t key = 0;             // whole's handle key
    bool trigger = false;              // whole is a trigger
    bool movable = false;              // whole moves with a body or is the controller
};

// Laid out on cache lines of their own, the tag first: each step reads a few
// fields of every record.
struct alignas(64) PhysicsCollider {
    // Bullet keeps the address of this tag as the object's user pointer, so a record must stay
    // where it is while its object is in the world. That is why the lists hold unique_ptr and not
    // the records themselves.
    PhysicsTag tag;
    Collider* component = nullptr;
    SceneObject* sceneObject = nullptr;  // the component's, kept here: each step reads it
    Handle handle;
    CharacterController* controller = nullptr;
    // False sends the record through attachCollider on the next sync(). A detach clears it, so
    // detaching is also the way to ask for a rebuild.
    bool attached = false;
    ColliderShape built;  // as last attached
    bool trigger = false;
    PhysicsBody* body = nullptr;  // the body it moves with, or nullptr when static
    // Both stay null for a solid collider that moves with a body: its shape is then kept in the
    // body's shapes, and its contacts arrive on the body's object.
    std::unique_ptr<btCollisionShape> shape;     // own object only
    std::unique_ptr<btCollisionObject> object;   // own object only
    glm::mat4 pose{1};  // the object's world matrix as last pushed into the own object
    std::uint32_t poseVersion = 0;  // the object's pose version when pose was last compared
    // Set by the first bad size or direction and kept for the life of the record, so a shape
    // rebuilt again and again does not fill the log. Disabling and enabling the component makes a
    // new record and with it a new warning.
    bool warned = false;
};

// The settings last written to Bullet, compared as a whole. valid is false in a default value and
// true in what propsOf returns, so resetting applied to {} forces the next applyProps to write
// everything.
struct BodyProps {
    float mass = 0;
    float drag = 0;
    float angularDrag = 0;
    bool useGravity = false;
    bool kinematic = false;
    bool freeze = false;
    bool valid = false;
    bool operator==(const BodyProps&) const = default;
};

struct alignas(64) PhysicsBody {
    PhysicsTag tag;
    BodyProps applied;
    Rigidbody* component = nullptr;
    SceneObject* sceneObject = nullptr;  // the component's, kept here: each step reads it
    Handle handle;
    // One collider in the body's own axes is its shape directly: Bullet is
    // cheaper that way. Others go into a compound.
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = nullptr;                      // the compound, or the one collider's shape
    bool direct = false;                                    // shape is the one collider's own
    std::vector<std::unique_ptr<btCollisionShape>> shapes;  // the colliders' shapes
    std::unique_ptr<btRigidBody> body;
    // members is the set the body should have; parts is the copy taken when the present Bullet
    // shape was built. Between a detach and the next rebuild the two differ, and contacts or rays
    // must be resolved through parts.
    std::vector<PhysicsCollider*> members;  // solid colliders moving with it
    std::vector<PhysicsCollider*> parts;    // compound child index -> collider (nullptr once detached)
    bool dirty = true;                      // compound to rebuild
    glm::vec3 com{0};                       // centre of mass from the object's origin, in its axes
    // The object's pose as physics last saw it: its local pose, under this
    // parent placed so. Compared instead of the world pose, which would have
    // to be worked out again after every write.
    const SceneObject* lastParent = nullptr;
    std::uint32_t lastParentVersion = 0;
    glm::mat4 lastParentPose{1};
    glm::vec3 lastLocalPosition{0};
    glm::quat lastLocalRotation{1, 0, 0, 0};
    // The velocity going into the solve. Collision events report this one, because after the step
    // the impact has already stopped or turned the body.
    btVector3 preStepVelocity{0, 0, 0};
    // Whether the body was active going into the step. A body that falls asleep during the step is
    // inactive afterwards, yet its last movement still has to reach the object, so writeBack looks
    // at both.
    bool awake = false;
    bool warned = false;
};

struct JointProps {
    bool useSpring = false;
    float spring = 0;
    float damper = 0;
    float target = 0;
    bool useLimits = false;
    float min = 0;
    float max = 0;
    bool valid = false;
    bool operator==(const JointProps&) const = default;
};

struct PhysicsJoint {
    HingeJoint* component = nullptr;
    Handle handle;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    // Neither pointer owns its body. releaseBody drops every joint that names a body before the
    // body goes, so a joint with a constraint has live bodies on its sides; connected is null when
    // the hinge hangs from the world.
    PhysicsBody* own = nullptr;
    PhysicsBody* connected = nullptr;
    Handle connectedHandle;  // connectedBody as it was when the constraint was made
    JointProps applied;
    bool warned = false;
};

}  // namespace detail

using detail::BodyProps;
using detail::JointProps;
using detail::PhysicsBody;
using detail::PhysicsCollider;
using detail::PhysicsJoint;
using detail::PhysicsTag;

namespace {

// The cast relies on every object made here getting a PhysicsTag as its user pointer. It must be
// set before the object is added to the world, since adding it can already create pairs and ask
// PairFilter.
const PhysicsTag* tagOf(const btCollisionObject* object) {
    return object ? static_cast<const PhysicsTag*>(object->getUserPointer()) : nullptr;
}

// The collider behind a collision object, and for a compound, behind its child.
PhysicsCollider* colliderOf(const btCollisionObject* object, int child) {
    const PhysicsTag* tag = tagOf(object);
    if (!tag) return nullptr;
    if (tag->single) return tag->single;
    // A plain shape has no child index for Bullet to report, so the one part is taken without
    // looking at child. It can be nullptr when that collider was detached and the body is not
    // rebuilt yet.
    if (tag->body && tag->body->direct) return tag->body->parts.empty() ? nullptr : tag->body->parts.front();
    if (tag->body && child >= 0 && child < static_cast<int>(tag->body->parts.size())) return tag->body->parts[child];
    return nullptr;
}

const SceneObject* objectOf(const PhysicsTag& tag) {
    if (tag.single) return &tag.single->component->object();
    if (tag.body) return &tag.body->component->object();
    return nullptr;
}

// Keeps apart what must never touch: colliders of one body, and the character
// controller and whatever hangs below its own object.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // Both sides must accept each other's group, as in Bullet's own default filter, which an
        // installed callback replaces.
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const PhysicsTag* a = tagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const PhysicsTag* b = tagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        // A trigger below a Rigidbody has an object of its own but carries the same body in its
        // tag, so it does not report the body's solid colliders as visitors.
        if (a->body && a->body == b->body) return false;
        // A body or collider carried below the controller's object would otherwise block or push
        // the capsule that carries it. The test is made both ways round, as the broadphase may
        // list the two in either order.
        if (a->single && a->single->controller && inSubtree(objectOf(*b), &a->single->component->object())) return false;
        if (b->single && b->single->controller && inSubtree(objectOf(*a), &b->single->component->object())) return false;
        return true;
    }
};

// Weight of a collider in its body's centre of mass: its bounding box is close enough.
float volumeOf(const btCollisionShape& shape) {
    // The bounding box stands in for the volume, so a sphere of radius 0.5 weighs as much as a
    // unit box. The floor of 1e-9 keeps the sum above zero whenever there is a collider, which
    // rebuildBody divides by.
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = hi - lo;
    return std::max(float(e.x() * e.y() * e.z()), 1e-9f);
}

}  // namespace

// ---------------------------------------------------------------------------
// The system's state

struct PhysicsSystem::Impl {
    // A pair now in contact or overlap. The handles are kept next to the keys because an exit is
    // noticed a step later, when either component may be gone and must be looked up again.
    struct Tracked {
        std::uint64_t a = 0, b = 0;  // collider handle keys, a < b
        Handle first, second;
        bool trigger = false;
    };
    // One step's view of a pair. The pointers hold only until callbacks start, so trackPairs turns
    // them into handles before deliver runs.
    struct Contact {
        std::uint64_t a = 0, b = 0;
        PhysicsCollider* first = nullptr;
        PhysicsCollider* second = nullptr;
        float distance = 0;
        glm::vec3 point{0};
        glm::vec3 normal{0};  // from second towards first
        // Set while distance, point and normal are still to be read from this
        // manifold, whose first body is second when flipped.
        const btPersistentManifold* manifold = nullptr;
        bool flipped = false;
    };
    struct Event {
        enum class Type { TriggerEnter, TriggerExit, CollisionEnter };
        Type type = Type::TriggerEnter;
        Handle self, other;
        ObjectRef selfBody, otherBody;
        Handle otherRigidbody;
        glm::vec3 point{0}, normal{0}, relativeVelocity{0};
    };

    World& world;
    // Each of these is handed to dynamics by address, so they are declared before it: they are
    // then built earlier and destroyed later than the world that uses them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    glm::vec3 gravity{0, -9.81f, 0};
    bool hitTriggers = true;
    std::vector<std::unique_ptr<PhysicsBody>> bodies;
    std::vector<std::unique_ptr<PhysicsCollider>> colliders;
    std::vector<std::unique_ptr<PhysicsJoint>> joints;
    // At most one Rigidbody per object gets an entry; addBody turns a second one away. ownerOf and
    // buildJoint find bodies through this map.
    std::unordered_map<const SceneObject*, PhysicsBody*> bodyAt;
    bool structureDirty = false;  // something to attach, rebuild or connect
    bool resolveOwners = false;   // a body came or went: colliders may move between bodies
    // A step leaves the broadphase bounds where the bodies were before it;
    // queries bring them up to date first. The next step does it anyway.
    bool boundsBehind = false;
    // see() searches this list by halves, so the order has to survive every change: erasing keeps
    // it, and trackPairs builds the next list by merging.
    std::vector<Tracked> pairs;   // sorted by (a, b)
    // This step's contacts: of pairs not tracked yet, and of compounds' manifolds.
    // Kept for their room, as are the rest.
    std::vector<Contact> fresh;
    std::vector<Contact> split;
    std::vector<Tracked> next;
    std::vector<bool> kept;
    std::vector<Event> pending;   // this step's entries and exits, kept for their room

    explicit Impl(World& w) : world(w) {
        dynamics.setGravity(bt(gravity));
        // Bullet now refreshes the bounds of active objects only. Static colliders are marked as
        // sleeping, so whoever moves one must call updateSingleAabb, as checkChanges does.
        dynamics.setForceUpdateAllAabbs(false);
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    }

    ~Impl() {
        // The record lists are declared after dynamics and are freed before it, so everything is
        // taken out here while it still exists. Constraints go first because they refer to the
        // bodies.
        for (auto& j : joints)
            if (j->constraint) dynamics.removeConstraint(j->constraint.get());
        for (auto& b : bodies)
            if (b->body) dynamics.removeRigidBody(b->body.get());
        for (auto& c : colliders)
            if (c->object) dynamics.removeCollisionObject(c->object.get());
    }

    float fixedDt() const { return world.time().fixedDeltaTime; }

    // Asks for what a loop over records will read a few rounds ahead: the
    // record, and what it leads to. Records, components, objects and Bullet's
    // bodies lie all over the heap, and waiting on each in turn is most of
    // what the per-step loops cost.
    template <class Record, class... Leads>
    static void lookAhead(const std::vector<std::unique_ptr<Record>>& list, std::size_t i, Leads... leads) {
        // The record is fetched eight rounds ahead and what it points to four rounds ahead.
        // Reading the pointers needs the record itself, so by then it should have arrived. Near
        // the end of the list the tests simply skip the hints.
        if (i + 8 < list.size()) __builtin_prefetch(list[i + 8].get());
        if (i + 4 < list.size()) (__builtin_prefetch(leads(*list[i + 4])), ...);
    }

    void catchUpBounds() {
        // Clears the flag as it reads it, so a run of queries between two steps pays for one
        // update.
        if (!std::exchange(boundsBehind, false)) return;
        dynamics.updateAabbs();
    }

    PhysicsBody* ownerOf(const SceneObject& object) const {
        // The nearest Rigidbody on the object or above it wins. With bodies on both a car and its
        // door, a collider below the door belongs to the door.
        for (const SceneObject* o = &object; o; o = o->parent())
            if (auto it = bodyAt.find(o); it != bodyAt.end()) return it->second;
        return nullptr;
    }

    void wakeTouching(const btCollisionObject* object) {
        // A sleeping body does not notice that its support has gone and would hang in the air.
        // This must run while the object is still in the world, since taking it out destroys the
        // manifolds that are searched here.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* other = m->getBody0() == object ? m->getBody1()
                                             : m->getBody1() == object ? m->getBody0()
                                                                       : nullptr;
            if (other && !other->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(other)->activate(true);
        }
    }

    void dropPairsOf(Handle h) {
        // A removed collider ends its pairs silently: with no entry left, trackPairs has nothing
        // to send an exit for. detachCollider leaves the pairs alone, so a collider that is only
        // rebuilt and still overlaps does not enter a second time.
        const std::uint64_t k = keyOf(h);
        std::erase_if(pairs, [k](const Tracked& p) { return p.a == k || p.b == k; });
    }

    // -- shapes ---------------------------------------------------------------

    float checked(float value, PhysicsCollider& c, const char* what) {
        // NaN, infinity, negative and zero values fail this test like values that are merely too
        // thin, and all become 0.001. The collider goes on working instead of being refused.
        if (std::isfinite(value) && value >= kMinExtent) return value;
        if (!c.warned) {
            log::warning("physics: " + c.component->classInfo().name + " on " + c.component->object().path() + " has " +
                         what + " " + formatFloat(value) + "; using " + formatFloat(kMinExtent));
            c.warned = true;
        }
        return kMinExtent;
    }

    std::unique_ptr<btCollisionShape> makeShape(PhysicsCollider& c, glm::vec3 scale) {
        // Works from the snapshot in built, with the object's scale multiplied in, since Bullet
        // transforms carry no scale. A changed scale therefore needs a new shape, not a new
        // transform.
        const ColliderShape& s = c.built;
        switch (s.kind) {
            case ColliderShape::Kind::Box: {
                const glm::vec3 half{checked(s.size.x * scale.x, c, "size x") * 0.5f,
                                     checked(s.size.y * scale.y, c, "size y") * 0.5f,
                                     checked(s.size.z * scale.z, c, "size z") * 0.5f};
                auto box = std::make_unique<btBoxShape>(bt(half));
                fitMargin(*box, std::min({half.x, half.y, half.z}));
                return box;
            }
            case ColliderShape::Kind::Sphere:
                // A sphere cannot be stretched, so the largest scale counts: radius 0.5 under a
                // scale of (1, 2, 1) becomes 1.
                return std::make_unique<btSphereShape>(checked(s.radius * std::max({scale.x, scale.y, scale.z}), c, "radius"));
            case ColliderShape::Kind::Capsule: {
                int axis = s.direction;
                if (axis < 0 || axis > 2) {
                    if (!c.warned) log::warning("physics: capsule on " + c.component->object().path() + " has direction " +
                                                std::to_string(axis) + "; using 1 (y)");
                    c.warned = true;
                    axis = 1;
                }
                // The radius follows the larger scale of the two axes across the capsule; for
                // direction 1 (y) the indices come out as 2 and 0.
                const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
                const float r = checked(s.radius * across, c, "radius");
                // height is the full height with both caps, while Bullet wants the distance
                // between the cap centres. Height 2 with radius 0.5 leaves 1; a height below twice
                // the radius leaves 0, which makes a sphere that is taller than asked.
                const float cylinder = std::max(0.0f, checked(s.height * scale[axis], c, "height") - 2 * r);
                if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
                if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
                return std::make_unique<btCapsuleShape>(r, cylinder);
            }
            case ColliderShape::Kind::Cylinder: {
                const float r = checked(s.radius * std::max(scale.x, scale.z), c, "radius");
                // Bullet takes half extents. The cylinder stands on its local y axis, so y scales
                // the height and the larger of x and z the radius.
                const float half = checked(s.height * scale.y, c, "height") * 0.5f;
                auto cylinder = std::make_unique<btCylinderShape>(btVector3(r, half, r));
                fitMargin(*cylinder, std::min(r, half));
                return cylinder;
            }
        }
        return nullptr;
    }

    // Where a collider of its own sits in the world. The controller's capsule stays upright.
    btTransform placement(const PhysicsCollider& c, const glm::mat4& toWorld) const {
        // The full matrix still turns and scales the centre offset, for a controller too; it is
        // only the capsule's own axis that ignores the rotation.
        const glm::vec3 center = glm::vec3(toWorld * glm::vec4(c.built.center, 1));
        return pose(c.controller ? glm::quat{1, 0, 0, 0} : c.component->object().rotation(), center);
    }

    // -- registration ----------------------------------------------------------

    void addBody(Rigidbody& rb) {
        if (rb.m_body) return;
        // A refused component keeps m_body null. Its methods then fall back to the stored
        // velocities, and its later removal returns at once.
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
        // Nothing is built here; bodies start dirty and the next sync() builds them. resolveOwners
        // is needed as well, because colliders below this object may already be attached as static
        // or to a body further up and have to change hands.
        structureDirty = resolveOwners = true;
    }

    void removeBody(Rigidbody& rb) {
        PhysicsBody* b = rb.m_body;
        if (!b) return;
        if (b->body) {
            // The velocities are saved before the Bullet body goes. rebuildBody starts from them,
            // so a body that is disabled and enabled again carries on as it was.
            rb.m_velocity = gl(b->body->getLinearVelocity());
            rb.m_angularVelocity = gl(b->body->getAngularVelocity());
        }
        // All colliders that name this body, triggers included, must let go while the record still
        // exists. The next sync() gives each to a body further up or makes it static.
        for (auto& c : colliders)
            if (c->body == b) detachCollider(*c);
        releaseBody(*b);
        bodyAt.erase(&rb.object());
        rb.m_body = nullptr;
        std::erase_if(bodies, [b](const auto& p) { return p.get() == b; });
        structureDirty = resolveOwners = true;
    }

    void addCollider(Collider& c) {
        if (c.m_collider) return;
        auto p = std::make_unique<PhysicsCollider>();
        p->component = &c;
        p->sceneObject = &c.object();
        p->handle = c.handle();
        // Settled once here, so the per-step loops can test a pointer instead of casting.
        p->controller = dynamic_cast<CharacterController*>(&c);
        c.m_collider = p.get();
        colliders.push_back(std::move(p));
        structureDirty = true;
    }

    void removeCollider(Collider& c) {
        PhysicsCollider* p = c.m_collider;
        if (!p) return;
        // The collider's object, or its slot in a body, is cleared first. Freeing the record
        // before that would leave Bullet with a user pointer to freed memory and the body with a
        // dangling member.
        detachCollider(*p);
        dropPairsOf(p->handle);
        c.m_collider = nullptr;
        std::erase_if(colliders, [p](const auto& q) { return q.get() == p; });
    }

    void addJoint(HingeJoint& h) {
        if (h.m_joint) return;
        auto j = std::make_unique<PhysicsJoint>();
        j->component = &h;
        j->handle = h.handle();
        h.m_joint = j.get();
        joints.push_back(std::move(j));
        structureDirty = true;
    }

    void removeJoint(HingeJoint& h) {
        PhysicsJoint* j = h.m_joint;
        if (!j) return;
        releaseJoint(*j);
        h.m_joint = nullptr;
        std::erase_if(joints, [j](const auto& q) { return q.get() == j; });
    }

    // -- building --------------------------------------------------------------

    void detachCollider(PhysicsCollider& c) {
        // Undoes attachCollider in whichever of its two forms was used: an object of its own
        // leaves the world, while a member of a body is struck off and the body marked for a
        // rebuild. Until that rebuild the old shape stays in Bullet without a collider behind it.
        if (!c.attached) return;
        if (c.object) {
            wakeTouching(c.object.get());
            dynamics.removeCollisionObject(c.object.get());
            c.object.reset();
            c.shape.reset();
        } else if (c.body) {
            std::erase(c.body->members, &c);
            // The slot is emptied, not erased. The compound in Bullet still has its old children,
            // and removing an entry would shift every later child index onto the wrong collider.
            std::replace(c.body->parts.begin(), c.body->parts.end(), &c, static_cast<PhysicsCollider*>(nullptr));
            if (c.body->tag.whole == &c) c.body->tag.whole = nullptr;
            c.body->dirty = true;
        }
        c.body = nullptr;
        c.tag = {};
        c.attached = false;
        structureDirty = true;
    }

    void attachCollider(PhysicsCollider& c, PhysicsBody* owner) {
        // The snapshot that checkChanges compares with the component each step. Shape, trigger
        // flag and owner have to be taken together, since the form chosen below depends on all
        // three.
        c.built = c.component->shape();
        c.trigger = !c.controller && c.component->isTrigger;
        c.body = owner;
        c.attached = true;
        // A solid collider of a body is only listed here; rebuildBody makes its shape. A trigger
        // cannot join it, because Bullet's no-response flag holds for a whole object: it would
        // make the entire body pass through things.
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
        // The tag is filled and linked before the object enters the world below, where the filter
        // may read it at once. The last value marks what can set off a trigger: something that
        // follows a body, or a controller.
        c.tag = {owner, &c, &c, keyOf(c.handle), c.trigger, owner || c.controller};
        c.object->setUserPointer(&c.tag);
        int flags = c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        if (owner || c.controller) {
            c.object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            // It is moved from outside, so Bullet must not put it to sleep: a sleeping object
            // would get no bounds updates and would meet nothing.
            c.object->forceActivationState(DISABLE_DEACTIVATION);
            dynamics.addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        } else {
            c.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
            // Marked asleep so that Bullet's per-step update passes over level geometry.
            c.object->forceActivationState(ISLAND_SLEEPING);
            // The mask leaves out the static group, so two static colliders never form a pair,
            // however much they overlap. A static trigger still meets bodies, kinematic objects
            // and controllers.
            dynamics.addCollisionObject(c.object.get(), btBroadphaseProxy::StaticFilter,
                                        btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
    }

    void releaseJoint(PhysicsJoint& j) {
        if (!j.constraint) return;
        dynamics.removeConstraint(j.constraint.get());
        j.constraint.reset();
        // Raising structureDirty below makes sync() try buildJoint again, so a release also serves
        // as a request to rebuild. removeJoint deletes the record right after, and then nothing is
        // left to build.
        j.own = j.connected = nullptr;
        j.applied = {};
        structureDirty = true;
    }

    void releaseBody(PhysicsBody& b) {
        // The order matters: constraints refer to the Bullet body and go first, neighbours are
        // woken while the manifolds still exist, and the body leaves the world before it and its
        // shapes are freed. members stays, as it is what a rebuild starts from.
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

    BodyProps propsOf(PhysicsBody& b) {
        const Rigidbody& rb = *b.component;
        BodyProps p{rb.mass, rb.drag, rb.angularDrag, rb.useGravity, rb.isKinematic, rb.freezeRotation, true};
        // Bullet takes mass 0 to mean immovable, so a body with no mass would hang in the air.
        // Zero, negative, infinite and NaN masses become 0.001 instead.
        if (!(p.mass > 0) || !std::isfinite(p.mass)) {
            if (!b.warned) log::warning("physics: Rigidbody on " + rb.object().path() + " has mass " + formatFloat(p.mass) + "; using 0.001");
            b.warned = true;
            p.mass = 1e-3f;
        }
        return p;
    }

    btVector3 inertiaOf(const PhysicsBody& b, float mass) const {
        btVector3 inertia(0, 0, 0);
        if (b.direct || b.compound->getNumChildShapes() > 0) b.shape->calculateLocalInertia(mass, inertia);
        // A body with no solid collider still needs to turn like something.
        if (inertia.length2() == 0) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        return inertia;
    }

    void applyProps(PhysicsBody& b) {
        const BodyProps p = propsOf(b);
        // Unchanged settings must stop here: this runs for each body in every step, and the
        // activate call below would otherwise keep everything awake for good.
        if (p == b.applied) return;
        btRigidBody& r = *b.body;
        const bool wasKinematic = b.applied.valid && b.applied.kinematic;
        if (p.kinematic) {
            r.setCollisionFlags(r.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Without mass the solver treats the body as immovable: it pushes others and is not
            // pushed back.
            r.setMassProps(0, btVector3(0, 0, 0));
            r.setLinearVelocity(btVector3(0, 0, 0));
            r.setAngularVelocity(btVector3(0, 0, 0));
            // Bullet derives a kinematic body's velocity from the way between this pose and the
            // current one. Making them equal starts it at rest instead of with a leftover jump.
            r.setInterpolationWorldTransform(r.getWorldTransform());
            r.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            r.setCollisionFlags(r.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            r.setMassProps(p.mass, inertiaOf(b, p.mass));
            if (wasKinematic) {
                r.setLinearVelocity(btVector3(0, 0, 0));
                r.setAngularVelocity(btVector3(0, 0, 0));
            }
            // A body marked DISABLE_DEACTIVATION ignores ordinary state changes, so activate alone
            // could not bring it back to normal sleeping. Only the forced call leaves that state.
            if (!b.applied.valid || wasKinematic) r.forceActivationState(ACTIVE_TAG);
            r.activate(true);
        }
        r.updateInertiaTensor();
        // Each body has its own gravity, since rebuildBody shuts the world's gravity off for it.
        // This is how useGravity can differ from body to body.
        r.setGravity(p.useGravity ? bt(gravity) : btVector3(0, 0, 0));
        r.setDamping(damping(p.drag, fixedDt()), damping(p.angularDrag, fixedDt()));
        // A zero factor keeps contacts and torques from adding spin; spin that is already there
        // has to be cleared on its own.
        r.setAngularFactor(p.freeze ? 0 : 1);
        if (p.freeze) r.setAngularVelocity(btVector3(0, 0, 0));
        b.applied = p;
    }

    void rebuildBody(PhysicsBody& b) {
        Rigidbody& rb = *b.component;
        // The stored velocities serve a first build or one after a disable. While a Bullet body
        // exists its own are current, and they must be read before releaseBody destroys it.
        btVector3 velocity = bt(rb.m_velocity), angular = bt(rb.m_angularVelocity);
        if (b.body) {
            velocity = b.body->getLinearVelocity();
            angular = b.body->getAngularVelocity();
        }
        releaseBody(b);

        const SceneObject& o = rb.object();
        const glm::vec3 p = o.position();
        const glm::quat q = o.rotation();
        // The offsets below are in world lengths along the body's axes. Scale is already contained
        // in the centres and shapes, so only position and rotation are taken off here.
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
            const glm::vec3 local = inverse * (center - p);
            const float v = volumeOf(*b.shapes.back());
            placed.push_back({pose(inverse * co.rotation(), local), v});
            // Volumes 1 and 3 at x = 0 and x = 4 sum to 12 over 4, which puts the centre of mass
            // at x = 3. Without colliders it stays at the object's origin.
            weighted += local * v;
            total += v;
        }
        b.com = total > 0 ? weighted / total : glm::vec3(0);
        constexpr float kSameAxes = 1e-6f;  // rotation from the body's axes, as 1 - |w|
        // 1e-6 allows a turn of about 0.16 degrees; the absolute value is there because q and -q
        // are the same rotation. The offset needs no test: with one collider the centre of mass is
        // that collider's centre, so the shape already sits at Bullet's origin.
        b.direct = placed.size() == 1 && 1 - std::abs(float(placed[0].local.getRotation().getW())) < kSameAxes;
        if (b.direct) {
            b.shape = b.shapes.front().get();
        } else {
            b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.members.size()));
            for (std::size_t i = 0; i < placed.size(); ++i) {
                btTransform t = placed[i].local;
                // Bullet puts a body's origin at its centre of mass, so the children are shifted
                // back by com. They are added in the order of members, which is what makes a child
                // index usable in parts.
                t.setOrigin(t.getOrigin() - bt(b.com));
                b.compound->addChildShape(t, b.shapes[i].get());
            }
            b.shape = b.compound.get();
        }
        b.parts = b.members;
        // A compound leaves whole empty, even one that holds a single turned collider, and its
        // contacts are then sorted point by point. A direct body is one solid collider throughout,
        // so its tag can answer for it.
        if (b.direct) {
            b.tag.whole = b.parts.front();
            b.tag.key = keyOf(b.tag.whole->handle);
            b.tag.trigger = false;
            b.tag.movable = true;
        }

        const float mass = propsOf(b).mass;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape, inertiaOf(b, mass));
        // An object at (5, 0, 0), turned 90 degrees about y, with com (1, 0, 0), has its Bullet
        // origin at (5, 0, -1). pushBodies places bodies by the same formula and writeBack takes
        // the turned com off again.
        info.m_startWorldTransform = pose(q, p + q * b.com);
        info.m_linearSleepingThreshold = kSleepLinear;
        info.m_angularSleepingThreshold = kSleepAngular;
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b.tag);
        // Must be set before the body is added: adding it, like a later change of the world's
        // gravity, would otherwise overwrite the gravity that applyProps chose.
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        dynamics.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // The new Bullet body has none of the settings yet, so the old record of them is dropped
        // to force a full write. Velocities follow afterwards, and only for a body that is not
        // kinematic.
        b.applied = {};
        applyProps(b);
        if (!b.applied.kinematic) {
            b.body->setLinearVelocity(velocity);
            b.body->setAngularVelocity(b.applied.freeze ? btVector3(0, 0, 0) : angular);
        }
        // Without this the next pushBodies would compare with an older pose and move the fresh
        // body once more.
        remember(b);
        b.dirty = false;
    }

    JointProps jointPropsOf(const HingeJoint& h) const {
        return {h.useSpring, h.spring, h.damper, h.targetPosition, h.useLimits, h.min, h.max, true};
    }

    void applyJointProps(PhysicsJoint& j) {
        const JointProps p = jointPropsOf(*j.component);
        // As with bodies, an unchanged joint must return here, or the activate calls below would
        // keep both its sides awake.
        if (p == j.applied) return;
        btGeneric6DofSpring2Constraint& c = *j.constraint;
        // Rotation about the constraint's x axis only; lower above upper leaves it free.
        // Bullet reads that angle with the opposite sign of this body's turn about it.
        if (p.useLimits) {
            // Turning the sign round also swaps the two ends: min -10 and max 90 become a lower
            // limit of -90 and an upper limit of 10 degrees. The zeros lock the turns about y and
            // z in either branch.
            c.setAngularLowerLimit(btVector3(-glm::radians(p.max), 0, 0));
            c.setAngularUpperLimit(btVector3(-glm::radians(p.min), 0, 0));
        } else {
            c.setAngularLowerLimit(btVector3(1, 0, 0));
            c.setAngularUpperLimit(btVector3(-1, 0, 0));
        }
        // Axes 0 to 2 of this constraint are linear and 3 to 5 angular, so 3 is the turn about the
        // hinge axis. Negative stiffness or damping is cut to zero, as it would feed energy in.
        c.enableSpring(3, p.useSpring);
        c.setStiffness(3, std::max(0.0f, p.spring));
        c.setDamping(3, std::max(0.0f, p.damper));
        c.setEquilibriumPoint(3, -glm::radians(p.target));
        j.own->body->activate(true);
        if (j.connected) j.connected->body->activate(true);
        j.applied = p;
    }

    void buildJoint(PhysicsJoint& j) {
        HingeJoint& h = *j.component;
        auto warn = [&](const std::string& why) {
            if (!j.warned) log::warning("physics: HingeJoint on " + h.object().path() + " " + why);
            j.warned = true;
        };
        auto it = bodyAt.find(&h.object());
        // Leaving without a constraint is not final: sync() tries the joint again when it next has
        // work, and adding a body is such work. The warning comes once per record.
        if (it == bodyAt.end()) return warn("needs an enabled Rigidbody on the same object");
        PhysicsBody* own = it->second;
        PhysicsBody* other = nullptr;
        // A handle that is set but leads nowhere must not fall through to the hinge on the world,
        // which would pin the body in place. Only an empty handle means the world.
        if (h.connectedBody.handle()) {
            Rigidbody* rb = h.connectedBody.get();
            if (!rb || !rb->m_body) return;  // gone or disabled: the hinge waits
            other = rb->m_body;
            if (other == own) return warn("is connected to its own body");
        }
        if (!own->body || (other && !other->body)) return;
        glm::vec3 axis = h.axis;
        // The negated test also catches a NaN axis. Unlike the other warnings this one does not
        // end the build; the hinge is made about x.
        if (!(glm::length(axis) > 1e-6f)) {
            warn("has no axis; using x");
            axis = {1, 0, 0};
        }
        // Bullet measures the frame from the centre of mass in unscaled axes. Anchor (0.5, 0, 0)
        // under scale 2 with com (0.2, 0, 0) comes out as (0.8, 0, 0).
        const glm::vec3 anchor = h.anchor * lossyScale(h.object().localToWorld()) - own->com;
        const btTransform frameOwn = pose(rotationFromX(glm::normalize(axis)), anchor);
        // The connected side is A, so the angle reads as this body's turn relative to it.
        if (other) {
            // The hinge frame is carried through the world into the other body's space, so both
            // frames coincide at this moment. Angle zero is therefore the pose at the time of the
            // build, and a rebuilt hinge measures from its new pose.
            const btTransform frameOther = other->body->getWorldTransform().inverse() * own->body->getWorldTransform() * frameOwn;
            j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*other->body, *own->body, frameOther, frameOwn);
        } else {
            j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*own->body, frameOwn);
        }
        // Zero linear limits pin the anchor. Together with the two locked angles from
        // applyJointProps that leaves one free turn, which makes a hinge out of a general
        // constraint.
        j.constraint->setLinearLowerLimit(btVector3(0, 0, 0));
        j.constraint->setLinearUpperLimit(btVector3(0, 0, 0));
        j.own = own;
        j.connected = other;
        j.connectedHandle = h.connectedBody.handle();
        j.applied = {};
        applyJointProps(j);
        // The second argument turns off collision between the two linked bodies, which often
        // overlap at the hinge.
        dynamics.addConstraint(j.constraint.get(), true);
    }

    // Attaches what is new, moves colliders between bodies, rebuilds compounds
    // and connects joints. Cheap when nothing changed.
    void sync() {
        if (!structureDirty) return;
        // Attached colliders are looked at again only when a body came or went. The walk up the
        // parents for every collider would cost too much for a change that touches one of them.
        const bool resolve = std::exchange(resolveOwners, false);
        for (auto& c : colliders) {
            if (c->attached && !resolve) continue;
            // A controller is moved by its own sweeps and belongs to no body, even with a
            // Rigidbody on its object or above it.
            PhysicsBody* owner = c->controller ? nullptr : ownerOf(c->component->object());
            if (c->attached && owner == c->body) continue;
            detachCollider(*c);
            attachCollider(*c, owner);
        }
        // Bodies come after colliders, which fill members, and before joints, which need finished
        // Bullet bodies. A rebuild also releases the joints of that body, so the next loop
        // connects them anew.
        for (auto& b : bodies)
            if (b->dirty) rebuildBody(*b);
        for (auto& j : joints)
            if (!j->constraint) buildJoint(*j);
        // Cleared last, since detaching colliders and releasing joints during this run raise it
        // again. A hinge still waiting for its body is therefore not retried until something else
        // changes.
        structureDirty = false;
    }

    // Field edits made by code since the last step, and colliders of their own
    // whose objects moved.
    void checkChanges() {
        for (std::size_t i = 0; i < colliders.size(); ++i) {
            lookAhead(colliders, i, [](const PhysicsCollider& r) { return r.component; });
            const auto& c = colliders[i];
            if (!c->attached) continue;
            // The Bullet side is not patched: the collider is detached here and the sync() that
            // follows in the same step attaches it with the new values, so it does not miss a
            // solve.
            if (c->component->shape() != c->built || (!c->controller && c->component->isTrigger != c->trigger)) {
                detachCollider(*c);
                continue;
            }
            if (!c->object) continue;
            const SceneObject& o = *c->sceneObject;
            // The version is a cheap first test that spares most colliders the matrix work. It can
            // move on without the pose being different, hence the comparison of matrices after it.
            if (o.poseVersion() == c->poseVersion) continue;
            c->poseVersion = o.poseVersion();
            const glm::mat4 m = o.localToWorld();
            if (m == c->pose) continue;
            // Scale is baked into the shape, so a new scale means a new shape, while a mere move
            // or turn is a new transform.
            if (!sameScale(lossyScale(m), lossyScale(c->pose))) {
                detachCollider(*c);
                continue;
            }
            c->pose = m;
            c->object->setWorldTransform(placement(*c, m));
            // Needed by hand because a static collider counts as asleep and Bullet would leave its
            // bounds at the old place.
            dynamics.updateSingleAabb(c->object.get());
            // Bodies asleep on a static collider that moved must wake to fall or be pushed.
            // Triggers that follow a body and the controller are left out: they move all the time.
            if (!c->body && !c->controller) wakeTouching(c->object.get());
        }
        for (auto& b : bodies)
            if (b->body) applyProps(*b);
        for (auto& j : joints) {
            if (!j->constraint) continue;
            // Bullet cannot exchange the bodies of a finished constraint, so a new connectedBody
            // means releasing the joint; sync() builds it against the new one.
            if (j->connectedHandle != j->component->connectedBody.handle()) {
                releaseJoint(*j);
                continue;
            }
            applyJointProps(*j);
        }
    }

    // The parent's pose, copied only when its version moved on.
    static void rememberParent(PhysicsBody& b, const SceneObject* parent) {
        if (parent == b.lastParent && (!parent || parent->poseVersion() == b.lastParentVersion)) return;
        b.lastParent = parent;
        if (!parent) return;
        b.lastParentVersion = parent->poseVersion();
        b.lastParentPose = parent->localToWorld();
    }

    static void remember(PhysicsBody& b) {
        const SceneObject& o = *b.sceneObject;
        b.lastLocalPosition = o.localPosition();
        b.lastLocalRotation = o.localRotation();
        rememberParent(b, o.parent());
    }

    static bool movedSinceSeen(PhysicsBody& b) {
        const SceneObject& o = *b.sceneObject;
        // Exact comparison is right here: the remembered values were copied from the object
        // itself, so any difference means that somebody else wrote to it.
        if (o.localPosition() != b.lastLocalPosition || o.localRotation() != b.lastLocalRotation || o.parent() != b.lastParent)
            return true;
        const SceneObject* parent = b.lastParent;
        // A changed parent version alone proves nothing, so the matrices decide. When they agree,
        // the new version is noted below and the next steps are spared the comparison.
        if (!parent || parent->poseVersion() == b.lastParentVersion) return false;
        if (parent->localToWorld() != b.lastParentPose) return true;
        b.lastParentVersion = parent->poseVersion();
        return false;
    }

    // Objects moved by code, kinematic poses and this step's forces go in.
    void pushBodies() {
        for (auto& b : bodies) {
            if (!b->body) continue;
            Rigidbody& rb = *b->component;
            btRigidBody& r = *b->body;
            if (movedSinceSeen(*b)) {
                const SceneObject& o = *b->sceneObject;
                const glm::vec3 p = o.position();
                const glm::quat q = o.rotation();
                const btTransform t = pose(q, p + q * b->com);
                r.setWorldTransform(t);
                // Kinematic bodies keep the old interpolation pose: Bullet derives their velocity from it.
                if (!b->applied.kinematic) {
                    r.setInterpolationWorldTransform(t);
                    // Code may have moved a sleeping body into the air or away from its support,
                    // so it has to be simulated again.
                    r.activate(true);
                }
                remember(*b);
            }
            if (!b->applied.kinematic && (rb.m_force != glm::vec3(0) || rb.m_torque != glm::vec3(0))) {
                r.applyCentralForce(bt(rb.m_force));
                r.applyTorque(bt(rb.m_torque));
                r.activate(true);
            }
            // Forces gathered since the last step count for one step. They are cleared for
            // kinematic bodies too; otherwise they would pile up and all act at once when the body
            // turns dynamic.
            rb.m_force = rb.m_torque = glm::vec3(0);
            b->preStepVelocity = r.getLinearVelocity();
            b->awake = r.isActive();
        }
    }

    // Poses out to the objects, as setRotation then setPosition would put
    // them. Siblings come one after another (shards of one target): their
    // parent's inverse pose is worked out once for a run of them, which
    // nothing written within the run can move.
    void writeBack() {
        const SceneObject* parent = nullptr;
        glm::quat parentTurn{1, 0, 0, 0};
        glm::mat4 parentInverse{1};
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            lookAhead(bodies, i, [](const PhysicsBody& r) { return r.sceneObject; }, [](const PhysicsBody& r) { return r.body.get(); });
            const auto& b = bodies[i];
            // For kinematic bodies the object leads and Bullet follows, so writing back would go
            // against pushBodies.
            if (!b->body || b->applied.kinematic) continue;
            // Bodies asleep both before and after the step have not moved. Skipping them leaves
            // their objects' pose versions alone and makes a scene at rest cheap.
            if (!b->awake && !b->body->isActive()) continue;
            SceneObject& o = *b->sceneObject;
            const btTransform& t = b->body->getWorldTransform();
            const glm::quat q = gl(t.getRotation());
            // Bullet's origin is the centre of mass, so the turned com is taken off to get back to
            // the object's origin.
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
            // The step's own result is noted as seen. Without it pushBodies would take every
            // simulated movement for one made by code, and would set the pose and wake the body
            // each step.
            remember(*b);
        }
    }

    // -- contacts ----------------------------------------------------------------

    static bool movable(const PhysicsCollider& c) { return c.body || c.controller; }
    static bool dynamic(const PhysicsCollider& c) { return c.body && !c.body->applied.kinematic; }

    glm::vec3 velocityOf(const PhysicsCollider& c) const {
        if (c.controller) return c.controller->velocity();
        if (!c.body || !c.body->body) return glm::vec3(0);
        // A dynamic body's velocity is taken from before the solve, since the impact has already
        // changed it. A kinematic one gets its velocity from Bullet during the step, so the
        // present value is the right one.
        return gl(c.body->applied.kinematic ? c.body->body->getLinearVelocity() : c.body->preStepVelocity);
    }

    // Halfway between the two surfaces: the same whichever body Bullet lists first.
    static glm::vec3 halfway(const btManifoldPoint& pt) {
        return gl((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
    }

    // A lone manifold's deepest point, read once its pair turns out to be new.
    static void readDeepest(Contact& c) {
        const btPersistentManifold& m = *c.manifold;
        int deepest = 0;
        // Distances are negative where surfaces overlap, so the smallest is the deepest: -0.03
        // beats 0.005.
        for (int k = 1; k < m.getNumContacts(); ++k)
            if (m.getContactPoint(k).getDistance() < m.getContactPoint(deepest).getDistance()) deepest = k;
        const btManifoldPoint& pt = m.getContactPoint(deepest);
        c.distance = float(pt.getDistance());
        c.point = halfway(pt);
        // Bullet's normal points from its second body towards its first. When flipped, our first
        // collider is Bullet's second body, so the sign turns to keep the rule of pointing from
        // second to first.
        c.normal = c.flipped ? -gl(pt.m_normalWorldOnB) : gl(pt.m_normalWorldOnB);
        c.manifold = nullptr;
    }

    static bool reportable(const PhysicsCollider& a, const PhysicsCollider& b) {
        // A trigger reports whatever moves, including kinematic bodies and controllers. Solid
        // contacts need a dynamic body: a kinematic door against a wall reports nothing, the same
        // door entering a trigger does.
        return a.trigger || b.trigger ? movable(a) || movable(b) : dynamic(a) || dynamic(b);
    }
    static bool dynamic(const PhysicsTag& t) { return t.body && !t.body->applied.kinematic; }
    // Gives the same answer as the collider version, from the tag alone. The two must be changed
    // together, or a pair would report differently depending on whether a compound is involved.
    static bool reportable(const PhysicsTag& a, const PhysicsTag& b) {
        return a.trigger || b.trigger ? a.movable || b.movable : dynamic(a) || dynamic(b);
    }

    // A colliding pair seen this step: tracked pairs are marked kept, new
    // ones go to fresh with their deepest point.
    void see(Contact& c) {
        // Both the pair and the list are ordered by the smaller key, then the larger, which is why
        // callers put the keys in order first. kept runs parallel to pairs, so the position found
        // also serves as its index.
        const auto it = std::lower_bound(pairs.begin(), pairs.end(), c,
                                         [](const Tracked& t, const Contact& x) { return std::tie(t.a, t.b) < std::tie(x.a, x.b); });
        if (it != pairs.end() && it->a == c.a && it->b == c.b) {
            kept[static_cast<std::size_t>(it - pairs.begin())] = true;
            return;
        }
        // Distance and normal matter only for an entry, so a pair already tracked returns above
        // without its points being read. That is the common case for things at rest on each other.
        if (c.manifold) readDeepest(c);
        fresh.push_back(c);
    }

    // Every colliding pair through see(). Points are read only for new pairs,
    // except in manifolds of a compound, whose points may belong to several.
    void collectContacts() {
        split.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            if (i + 4 < n) {  // the tags a few manifolds on, as lookAhead does
                const btPersistentManifold* ahead = dispatcher.getManifoldByIndexInternal(i + 4);
                __builtin_prefetch(ahead->getBody0()->getUserPointer());
                __builtin_prefetch(ahead->getBody1()->getUserPointer());
            }
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int count = m->getNumContacts();
            // Bullet keeps a manifold while two bounding boxes overlap, even with no point in it.
            // Such a pair does not count as seen, and this is what ends a tracked one.
            if (count == 0) continue;
            // Between two objects of one collider each, all points belong to
            // one pair, and no other manifold does.
            const PhysicsTag* t0 = tagOf(m->getBody0());
            const PhysicsTag* t1 = tagOf(m->getBody1());
            if (t0 && t1 && t0->whole && t1->whole) {
                if (t0->whole == t1->whole) continue;
                // Bullet lists the two bodies in an order of its own. Sorting by key gives each
                // pair a single form, so it is found again in the next step.
                const bool flipped = t0->key > t1->key;
                if (flipped) std::swap(t0, t1);
                if (!reportable(*t0, *t1)) continue;
                Contact c{t0->key, t1->key, t0->whole, t1->whole};
                c.manifold = m;
                c.flipped = flipped;
                see(c);
                continue;
            }
            for (int k = 0; k < count; ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                // In a compound the point's index is the child, which leads to the collider. A
                // null result belongs to a part detached since the last rebuild, and its points
                // are dropped.
                PhysicsCollider* a = colliderOf(m->getBody0(), pt.m_index0);
                PhysicsCollider* b = colliderOf(m->getBody1(), pt.m_index1);
                if (!a || !b || a == b) continue;
                glm::vec3 normal = gl(pt.m_normalWorldOnB);  // from b towards a
                const glm::vec3 point = halfway(pt);
                if (keyOf(a->handle) > keyOf(b->handle)) {
                    std::swap(a, b);
                    normal = -normal;
                }
                // Points of one manifold mostly belong to one pair: keep its deepest.
                if (!split.empty() && split.back().first == a && split.back().second == b) {
                    if (pt.getDistance() < split.back().distance)
                        split.back() = {split.back().a, split.back().b, a, b, float(pt.getDistance()), point, normal};
                    continue;
                }
                if (!reportable(*a, *b)) continue;
                split.push_back({keyOf(a->handle), keyOf(b->handle), a, b, float(pt.getDistance()), point, normal});
            }
        }
        // Done after the loop, when each entry has its final deepest point, and when see() can no
        // longer disturb split while it is being filled.
        for (Contact& c : split) see(c);
    }

    void addSides(std::vector<Event>& events, Event::Type type, const Contact* contact, const PhysicsCollider& a,
                  const PhysicsCollider& b) {
        auto bodyObject = [](const PhysicsCollider& c) { return c.body ? ObjectRef(&c.body->component->object()) : ObjectRef(); };
        auto bodyHandle = [](const PhysicsCollider& c) { return c.body ? c.body->handle : Handle{}; };
        // Each pair gives two events, one from each side's point of view. They hold handles and
        // references instead of pointers, because the first callback may destroy what the second
        // refers to.
        Event ea{type, a.handle, b.handle, bodyObject(a), bodyObject(b), bodyHandle(b), {}, {}, {}};
        Event eb{type, b.handle, a.handle, bodyObject(b), bodyObject(a), bodyHandle(a), {}, {}, {}};
        if (contact) {
            ea.point = eb.point = contact->point;
            ea.normal = contact->normal;
            eb.normal = -contact->normal;
            // The other's velocity minus one's own. If a flies at (3, 0, 0) into a resting b, a is
            // told (-3, 0, 0) and b (3, 0, 0); each side's normal points towards itself.
            ea.relativeVelocity = velocityOf(b) - velocityOf(a);
            eb.relativeVelocity = -ea.relativeVelocity;
        }
        events.push_back(ea);
        events.push_back(eb);
    }

    // Entries and exits since the last step into events, entries in pair
    // order, then exits. The buffers keep their room from step to step.
    void trackPairs(std::vector<Event>& events) {
        const auto byPair = [](const auto& x, const auto& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); };
        fresh.clear();
        events.clear();
        kept.assign(pairs.size(), false);
        collectContacts();
        // A pair met in several manifolds begins at its deepest point.
        std::sort(fresh.begin(), fresh.end(), [](const Contact& x, const Contact& y) {
            return std::tie(x.a, x.b, x.distance) < std::tie(y.a, y.b, y.distance);
        });
        // The sort placed the smallest distance first within each pair, and unique keeps the
        // first, so the deepest contact survives.
        fresh.erase(std::unique(fresh.begin(), fresh.end(), [](const Contact& x, const Contact& y) { return x.a == y.a && x.b == y.b; }),
                    fresh.end());
        next.clear();
        std::size_t at = 0;
        for (const Contact& c : fresh) {
            // Near misses are left untracked and come back as fresh in the next step. Once
            // tracked, a pair stays while it has any contact point, so a body jittering around
            // this distance does not enter again and again.
            if (!(c.distance <= kTouchDistance)) continue;
            // Both lists are sorted, so merging them keeps next sorted without another sort. With
            // (1,2) and (3,4) kept and (2,5) new, the result is (1,2), (2,5), (3,4).
            for (; at < pairs.size() && byPair(pairs[at], c); ++at)
                if (kept[at]) next.push_back(pairs[at]);
            const bool trigger = c.first->trigger || c.second->trigger;
            next.push_back({c.a, c.b, c.first->handle, c.second->handle, trigger});
            addSides(events, trigger ? Event::Type::TriggerEnter : Event::Type::CollisionEnter, &c, *c.first, *c.second);
        }
        for (; at < pairs.size(); ++at)
            if (kept[at]) next.push_back(pairs[at]);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // A solid pair that parts just drops out of the list; exits exist for triggers alone.
            if (kept[i] || !pairs[i].trigger) continue;
            auto* a = static_cast<Collider*>(componentTable().get(pairs[i].first));
            auto* b = static_cast<Collider*>(componentTable().get(pairs[i].second));
            // Both components must still exist and still have a record: a collider disabled in the
            // meantime has a null m_collider and gets no exit.
            if (a && b && a->m_collider && b->m_collider)
                addSides(events, Event::Type::TriggerExit, nullptr, *a->m_collider, *b->m_collider);
        }
        pairs.swap(next);
    }

    // Callbacks may remove anything, this system's own records included:
    // everything is looked up again by handle before each call.
    void deliver(const std::vector<Event>& list) {
        std::vector<Handle> handles;
        for (const Event& e : list) {
            auto* self = static_cast<Collider*>(componentTable().get(e.self));
            if (!self || !componentTable().get(e.other)) continue;
            // Both the collider's own object and the object of its body are told, so a script on
            // the root hears about a collider on a child. When they are the same object it is told
            // once.
            SceneObject* targets[2] = {&self->object(), e.selfBody.get()};
            if (targets[1] == targets[0]) targets[1] = nullptr;
            for (SceneObject* target : targets) {
                if (!target || !target->alive()) continue;
                // The handles are copied first, because a callback may add or remove components
                // and so change the list being walked.
                handles.clear();
                for (const auto& c : target->components()) handles.push_back(c->handle());
                for (Handle h : handles) {
                    // Looked up again for each component, since the previous callback may have
                    // destroyed the other collider. When it is gone there is nothing left to
                    // report to this target.
                    auto* other = static_cast<Collider*>(componentTable().get(e.other));
                    if (!other) break;
                    Component* c = componentTable().get(h);
                    if (!c || !c->isActiveAndEnabled()) continue;
                    switch (e.type) {
                        case Event::Type::TriggerEnter: c->onTriggerEnter(*other); break;
                        case Event::Type::TriggerExit: c->onTriggerExit(*other); break;
                        case Event::Type::CollisionEnter: {
                            Collision collision;
                            collision.collider = other;
                            collision.rigidbody = static_cast<Rigidbody*>(componentTable().get(e.otherRigidbody));
                            // The other side is named by its body's object where there is one, and
                            // by the collider's own object for static geometry or when that body's
                            // object is gone.
                            collision.object = e.otherBody ? e.otherBody.get() : &other->object();
                            collision.point = e.point;
                            collision.normal = e.normal;
                            collision.relativeVelocity = e.relativeVelocity;
                            c->onCollisionEnter(collision);
                            break;
                        }
                    }
                }
            }
        }
    }

    // -- queries -----------------------------------------------------------------

    bool accepts(const PhysicsCollider& c, unsigned mask) const {
        if (!c.component->isActiveAndEnabled()) return false;
        if (c.trigger && !hitTriggers) return false;
        const int layer = c.component->object().layer();
        if (layer == kIgnoreRaycastLayer) return false;
        // A layer outside 0 to 31 has no bit in the mask and is treated as layer 0; shifting by
        // such a number would be undefined.
        const unsigned bit = layer >= 0 && layer < 32 ? 1u << layer : 1u;
        return (mask & bit) != 0;
    }

    std::vector<RaycastHit> cast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask, bool all) {
        std::vector<RaycastHit> hits;
        const float length = glm::length(direction);
        // The negated comparisons turn away NaN along with zero and negative values. An infinite
        // maxDistance is accepted and cut to kMaxRayLength below.
        if (!(length > 1e-8f) || !(maxDistance > 0) || !std::isfinite(length)) return hits;
        // Queries may come between steps, so colliders enabled a moment ago are built first and
        // bounds left behind by the last step are refreshed; otherwise the ray would test old
        // places.
        sync();
        catchUpBounds();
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
                // Returning the present fraction leaves the ray as long as it was, so what lies
                // behind a rejected collider can still be hit.
                if (!c || !impl.accepts(*c, mask)) return m_closestHitFraction;
                RaycastHit hit;
                // The fraction runs along the cut, normalized ray. With a reach of 50, a fraction
                // of 0.2 is a distance of 10, whatever the length of the direction passed in.
                hit.distance = float(r.m_hitFraction) * reach;
                hit.point = from + dir * hit.distance;
                const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                       : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
                hit.normal = glm::normalize(gl(n));
                hit.collider = c->component;
                hit.object = &c->component->object();
                hit.rigidbody = c->body ? c->body->component : nullptr;
                m_collisionObject = r.m_collisionObject;
                // When all hits are wanted the ray keeps its length and collects. Otherwise each
                // accepted hit replaces the previous one and shortens the ray, so what is left at
                // the end is the nearest.
                if (all) {
                    hits.push_back(hit);
                    return m_closestHitFraction;
                }
                hits.assign(1, hit);
                m_closestHitFraction = r.m_hitFraction;
                return r.m_hitFraction;
            }
        } callback(*this, static_cast<unsigned>(layerMask), all, origin, dir, reach, hits);
        dynamics.rayTest(bt(origin), bt(origin + dir * reach), callback);
        // Bullet reports hits in the order it visits its tree, not by distance.
        std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
        return hits;
    }

    // -- the character controller ---------------------------------------------

    struct SweepHit {
        bool hit = false;
        float distance = 0;
        glm::vec3 normal{0};
    };

    static bool blocks(const btCollisionObject* object, const PhysicsCollider& self) {
        // Triggers do not stop the controller, nor does the capsule itself or anything below its
        // object.
        if (object == self.object.get() || (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        const PhysicsTag* tag = tagOf(object);
        return !tag || !inSubtree(objectOf(*tag), &self.component->object());
    }

    SweepHit sweep(const PhysicsCollider& self, glm::vec3 from, glm::vec3 motion) const {
        SweepHit result;
        const float length = glm::length(motion);
        // Such a short way counts as free. It also keeps a zero vector from being swept, which has
        // no direction to hit anything in.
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
                const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                       : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
                // Surfaces we move along or away from do not stop us.
                if (n.dot(motion) >= 0) return m_closestHitFraction;
                return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
            }
        } callback(self, bt(from), bt(from + motion));
        // The cast holds because only controllers come here, and their shape is a capsule. The
        // sweep uses no rotation, in line with placement(), which keeps the capsule upright.
        const auto* shape = static_cast<const btConvexShape*>(self.shape.get());
        dynamics.convexSweepTest(shape, pose({1, 0, 0, 0}, from), pose({1, 0, 0, 0}, from + motion), callback);
        if (!callback.hasHit()) return result;
        result.hit = true;
        result.distance = float(callback.m_closestHitFraction) * length;
        result.normal = glm::normalize(gl(callback.m_hitNormalWorld));
        return result;
    }

    // Pushes the capsule out of anything it overlaps (an object moved into it).
    glm::vec3 depenetrate(PhysicsCollider& self, glm::vec3 center) {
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
                const bool first = w0->getCollisionObject() == self.object.get();
                if (!blocks(first ? w1->getCollisionObject() : w0->getCollisionObject(), self)) return 0;
                const float depth = -float(cp.getDistance());
                if (depth > deepest) {
                    deepest = depth;
                    // The normal points towards the first object, so it leads out of the obstacle
                    // when the capsule is first and must be turned round when it is second.
                    push = gl(first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * depth;
                }
                return 0;
            }
        };
        // Each round resolves just the deepest overlap, so a corner between two walls needs more
        // than one. Four rounds bound the cost when the capsule is wedged in and the pushes send
        // it back and forth.
        for (int i = 0; i < 4; ++i) {
            // The contact test reads the pose from the object itself, so it has to be moved along.
            // moveController sets the final pose at the end.
            self.object->setWorldTransform(pose({1, 0, 0, 0}, center));
            Callback callback(self);
            dynamics.contactTest(self.object.get(), callback);
            if (callback.deepest < 1e-4f) break;
            center += callback.push;
        }
        return center;
    }

    struct Slide {
        glm::vec3 center;
        bool grounded = false;
        bool steep = false;
    };

    // Collide and slide: move, stop at the hit, go on along the surface.
    glm::vec3 slide(const PhysicsCollider& self, glm::vec3 center, glm::vec3 motion, float cosLimit, bool flattenWalls) const {
        for (int i = 0; i < 4; ++i) {
            const float length = glm::length(motion);
            if (length < 1e-6f) break;
            const SweepHit hit = sweep(self, center, motion);
            if (!hit.hit) {
                center += motion;
                break;
            }
            const glm::vec3 dir = motion / length;
            // A hit at 0.5 moves the capsule 0.49. The gap lets the next sweep start free of
            // contact; a hit closer than the gap gives no movement instead of a step back.
            const float moved = std::max(0.0f, hit.distance - kSkin);
            center += dir * moved;
            glm::vec3 n = hit.normal;
            // Walls and steep slopes push sideways only: walking never climbs them.
            if (flattenWalls && n.y < cosLimit) {
                n.y = 0;
                // A surface that faces straight down or up has no sideways part left once y is
                // gone, so there is no wall to slide along and the move ends.
                if (glm::length(n) < 1e-4f) break;
                n = glm::normalize(n);
            }
            const glm::vec3 rest = dir * (length - moved);
            // Takes away the part that goes into the surface. A rest of (0.5, 0, 0) against normal
            // (-0.71, 0, 0.71) becomes (0.25, 0, 0.25). On a walkable slope the normal keeps its
            // y, so the same formula carries the capsule uphill.
            motion = rest - glm::dot(rest, n) * n;
        }
        return center;
    }

    // Goes up, then sideways, then down. The lift by stepUp lets the sideways part pass over low
    // edges, and the way down sets the capsule on whatever is there and decides whether it stands.
    Slide moveOnce(const PhysicsCollider& self, glm::vec3 center, glm::vec3 d, float stepUp, float cosLimit) const {
        const glm::vec3 side{d.x, 0, d.z};
        const float rise = std::max(d.y, 0.0f);
        const float fall = std::max(-d.y, 0.0f);
        float lifted = 0;
        if (rise + stepUp > 0) {
            const SweepHit up = sweep(self, center, {0, rise + stepUp, 0});
            const float moved = up.hit ? std::max(0.0f, up.distance - kSkin) : rise + stepUp;
            center.y += moved;
            // Only the extra lift has to be undone, not the rise that was asked for. With no rise,
            // a stepUp of 0.3 and a ceiling 0.2 above, the capsule goes up 0.19 and later comes
            // down by the same 0.19.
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
            // The probe may find ground further away than the drop. Then the drop alone is moved,
            // so the capsule is not pulled down to it and still counts as grounded.
            const float moved = std::min(drop, std::max(0.0f, down.distance - kSkin));
            center.y -= moved;
            if (down.normal.y >= cosLimit) {
                out.grounded = true;
            } else {
                out.steep = true;
                // Too steep to stand on: what is left of the fall is spent sliding down the
                // surface. Normals keep their y here, since the slope must carry the capsule
                // downwards.
                center = slide(self, center, {0, -(drop - moved), 0}, cosLimit, false);
            }
        }
        out.center = center;
        return out;
    }

    void moveController(CharacterController& cc, glm::vec3 displacement) {
        sync();
        catchUpBounds();
        PhysicsCollider* self = cc.m_collider;
        if (!self || !self->object) return;
        SceneObject& o = cc.object();
        const glm::vec3 start = o.position();
        // The way from the object's origin to the capsule's centre in the world. The sweeps work
        // on the centre, and the offset is taken off again when the position is set.
        const glm::vec3 offset = glm::vec3(o.localToWorld() * glm::vec4(self->built.center, 1)) - start;
        const float cosLimit = std::cos(glm::radians(std::clamp(cc.slopeLimit, 0.0f, 90.0f)));
        // Done before moving, because a sweep that starts inside something gives no usable hit.
        glm::vec3 center = depenetrate(*self, start + offset);
        // A broken displacement is treated as standing still instead of returning, so overlaps are
        // still resolved and the grounded state is refreshed.
        if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
            displacement = glm::vec3(0);
        const bool walking = displacement.x != 0 || displacement.z != 0;
        // Steps are climbed only when moving sideways from the ground, judged by the previous
        // move. In the air the lift would let the capsule pull itself up onto ledges.
        const float stepUp = walking && cc.m_grounded ? std::max(0.0f, cc.stepOffset) : 0;
        Slide result = moveOnce(*self, center, displacement, stepUp, cosLimit);
        // A step that lands on a steep slope would let the capsule climb it bit by bit.
        if (stepUp > 0 && result.steep) result = moveOnce(*self, center, displacement, 0, cosLimit);
        o.setPosition(result.center - offset);
        cc.m_grounded = result.grounded;
        const float dt = world.time().deltaTime;
        // Taken from the positions actually reached, so walking into a wall gives no speed, while
        // being pushed out of an overlap counts as movement.
        cc.m_velocity = dt > 0 ? (o.position() - start) / dt : glm::vec3(0);
        // The new pose is noted as already pushed, so checkChanges does not handle it a second
        // time. The bounds are refreshed at once, as queries may follow before the next step.
        self->pose = o.localToWorld();
        self->poseVersion = o.poseVersion();
        self->object->setWorldTransform(placement(*self, self->pose));
        dynamics.updateSingleAabb(self->object.get());
    }
};

// ---------------------------------------------------------------------------
// The system

PhysicsSystem::PhysicsSystem(World& world) : m_impl(std::make_unique<Impl>(world)) {
    // Picks an object under a screen point by a ray from the main camera, as far as its far plane.
    // The callback holds this, so it is usable only while the system lives.
    world.setPicker([this](glm::vec2 point) -> SceneObject* {
        World& w = m_impl->world;
        const Camera* camera = Camera::main(w);
        if (!camera) return nullptr;
        const Ray ray = camera->screenPointToRay(point, w.screenSize());
        RaycastHit hit;
        return raycast(ray.origin, ray.direction, camera->farClip, hit) ? hit.object : nullptr;
    });
}

// Defined here, where Impl is a complete type; the unique_ptr cannot delete it from the header.
PhysicsSystem::~PhysicsSystem() = default;

glm::vec3 PhysicsSystem::gravity() const { return m_impl->gravity; }

void PhysicsSystem::setGravity(glm::vec3 gravity) {
    m_impl->gravity = gravity;
    m_impl->dynamics.setGravity(bt(gravity));
    // The bodies ignore the world's gravity, so each gets the new value by itself, and sleeping
    // ones are woken to feel it. Kinematic bodies are passed over; applyProps gives them the
    // current gravity when they turn dynamic.
    for (auto& b : m_impl->bodies) {
        if (!b->body || b->applied.kinematic) continue;
        b->body->setGravity(b->applied.useGravity ? bt(gravity) : btVector3(0, 0, 0));
        b->body->activate(true);
    }
}

bool PhysicsSystem::queriesHitTriggers() const { return m_impl->hitTriggers; }
void PhysicsSystem::setQueriesHitTriggers(bool hit) { m_impl->hitTriggers = hit; }

bool PhysicsSystem::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, int layerMask) {
    const std::vector<RaycastHit> hits = m_impl->cast(origin, direction, maxDistance, layerMask, false);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsSystem::raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask) {
    return m_impl->cast(origin, direction, maxDistance, layerMask, true);
}

void PhysicsSystem::fixedStep(World&, float dt) {
    Impl& m = *m_impl;
    // Comes before sync() so that everything it detaches is attached again in time for the solve.
    m.checkChanges();
    m.sync();
    m.pushBodies();
    // With zero substeps allowed, Bullet takes one step of the given length and keeps no remainder
    // of its own; the caller already hands out fixed steps.
    m.dynamics.stepSimulation(dt, 0, dt);
    m.boundsBehind = true;
    m.writeBack();
    // Delivered from a vector of its own: a callback may run anything, even another step.
    std::vector<Impl::Event> events = std::move(m.pending);
    m.trackPairs(events);
    m.deliver(events);
    // Hands the buffer back for the next step, so its memory is reused.
    m.pending = std::move(events);
}

void PhysicsSystem::objectRemoved(SceneObject& object) {
    Impl& m = *m_impl;
    // The object's components are already out of the handle table; stragglers go too.
    std::erase_if(m.pairs, [](const Impl::Tracked& p) { return !componentTable().get(p.first) || !componentTable().get(p.second); });
    // Collected first, because the remove functions erase from the very lists being searched.
    std::vector<Component*> left;
    for (const auto& c : m.colliders)
        if (&c->component->object() == &object) left.push_back(c->component);
    for (const auto& b : m.bodies)
        if (&b->component->object() == &object) left.push_back(b->component);
    for (const auto& j : m.joints)
        if (&j->component->object() == &object) left.push_back(j->component);
    for (Component* c : left) {
        if (auto* collider = dynamic_cast<Collider*>(c)) m.removeCollider(*collider);
        if (auto* body = dynamic_cast<Rigidbody*>(c)) m.removeBody(*body);
        if (auto* joint = dynamic_cast<HingeJoint*>(c)) m.removeJoint(*joint);
    }
}

PhysicsSystem& physics(World& world) {
    // Created on first use, so a world without physics components or queries carries no system.
    if (auto* s = world.system<PhysicsSystem>()) return *s;
    auto system = std::make_unique<PhysicsSystem>(world);
    PhysicsSystem& s = *system;
    world.addSystem(std::move(system));
    return s;
}

bool raycast(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, int layerMask) {
    return physics(world).raycast(origin, direction, maxDistance, hit, layerMask);
}

std::vector<RaycastHit> raycastAll(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask) {
    return physics(world).raycastAll(origin, direction, maxDistance, layerMask);
}

// ---------------------------------------------------------------------------
// Rigidbody

void Rigidbody::bind(ClassBuilder<Rigidbody>& b) {
    b.field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("freezeRotation", &Rigidbody::freezeRotation)
        .operation("setKinematic", &Rigidbody::setKinematic)
        .operation("setVelocity", &Rigidbody::setVelocity)
        .operation("addForce", &Rigidbody::addForce)
        .operation("wakeUp", &Rigidbody::wakeUp)
        .operation("sleep", &Rigidbody::sleep);
}

void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    auto* s = world().system<PhysicsSystem>();
    // Applied at once instead of at the next step. A setVelocity right after setKinematic(false)
    // would otherwise still find the body kinematic and leave Bullet untouched.
    if (s && m_body && m_body->body) s->m_impl->applyProps(*m_body);
}

// Bullet's value is the current one while a body exists; before the first build and after a
// disable the stored one answers.
glm::vec3 Rigidbody::velocity() const { return m_body && m_body->body ? gl(m_body->body->getLinearVelocity()) : m_velocity; }

void Rigidbody::setVelocity(glm::vec3 v) {
    m_velocity = v;
    // The stored value is kept in any case and serves the first build when no Bullet body exists
    // yet. A kinematic body takes its velocity from its movement, so nothing is written to it.
    if (!m_body || !m_body->body || m_body->applied.kinematic) return;
    m_body->body->setLinearVelocity(bt(v));
    m_body->body->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const {
    return m_body && m_body->body ? gl(m_body->body->getAngularVelocity()) : m_angularVelocity;
}

void Rigidbody::setAngularVelocity(glm::vec3 v) {
    m_angularVelocity = v;
    if (!m_body || !m_body->body || m_body->applied.kinematic || m_body->applied.freeze) return;
    m_body->body->setAngularVelocity(bt(v));
    m_body->body->activate(true);
}

// These four only add up until pushBodies applies the sum in the next step. The relative ones are
// turned by the rotation at the time of the call, not by that at the step.
void Rigidbody::addForce(glm::vec3 force) { m_force += force; }
void Rigidbody::addRelativeForce(glm::vec3 force) { m_force += object().rotation() * force; }
void Rigidbody::addTorque(glm::vec3 torque) { m_torque += torque; }
void Rigidbody::addRelativeTorque(glm::vec3 torque) { m_torque += object().rotation() * torque; }

bool Rigidbody::isSleeping() const { return m_body && m_body->body && m_body->body->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::wakeUp() {
    if (m_body && m_body->body) m_body->body->activate(true);
}

void Rigidbody::sleep() {
    // A kinematic body is left alone, since Bullet has to keep it awake. For others the velocities
    // are cleared first, so that a later wake-up does not set the old movement going again.
    if (!m_body || !m_body->body || m_body->applied.kinematic) return;
    m_body->body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->body->setAngularVelocity(btVector3(0, 0, 0));
    m_body->body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::onEnabled() { physics(world()).m_impl->addBody(*this); }

void Rigidbody::onDisabled() {
    // Looked up instead of going through physics(), which would create a system just to remove a
    // body from it.
    if (auto* s = world().system<PhysicsSystem>()) s->m_impl->removeBody(*this);
}

// Running after onDisabled does no harm: removeBody returns at once when m_body is already null.
// Colliders and joints rely on the same rule.
void Rigidbody::onDestroyed() { onDisabled(); }

// ---------------------------------------------------------------------------
// Colliders

Rigidbody* Collider::attachedRigidbody() const {
    if (dynamic_cast<const CharacterController*>(this)) return nullptr;
    auto* s = world().system<PhysicsSystem>();
    if (!s || !m_collider) return nullptr;
    // Searches the parents now instead of reading the record, whose body is not set until sync()
    // has attached the collider.
    PhysicsBody* b = s->m_impl->ownerOf(object());
    return b ? b->component : nullptr;
}

void Collider::onEnabled() { physics(world()).m_impl->addCollider(*this); }

void Collider::onDisabled() {
    if (auto* s = world().system<PhysicsSystem>()) s->m_impl->removeCollider(*this);
}

void Collider::onDestroyed() { onDisabled(); }

void BoxCollider::bind(ClassBuilder<BoxCollider>& b) {
    bindCommon(b);
    b.field("size", &BoxCollider::size);
}

ColliderShape BoxCollider::shape() const {
    // Built anew on each call and compared as a whole by checkChanges, so a changed field takes
    // effect without a setter. Fields the kind does not use keep their defaults and cannot look
    // like a change.
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center;
    s.size = size;
    return s;
}

void SphereCollider::bind(ClassBuilder<SphereCollider>& b) {
    bindCommon(b);
    b.field("radius", &SphereCollider::radius);
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

void CapsuleCollider::bind(ClassBuilder<CapsuleCollider>& b) {
    bindCommon(b);
    b.field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height).field("direction", &CapsuleCollider::direction);
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

void CylinderCollider::bind(ClassBuilder<CylinderCollider>& b) {
    bindCommon(b);
    b.field("radius", &CylinderCollider::radius).field("height", &CylinderCollider::height);
}

ColliderShape CylinderCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Cylinder;
    s.center = center;
    s.radius = radius;
    s.height = height;
    return s;
}

void CharacterController::bind(ClassBuilder<CharacterController>& b) {
    b.field<glm::vec3>("center", &Collider::center)
        .field("radius", &CharacterController::radius)
        .field("height", &CharacterController::height)
        .field("stepOffset", &CharacterController::stepOffset)
        .field("slopeLimit", &CharacterController::slopeLimit)
        .operation("move", &CharacterController::move);
}

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    // Direction 1 is the y axis, which moveOnce relies on for its sweeps up and down.
    s.direction = 1;
    return s;
}

void CharacterController::move(glm::vec3 displacement) {
    if (!isActiveAndEnabled()) return;
    physics(world()).m_impl->moveController(*this, displacement);
}

// ---------------------------------------------------------------------------
// HingeJoint

void HingeJoint::bind(ClassBuilder<HingeJoint>& b) {
    b.field("connectedBody", &HingeJoint::connectedBody)
        .field("anchor", &HingeJoint::anchor)
        .field("axis", &HingeJoint::axis)
        .field("useSpring", &HingeJoint::useSpring)
        .field("spring", &HingeJoint::spring)
        .field("damper", &HingeJoint::damper)
        .field("targetPosition", &HingeJoint::targetPosition)
        .field("useLimits", &HingeJoint::useLimits)
        .field("min", &HingeJoint::min)
        .field("max", &HingeJoint::max);
}

float HingeJoint::angle() const {
    if (!m_joint || !m_joint->constraint) return 0;
    // Bullet otherwise refreshes the angle while stepping, so this brings it up to the bodies'
    // present poses. The sign is turned as in applyJointProps, which puts the result on the same
    // scale as min, max and targetPosition.
    m_joint->constraint->calculateTransforms();
    return -glm::degrees(float(m_joint->constraint->getAngle(0)));
}

void HingeJoint::onEnabled() { physics(world()).m_impl->addJoint(*this); }

void HingeJoint::onDisabled() {
    if (auto* s = world().system<PhysicsSystem>()) s->m_impl->removeJoint(*this);
}

void HingeJoint::onDestroyed() { onDisabled(); }

void registerPhysicsComponents() {
    registry().add<Rigidbody>("Rigidbody");
    registry().add<BoxCollider>("BoxCollider");
    registry().add<SphereCollider>("SphereCollider");
    registry().add<CapsuleCollider>("CapsuleCollider");
    registry().add<CylinderCollider>("CylinderCollider");
    registry().add<HingeJoint>("HingeJoint");
    registry().add<CharacterController>("CharacterController");
}

}  // namespace engine
