// Hinge joints: a HingeJoint component as a Bullet constraint between its
// body and the connected one (or the world), with its spring and limits.

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/constants.hpp>

#include "engine/log/log.h"
#include "engine/physics/physics_internal.h"

namespace engine {

namespace {

// The rotation taking +x onto axis (unit).
glm::quat rotationFromX(glm::vec3 axis) {
    const glm::vec3 x{1, 0, 0};
    const float c = glm::dot(x, axis);
    if (c > 0.99999f) return {1, 0, 0, 0};
    if (c < -0.99999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(x, axis)));
}

}  // namespace

void PhysicsSystem::Impl::addJoint(HingeJoint& h) {
    if (h.m_joint) return;
    auto j = std::make_unique<PhysicsJoint>();
    j->component = &h;
    j->handle = h.handle();
    h.m_joint = j.get();
    joints.push_back(std::move(j));
    structureDirty = true;
}

void PhysicsSystem::Impl::removeJoint(HingeJoint& h) {
    PhysicsJoint* j = h.m_joint;
    if (!j) return;
    releaseJoint(*j);
    h.m_joint = nullptr;
    std::erase_if(joints, [j](const auto& q) { return q.get() == j; });
}

void PhysicsSystem::Impl::releaseJoint(PhysicsJoint& j) {
    if (!j.constraint) return;
    dynamics.removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.own = j.connected = nullptr;
    j.applied = {};
    structureDirty = true;
}

JointProps PhysicsSystem::Impl::jointPropsOf(const HingeJoint& h) const {
    return {h.useSpring, h.spring, h.damper, h.targetPosition, h.useLimits, h.min, h.max, true};
}

void PhysicsSystem::Impl::applyJointProps(PhysicsJoint& j) {
    const JointProps p = jointPropsOf(*j.component);
    if (p == j.applied) return;
    btGeneric6DofSpring2Constraint& c = *j.constraint;
    // Rotation about the constraint's x axis only; lower above upper leaves it free.
    // Bullet reads that angle with the opposite sign of this body's turn about it.
    if (p.useLimits) {
        c.setAngularLowerLimit(btVector3(-glm::radians(p.max), 0, 0));
        c.setAngularUpperLimit(btVector3(-glm::radians(p.min), 0, 0));
    } else {
        c.setAngularLowerLimit(btVector3(1, 0, 0));
        c.setAngularUpperLimit(btVector3(-1, 0, 0));
    }
    c.enableSpring(3, p.useSpring);
    c.setStiffness(3, std::max(0.0f, p.spring));
    c.setDamping(3, std::max(0.0f, p.damper));
    c.setEquilibriumPoint(3, -glm::radians(p.target));
    j.own->body->activate(true);
    if (j.connected) j.connected->body->activate(true);
    j.applied = p;
}

void PhysicsSystem::Impl::buildJoint(PhysicsJoint& j) {
    HingeJoint& h = *j.component;
    auto warn = [&](const std::string& why) {
        if (!j.warned) log::warning("physics: HingeJoint on " + h.object().path() + " " + why);
        j.warned = true;
    };
    auto it = bodyAt.find(&h.object());
    if (it == bodyAt.end()) return warn("needs an enabled Rigidbody on the same object");
    PhysicsBody* own = it->second;
    PhysicsBody* other = nullptr;
    if (h.connectedBody.handle()) {
        Rigidbody* rb = h.connectedBody.get();
        if (!rb || !rb->m_body) return;  // gone or disabled: the hinge waits
        other = rb->m_body;
        if (other == own) return warn("is connected to its own body");
    }
    if (!own->body || (other && !other->body)) return;
    glm::vec3 axis = h.axis;
    if (!(glm::length(axis) > 1e-6f)) {
        warn("has no axis; using x");
        axis = {1, 0, 0};
    }
    const glm::vec3 anchor = h.anchor * lossyScale(h.object().localToWorld()) - own->com;
    const btTransform frameOwn = pose(rotationFromX(glm::normalize(axis)), anchor);
    // The connected side is A, so the angle reads as this body's turn relative to it.
    if (other) {
        const btTransform frameOther = other->body->getWorldTransform().inverse() * own->body->getWorldTransform() * frameOwn;
        j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*other->body, *own->body, frameOther, frameOwn);
    } else {
        j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*own->body, frameOwn);
    }
    j.constraint->setLinearLowerLimit(btVector3(0, 0, 0));
    j.constraint->setLinearUpperLimit(btVector3(0, 0, 0));
    j.own = own;
    j.connected = other;
    j.connectedHandle = h.connectedBody.handle();
    j.applied = {};
    applyJointProps(j);
    dynamics.addConstraint(j.constraint.get(), true);
}

}  // namespace engine
