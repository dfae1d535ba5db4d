#pragma once
// The physics system's private state, shared by its source files: the records
// standing for bodies, colliders and joints, the Bullet world that holds them,
// and the conversions between the two. Only engine/physics includes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"

namespace engine {

namespace detail {

/// glm to Bullet and back, by value.
inline btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
/// A Bullet transform from a rotation and a position, metres.
inline btTransform pose(glm::quat rotation, glm::vec3 position) { return btTransform(bt(rotation), bt(position)); }

/// The scale along each axis of a world matrix.
inline glm::vec3 lossyScale(const glm::mat4& m) {
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

/// A handle as one sortable number.
inline std::uint64_t keyOf(Handle h) { return (std::uint64_t{h.index} << 32) | h.generation; }

/// Whether object is root or below it.
inline bool inSubtree(const SceneObject* object, const SceneObject* root) {
    for (const SceneObject* o = object; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// What one Bullet collision object stands for: a body's compound, or a single
// collider of its own (static geometry, a trigger, the character controller).
// Contacts are sorted out from the tag alone where they can be, so it holds
// what they need of an object that is one collider throughout.
struct PhysicsTag {
    PhysicsBody* body = nullptr;
    PhysicsCollider* single = nullptr;
    PhysicsCollider* whole = nullptr;  // the one collider, or nullptr (a compound, or none left)
    std::uint64_t key = 0;             // whole's handle key
    bool trigger = false;              // whole is a trigger
    bool movable = false;              // whole moves with a body or is the controller
};

// Laid out on cache lines of their own, the tag first: each step reads a few
// fields of every record.
struct alignas(64) PhysicsCollider {
    PhysicsTag tag;
    Collider* component = nullptr;
    SceneObject* sceneObject = nullptr;  // the component's, kept here: each step reads it
    Handle handle;
    CharacterController* controller = nullptr;
    bool attached = false;
    ColliderShape built;  // as last attached
    bool trigger = false;
    PhysicsBody* body = nullptr;  // the body it moves with, or nullptr when static
    std::unique_ptr<btCollisionShape> shape;     // own object only
    std::unique_ptr<btCollisionObject> object;   // own object only
    glm::mat4 pose{1};  // the object's world matrix as last pushed into the own object
    std::uint32_t poseVersion = 0;  // the object's pose version when pose was last compared
    bool warned = false;
};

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
    btVector3 preStepVelocity{0, 0, 0};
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
    PhysicsBody* own = nullptr;
    PhysicsBody* connected = nullptr;
    Handle connectedHandle;  // connectedBody as it was when the constraint was made
    JointProps applied;
    bool warned = false;
};

/// The tag a collision object carries, or nullptr.
inline const PhysicsTag* tagOf(const btCollisionObject* object) {
    return object ? static_cast<const PhysicsTag*>(object->getUserPointer()) : nullptr;
}

/// The collider behind a collision object, and for a compound, behind its child.
inline PhysicsCollider* colliderOf(const btCollisionObject* object, int child) {
    const PhysicsTag* tag = tagOf(object);
    if (!tag) return nullptr;
    if (tag->single) return tag->single;
    if (tag->body && tag->body->direct) return tag->body->parts.empty() ? nullptr : tag->body->parts.front();
    if (tag->body && child >= 0 && child < static_cast<int>(tag->body->parts.size())) return tag->body->parts[child];
    return nullptr;
}

/// The scene object a tag's collision object stands for.
inline const SceneObject* objectOf(const PhysicsTag& tag) {
    if (tag.single) return &tag.single->component->object();
    if (tag.body) return &tag.body->component->object();
    return nullptr;
}

// Keeps apart what must never touch: colliders of one body, and the character
// controller and whatever hangs below its own object.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const PhysicsTag* a = tagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const PhysicsTag* b = tagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return true;
        if (a->body && a->body == b->body) return false;
        if (a->single && a->single->controller && inSubtree(objectOf(*b), &a->single->component->object())) return false;
        if (b->single && b->single->controller && inSubtree(objectOf(*a), &b->single->component->object())) return false;
        return true;
    }
};

}  // namespace detail

using detail::bt;
using detail::BodyProps;
using detail::colliderOf;
using detail::gl;
using detail::inSubtree;
using detail::JointProps;
using detail::keyOf;
using detail::lossyScale;
using detail::objectOf;
using detail::PhysicsBody;
using detail::PhysicsCollider;
using detail::PhysicsJoint;
using detail::PhysicsTag;
using detail::pose;
using detail::tagOf;

// The system's state. Each part's members are defined in the source file the
// part names below; construction and the step's order in physics_system.cpp.
struct PhysicsSystem::Impl {
    struct Tracked {
        std::uint64_t a = 0, b = 0;  // collider handle keys, a < b
        Handle first, second;
        bool trigger = false;
    };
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
    struct SweepHit {
        bool hit = false;
        float distance = 0;
        glm::vec3 normal{0};
    };
    struct Slide {
        glm::vec3 center;
        bool grounded = false;
        bool steep = false;
    };

