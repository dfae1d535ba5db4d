/*
 * Implements the scene hierarchy: activation inherited from parents, world transforms worked out
 * on demand, and messages delivered to components by operation name. Changes to a local pose or
 * parent only mark cached world values stale; the next world-space read refreshes them through the
 * parent chain. Changes of active state and new components are handed to World, which shares the
 * parent, child and flag fields used here.
 */
#include "engine/scene/object.h"

#include <algorithm>

#include "engine/log/log.h"
#include "engine/scene/path.h"
#include "engine/scene/scene_source.h"
#include "engine/scene/world.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name) : m_world(&world), m_name(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->m_parent)
        if (!o->m_active) return false;
    return true;
}

void SceneObject::setActive(bool active) {
    if (m_active == active || m_destroyed) return;
    // Deferred children must exist before the flag flips, so that the tree refresh below finds
    // them and only inactive objects hold deferred ones.
    if (active) buildChildren();
    const bool wasActive = activeInHierarchy();
    m_active = active;
    // Objects under a staged root only record the flag here; their components are not refreshed by
    // this call.
    if (!root()->m_staged) m_world->refreshTree(*this, wasActive);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    if (parent == m_parent || parent == this) return;
    for (SceneObject* p = parent; p; p = p->m_parent)
        if (p == this) return;  // would make a cycle
    // World pose and active state are read while the old parent is still linked, because both
    // depend on it.
    const glm::vec3 pos = position();
    const glm::quat rot = rotation();
    const bool wasActive = activeInHierarchy();
    // After the children it was built with, as it would have been.
    if (parent) parent->buildChildren();
    m_world->detach(*this);
    m_parent = parent;
    moved();
    if (parent) {
        parent->m_children.push_back(this);
    } else {
        m_world->m_roots.push_back(this);
    }
    // Only position and rotation are restored. Local scale stays as it was, so the world size
    // changes if the new parent is scaled differently.
    if (keepWorldPose) {
        setPosition(pos);
        setRotation(rot);
    }
    if (wasActive != activeInHierarchy()) m_world->refreshTree(*this, wasActive);
}

void SceneObject::buildChildren() const {
    if (!m_deferred || m_destroyed) return;
    // Taken first: building looks below this object again.
    const std::unique_ptr<DeferredChildren> later = std::move(m_deferred);
    later->build(*m_world, const_cast<SceneObject&>(*this));
}

SceneObject* SceneObject::child(std::string_view childName) const {
    for (SceneObject* c : children())
        if (c->m_name == childName) return c;
    return nullptr;
}


SceneObject* SceneObject::findPath(std::string_view path) const {
    const SceneObject* at = this;
    // Empty and "." segments stay on the current object, so a path made only of them returns this
    // object itself.
    for (std::string_view segment : detail::splitPath(path)) {
        if (segment.empty() || segment == ".") continue;
        at = detail::pickSegment(at->children(), segment);
        if (!at) return nullptr;
    }
    return const_cast<SceneObject*>(at);
}

int SceneObject::siblingIndex() const {
    const auto& list = m_parent ? m_parent->m_children : m_world->m_roots;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::string SceneObject::path() const {
    return m_parent ? m_parent->path() + "/" + m_name : m_name;
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->m_parent) o = o->m_parent;
    return o;
}

void SceneObject::moved() {
    // Stopping here is sound because refreshWorld refreshes the parent first: a fresh object never
    // sits below a stale one.
    if (m_worldStale) return;
    m_worldStale = true;
    m_inverseStale = true;
    for (SceneObject* child : m_children) child->moved();
}

void SceneObject::refreshWorld() const {
    if (!m_worldStale) return;
    const glm::mat4 local = glm::translate(glm::mat4(1), m_localPosition) * glm::mat4_cast(m_localRotation) *
                            glm::scale(glm::mat4(1), m_localScale);
    if (m_parent) {
        // Recursion ends at the nearest ancestor that is already fresh, or at the root.
        m_parent->refreshWorld();
        m_toWorld = m_parent->m_toWorld * local;
        // Rotation is combined separately because the matrix also carries scale.
        m_worldRotation = glm::normalize(m_parent->m_worldRotation * m_localRotation);
    } else {
        m_toWorld = local;
        m_worldRotation = m_localRotation;
    }
    m_worldStale = false;
    ++m_poseVersion;
}

glm::mat4 SceneObject::localToWorld() const {
    refreshWorld();
    return m_toWorld;
}

glm::mat4 SceneObject::worldToLocal() const {
    refreshWorld();
    if (m_inverseStale) {
        m_toLocal = glm::inverse(m_toWorld);
        m_inverseStale = false;
    }
    return m_toLocal;
}

glm::vec3 SceneObject::position() const {
    if (!m_parent) return m_localPosition;
    refreshWorld();
    return glm::vec3(m_toWorld[3]);
}

void SceneObject::setPosition(glm::vec3 p) {
    // With an unrotated parent at (10, 0, 0) and scale 2, the world point (14, 0, 0) becomes local
    // (2, 0, 0).
    setLocalPosition(m_parent ? glm::vec3(m_parent->worldToLocal() * glm::vec4(p, 1)) : p);
}

glm::quat SceneObject::rotation() const {
    if (!m_parent) return m_localRotation;
    refreshWorld();
    return m_worldRotation;
}

void SceneObject::setRotation(glm::quat q) {
    // Undoes the parent's turn: under a parent yawed 90 degrees, a world yaw of 120 is stored as a
    // local yaw of 30.
    setLocalRotation(m_parent ? glm::inverse(m_parent->rotation()) * q : q);
}

void SceneObject::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    const glm::vec3 dir = target - position();
    // A target practically at the object's own position gives no direction, so the rotation is
    // left alone.
    if (glm::length(dir) > 1e-6f) setRotation(lookRotation(dir, worldUp));
}

Component* SceneObject::addComponent(const ClassInfo& cls) {
    Component* c = m_world->attach(*this, cls);
    if (!root()->m_staged) m_world->refresh(*c);
    return c;
}

Component* SceneObject::component(std::string_view className) const {
    // Compares the exact registered name, so a derived class is not found under its base's name,
    // unlike with the template overload.
    for (const auto& c : m_components)
        if (c->m_class->name == className) return c.get();
    return nullptr;
}

void SceneObject::sendMessage(const std::string& op, const Value& arg) {
    if (m_destroyed || !activeInHierarchy()) return;
    // Handles, because a handler may remove components or this object.
    std::vector<Handle> targets;
    for (const auto& c : m_components) targets.push_back(c->m_handle);
    for (Handle h : targets) {
        Component* c = componentTable().get(h);
        if (!c) continue;
        const OperationInfo* info = c->m_class->operation(op);
        if (!info) continue;
        // An argument of the wrong type skips this component silently; an operation declared
        // without an argument runs whatever was passed.
        if (info->argument.kind != Kind::None && !valueHasType(arg, info->argument)) continue;
        if (info->routine) {
            c->startRoutine(info->start(*c, arg));
        } else {
            info->call(*c, arg);
        }
    }
}

void SceneObject::sendMessageUpwards(const std::string& op, const Value& arg) {
    // Activity is checked at each level, so an inactive child is skipped while its active parents
    // still get the message.
    for (ObjectRef at(this); at; at = ObjectRef(at->m_parent)) at->sendMessage(op, arg);
}

void SceneObject::keepAlive() { root()->m_keepAlive = true; }

// The flag is read from the current root, so moving an object under another root can change the
// answer.
bool SceneObject::isKeepAlive() const { return const_cast<SceneObject*>(this)->root()->m_keepAlive; }

}  // namespace engine
