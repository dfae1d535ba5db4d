/*
 * Copies a World's live physics components into Bullet objects once, at construction; later
 * changes to the World do not reach the copy. The constructor picks out the bodies, sorts the
 * colliders into those that shape a body and those that stand alone, builds the bodies, and joins
 * the hinges last, since a hinge needs its bodies' poses and centres of mass. Bullet links shapes,
 * bodies and constraints by raw pointer, while three vectors of unique_ptr own them until the
 * destructor has taken them out of the world. Callers then work on dynamics directly.
 */
#pragma once
// The scene a world holds, rebuilt in a bare Bullet world: the reference the
// engine's physics figures are measured against. Every enabled Rigidbody is
// one Bullet body with the same mass, inertia, velocities, damping, gravity,
// sleep limits and state; its solid colliders make its shape (one collider in
// the body's axes directly, several a compound about their centre of mass,
// none an empty compound); each hinge the same spring
// constraint. Every other collider is one collision object with the shape,
// pose, margin and filter the engine gives it.

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace bench {

using namespace engine;

inline btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }

constexpr float kRawStep = 0.02f;  // seconds: the fixed step damping is worked out for

struct RawBullet {
    // Declaration order matters: each Bullet part is built from those above it, and destruction
    // runs backwards, so constraints go before objects, objects before shapes, and all of them
    // before dynamics.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    int bodies = 0;

    // Bullet multiplies velocity by (1 - damping)^dt, so this result makes one 0.02 s step divide
    // it by 1 + drag * 0.02. A drag of 1 gives 1 - 1.02^-50, about 0.63, and a step keeps 1/1.02
    // of the speed. Zero, negative and NaN drag all give no damping.
    static btScalar damping(float drag) {
        if (!(drag > 0)) return 0;
        return std::clamp(1.0f - std::pow(1.0f + drag * kRawStep, -1.0f / kRawStep), 0.0f, 1.0f);
    }

    // The lengths of the matrix's first three columns, so a mirrored axis comes out positive.
    static glm::vec3 scaleOf(const glm::mat4& m) {
        return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
    }

