#pragma once
// Scene objects, components, timed routines and the world that runs them.
//
// A World owns every scene object. Components hang off objects and are called
// by the frame loop through their entry points. Anything held across frames
// (references, routines, delayed calls, messages) goes through generation-
// checked handles, so a removed object is simply gone, never dangling.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/registry/registry.h"

namespace engine {

class World;
class Prefs;
class Input;
class Ui;
class Gui;
class SceneLibrary;
class Collider;
struct Collision;

// ---------------------------------------------------------------------------
// Timed routines

/// What a suspended routine waits for. Kept trivially destructible on purpose:
/// GCC 12 may destroy temporaries of a co_await expression twice. To wait for
/// a condition, loop: `while (!ready) co_await nextFrame();`.
struct Wait {
    enum class Kind { NextFrame, Seconds, RealSeconds, EndOfFrame };
    Kind kind = Kind::NextFrame;
    double seconds = 0;
};

/// A timed routine: a coroutine started by a component that suspends on
/// waitSeconds, waitRealSeconds, nextFrame or endOfFrame.
class Routine {
public:
    struct promise_type {
        Wait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using CoHandle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Hands the coroutine over to its new owner (the world's scheduler).
    CoHandle release() { return std::exchange(m_handle, {}); }

private:
    explicit Routine(CoHandle h) : m_handle(h) {}
    CoHandle m_handle;
};

/// The awaitable behind every wait; use the helpers below.
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::CoHandle h) noexcept { h.promise().wait = wait; }
    void await_resume() const noexcept {}
};

/// Waits seconds of scaled game time: stands still while the time scale is 0.
inline WaitAwaiter waitSeconds(double seconds) { return {{Wait::Kind::Seconds, seconds}}; }
/// Waits seconds of real time, whatever the time scale.
inline WaitAwaiter waitRealSeconds(double seconds) { return {{Wait::Kind::RealSeconds, seconds}}; }
/// Resumes after the next frame's updates.
inline WaitAwaiter nextFrame() { return {{Wait::Kind::NextFrame, 0}}; }
/// Resumes at the end of the current frame, after the GUI pass.
inline WaitAwaiter endOfFrame() { return {{Wait::Kind::EndOfFrame, 0}}; }

/// Identifies one running routine, for stopping it.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

// ---------------------------------------------------------------------------
// Components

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
    /// A tap (finger down) on this object in the 3D view.
    virtual void onTap() {}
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
    bool m_enabled = true;
    bool m_created = false;
    bool m_live = false;  // onEnabled has run and onDisabled has not
    bool m_started = false;
    bool m_startQueued = false;
};

// ---------------------------------------------------------------------------
// Scene objects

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
    const std::vector<SceneObject*>& children() const { return m_children; }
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
        for (SceneObject* c : m_children)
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
    SceneObject(World& world, std::string name);
    // The local transform or the parent changed: this object and everything
    // below it work their world transforms out again when next asked.
    void moved();
    void refreshWorld() const;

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
    std::vector<std::unique_ptr<Component>> m_components;
    glm::vec3 m_localPosition{0};
    glm::quat m_localRotation{1, 0, 0, 0};
    glm::vec3 m_localScale{1};
    // A stale object's descendants are all stale too, so marking stops at the
    // first one already marked.
    mutable bool m_worldStale = true;
    mutable bool m_inverseStale = true;
    mutable glm::mat4 m_toWorld{1};
    mutable glm::mat4 m_toLocal{1};
    mutable glm::quat m_worldRotation{1, 0, 0, 0};
};

// ---------------------------------------------------------------------------
// Time

/// Frame timing. In the fixed physics step, deltaTime reads fixedDeltaTime.
struct Time {
    float deltaTime = 0;          // scaled seconds of this frame
    float unscaledDeltaTime = 0;  // real seconds of this frame
    float smoothDeltaTime = 0;    // deltaTime, smoothed over recent frames
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    double time = 0;                 // scaled seconds since start-up
    double unscaledTime = 0;         // unscaled frame time since start-up
    double realtimeSinceStartup = 0; // real seconds (fixed-dt frame time when headless)
    double timeSinceLevelLoad = 0;   // scaled seconds since the active scene loaded
    std::int64_t frameCount = 0;
};

// ---------------------------------------------------------------------------
// Scene loading

/// An asynchronous scene load. Progress reads 0.9 once the scene is ready and
/// waits there while allowSceneActivation is false; done after activation.
struct SceneLoad {
    std::string scene;
    bool allowSceneActivation = true;
    float progress = 0;
    bool done = false;
    bool failed = false;  // refused; the error has been logged
};

/// A per-frame service beside the components, such as physics.
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(World&, float) {}
    /// Once a frame, after every component's onLateUpdate.
    virtual void update(World&) {}
    virtual void objectRemoved(SceneObject&) {}
    /// The application went to the background (true) or came back (false).
    virtual void applicationPause(World&, bool) {}
};

// ---------------------------------------------------------------------------
// The world

