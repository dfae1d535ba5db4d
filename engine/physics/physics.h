#pragma once
// Rigid bodies, colliders, hinges and the player's character controller. One
// PhysicsSystem per world owns the simulation (Bullet, kept out of this header),
// steps it once per fixed step, writes body poses back to their objects and
// reports trigger and contact entries to components.
//
// Units: metres, seconds, kilograms, newtons; angles of joints in degrees,
// angular velocities in radians per second. All vectors are world space unless
// a name says local.

#include <memory>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

class Rigidbody;
class PhysicsSystem;

/// Objects on this layer are never hit by ray casts.
constexpr int kIgnoreRaycastLayer = 2;
/// A layer mask holding every layer.
constexpr int kAllLayers = -1;

/// One ray cast hit. The pointers stay valid until their component or object is
/// removed; do not keep them across frames (hold a Ref or ObjectRef instead).
struct RaycastHit {
    glm::vec3 point{0};
    glm::vec3 normal{0};                // unit, pointing out of the hit surface
    float distance = 0;                 // metres from the ray origin
    Collider* collider = nullptr;       // the collider hit
    SceneObject* object = nullptr;      // the object holding that collider
    Rigidbody* rigidbody = nullptr;     // the body it belongs to; nullptr for static geometry
};

/// A solid contact that began, as seen from one side. Valid only during the call.
struct Collision {
    Collider* collider = nullptr;       // the other collider
    SceneObject* object = nullptr;      // the other's body object, or its collider's object when static
    Rigidbody* rigidbody = nullptr;     // the other body, or nullptr
    glm::vec3 point{0};                 // a contact point
    glm::vec3 normal{0};                // unit, from the other side towards this one
    glm::vec3 relativeVelocity{0};      // the other's velocity minus this side's, just before the impact, m/s
};

/// The world's physics, created and attached on first use (this also installs
/// the tap picker). The system lives as long as the world.
PhysicsSystem& physics(World& world);

/// The nearest collider along a ray, up to maxDistance metres. Skips the Ignore
/// Raycast layer, layers outside layerMask (bit N = layer N), disabled colliders
/// and, unless queriesHitTriggers is on, triggers. direction need not be unit.
bool raycast(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
             int layerMask = kAllLayers);
/// Every collider along the ray under the same rules, nearest first.
std::vector<RaycastHit> raycastAll(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                   int layerMask = kAllLayers);

namespace detail {
struct PhysicsBody;
struct PhysicsCollider;
struct PhysicsJoint;
}  // namespace detail

// ---------------------------------------------------------------------------
// The system

class PhysicsSystem : public System {
public:
    /// Made by physics(world), which attaches it; world must outlive it.
    explicit PhysicsSystem(World& world);
    /// Frees every Bullet body, shape and constraint; the components stay.
    ~PhysicsSystem() override;

    /// Gravity for every body with useGravity, m/s²; (0, -9.81, 0) by default.
    glm::vec3 gravity() const;
    /// Sets gravity, m/s², and wakes every dynamic body.
    void setGravity(glm::vec3 gravity);
    /// Whether ray casts (and taps) hit trigger colliders; true by default.
    bool queriesHitTriggers() const;
    /// Sets whether later ray casts and taps hit triggers.
    void setQueriesHitTriggers(bool hit);

    /// As the free functions raycast and raycastAll.
    bool raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit, int layerMask = kAllLayers);
    /// As the free function raycastAll: every hit, nearest first, returned by value.
    std::vector<RaycastHit> raycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                       int layerMask = kAllLayers);

    /// Pushes moved objects and kinematic bodies in, steps once by dt seconds,
    /// writes poses back, then reports entries and exits. Called by the world.
    void fixedStep(World& world, float dt) override;
    /// Forgets every contact of a removed object. Called by the world.
    void objectRemoved(SceneObject& object) override;

    struct Impl;

private:
    friend class Rigidbody;
    friend class Collider;
    friend class CharacterController;
    friend class HingeJoint;
    std::unique_ptr<Impl> m_impl;
};

// ---------------------------------------------------------------------------
// Bodies

/// A simulated body. Its colliders are those on its object and below (down to
/// the next Rigidbody); it moves its object, and follows the object when code
/// moves it or when it is kinematic.
class Rigidbody : public Component {
public:
    float mass = 1;             // kilograms, above 0
    float drag = 0;             // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;   // moved only by code; pushes dynamic bodies, is pushed by nothing
    bool freezeRotation = false;

    /// Binds the fields and operations above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<Rigidbody>& b);

    /// Switches between dynamic and kinematic at once. Back to dynamic, the body
    /// starts from rest. Setting isKinematic directly takes effect at the next step.
    void setKinematic(bool kinematic);

    /// Linear velocity of the body's centre, m/s.
    glm::vec3 velocity() const;
    /// Sets the linear velocity, m/s, waking the body; kinematic bodies ignore it.
    void setVelocity(glm::vec3 velocity);
    /// Angular velocity, radians per second about a world axis.
    glm::vec3 angularVelocity() const;
    /// Sets the angular velocity, radians per second, waking the body; kinematic and frozen bodies ignore it.
    void setAngularVelocity(glm::vec3 velocity);

    /// A force in newtons applied through the centre over the next fixed step.
    void addForce(glm::vec3 force);
    /// addForce with the force given in the body's own axes.
    void addRelativeForce(glm::vec3 force);
    /// A torque in newton-metres about a world axis, over the next fixed step.
    void addTorque(glm::vec3 torque);
    /// addTorque with the axis given in the body's own axes.
    void addRelativeTorque(glm::vec3 torque);