    static std::unique_ptr<btCollisionShape> shapeOf(const ColliderShape& s, glm::vec3 scale) {
        // The margin is capped at a fifth of the smallest half-extent, so that it never swallows a
        // thin shape: a half-extent of 0.05 gets 0.01, and from 0.2 upwards it stays at 0.04.
        const auto margin = [](btConvexInternalShape& shape, float smallest) {
            shape.setMargin(std::min(btScalar(0.04), btScalar(0.2f * smallest)));
        };
        switch (s.kind) {
            case ColliderShape::Kind::Box: {
                const glm::vec3 half = s.size * scale * 0.5f;
                auto box = std::make_unique<btBoxShape>(bt(half));
                margin(*box, std::min({half.x, half.y, half.z}));
                return box;
            }
            case ColliderShape::Kind::Sphere:
                // A sphere can't be stretched, so the largest axis scale sets its radius.
                return std::make_unique<btSphereShape>(s.radius * std::max({scale.x, scale.y, scale.z}));
            case ColliderShape::Kind::Capsule: {
                const int axis = std::clamp(s.direction, 0, 2);
                const float r = s.radius * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
                // height counts the round ends, while Bullet wants only the distance between their
                // centres: height 2 and radius 0.5 leave 1. A capsule shorter than its two ends
                // gets 0 and acts as a sphere.
                const float length = std::max(0.0f, s.height * scale[axis] - 2 * r);
                if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, length);
                if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, length);
                return std::make_unique<btCapsuleShape>(r, length);
            }
            case ColliderShape::Kind::Cylinder: {
                const float r = s.radius * std::max(scale.x, scale.z);
                auto cylinder = std::make_unique<btCylinderShape>(btVector3(r, s.height * scale.y * 0.5f, r));
                margin(*cylinder, std::min(r, s.height * scale.y * 0.5f));
                return cylinder;
            }
        }
        return nullptr;
    }

    struct Body {
        btRigidBody* body = nullptr;
        glm::vec3 com{0};  // from the object's origin, in its axes
    };

    // A Rigidbody and the solid colliders moving with it, as the engine puts them together.
    Body addBody(const Rigidbody& rb, const std::vector<const Collider*>& members, glm::vec3 gravity) {
        // Gathers each collider's shape and pose in the body's axes, finds the centre of mass,
        // then makes the Bullet body about that point. The result borrows the body; objects owns
        // it.
        const SceneObject& o = rb.object();
        const glm::vec3 p = o.position();
        const glm::quat q = o.rotation();
        const glm::quat inverse = glm::inverse(q);
        std::vector<btTransform> local;
        std::vector<btCollisionShape*> parts;
        glm::vec3 weighted{0};
        float total = 0;
        for (const Collider* c : members) {
            const glm::mat4 m = c->object().localToWorld();
            const ColliderShape s = c->shape();
            shapes.push_back(shapeOf(s, scaleOf(m)));
            parts.push_back(shapes.back().get());
            // The collider's centre goes to world space with scale applied, then back through the
            // body's position and rotation only, so the offset stays in world units.
            const glm::vec3 at = inverse * (glm::vec3(m * glm::vec4(s.center, 1)) - p);
            btVector3 lo, hi;
            parts.back()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 e = hi - lo;
            // Each collider weighs in by the volume of its bounding box: volumes 1 and 3 at x = 0
            // and x = 4 put the centre at x = 3. The floor keeps total above zero for a flat
            // shape.
            const float volume = std::max(float(e.x() * e.y() * e.z()), 1e-9f);
            local.emplace_back(bt(inverse * c->object().rotation()), bt(at));
            weighted += at * volume;
            total += volume;
        }
        Body out;
        out.com = total > 0 ? weighted / total : glm::vec3(0);
        btCollisionShape* shape = nullptr;
        // A w near 1 or -1 means no rotation, as q and -q turn alike. The lone shape then needs no
        // wrapper, because its centre is the centre of mass itself.
        if (parts.size() == 1 && 1 - std::abs(float(local[0].getRotation().getW())) < 1e-6f) {
            shape = parts[0];
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
            for (std::size_t i = 0; i < parts.size(); ++i) {
                btTransform t = local[i];
                // Children are shifted so that the compound's origin is the centre of mass, which
                // is where Bullet puts a body's origin.
                t.setOrigin(t.getOrigin() - bt(out.com));
                compound->addChildShape(t, parts[i]);
            }
            // The compound does not own its children, so shapes holds both; the pointer is taken
            // before the move empties the unique_ptr.
            shape = compound.get();
            shapes.push_back(std::move(compound));
        }
        const bool kinematic = rb.isKinematic;
        const float mass = rb.mass;
        btVector3 inertia(0, 0, 0);
        if (!parts.empty()) shape->calculateLocalInertia(mass, inertia);
        // Bullet reads zero inertia as an axis that can't turn, so a body without usable inertia
        // gets a tenth of its mass on each axis: 0.5 for a mass of 5.
        if (inertia.length2() == 0) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : mass, nullptr, shape,
                                                      kinematic ? btVector3(0, 0, 0) : inertia);
        info.m_startWorldTransform = btTransform(bt(q), bt(p + q * out.com));
        info.m_linearSleepingThreshold = 0.1f;
        info.m_angularSleepingThreshold = 0.1f;
        auto body = std::make_unique<btRigidBody>(info);
        // Must come before addRigidBody, which would otherwise give the body the world's gravity;
        // the body's own is set below.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // The filter is given outright because the short overload would put a massless kinematic
        // body in the static group.
        dynamics.addRigidBody(body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        body->setGravity(rb.useGravity ? bt(gravity) : btVector3(0, 0, 0));
        body->setDamping(damping(rb.drag), damping(rb.angularDrag));
        body->setAngularFactor(rb.freezeRotation ? 0 : 1);
        if (kinematic) {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Forced after adding, since addRigidBody puts a massless body to sleep.
            body->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body->setLinearVelocity(bt(rb.velocity()));
            body->setAngularVelocity(rb.freezeRotation ? btVector3(0, 0, 0) : bt(rb.angularVelocity()));
            if (rb.isSleeping()) body->setActivationState(ISLAND_SLEEPING);
            ++bodies;
        }
        out.body = body.get();
        objects.push_back(std::move(body));
        return out;
    }

    // The rotation taking +x onto axis (unit).
    static glm::quat rotationFromX(glm::vec3 axis) {
        const float c = axis.x;
        // Near either end the cross product shrinks to nothing and can't be normalized, so the two
        // cases are answered directly; for the opposite direction a half turn about y serves.
        // Otherwise +y, for instance, gives 90 degrees about z.
        if (c > 0.99999f) return {1, 0, 0, 0};
        if (c < -0.99999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
        return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(glm::vec3(1, 0, 0), axis)));
    }

    void addHinge(const HingeJoint& h, const Body& own, const Body* other) {
        const glm::vec3 axis = glm::length(h.axis) > 1e-6f ? glm::normalize(h.axis) : glm::vec3(1, 0, 0);
        // Bullet measures constraint frames from the centre of mass, so com is taken off the
        // scaled anchor.
        const glm::vec3 anchor = h.anchor * scaleOf(h.object().localToWorld()) - own.com;
        const btTransform frameOwn(bt(rotationFromX(axis)), bt(anchor));
        std::unique_ptr<btGeneric6DofSpring2Constraint> c;
        if (other) {
            // The same world frame seen from the other body, so the hinge starts with no error to
            // pull out. The hinge's own body is the second one in both constructors, which keeps
            // the angle's sign the same.
            const btTransform frameOther = other->body->getWorldTransform().inverse() * own.body->getWorldTransform() * frameOwn;
            c = std::make_unique<btGeneric6DofSpring2Constraint>(*other->body, *own.body, frameOther, frameOwn);
        } else {
            c = std::make_unique<btGeneric6DofSpring2Constraint>(*own.body, frameOwn);
        }
        c->setLinearLowerLimit(btVector3(0, 0, 0));
        c->setLinearUpperLimit(btVector3(0, 0, 0));
        if (h.useLimits) {
            // Angles go in negated, so the limits trade places: -30 to 90 becomes -90 to 30.
            c->setAngularLowerLimit(btVector3(-glm::radians(h.max), 0, 0));
            c->setAngularUpperLimit(btVector3(-glm::radians(h.min), 0, 0));
        } else {
            // A lower limit above the upper one frees the axis in Bullet; y and z, with equal
            // limits, stay locked.
            c->setAngularLowerLimit(btVector3(1, 0, 0));
            c->setAngularUpperLimit(btVector3(-1, 0, 0));
        }
        // Index 3 is rotation about x, after the three linear axes.
        c->enableSpring(3, h.useSpring);
        c->setStiffness(3, std::max(0.0f, h.spring));
        c->setDamping(3, std::max(0.0f, h.damper));
        c->setEquilibriumPoint(3, -glm::radians(h.targetPosition));
        // The true turns off collisions between the two joined bodies.
        dynamics.addConstraint(c.get(), true);
        constraints.push_back(std::move(c));
    }

    explicit RawBullet(World& world) {
        const glm::vec3 gravity = physics(world).gravity();
        dynamics.setGravity(bt(gravity));
        dynamics.setForceUpdateAllAabbs(false);
        const std::vector<Component*> live = world.liveComponents();
        std::unordered_map<const Rigidbody*, std::vector<const Collider*>> members;
        std::vector<const Rigidbody*> rigidbodies;
        for (Component* c : live) {
            // Only the Rigidbody that its object's lookup returns counts, so an object yields at
            // most one body.
            if (auto* rb = dynamic_cast<Rigidbody*>(c); rb && rb->isActiveAndEnabled() && rb->object().component<Rigidbody>() == rb) {
                rigidbodies.push_back(rb);
                members[rb];
            }
        }
        for (Component* c : live) {
            auto* collider = dynamic_cast<Collider*>(c);
            if (!collider || !collider->isActiveAndEnabled()) continue;
            Rigidbody* owner = collider->attachedRigidbody();
            // Triggers on a body fall through and become separate objects, so they add neither
            // shape nor mass to it.
            if (owner && !collider->isTrigger) {
                members[owner].push_back(collider);
                continue;
            }
            const SceneObject& o = collider->object();
            const glm::mat4 m = o.localToWorld();
            const ColliderShape s = collider->shape();
            shapes.push_back(shapeOf(s, scaleOf(m)));
            const bool controller = dynamic_cast<CharacterController*>(collider) != nullptr;
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shapes.back().get());
            // A character controller stays upright whatever its object's rotation.
            object->setWorldTransform(btTransform(bt(controller ? glm::quat{1, 0, 0, 0} : o.rotation()),
                                                  bt(glm::vec3(m * glm::vec4(s.center, 1)))));
            const int flags = collider->isTrigger && !controller ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
            if (owner || controller) {
                object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
                object->forceActivationState(DISABLE_DEACTIVATION);
                dynamics.addCollisionObject(object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            } else {
                // Static objects sleep and are left out of each other's filter, so the broadphase
                // neither refreshes their bounds nor pairs them together.
                object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
                object->forceActivationState(ISLAND_SLEEPING);
                dynamics.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            }
            objects.push_back(std::move(object));
        }
        std::unordered_map<const Rigidbody*, Body> built;
        for (const Rigidbody* rb : rigidbodies) built[rb] = addBody(*rb, members[rb], gravity);
        for (Component* c : live) {
            auto* h = dynamic_cast<HingeJoint*>(c);
            if (!h || !h->isActiveAndEnabled()) continue;
            const auto own = built.find(h->object().component<Rigidbody>());
            if (own == built.end()) continue;
            const Body* other = nullptr;
            // A hinge naming a body that was not built, or its own, is skipped; only one naming
            // none is tied to the world.
            if (h->connectedBody.handle()) {
                const auto it = built.find(h->connectedBody.get());
                if (it == built.end() || it == own) continue;
                other = &it->second;
            }
            addHinge(*h, own->second, other);
        }
    }

    ~RawBullet() {
        // Constraints leave first because they refer to the bodies. Everything must be out of
        // dynamics before the vectors free it, as dynamics is destroyed after them and would still
        // hold the pointers.
        for (const auto& c : constraints) dynamics.removeConstraint(c.get());
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            if (auto* body = btRigidBody::upcast(it->get())) dynamics.removeRigidBody(body);
            else dynamics.removeCollisionObject(it->get());
        }
    }

    /// Dynamic bodies awake now.
    int awake() const {
        // Kinematic bodies are passed over because they are kept active for good; upcast gives
        // null for plain collision objects.
        int n = 0;
        for (const auto& o : objects)
            if (auto* body = btRigidBody::upcast(o.get()); body && !body->isStaticOrKinematicObject() && body->isActive()) ++n;
        return n;
    }
};

}  // namespace bench