    World& world;
    btDefaultCollisionConfiguration config{poolsForALevel()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    detail::PairFilter filter;
    glm::vec3 gravity{0, -9.81f, 0};
    bool hitTriggers = true;
    std::vector<std::unique_ptr<PhysicsBody>> bodies;
    std::vector<std::unique_ptr<PhysicsCollider>> colliders;
    std::vector<std::unique_ptr<PhysicsJoint>> joints;
    std::unordered_map<const SceneObject*, PhysicsBody*> bodyAt;
    bool structureDirty = false;  // something to attach, rebuild or connect
    bool resolveOwners = false;   // a body came or went: colliders may move between bodies
    // A step leaves the broadphase bounds where the bodies were before it;
    // queries bring them up to date first. The next step does it anyway.
    bool boundsBehind = false;
    // A collider moved, or the structure changed, since the last step. With
    // that false and every body asleep, a step would change nothing.
    bool stirred = true;
    std::vector<Tracked> pairs;   // sorted by (a, b)
    // This step's contacts: of pairs not tracked yet, and of compounds' manifolds.
    // Kept for their room, as are the rest.
    std::vector<Contact> fresh;
    std::vector<Contact> split;
    std::vector<Tracked> next;
    std::vector<bool> kept;
    std::vector<Event> pending;   // this step's entries and exits, kept for their room

    explicit Impl(World& w);
    ~Impl();

    // Room for a level's contacts (a few hundred pairs) kept in Bullet's own
    // pools; past that it allocates. Its defaults hold thousands, and cost their memory up front.
    static btDefaultCollisionConstructionInfo poolsForALevel() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }

    float fixedDt() const { return world.time().fixedDeltaTime; }

    // Asks for what a loop over records will read a few rounds ahead: the
    // record, and what it leads to. Records, components, objects and Bullet's
    // bodies lie all over the heap, and waiting on each in turn is most of
    // what the per-step loops cost.
    template <class Record, class... Leads>
    static void lookAhead(const std::vector<std::unique_ptr<Record>>& list, std::size_t i, Leads... leads) {
        if (i + 8 < list.size()) __builtin_prefetch(list[i + 8].get());
        if (i + 4 < list.size()) (__builtin_prefetch(leads(*list[i + 4])), ...);
    }

    void catchUpBounds() {
        if (!std::exchange(boundsBehind, false)) return;
        dynamics.updateAabbs();
    }

    // -- bodies and colliders (physics_bodies.cpp) ------------------------------

    PhysicsBody* ownerOf(const SceneObject& object) const;
    void wakeTouching(const btCollisionObject* object);
    float checked(float value, PhysicsCollider& c, const char* what);
    std::unique_ptr<btCollisionShape> makeShape(PhysicsCollider& c, glm::vec3 scale);
    // Where a collider of its own sits in the world. The controller's capsule stays upright.
    btTransform placement(const PhysicsCollider& c, const glm::mat4& toWorld) const;
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void detachCollider(PhysicsCollider& c);
    void attachCollider(PhysicsCollider& c, PhysicsBody* owner);
    void releaseBody(PhysicsBody& b);
    BodyProps propsOf(PhysicsBody& b);
    btVector3 inertiaOf(const PhysicsBody& b, float mass) const;
    void applyProps(PhysicsBody& b);
    void rebuildBody(PhysicsBody& b);
    void sync();
    void checkChanges();
    void pushBodies();
    void writeBack();

    // -- joints (physics_joints.cpp) --------------------------------------------

    void addJoint(HingeJoint& h);
    void removeJoint(HingeJoint& h);
    void releaseJoint(PhysicsJoint& j);
    JointProps jointPropsOf(const HingeJoint& h) const;
    void applyJointProps(PhysicsJoint& j);
    void buildJoint(PhysicsJoint& j);

    // -- contacts and trigger delivery (physics_contacts.cpp) -------------------

    void dropPairsOf(Handle h);
    glm::vec3 velocityOf(const PhysicsCollider& c) const;
    void see(Contact& c);
    void collectContacts();
    void addSides(std::vector<Event>& events, Event::Type type, const Contact* contact, const PhysicsCollider& a,
                  const PhysicsCollider& b);
    void trackPairs(std::vector<Event>& events);
    void deliver(const std::vector<Event>& list);

    // -- queries (physics_queries.cpp) ------------------------------------------

    bool accepts(const PhysicsCollider& c, unsigned mask) const;
    std::vector<RaycastHit> cast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask, bool all);

    // -- the character controller (physics_controller.cpp) ----------------------

    SweepHit sweep(const PhysicsCollider& self, glm::vec3 from, glm::vec3 motion) const;
    glm::vec3 depenetrate(PhysicsCollider& self, glm::vec3 center);
    glm::vec3 slide(const PhysicsCollider& self, glm::vec3 center, glm::vec3 motion, float cosLimit, bool flattenWalls) const;
    Slide moveOnce(const PhysicsCollider& self, glm::vec3 center, glm::vec3 d, float stepUp, float cosLimit) const;
    void moveController(CharacterController& cc, glm::vec3 displacement);
};

}  // namespace engine
