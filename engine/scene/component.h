#pragma once
// Components: the base of every game class, with its entry points, its
// routines and delayed calls. Anything held across frames goes through
// generation-checked handles, so a removed component is simply gone.

#include <string>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/registry/registry.h"
#include "engine/scene/routine.h"

namespace engine {

class World;
class SceneObject;
class Gui;
class Collider;
struct Collision;

/// Base of every component. The entry points are called by the frame loop;
/// a class overrides those it needs.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    /// The object this component is attached to; valid for the component's life.
    SceneObject& object() const { return *m_object; }
    World& world() const;
    const ClassInfo& classInfo() const { return *m_class; }
    Handle handle() const { return m_handle; }

    bool enabled() const { return m_enabled; }
    /// Enabling or disabling calls onEnabled / onDisabled when the object is active.
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    /// Starts a routine owned by this component. It runs at once up to its first
    /// wait and stops when the component or its object is removed or deactivated.
    RoutineId startRoutine(Routine routine);
    /// Starts a registered routine by name; logs and returns an empty id when
    /// this class has no routine of that name or the argument does not fit.
    RoutineId startRoutine(const std::string& name, const Value& argument = {});
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    /// Calls this component's own registered operation after delay seconds of
    /// scaled time. Unknown names are logged at once and never called.
    void invoke(const std::string& operation, float delay);
    void cancelInvoke(const std::string& operation);
    bool isInvoking(const std::string& operation) const;

    // Entry points, called by the runtime.
    virtual void onCreated() {}
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    /// Once, before the component's first onUpdate.
    virtual void onStarted() {}
    virtual void onUpdate() {}
    /// After every component's onUpdate of the frame.
    virtual void onLateUpdate() {}
    /// Every fixed step of 0.02 s of game time.
    virtual void onFixedUpdate() {}
    /// The immediate-mode GUI pass; may run more than once per frame.
    virtual void onGui(Gui&) {}
    /// A tap on this object in the 3D view: a finger down where no UI element
    /// takes it, or a short tap on a control that passes taps through (Ui::tapWorld).
    virtual void onTap() {}
    /// Whether onTap would do anything now; a control that passes taps through
    /// asks it, so that a short touch where nothing takes taps stays a small drag.
    virtual bool takesTaps() const { return false; }
    /// Physics: another collider entered (or left) a trigger on this object, or
    /// this object is itself inside another's trigger. Reported once per entry.
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    /// Physics: a solid contact with another body began.
    virtual void onCollisionEnter(const Collision&) {}
    /// The application went to the background (true) or came back (false).
    virtual void onApplicationPause(bool) {}
    /// UI pointer events on this object's rectangle; see receivesPointer.
    virtual bool receivesPointer() const { return false; }
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onPointerDrag(const PointerEvent&) {}
    virtual void onDestroyed() {}

private:
    friend class World;
    friend class SceneObject;
    SceneObject* m_object = nullptr;
    const ClassInfo* m_class = nullptr;
    Handle m_handle;
    std::uint64_t m_order = 0;  // creation order, which the frame calls in
    bool m_enabled = true;
    bool m_created = false;
    bool m_live = false;  // onEnabled has run and onDisabled has not
    bool m_started = false;
    bool m_startQueued = false;
};

}  // namespace engine
