// The physics system itself: its Bullet world, the order of a fixed step, and
// what goes when an object is removed.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

// Bullet times its own steps unless told otherwise; nothing here reads it.
void skipProfileZone(const char*) {}
void skipProfileZoneEnd() {}

}  // namespace

PhysicsSystem::Impl::Impl(World& w) : world(w) {
    btSetCustomEnterProfileZoneFunc(skipProfileZone);
    btSetCustomLeaveProfileZoneFunc(skipProfileZoneEnd);
    dynamics.setGravity(bt(gravity));
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsSystem::Impl::~Impl() {
    for (auto& j : joints)
        if (j->constraint) dynamics.removeConstraint(j->constraint.get());
    for (auto& b : bodies)
        if (b->body) dynamics.removeRigidBody(b->body.get());
    for (auto& c : colliders)
        if (c->object) dynamics.removeCollisionObject(c->object.get());
}

PhysicsSystem::PhysicsSystem(World& world) : m_impl(std::make_unique<Impl>(world)) {
    world.setPicker([this](glm::vec2 point) -> SceneObject* {
        World& w = m_impl->world;
        const Camera* camera = Camera::main(w);
        if (!camera) return nullptr;
        const Ray ray = camera->screenPointToRay(point, w.screenSize());
        RaycastHit hit;
        return raycast(ray.origin, ray.direction, camera->farClip, hit) ? hit.object : nullptr;
    });
}

PhysicsSystem::~PhysicsSystem() = default;

glm::vec3 PhysicsSystem::gravity() const { return m_impl->gravity; }

void PhysicsSystem::setGravity(glm::vec3 gravity) {
    m_impl->gravity = gravity;
    m_impl->dynamics.setGravity(bt(gravity));
    for (auto& b : m_impl->bodies) {
        if (!b->body || b->applied.kinematic) continue;
        b->body->setGravity(b->applied.useGravity ? bt(gravity) : btVector3(0, 0, 0));
        b->body->activate(true);
    }
}

bool PhysicsSystem::queriesHitTriggers() const { return m_impl->hitTriggers; }
void PhysicsSystem::setQueriesHitTriggers(bool hit) { m_impl->hitTriggers = hit; }

void PhysicsSystem::fixedStep(World&, float dt) {
    Impl& m = *m_impl;
    m.checkChanges();
    const bool stirred = std::exchange(m.stirred, false) || m.structureDirty;
    m.sync();
    m.pushBodies();
    // At rest, with nothing moved, a step would find the same contacts and move nothing.
    if (!stirred && std::none_of(m.bodies.begin(), m.bodies.end(), [](const auto& b) { return b->awake; })) return;
    m.dynamics.stepSimulation(dt, 0, dt);
    m.boundsBehind = true;
    m.writeBack();
    // Delivered from a vector of its own: a callback may run anything, even another step.
    std::vector<Impl::Event> events = std::move(m.pending);
    m.trackPairs(events);
    m.deliver(events);
    m.pending = std::move(events);
}

void PhysicsSystem::objectRemoved(SceneObject& object) {
    Impl& m = *m_impl;
    // The object's components are already out of the handle table; stragglers go too.
    std::erase_if(m.pairs, [](const Impl::Tracked& p) { return !componentTable().get(p.first) || !componentTable().get(p.second); });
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
    if (auto* s = world.system<PhysicsSystem>()) return *s;
    auto system = std::make_unique<PhysicsSystem>(world);
    PhysicsSystem& s = *system;
    world.addSystem(std::move(system));
    return s;
}

}  // namespace engine
