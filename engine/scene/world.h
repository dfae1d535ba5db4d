#pragma once
// The world: it owns every scene object, runs the frame (input, fixed steps,
// updates, routines, the overlay) and loads scenes; frame timing and the
// systems (physics, audio) that step with it. Its scenes and its UI come
// from the modules above it, through SceneSource and WorldUi.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/object.h"

namespace engine {

class Prefs;
class Input;
class Ui;
class Gui;
class SceneSource;
class WorldUi;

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
    float pixelsPerDp = 1;  // screen pixels per density-independent pixel; 1 on the desktop
    std::vector<std::string> preferredLocales;  // the device's languages, most preferred first ("fr_FR", "de")
    // Scene files may leave an inactive included object's children until they are
    // needed; false builds everything at load, to compare the two.
    bool deferChildren = true;
};

class World {
public:
    /// Loads the build list and input settings from settings.dataDir; problems
    /// with them are logged and leave the world empty but usable. Its scene
    /// source and UI are made by the makers set at start-up.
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
        const std::vector<Component*>& all = liveComponentsOf<T>();
        return all.empty() ? nullptr : dynamic_cast<T*>(all.front());
    }
    /// Every live component of type T (or derived from it), in creation order.
    /// The list is the world's own: it holds until a component next goes live
    /// or stops being live, and is worked out again only then.
    template <class T>
    const std::vector<Component*>& liveComponentsOf() const {
        static const std::size_t slot = nextTypeSlot();
        return liveOfType(slot, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    }
    Component* findComponent(std::string_view className) const;
    /// The first live component, in creation order, for which match holds.
    Component* findLive(const std::function<bool(const Component&)>& match) const;
    const std::vector<SceneObject*>& roots() const { return m_roots; }
    /// Every object, depth first over the roots; builds every child left for later.
    std::vector<SceneObject*> allObjects() const;
    /// Objects in memory: built so far, and removed ones until the frame ends.
    std::size_t objectCount() const { return m_objects.size(); }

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
    SceneSource& scenes() { return *m_scenes; }
    Input& input() { return *m_input; }
    /// The UI's canvases and overlay; abort if no UI maker was set before the world was made.
    Ui& ui();
    Gui& gui();
    /// The preferences store; aborts if the world was made without one.
    Prefs& prefs();
    bool hasPrefs() const { return m_settings.prefs != nullptr; }
    glm::ivec2 screenSize() const { return m_settings.screenSize; }
    void setScreenSize(glm::ivec2 size) { m_settings.screenSize = size; }
    /// Screen pixels per density-independent pixel (dp): 1 on the desktop, a
    /// phone's display density elsewhere. Touches stay in pixels; what should feel
    /// the same on every screen (the look) divides by this.
    float pixelsPerDp() const { return m_settings.pixelsPerDp; }
    /// Ignored unless finite and within 0.25 to 16.
    void setPixelsPerDp(float ratio) {
        if (ratio >= 0.25f && ratio <= 16) m_settings.pixelsPerDp = ratio;
    }
    const std::string& dataDir() const { return m_settings.dataDir; }
    /// Whether scene files may leave children to be built when first needed.
    bool defersChildren() const { return m_settings.deferChildren; }
    /// The device's preferred languages as the runtime found them, most preferred first; may be empty.
    const std::vector<std::string>& preferredLocales() const { return m_settings.preferredLocales; }
    /// Finds the object under a screen point for taps (set by the physics layer).
    void setPicker(std::function<SceneObject*(glm::vec2)> picker) { m_picker = std::move(picker); }
    SceneObject* pick(glm::vec2 screenPoint) const { return m_picker ? m_picker(screenPoint) : nullptr; }

    /// Components that are live now, in creation order.
    std::vector<Component*> liveComponents() const;
    /// Calls entry on every live component whose class overrides onGui, in
    /// creation order, as they stood when the pass began: one overlay pass.
    void callGuiLive(const std::function<void(Component&)>& entry) { callLive(kGuiLive, false, entry); }
    /// A uniformly random value in [min, max] from the world's own generator,
    /// seeded the same on every run so that runs repeat.
    float randomRange(float min, float max);

private:
    friend class Component;
    friend class SceneObject;
    friend class SceneSource;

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
    // The live components, each list in creation order: every one, and those
    // whose class overrides one frame entry point.
    enum LiveList { kAllLive, kFixedUpdateLive, kUpdateLive, kLateUpdateLive, kGuiLive, kLiveLists };
    // The live components of one type, remembered against m_liveVersion.
    struct TypeLookup {
        std::uint64_t version = 0;
        std::vector<Component*> live;
    };
    /// A process-wide index for each type asked for by liveComponentsOf.
    static std::size_t nextTypeSlot();
    const std::vector<Component*>& liveOfType(std::size_t slot, bool (*isA)(const Component&)) const;
    /// Marks c live or not and keeps the live lists in step.
    void setLive(Component& c, bool live);
    /// Calls entry on every component of a live list (only started ones when
    /// startedOnly), in creation order, as the list stood when the pass began.
    void callLive(LiveList list, bool startedOnly, const std::function<void(Component&)>& entry);
    WorldUi& worldUi();
    void detach(SceneObject& object);
    // Every object depth first over the roots, or only those active with every ancestor active.
    std::vector<SceneObject*> depthFirst(bool activeOnly) const;
    void destroyRecursive(SceneObject& object);

    WorldSettings m_settings;
    Time m_time;
    std::vector<std::unique_ptr<SceneObject>> m_objects;  // owner of every object
    std::vector<std::unique_ptr<Component>> m_deadComponents;  // removed alone, freed with the garbage
    std::vector<SceneObject*> m_roots;
    std::array<std::vector<Component*>, kLiveLists> m_live;
    std::vector<Handle> m_passScratch;  // the handles of the pass under way, reused
    int m_passDepth = 0;                // passes under way; a nested one uses its own buffer
    std::uint64_t m_liveVersion = 1;    // changes with every change to the live lists
    mutable std::vector<TypeLookup> m_typeLookups;  // by type slot
    std::uint64_t m_nextOrder = 1;
    std::uint64_t* m_orderCursor = nullptr;  // while set, new components count their order here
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
    std::unique_ptr<SceneSource> m_scenes;
    std::unique_ptr<Input> m_input;
    std::unique_ptr<WorldUi> m_ui;
};

}  // namespace engine