    /// Resting bodies fall asleep and cost nothing until touched or pushed.
    bool isSleeping() const;
    /// Wakes the body at once.
    void wakeUp();
    /// Stops the body and puts it to sleep at once; kinematic bodies ignore it.
    void sleep();

    /// Hands the body to the world's physics, which simulates it from the next step.
    void onEnabled() override;
    /// Takes the body out of the simulation at once, keeping its velocity for a later enable.
    void onDisabled() override;
    /// As onDisabled.
    void onDestroyed() override;

private:
    friend class PhysicsSystem;
    friend struct PhysicsSystem::Impl;
    detail::PhysicsBody* m_body = nullptr;  // owned by the system while enabled
    glm::vec3 m_force{0};
    glm::vec3 m_torque{0};
    glm::vec3 m_velocity{0};         // kept while no simulated body exists yet
    glm::vec3 m_angularVelocity{0};
};

// ---------------------------------------------------------------------------
// Colliders

/// The geometry a collider describes, in its object's local space (before scale).
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Cylinder };
    Kind kind = Kind::Box;
    glm::vec3 center{0};
    glm::vec3 size{1};   // box edges
    float radius = 0.5f;
    float height = 2;    // capsule and cylinder, end to end
    int direction = 1;   // capsule axis: 0 = x, 1 = y, 2 = z
    bool operator==(const ColliderShape&) const = default;
};

/// Base of every collider. A collider with a Rigidbody on its object or above
/// moves with that body; otherwise it is static geometry. Disabling it takes
/// it out of queries and contacts at once. Shape fields and isTrigger changed
/// by code take effect at the next step; the object's scale applies. A collider
/// on a child, moved relative to its body by code, keeps its old place in the
/// body until it is disabled and enabled again.
class Collider : public Component {
public:
    glm::vec3 center{0};   // local to the object
    bool isTrigger = false;  // reports overlaps instead of colliding

    /// The body this collider moves with, or nullptr when static.
    Rigidbody* attachedRigidbody() const;
    /// The geometry as the fields describe it now.
    virtual ColliderShape shape() const = 0;

    /// Hands the collider to the world's physics; it collides from the next step or query.
    void onEnabled() override;
    /// Takes the collider out of queries and contacts at once.
    void onDisabled() override;
    /// As onDisabled.
    void onDestroyed() override;

protected:
    template <class C>
    static void bindCommon(ClassBuilder<C>& b) {
        b.template field<glm::vec3>("center", &Collider::center).template field<bool>("isTrigger", &Collider::isTrigger);
    }

private:
    friend struct PhysicsSystem::Impl;
    detail::PhysicsCollider* m_collider = nullptr;  // owned by the system while enabled
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1};
    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<BoxCollider>& b);
    /// The fields as a shape, by value.
    ColliderShape shape() const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<SphereCollider>& b);
    /// The fields as a shape, by value.
    ColliderShape shape() const override;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // 0 = x, 1 = y, 2 = z
    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<CapsuleCollider>& b);
    /// The fields as a shape, by value.
    ColliderShape shape() const override;
};

/// A cylinder along the object's y axis.
class CylinderCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<CylinderCollider>& b);
    /// The fields as a shape, by value.
    ColliderShape shape() const override;
};

/// The player's upright capsule, moved only by move(): it slides along solid
/// colliders, climbs steps up to stepOffset and walks slopes up to slopeLimit.
/// It is kinematic and imparts no velocity; triggers see it as a collider.
class CharacterController : public Collider {
public:
    float radius = 0.5f;
    float height = 2;         // end to end
    float stepOffset = 0.3f;  // metres
    float slopeLimit = 45;    // degrees

    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<CharacterController>& b);
    /// The fields as a shape, by value.
    ColliderShape shape() const override;

    /// Moves by displacement metres at once, sliding along what it hits.
    void move(glm::vec3 displacement);
    /// Whether the last move ended standing on walkable ground.
    bool isGrounded() const { return m_grounded; }
    /// The last move's actual displacement over the frame's delta time, m/s.
    glm::vec3 velocity() const { return m_velocity; }

private:
    friend struct PhysicsSystem::Impl;
    bool m_grounded = false;
    glm::vec3 m_velocity{0};
};

// ---------------------------------------------------------------------------
// Joints

/// Hinges its object's body to connectedBody (or to the world when empty) about
/// axis through anchor, both local to the object. With useSpring the hinge is
/// pulled towards targetPosition degrees from its starting angle.
class HingeJoint : public Component {
public:
    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0};
    glm::vec3 axis{1, 0, 0};
    bool useSpring = false;
    float spring = 0;          // newton-metres per radian
    float damper = 0;          // newton-metre-seconds per radian
    float targetPosition = 0;  // degrees
    bool useLimits = false;
    float min = 0;             // degrees
    float max = 0;             // degrees

    /// Binds the fields above; once, by registerPhysicsComponents.
    static void bind(ClassBuilder<HingeJoint>& b);

    /// The current angle about the axis, degrees from the starting pose; 0 before the joint exists.
    float angle() const;

    /// Hands the joint to the world's physics; it connects once both bodies exist.
    void onEnabled() override;
    /// Releases the constraint at once.
    void onDisabled() override;
    /// As onDisabled.
    void onDestroyed() override;

private:
    friend struct PhysicsSystem::Impl;
    detail::PhysicsJoint* m_joint = nullptr;  // owned by the system while enabled
};

/// Registers the bodies, colliders, joints and the character controller with the registry; once, at start-up.
void registerPhysicsComponents();

}  // namespace engine
