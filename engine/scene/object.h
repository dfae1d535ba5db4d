#pragma once
// Scene objects: names, tags, activation, the hierarchy and the transform
// (local pose, and the world pose kept up to date lazily), and the components
// hanging off them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"

namespace engine {

class World;
class DeferredChildren;

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    World& world() const { return *m_world; }
    Handle handle() const { return m_handle; }
    /// False once the object is removed (it may still be in memory until the frame ends).
    bool alive() const { return !m_destroyed; }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    int layer() const { return m_layer; }
    void setLayer(int layer) { m_layer = layer; }

    bool activeSelf() const { return m_active; }
    bool activeInHierarchy() const;
    /// Activation runs onCreated (first time) and onEnabled, or onDisabled, on
    /// every component below whose active-in-hierarchy state changes.
    void setActive(bool active);

    // Hierarchy
    SceneObject* parent() const { return m_parent; }
    /// Builds children left for later first (see DeferredChildren).
    const std::vector<SceneObject*>& children() const {
        if (m_deferred) buildChildren();
        return m_children;
    }
    /// Moves this object under parent (nullptr: a root), keeping its world pose.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    /// The direct child with this name, or nullptr.
    SceneObject* child(std::string_view childName) const;
    /// Walks a relative path of names ("A/B"); "#N" picks the child at index N.
    SceneObject* findPath(std::string_view path) const;
    int siblingIndex() const;
    /// Names from the root down, joined by '/'.
    std::string path() const;
    SceneObject* root();

    // Transform: y up, left-handed, +z forward. Angles in degrees. World
    // values are cached and worked out again only after a change above them.
    glm::vec3 localPosition() const { return m_localPosition; }
    void setLocalPosition(glm::vec3 p) {
        m_localPosition = p;
        moved();
    }
    glm::quat localRotation() const { return m_localRotation; }
    void setLocalRotation(glm::quat q) {
        m_localRotation = glm::normalize(q);
        moved();
    }
    glm::vec3 localScale() const { return m_localScale; }
    void setLocalScale(glm::vec3 s) {
        m_localScale = s;
        moved();
    }
    glm::vec3 localEulerAngles() const { return quatToEuler(m_localRotation); }
    void setLocalEulerAngles(glm::vec3 degrees) { setLocalRotation(eulerToQuat(degrees)); }
    glm::vec3 position() const;
    void setPosition(glm::vec3 p);
    glm::quat rotation() const;
    void setRotation(glm::quat q);
    glm::vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(glm::vec3 degrees) { setRotation(eulerToQuat(degrees)); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    /// Turns the object so that forward points at target (world space).
    void lookAt(glm::vec3 target, glm::vec3 worldUp = {0, 1, 0});
    glm::mat4 localToWorld() const;
    /// The inverse of localToWorld, cached alike.
    glm::mat4 worldToLocal() const;
    /// A number that changes each time the world pose is worked out anew,
    /// after a change to this object's local pose or above it: while it stays
    /// the same, so does localToWorld. For callers that poll for movement.
    std::uint32_t poseVersion() const {
        if (m_worldStale) refreshWorld();
        return m_poseVersion;
    }

    // Components
    /// Adds a component of a registered class; runs onCreated and onEnabled at
    /// once when the object is active. The object owns the component.
    template <class T>
    T* addComponent() {
        return static_cast<T*>(addComponent(*ClassOf<T>::info));
    }
    Component* addComponent(const ClassInfo& cls);
    /// The first component of type T (or derived), or nullptr.
    template <class T>
    T* component() const {
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    /// The first component of type T on this object or below, depth first.
    template <class T>
    T* componentInChildren(bool includeInactive = false) const {
        if (auto* t = component<T>()) return t;
        for (SceneObject* c : children())
            if (includeInactive || c->m_active)
                if (auto* t = c->componentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    /// The component whose class is registered under className, or nullptr.
    Component* component(std::string_view className) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    /// Calls the operation named op, with arg, on every component of this
    /// object that has it. Nobody handling it is fine. Inactive objects get nothing.
    void sendMessage(const std::string& op, const Value& arg = {});
    /// As sendMessage, then on each parent up to the root.
    void sendMessageUpwards(const std::string& op, const Value& arg = {});

    /// Keeps this object's root alive across single-mode scene loads.
    void keepAlive();
    bool isKeepAlive() const;

private:
    friend class World;
    friend class SceneSource;
    SceneObject(World& world, std::string name);
    // The local transform or the parent changed: this object and everything
    // below it work their world transforms out again when next asked.
    void moved();
    void refreshWorld() const;
    // Builds the children left for later, if any, once.
    void buildChildren() const;

    World* m_world;
    Handle m_handle;
    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_active = true;
    bool m_destroyed = false;
    bool m_keepAlive = false;
    bool m_staged = false;  // built by a load that is not activated yet
    SceneObject* m_parent = nullptr;
    std::vector<SceneObject*> m_children;
    // Set while the children are not built yet; only an inactive object has one.
    mutable std::unique_ptr<DeferredChildren> m_deferred;
    std::vector<std::unique_ptr<Component>> m_components;
    glm::vec3 m_localPosition{0};
    glm::quat m_localRotation{1, 0, 0, 0};
    glm::vec3 m_localScale{1};
    // A stale object's descendants are all stale too, so marking stops at the
    // first one already marked.
    mutable bool m_worldStale = true;
    mutable bool m_inverseStale = true;
    mutable std::uint32_t m_poseVersion = 0;
    mutable glm::mat4 m_toWorld{1};
    mutable glm::mat4 m_toLocal{1};
    mutable glm::quat m_worldRotation{1, 0, 0, 0};
};

inline ObjectRef::ObjectRef(SceneObject* object) : handle(object ? object->handle() : Handle{}) {}

}  // namespace engine
