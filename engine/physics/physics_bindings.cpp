// The physics components: their fields and operations as the registry binds
// them, and how each reaches the system's records.

#include "engine/physics/physics_internal.h"

namespace engine {

// ---------------------------------------------------------------------------
// Rigidbody

void Rigidbody::bind(ClassBuilder<Rigidbody>& b) {
    // Writing a bound field changes the component alone. checkChanges() later calls applyProps(),
    // which compares the fields with what Bullet was last given and passes any difference on.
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

// Applies the switch to a built body at once, where a plain write to isKinematic waits for
// checkChanges(). A setVelocity() straight after setKinematic(false) therefore reaches the body.
void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    auto* s = world().system<PhysicsSystem>();
    if (s && m_body && m_body->body) s->m_impl->applyProps(*m_body);
}

// Reads the live value while a Bullet body exists. Otherwise it returns the stored one, which
// removeBody() fills on the way out and rebuildBody() gives to a new body.
glm::vec3 Rigidbody::velocity() const { return m_body && m_body->body ? gl(m_body->body->getLinearVelocity()) : m_velocity; }

void Rigidbody::setVelocity(glm::vec3 v) {
    // Stored even when there is no body yet, so that rebuildBody() can start the body with it.
    m_velocity = v;
    // Tests applied.kinematic, the state Bullet was last given, because the isKinematic field may
    // hold an edit that has not been applied yet.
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

// Adds up until pushBodies() hands the sum to Bullet and zeroes it: two calls with (1, 0, 0)
// before a push act as (2, 0, 0). The sum of a kinematic body is dropped there.
void Rigidbody::addForce(glm::vec3 force) { m_force += force; }
// Turned into world space with the rotation at the time of the call, so rotating the object before
// the push does not redirect the force.
void Rigidbody::addRelativeForce(glm::vec3 force) { m_force += object().rotation() * force; }
void Rigidbody::addTorque(glm::vec3 torque) { m_torque += torque; }
void Rigidbody::addRelativeTorque(glm::vec3 torque) { m_torque += object().rotation() * torque; }

bool Rigidbody::isSleeping() const { return m_body && m_body->body && m_body->body->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::wakeUp() {
    if (m_body && m_body->body) m_body->body->activate(true);
}

void Rigidbody::sleep() {
    if (!m_body || !m_body->body || m_body->applied.kinematic) return;
    // Without clearing both velocities the old motion would resume when something wakes the body.
    m_body->body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->body->setAngularVelocity(btVector3(0, 0, 0));
    m_body->body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::onEnabled() { physics(world()).m_impl->addBody(*this); }

void Rigidbody::onDisabled() {
    if (auto* s = world().system<PhysicsSystem>()) s->m_impl->removeBody(*this);
}

// Does nothing after an earlier onDisabled(), because removeBody() returns once m_body is null.
void Rigidbody::onDestroyed() { onDisabled(); }

// ---------------------------------------------------------------------------
// Colliders

Rigidbody* Collider::attachedRigidbody() const {
    // sync() gives controllers no owner, so a Rigidbody further up the hierarchy is not reported
    // for one either.
    if (dynamic_cast<const CharacterController*>(this)) return nullptr;
    auto* s = world().system<PhysicsSystem>();
    if (!s || !m_collider) return nullptr;
    // Walks up the parents now instead of reading the record's body, so the answer holds even
    // before sync() has regrouped the colliders.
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

// Unscaled dimensions as the fields stand now. checkChanges() compares this value with the one the
// collider was built from, so a dimension left out here would not trigger a rebuild when edited.
ColliderShape BoxCollider::shape() const {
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
    // Passed on unchecked: makeShape() replaces a value outside 0 to 2 by 1.
    s.direction = direction;
    return s;
}

void CylinderCollider::bind(ClassBuilder<CylinderCollider>& b) {
    bindCommon(b);
    b.field("radius", &CylinderCollider::radius).field("height", &CylinderCollider::height);
}

// Carries no direction, since makeShape() stands cylinders along the object's y axis.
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
    // The y axis. Together with the unrotated pose that placement() gives controllers, this keeps
    // the capsule upright however the object is turned.
    s.direction = 1;
    return s;
}

void CharacterController::move(glm::vec3 displacement) {
    // A disabled controller has no record in the system, because onDisabled() removed it.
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
    // Brings the constraint's angles up to date with the current body poses before one is read.
    // The result is in degrees with the sign turned round: 0.5 radians comes out as about -28.6.
    m_joint->constraint->calculateTransforms();
    return -glm::degrees(float(m_joint->constraint->getAngle(0)));
}

void HingeJoint::onEnabled() { physics(world()).m_impl->addJoint(*this); }

void HingeJoint::onDisabled() {
    if (auto* s = world().system<PhysicsSystem>()) s->m_impl->removeJoint(*this);
}

void HingeJoint::onDestroyed() { onDisabled(); }

void registerPhysicsComponents() {
    ENGINE_REGISTER(Rigidbody);
    ENGINE_REGISTER(BoxCollider);
    ENGINE_REGISTER(SphereCollider);
    ENGINE_REGISTER(CapsuleCollider);
    ENGINE_REGISTER(CylinderCollider);
    ENGINE_REGISTER(HingeJoint);
    ENGINE_REGISTER(CharacterController);
}

}  // namespace engine