struct WorldSettings {
    std::string dataDir;  // scenes, input settings, templates
    Prefs* prefs = nullptr;                      // owned by the caller; may be null in tests
    glm::ivec2 screenSize{1280, 720};
};

class World {
public:
    /// Loads the build list and input settings from settings.dataDir; problems
    /// with them are logged and leave the world empty but usable.
    explicit World(WorldSettings settings);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Objects
    /// A new active root object (or child of parent) in the current scene.
    SceneObject* createObject(const std::string& name, SceneObject* parent = nullptr);
    /// The first active object with this name, searching every root in order.
    SceneObject* find(std::string_view name) const;
    /// Every object matching a path from a root ("Levels/Level3/SpawnPoint"),
    /// active or not; "#N" names the child at index N, "@Type" the object of the
    /// one live component registered as Type.
    std::vector<SceneObject*> findAllPath(std::string_view path) const;
    SceneObject* findPath(std::string_view path) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    /// The first live (active and enabled) component of type T, or nullptr.
    template <class T>
    T* findComponent() const {
        return dynamic_cast<T*>(findLive([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
    }
    Component* findComponent(std::string_view className) const;
    /// The first live component, in creation order, for which match holds.
    Component* findLive(const std::function<bool(const Component&)>& match) const;
    const std::vector<SceneObject*>& roots() const { return m_roots; }
    /// Every object, depth first over the roots.
    std::vector<SceneObject*> allObjects() const;

    /// Removes an object and its children at once: onDisabled and onDestroyed
    /// run now; memory is freed at the end of the frame.
    void destroyNow(SceneObject* object);
    /// Removes the object at the end of this frame, or after delay seconds of scaled time.
    void destroy(SceneObject* object, float delay = 0);
    /// Removes one component from its object at once: onDisabled and onDestroyed
    /// run now, its routines stop, every reference to it reads nullptr; memory is
    /// freed at the end of the frame, so a component may remove itself.
    void destroyComponent(Component* component);
    /// A copy of original (components, fields, children) at the given parent;
    /// references inside the copied tree point at the copies.
    SceneObject* spawn(const SceneObject& original, SceneObject* parent = nullptr);
    /// A new object tree from a template file under the data folder; nullptr with
    /// a logged error when the file is refused.
    SceneObject* spawn(const AssetRef& templateFile, glm::vec3 position, glm::quat rotation, SceneObject* parent = nullptr);

    // Frames
    /// Runs one frame of unscaledDelta real seconds.
    void frame(float unscaledDelta);
    /// Queues a raw input event for the next frame.
    void queueEvent(InputEvent event);
    Time& time() { return m_time; }
    const Time& time() const { return m_time; }
    void addSystem(std::unique_ptr<System> system);
    template <class T>
    T* system() const {
        for (const auto& s : m_systems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    /// Tells every live component that the application paused or resumed.
    void applicationPause(bool paused);
    /// Asks the application to end after this frame, as a normal exit (the store is saved).
    void quit() { m_quitRequested = true; }
    bool quitRequested() const { return m_quitRequested; }

    // Scenes
    /// Loads the scene in single mode at the end of the frame: everything but
    /// keep-alive objects goes. Returns false (logged) for a name not in the
    /// build list. A file that is refused is logged; the current scene goes on.
    bool loadScene(const std::string& name);
    /// Loads the scene in single mode at once, outside the frame loop (start-up,
    /// tests). Returns false, logged, when the scene is unknown or refused.
    bool loadSceneNow(const std::string& name);
    /// Starts an asynchronous load; nullptr (logged) for an unknown name.
    std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
    const std::string& activeScene() const { return m_activeScene; }
    /// The active scene's position in the build list, or -1.
    int activeSceneIndex() const;
    /// subscriber's callback runs after each completed scene load, until
    /// unsubscribed or removed.
    void subscribeSceneLoaded(Component* subscriber, std::function<void(const std::string& scene)> callback);
    void unsubscribeSceneLoaded(Component* subscriber);

    // Services
    SceneLibrary& scenes() { return *m_scenes; }
    Input& input() { return *m_input; }
    Ui& ui() { return *m_ui; }
    Gui& gui() { return *m_gui; }
    /// The preferences store; aborts if the world was made without one.
    Prefs& prefs();
    bool hasPrefs() const { return m_settings.prefs != nullptr; }
    glm::ivec2 screenSize() const { return m_settings.screenSize; }
    void setScreenSize(glm::ivec2 size) { m_settings.screenSize = size; }
    const std::string& dataDir() const { return m_settings.dataDir; }
    /// Finds the object under a screen point for taps (set by the physics layer).
    void setPicker(std::function<SceneObject*(glm::vec2)> picker) { m_picker = std::move(picker); }
    SceneObject* pick(glm::vec2 screenPoint) const { return m_picker ? m_picker(screenPoint) : nullptr; }

    /// Components that are live now, in creation order.
    std::vector<Component*> liveComponents() const;
    /// A uniformly random value in [min, max] from the world's own generator,
    /// seeded the same on every run so that runs repeat.
    float randomRange(float min, float max);

private:
    friend class Component;
    friend class SceneObject;
    friend class SceneLibrary;

    struct RoutineEntry {
        Handle owner;
        Routine::CoHandle coroutine;
        RoutineId id;
        std::int64_t armedFrame = 0;
        double target = 0;
    };
    struct Invocation {
        Handle owner;
        std::string operation;
        double target;
        std::int64_t armedFrame;
    };
    struct DelayedRemoval {
        Handle object;
        double target;
    };
    struct Subscription {
        Handle subscriber;
        std::function<void(const std::string&)> callback;
    };
    struct PendingLoad {
        std::string scene;
        std::vector<SceneObject*> staged;  // built, not yet activated
        std::shared_ptr<SceneLoad> async;
    };

    SceneObject* newObject(const std::string& name, SceneObject* parent, bool staged);
    Component* attach(SceneObject& object, const ClassInfo& cls);
    void activateTree(SceneObject& root);
    /// Hangs a staged tree under parent (or among the roots) and runs its activation.
    void bringToLife(SceneObject& root, SceneObject* parent);
    void refreshTree(SceneObject& object, bool wasActive);
    void refresh(Component& c);
    void runStarts();
    RoutineId schedule(Component& owner, Routine routine);
    void resume(RoutineEntry& entry);
    void arm(RoutineEntry& entry);
    void runRoutines(bool endOfFrame);
    void runInvocations();
    void stopRoutinesOf(Handle owner);
    void applyPendingLoads();
    void activateScene(PendingLoad& load);
    void discardStaged(std::vector<SceneObject*>& staged);
    void collectGarbage();
    void forEachSystem(const std::function<void(System&)>& fn);
    /// Calls entry on every live component (only started ones when startedOnly), in creation order.
    void callLive(bool startedOnly, const std::function<void(Component&)>& entry);
    /// One component's immediate-mode pass, its draws marked as its object's.
    void drawGui(Component& c);
    void detach(SceneObject& object);
    void destroyRecursive(SceneObject& object);

    WorldSettings m_settings;
    Time m_time;
    std::vector<std::unique_ptr<SceneObject>> m_objects;  // owner of every object
    std::vector<std::unique_ptr<Component>> m_deadComponents;  // removed alone, freed with the garbage
    std::vector<SceneObject*> m_roots;
    std::vector<Handle> m_componentOrder;  // creation order
    std::vector<Handle> m_startQueue;
    std::vector<RoutineEntry> m_routines;
    std::vector<Invocation> m_invocations;
    std::vector<DelayedRemoval> m_removals;
    std::vector<Handle> m_endOfFrameRemovals;
    std::vector<InputEvent> m_pendingEvents;
    std::vector<Subscription> m_sceneLoaded;
    std::vector<PendingLoad> m_loads;
    std::vector<std::unique_ptr<System>> m_systems;
    std::uint64_t m_nextRoutine = 1;
    std::uint32_t m_random = 0x9e3779b9u;
    float m_fixedAccumulator = 0;
    bool m_hasGarbage = false;
    bool m_quitRequested = false;
    std::string m_activeScene;
    std::function<SceneObject*(glm::vec2)> m_picker;
    std::unique_ptr<SceneLibrary> m_scenes;
    std::unique_ptr<Input> m_input;
    std::unique_ptr<Ui> m_ui;
    std::unique_ptr<Gui> m_gui;
};

/// The class-wide `instance` of a long-lived service: the first live instance
/// wins; a later copy removes its own object as soon as it is created.
///
///   class MusicManager : public Component, public SingleInstance<MusicManager> {
///       void onCreated() override { if (!claimInstance(this)) return; ... }
///       void onDestroyed() override { releaseInstance(this); }
///   };
template <class T>
class SingleInstance {
public:
    /// The one live instance, or nullptr.
    static T* instance() { return s_instance.get(); }

protected:
    /// Returns true and keeps the object alive across scene loads when no other
    /// instance lives; otherwise removes self's object at once and returns false.
    static bool claimInstance(T* self) {
        T* current = s_instance.get();
        if (current && current != self) {
            self->world().destroyNow(&self->object());
            return false;
        }
        s_instance = Ref<T>(self);
        self->object().keepAlive();
        return true;
    }
    static void releaseInstance(T* self) {
        if (s_instance.get() == self) s_instance = Ref<T>();
    }

private:
    static inline Ref<T> s_instance;
};

// ---------------------------------------------------------------------------
// Implementation details

/// Process-wide tables behind ObjectRef, ComponentRef and Ref<T>.
SlotTable<SceneObject>& objectTable();
SlotTable<Component>& componentTable();

template <class T>
Ref<T>::Ref(T* component) : m_handle(component ? component->handle() : Handle{}) {}

template <class T>
T* Ref<T>::get() const {
    return static_cast<T*>(componentTable().get(m_handle));
}

}  // namespace engine
