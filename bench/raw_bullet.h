#pragma once
// The scene a world holds, rebuilt in a bare Bullet world: the reference the
// engine's physics figures are measured against. Each collider is one
// collision object with the shape, pose, margin and filter the engine gives
// it; each Rigidbody on a collider's object a body of that one shape, with the
// same mass, velocities, damping, gravity and sleep limits.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace bench {

using namespace engine;

inline btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }

constexpr float kRawStep = 0.02f;  // seconds: the fixed step damping is worked out for

struct RawBullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    int bodies = 0;

    static btScalar damping(float drag) {
        if (!(drag > 0)) return 0;
        return std::clamp(1.0f - std::pow(1.0f + drag * kRawStep, -1.0f / kRawStep), 0.0f, 1.0f);
    }

    static std::unique_ptr<btCollisionShape> shapeOf(const ColliderShape& s, glm::vec3 scale) {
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
                return std::make_unique<btSphereShape>(s.radius * std::max({scale.x, scale.y, scale.z}));
            case ColliderShape::Kind::Capsule: {
                const float r = s.radius * std::max(scale.x, scale.z);
                return std::make_unique<btCapsuleShape>(r, std::max(0.0f, s.height * scale.y - 2 * r));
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

    explicit RawBullet(World& world) {
        dynamics.setGravity(btVector3(0, -9.81f, 0));
        dynamics.setForceUpdateAllAabbs(false);
        for (Component* c : world.liveComponents()) {
            auto* collider = dynamic_cast<Collider*>(c);
            if (!collider || !collider->isActiveAndEnabled()) continue;
            const SceneObject& o = collider->object();
            const glm::mat4 m = o.localToWorld();
            const glm::vec3 scale{glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
            const ColliderShape s = collider->shape();
            shapes.push_back(shapeOf(s, scale));
            btCollisionShape* shape = shapes.back().get();
            const glm::quat q = o.rotation();
            btTransform pose(btQuaternion(q.x, q.y, q.z, q.w), bt(glm::vec3(m * glm::vec4(s.center, 1))));
            const auto* rb = o.component<Rigidbody>();
            const bool dynamic = rb && rb->isActiveAndEnabled() && !rb->isKinematic;
            if (dynamic) {
                btVector3 inertia(0, 0, 0);
                shape->calculateLocalInertia(rb->mass, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(rb->mass, nullptr, shape, inertia);
                info.m_startWorldTransform = pose;
                info.m_linearSleepingThreshold = 0.1f;
                info.m_angularSleepingThreshold = 0.1f;
                auto body = std::make_unique<btRigidBody>(info);
                body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                dynamics.addRigidBody(body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
                body->setGravity(rb->useGravity ? btVector3(0, -9.81f, 0) : btVector3(0, 0, 0));
                body->setDamping(damping(rb->drag), damping(rb->angularDrag));
                body->setAngularFactor(rb->freezeRotation ? 0 : 1);
                body->setLinearVelocity(bt(rb->velocity()));
                body->setAngularVelocity(bt(rb->angularVelocity()));
                if (rb->isSleeping()) body->setActivationState(ISLAND_SLEEPING);
                objects.push_back(std::move(body));
                ++bodies;
                continue;
            }
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape);
            object->setWorldTransform(pose);
            int flags = collider->isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
            if (rb || dynamic_cast<CharacterController*>(collider)) {
                object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
                object->forceActivationState(DISABLE_DEACTIVATION);
                dynamics.addCollisionObject(object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            } else {
                object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
                object->forceActivationState(ISLAND_SLEEPING);
                dynamics.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            }
            objects.push_back(std::move(object));
        }
    }

    ~RawBullet() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            if (auto* body = btRigidBody::upcast(it->get())) dynamics.removeRigidBody(body);
            else dynamics.removeCollisionObject(it->get());
        }
    }

    int awake() const {
        int n = 0;
        for (const auto& o : objects)
            if (btRigidBody::upcast(o.get()) && o->isActive()) ++n;
        return n;
    }
};

}  // namespace bench
