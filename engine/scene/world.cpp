/*
 * Keeps a tree of objects with components alive and drives it frame by frame. Objects are built
 * without callbacks, either staged apart from the root list or linked at once; bringToLife and
 * activateScene link staged trees in, and activateTree then runs the first callbacks through
 * refresh. frame() advances time, input, fixed steps, updates, delayed calls and routines, then
 * removes objects, switches scenes and frees memory, in that order. Since callbacks may change
 * nearly anything, loops here collect handles first and look each one up again before use.
 * Destroying marks objects and drops their handles, while the memory stays until collectGarbage.
 */
#include "engine/scene/world.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/scene/path.h"
#include "engine/scene/scene_source.h"
#include "engine/scene/world_ui.h"

namespace engine {
namespace {

// A button's or event's binding: the operation of the named component on its target.
void callBinding(const Binding& b) {
    // Each step of the lookup may come up empty: the target is gone, or the component or operation
    // name is not found. The binding then does nothing and logs nothing.
    SceneObject* target = b.target.get();
    if (!target) return;
    Component* c = target->component(b.component);
    if (!c) return;
    const OperationInfo* op = c->classInfo().operation(b.operation);
    if (!op) return;
    const Value arg = b.argument ? *b.argument : Value();
    // A routine operation only produces the routine; it has to be started on the component, which
    // becomes its owner, so that it stops when that component goes.
    if (op->routine) {
        c->startRoutine(op->start(*c, arg));
    } else {
        op->call(*c, arg);
    }
}

// What a world has when no scene source was set: no scenes at all.
class NoScenes : public SceneSource {
public:
    // Returns true so that the World constructor logs no error. With an index of -1 for every
    // name, loadScene and loadSceneAsync refuse before staging, so stageScene is reached only
    // through loadSceneNow.
    bool loadBuildList(std::string&) override { return true; }
    const std::vector<std::string>& buildList() const override { return m_none; }
    int indexOf(const std::string&) const override { return -1; }
    std::string sceneFile(const std::string&) const override { return {}; }
    bool stageScene(World&, const std::string& scene, std::vector<SceneObject*>&, std::string& error) override {
        error = "cannot load scene \"" + scene + "\": this world has no scene files";
        return false;
    }
    bool stageTemplate(World&, const std::string& file, SceneObject*&, std::string& error) override {
        error = "cannot spawn \"" + file + "\": this world has no scene files";
        return false;
    }

private:
    std::vector<std::string> m_none;
};

// A local static is built on first use, so a maker can be set even from another file's static
// initializer.
SceneSourceMaker& sceneSourceMaker() {
    static SceneSourceMaker maker;
    return maker;
}

WorldUiMaker& worldUiMaker() {
    static WorldUiMaker maker;
    return maker;
}

}  // namespace

void setSceneSourceMaker(SceneSourceMaker maker) { sceneSourceMaker() = std::move(maker); }

void setWorldUiMaker(WorldUiMaker maker) { worldUiMaker() = std::move(maker); }

// Only an object without a parent is marked staged. A child hangs on its parent and becomes
// reachable when the staged root is linked in.
SceneObject* SceneSource::makeObject(World& world, const std::string& name, SceneObject* parent) {
    return world.newObject(name, parent, parent == nullptr);
}

Component* SceneSource::makeComponent(World& world, SceneObject& object, const ClassInfo& cls) {
    return world.attach(object, cls);
}

void SceneSource::discardStaged(World& world, std::vector<SceneObject*>& roots) { world.discardStaged(roots); }

void SceneSource::deferChildren(SceneObject& object, std::unique_ptr<DeferredChildren> later) {
    object.m_deferred = std::move(later);
}

// Sets aside a block of consecutive order numbers. With m_nextOrder at 10 and a count of 3 it
// returns 10 and leaves m_nextOrder at 13, so components attached later still sort after those
// that use 10 to 12.
std::uint64_t SceneSource::reserveOrders(World& world, std::uint64_t count) {
    const std::uint64_t first = world.m_nextOrder;
    world.m_nextOrder += count;
    return first;
}

// While a cursor is set, attach takes its numbers from it and leaves m_nextOrder alone. The caller
// must keep the cursor alive that long and put the returned previous one back; null means
// m_nextOrder again.
std::uint64_t* SceneSource::orderFrom(World& world, std::uint64_t* cursor) {
    std::uint64_t* before = world.m_orderCursor;
    world.m_orderCursor = cursor;
    return before;
}

// Drops the children from index `from` to the end without callbacks. They are cut from the list
// first, so that the surviving parent holds no pointers to objects that collectGarbage will free.
void SceneSource::discardChildren(World& world, SceneObject& object, std::size_t from) {
    if (from >= object.m_children.size()) return;
    std::vector<SceneObject*> built(object.m_children.begin() + static_cast<std::ptrdiff_t>(from), object.m_children.end());
    object.m_children.resize(from);
    world.discardStaged(built);
}

// m_scenes reads m_settings.dataDir, so m_settings has to be declared before it: members are
// initialized in declaration order, and the parameter has been moved from by then. A failed build
// list or input file is logged and the world still comes up.
World::World(WorldSettings settings)
    : m_settings(std::move(settings)),
      m_scenes(sceneSourceMaker() ? sceneSourceMaker()(m_settings.dataDir) : std::make_unique<NoScenes>()),
      m_input(std::make_unique<Input>()) {
    // Bindings resolve through the scene; no binding has a live target before a world exists.
    setBindingCaller(&callBinding);
    if (worldUiMaker()) m_ui = worldUiMaker()(*this);
    std::string error;
    if (!m_scenes->loadBuildList(error)) log::error(error);
    if (!m_input->loadSettings(m_settings.dataDir + "/input.json", error)) log::error(error);
}

World::~World() {
    // Staged trees have had no callbacks, so they go silently, before the live roots are destroyed
    // with theirs.
    for (auto& load : m_loads) discardStaged(load.staged);
    m_loads.clear();
    while (!m_roots.empty()) destroyNow(m_roots.back());
    // Destroying a component only clears the owner of its routines, so the coroutine frames are
    // still here. They go before collectGarbage, while the components their locals may point to
    // still have memory.
    for (auto& r : m_routines)
        if (r.coroutine) r.coroutine.destroy();
    m_routines.clear();
    collectGarbage();
}

// Aborts without a UI, so callers must know that a UI maker was set. frame() tests m_ui itself and
// runs without one.
WorldUi& World::worldUi() {
    if (!m_ui) {
        log::error("this world has no UI");
        std::abort();
    }
    return *m_ui;
}

Ui& World::ui() { return worldUi().ui(); }

Gui& World::gui() { return worldUi().gui(); }

Prefs& World::prefs() {
    if (!m_settings.prefs) {
        log::error("this world has no preferences store");
        std::abort();
    }
    return *m_settings.prefs;
}

// m_objects owns the object; the parent, child and root lists hold plain pointers. The handle
// resolves at once, even for a staged object. A given parent takes precedence over `staged`, and
// no callback runs here.
SceneObject* World::newObject(const std::string& name, SceneObject* parent, bool staged) {
    m_objects.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, name)));
    SceneObject* o = m_objects.back().get();
    o->m_handle = objectTable().add(o);
    o->m_parent = parent;
    if (parent) {
        parent->buildChildren();
        parent->m_children.push_back(o);
    } else if (staged) {
        o->m_staged = true;
    } else {
        m_roots.push_back(o);
    }
    return o;
}

// Registers the component but calls nothing on it; it stays dormant until refresh runs, by way of
// activateTree for instance. Its m_order decides its place in the live lists and so when it is
// called within a pass.
Component* World::attach(SceneObject& object, const ClassInfo& cls) {
    std::unique_ptr<Component> c = cls.make();
    c->m_object = &object;
    c->m_class = &cls;
    c->m_handle = componentTable().add(c.get());
    c->m_order = m_orderCursor ? (*m_orderCursor)++ : m_nextOrder++;
    object.m_components.push_back(std::move(c));
    return object.m_components.back().get();
}

SceneObject* World::createObject(const std::string& name, SceneObject* parent) {
    return newObject(name, parent, false);
}

// Brings one component in line with its enabled flag and its object's state, calling what is due.
// Calling it again without a change does nothing, so callers need not know what changed.
void World::refresh(Component& c) {
    // Created runs on the object's first activation, even for a disabled component.
    if (!c.m_created && c.m_object->alive() && c.m_object->activeInHierarchy()) {
        c.m_created = true;
        // onCreated may destroy the component, as claimInstance does with a second copy. The
        // handle tells whether it is still registered before anything else is done with it.
        const Handle self = c.m_handle;
        c.onCreated();
        if (!componentTable().get(self)) return;  // it removed itself
    }
    // Worked out after onCreated, which may itself have disabled the component or deactivated its
    // object.
    const bool want = c.m_enabled && c.m_object->alive() && c.m_object->activeInHierarchy();
    if (want && !c.m_live) {
        setLive(c, true);
        c.onEnabled();
        // Started happens once in a component's life, and m_startQueued keeps one that is switched
        // off and on before its start from being queued twice.
        if (!c.m_started && !c.m_startQueued) {
            c.m_startQueued = true;
            m_startQueue.push_back(c.m_handle);
        }
    } else if (!want && c.m_live) {
        setLive(c, false);
        c.onDisabled();
    }
}

// Slots are numbered across the whole process, not per world, which is why liveOfType grows its
// table to whatever slot it is handed.
std::size_t World::nextTypeSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

// The matches are cached per type and rebuilt only after setLive has changed the version. The
// returned reference points into m_typeLookups, so a call that rebuilds the entry or grows the
// table can invalidate it; copy the list before running code that may do so.
const std::vector<Component*>& World::liveOfType(std::size_t slot, bool (*isA)(const Component&)) const {
    if (slot >= m_typeLookups.size()) m_typeLookups.resize(slot + 1);
    TypeLookup& lookup = m_typeLookups[slot];
    if (lookup.version != m_liveVersion) {
        lookup.version = m_liveVersion;
        lookup.live.clear();
        for (Component* c : m_live[kAllLive])
            if (isA(*c)) lookup.live.push_back(c);
    }
    return lookup.live;
}

// Adds the component to or takes it from the lists it belongs in, each sorted by m_order. Raising
// the version makes the cached lists in liveOfType stale. Callers run this before onEnabled or
// onDisabled, so lookups in those callbacks already see the new state.
void World::setLive(Component& c, bool live) {
    c.m_live = live;
    ++m_liveVersion;
    const std::uint8_t entries = c.m_class->frameEntries;
    // The position in this array is the list's index in m_live, so it must follow the order of the
    // LiveList values. A component joins just the passes its class has an entry for, plus the list
    // of all live ones.
    const bool in[kLiveLists] = {true, (entries & kFixedUpdateEntry) != 0, (entries & kUpdateEntry) != 0,
                                 (entries & kLateUpdateEntry) != 0, (entries & kGuiEntry) != 0};
    for (int l = 0; l < kLiveLists; ++l) {
        if (!in[l]) continue;
        // With orders 3, 7 and 9 in the list, a component of order 5 goes in before 7, while one
        // of order 12 goes straight to the end. On removal the order at the back is not smaller
        // than its own, so the search finds its place.
        std::vector<Component*>& list = m_live[l];
        // Mostly the newest component: then it goes at the end.
        auto at = !list.empty() && list.back()->m_order < c.m_order
                      ? list.end()
                      : std::lower_bound(list.begin(), list.end(), c.m_order,
                                         [](const Component* x, std::uint64_t order) { return x->m_order < order; });
        if (live) {
            list.insert(at, &c);
        } else if (at != list.end() && *at == &c) {
            list.erase(at);
        }
    }
}

// wasActive is the object's state in the hierarchy before the change. If an inactive ancestor
// keeps it inactive either way, nothing below it changes and no callback runs.
void World::refreshTree(SceneObject& object, bool wasActive) {
    if (wasActive == object.activeInHierarchy()) return;
    // Collect first: callbacks may change the tree.
    std::vector<Handle> objects;
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        objects.push_back(o->m_handle);
        // Pushed in reverse so that the first child is popped first: the walk goes parent, first
        // child and its whole subtree, then the second child.
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    for (Handle h : objects) {
        SceneObject* o = objectTable().get(h);
        if (!o || o->m_destroyed) continue;
        std::vector<Handle> comps;
        for (const auto& c : o->m_components) comps.push_back(c->m_handle);
        for (Handle ch : comps) {
            if (Component* c = componentTable().get(ch)) {
                // Deactivating the object stops the routines of all its components, live or not.
                // refresh leaves routines alone, so it has to be done here. The state is read anew
                // for each component because the callback of the one before may have changed it.
                if (!o->activeInHierarchy()) stopRoutinesOf(ch);
                refresh(*c);
            }
        }
    }
}

// Handles for the whole tree are gathered before the first callback, parents before their
// children. Components on inactive objects are visited too, but refresh leaves them uncreated
// until their object becomes active.
void World::activateTree(SceneObject& root) {
    std::vector<Handle> comps;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (const auto& c : o->m_components) comps.push_back(c->m_handle);
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    for (Handle h : comps)
        if (Component* c = componentTable().get(h)) refresh(*c);
}

// Returns the first match in depth-first order. An inactive object hides its whole subtree, and
// staged trees are not found because they are not among the roots.
SceneObject* World::find(std::string_view name) const {
    std::vector<SceneObject*> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->m_active || o->m_destroyed) continue;
        if (o->m_name == name) return o;
        for (auto it = o->m_children.rbegin(); it != o->m_children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

// Narrows a set of candidates segment by segment: the first is matched against the roots, later
// ones against the children of everything matched so far. Inactive objects count as well. Empty
// segments are skipped, and a path made only of those finds nothing.
std::vector<SceneObject*> World::findAllPath(std::string_view path) const {
    std::vector<SceneObject*> current;
    bool first = true;
    for (std::string_view segment : detail::splitPath(path)) {
        if (segment.empty()) continue;
        std::vector<SceneObject*> next;
        auto match = [&](const std::vector<SceneObject*>& candidates) {
            if (segment[0] == '#') {
                if (SceneObject* o = detail::pickSegment(candidates, segment)) next.push_back(o);
                return;
            }
            for (SceneObject* c : candidates)
                if (c->m_name == segment && !c->m_destroyed) next.push_back(c);
        };
        // "@" starts from a component's class instead of a root's name, and only in the first
        // segment. "@Hud" followed by "Title" takes the object of the first live Hud component,
        // then every child of it named Title.
        if (first && segment[0] == '@') {
            if (Component* c = findComponent(segment.substr(1))) next.push_back(&c->object());
        } else if (first) {
            match(m_roots);
        } else {
            for (SceneObject* o : current) match(o->children());
        }
        first = false;
        current = std::move(next);
        if (current.empty()) break;
    }
    return current;
}

SceneObject* World::findPath(std::string_view path) const {
    auto all = findAllPath(path);
    return all.empty() ? nullptr : all.front();
}

// Searches active objects only. The whole list is built before the first tag is compared, so an
// early match costs no less than findAllWithTag.
SceneObject* World::findWithTag(std::string_view tag) const {
    for (SceneObject* o : depthFirst(true))
        if (o->m_tag == tag) return o;
    return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : depthFirst(true))
        if (o->m_tag == tag) out.push_back(o);
    return out;
}

// Compares the component's own class name, so a base class name does not match. Among several live
// ones, the lowest m_order wins.
Component* World::findComponent(std::string_view className) const {
    return findLive([&](const Component& c) { return c.m_class->name == className; });
}

Component* World::findLive(const std::function<bool(const Component&)>& match) const {
    const std::vector<Component*>& live = m_live[kAllLive];
    for (std::size_t i = 0; i < live.size(); ++i)
        if (match(*live[i])) return live[i];
    return nullptr;
}

// Runs one entry point over a snapshot of a live list. A component disabled or removed earlier in
// the pass is skipped, and one added during the pass waits for the next.
void World::callLive(LiveList list, bool startedOnly, const std::function<void(Component&)>& entry) {
    // Handles first: an entry point may remove or add components as we go.
    std::vector<Handle> nested;
    // The outermost pass reuses m_passScratch to save an allocation. A pass started from within a
    // callback needs its own vector, because clearing the shared one would cut off the outer loop.
    std::vector<Handle>& live = m_passDepth == 0 ? m_passScratch : nested;
    ++m_passDepth;
    live.clear();
    for (const Component* c : m_live[list]) live.push_back(c->m_handle);
    for (Handle h : live)
        if (Component* c = componentTable().get(h); c && c->m_live && (c->m_started || !startedOnly)) entry(*c);
    --m_passDepth;
}

std::vector<SceneObject*> World::allObjects() const { return depthFirst(false); }

std::vector<SceneObject*> World::depthFirst(bool activeOnly) const {
    // Below an inactive object nothing is active, so activeOnly never looks at
    // (nor builds) the children it left for later.
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->m_destroyed || (activeOnly && !o->m_active)) continue;
        out.push_back(o);
        const std::vector<SceneObject*>& children = o->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::vector<Component*> World::liveComponents() const { return m_live[kAllLive]; }

// Takes the object out of its parent's children or, without a parent, out of the roots. A staged
// root is in neither list, so nothing is erased for it.
void World::detach(SceneObject& object) {
    auto& list = object.m_parent ? object.m_parent->m_children : m_roots;
    list.erase(std::remove(list.begin(), list.end(), &object), list.end());
    object.m_parent = nullptr;
    object.moved();
}

// Runs from the top down: this object's disable callbacks, its destroy callbacks, its handles,
// then the children. m_destroyed is set first, so a callback that destroys the same object again
// returns at once from destroyNow.
void World::destroyRecursive(SceneObject& object) {
    object.m_destroyed = true;
    std::vector<Handle> comps;
    for (const auto& c : object.m_components) comps.push_back(c->m_handle);
    for (Handle h : comps) {
        if (Component* c = componentTable().get(h); c && c->m_live) {
            setLive(*c, false);
            c->onDisabled();
        }
    }
    // onDestroyed pairs with onCreated: a component whose object was never active gets neither.
    // Handles are removed only after this loop, so that components of the object can still reach
    // each other in their callbacks.
    for (Handle h : comps) {
        if (Component* c = componentTable().get(h); c && c->m_created) c->onDestroyed();
    }
    for (Handle h : comps) {
        stopRoutinesOf(h);
        componentTable().remove(h);
    }
    forEachSystem([&](System& system) { system.objectRemoved(object); });
    // Children may have been changed by the callbacks above; take them as they are now.
    const std::vector<SceneObject*> children = object.m_children;
    // Goes through m_children rather than children(), so children left for later are not built
    // just to be destroyed.
    for (SceneObject* c : children)
        if (!c->m_destroyed) destroyRecursive(*c);
    objectTable().remove(object.m_handle);
    m_hasGarbage = true;
}

// Ignores null and destroyed objects, so callers can pass the result of a handle lookup straight
// in. Detaching comes last, which lets the callbacks still see the object's parent.
void World::destroyNow(SceneObject* object) {
    if (!object || object->m_destroyed) return;
    destroyRecursive(*object);
    detach(*object);
}

// Without a delay the object goes at the end of the frame, otherwise when scaled time reaches the
// target: at time 10 with a delay of 2, once time is 12. A time scale of 0 therefore holds it
// back. Only the handle is kept, so an object that goes earlier by other means does no harm.
void World::destroy(SceneObject* object, float delay) {
    if (!object || object->m_destroyed) return;
    if (delay <= 0) {
        m_endOfFrameRemovals.push_back(object->m_handle);
    } else {
        m_removals.push_back({object->m_handle, m_time.time + delay});
    }
}

void World::destroyComponent(Component* component) {
    if (!component || !componentTable().get(component->m_handle)) return;
    const Handle h = component->m_handle;
    if (component->m_live) {
        setLive(*component, false);
        component->onDisabled();
    }
    // onDisabled and onDestroyed may each destroy the component or its object, so the handle is
    // checked after both. If it no longer resolves, the rest of the cleanup has been done already.
    if (componentTable().get(h) && component->m_created) component->onDestroyed();
    if (!componentTable().get(h)) return;  // its object went with it meanwhile
    stopRoutinesOf(h);
    componentTable().remove(h);
    auto& list = component->m_object->m_components;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() != component) continue;
        // Ownership moves to m_deadComponents instead of ending here, because the component may be
        // destroying itself from one of its own methods.
        m_deadComponents.push_back(std::move(*it));
        list.erase(it);
        break;
    }
    m_hasGarbage = true;
}

// Frees what destruction only marked, and costs nothing when nothing was. A raw pointer to a
// destroyed object or component dangles after this.
void World::collectGarbage() {
    if (!m_hasGarbage) return;
    m_hasGarbage = false;
    m_deadComponents.clear();
    // Destroyed objects keep raw pointers to each other; free them together.
    std::vector<std::unique_ptr<SceneObject>> dead;
    for (auto& o : m_objects)
        if (o->m_destroyed) dead.push_back(std::move(o));
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), nullptr), m_objects.end());
}

namespace {

// Maps references inside a copied tree onto the copies.
struct CopyMap {
    std::vector<std::pair<Handle, SceneObject*>> objects;
    std::vector<std::pair<Handle, Component*>> components;

    // References to something inside the copied tree turn to its copy; those pointing outside stay
    // as they are. If A with child B is copied, a field naming B gets the new B, while one naming
    // an unrelated C still names C. Events and lists are gone through element by element.
    Value remap(const Value& v) const {
        if (const auto* o = std::get_if<ObjectRef>(&v.v)) {
            for (const auto& [from, to] : objects)
                if (from == o->handle) return Value(ObjectRef(to));
        } else if (const auto* c = std::get_if<ComponentRef>(&v.v)) {
            for (const auto& [from, to] : components)
                if (from == c->handle) return Value(ComponentRef{to->handle()});
        } else if (const auto* e = std::get_if<Event>(&v.v)) {
            Event copy;
            copy.bindings = e->bindings;
            // An object reference maps to an object reference whether or not it is found, so the
            // std::get here holds.
            for (Binding& b : copy.bindings) b.target = std::get<ObjectRef>(remap(Value(b.target)).v);
            return Value(std::move(copy));
        } else if (const auto* list = std::get_if<std::vector<Value>>(&v.v)) {
            std::vector<Value> out;
            for (const Value& x : *list) out.push_back(remap(x));
            return Value(std::move(out));
        }
        return v;
    }
};

}  // namespace

SceneObject* World::spawn(const SceneObject& original, SceneObject* parent) {
    CopyMap map;
    // Build the copy silently, staged, then fill fields, then bring it to life.
    std::function<SceneObject*(const SceneObject&, SceneObject*)> build = [&](const SceneObject& from, SceneObject* to) {
        SceneObject* o = newObject(from.m_name, to, to == nullptr);
        o->m_tag = from.m_tag;
        o->m_layer = from.m_layer;
        o->m_active = from.m_active;
        o->m_localPosition = from.m_localPosition;
        o->m_localRotation = from.m_localRotation;
        o->m_localScale = from.m_localScale;
        o->moved();
        map.objects.push_back({from.m_handle, o});
        for (const auto& c : from.m_components) {
            Component* copy = attach(*o, *c->m_class);
            copy->m_enabled = c->m_enabled;
            map.components.push_back({c->m_handle, copy});
        }
        // children() also builds what the original left for later, so that the copy is complete.
        for (const SceneObject* child : from.children())
            if (!child->m_destroyed) build(*child, o);
        return o;
    };
    SceneObject* root = build(original, nullptr);
    // Without a parent the copy loses whatever its original hung under, so it takes the original's
    // world position and rotation. An original at (1,0,0) under a plain parent at (5,0,0) gives a
    // root at (6,0,0); spawned under a new parent, the copy keeps (1,0,0) relative to it.
    if (!parent) {
        root->setLocalPosition(original.position());
        root->setLocalRotation(original.rotation());
    }
    // Fields are filled once every copy exists, because a field may refer to an object built later
    // than its own component.
    for (const auto& [from, to] : map.components) {
        const Component* source = componentTable().get(from);
        for (const FieldInfo& f : to->m_class->fields)
            if (!f.readOnly()) f.set(*to, map.remap(f.get(*source)));
    }
    bringToLife(*root, parent);
    return root;
}

void World::bringToLife(SceneObject& root, SceneObject* parent) {
    root.m_staged = false;
    if (parent) {
        parent->buildChildren();
        root.m_parent = parent;
        root.moved();
        parent->m_children.push_back(&root);
    } else {
        m_roots.push_back(&root);
    }
    // Callbacks run from here on. One of them may destroy the root, so what spawn returns can
    // already be marked destroyed.
    activateTree(root);
}

SceneObject* World::spawn(const AssetRef& templateFile, glm::vec3 position, glm::quat rotation, SceneObject* parent) {
    SceneObject* root = nullptr;
    std::string error;
    if (!m_scenes->stageTemplate(*this, templateFile.path, root, error)) {
        log::error(error);
        return nullptr;
    }
    // Placed before it comes to life, so that its components start where it stands.
    root->setLocalPosition(parent ? glm::vec3(parent->worldToLocal() * glm::vec4(position, 1)) : position);
    // Takes the parent's rotation out, so that parent times local gives the rotation asked for:
    // 120 degrees wanted under a parent turned 90 about the same axis leaves 30.
    root->setLocalRotation(parent ? glm::inverse(parent->rotation()) * rotation : rotation);
    bringToLife(*root, parent);
    return root;
}

float World::randomRange(float min, float max) {
    // xorshift32: tiny, and the same sequence on every platform.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    // The upper 24 bits fit a float exactly, so unit runs from 0 up to but not including 1. A
    // range of 2 to 6 with a unit of 0.5 gives 4. The state must not be 0, since the shifts would
    // keep it there and return min each time.
    const float unit = static_cast<float>(m_random >> 8) / static_cast<float>(1u << 24);
    return min + (max - min) * unit;
}

void World::addSystem(std::unique_ptr<System> system) { m_systems.push_back(std::move(system)); }

void World::forEachSystem(const std::function<void(System&)>& fn) {
    // By index: a system's callbacks may attach another system (a trigger that plays a sound).
    for (std::size_t i = 0; i < m_systems.size(); ++i) fn(*m_systems[i]);
}

void World::applicationPause(bool paused) {
    forEachSystem([&](System& system) { system.applicationPause(*this, paused); });
    callLive(kAllLive, false, [&](Component& c) { c.onApplicationPause(paused); });
}

// ---- Routines and delayed calls -------------------------------------------

RoutineId World::schedule(Component& owner, Routine routine) {
    // From here the world owns the coroutine frame and has to destroy it, whether it finishes at
    // once or later in runRoutines.
    Routine::CoHandle co = routine.release();
    if (!co) return {};
    RoutineEntry entry{owner.m_handle, co, RoutineId{m_nextRoutine++}, 0, 0};
    co.resume();  // runs to its first wait at once
    if (co.done()) {
        co.destroy();
        return entry.id;
    }
    // The entry is stored only after the first stretch has run, since that stretch may schedule
    // routines of its own and grow m_routines.
    arm(entry);
    m_routines.push_back(entry);
    return entry.id;
}

// Turns the wait the coroutine has just stopped at into a target time. Seconds count in scaled
// time, so 2 seconds at a time scale of 0.5 take 4 real ones; RealSeconds ignore the scale. The
// frame number keeps even a wait of 0 seconds from ending in the same frame.
void World::arm(RoutineEntry& entry) {
    const Wait& w = entry.coroutine.promise().wait;
    entry.armedFrame = m_time.frameCount;
    if (w.kind == Wait::Kind::Seconds) entry.target = m_time.time + w.seconds;
    if (w.kind == Wait::Kind::RealSeconds) entry.target = m_time.realtimeSinceStartup + w.seconds;
}

// Only cuts the tie to the owner. The routine may be the very one running now, and its frame
// cannot be destroyed under it; runRoutines reclaims it afterwards.
void World::stopRoutinesOf(Handle owner) {
    if (!owner) return;
    for (auto& r : m_routines)
        if (r.owner == owner) r.owner = {};
}

void World::runRoutines(bool endOfFrame) {
    // Routines started while this runs already ran to their first wait.
    const std::size_t count = m_routines.size();
    for (std::size_t i = 0; i < count && i < m_routines.size(); ++i) {
        RoutineEntry& r = m_routines[i];
        if (!r.coroutine) continue;
        Component* owner = componentTable().get(r.owner);
        if (!owner) continue;  // stopped; reclaimed below
        const Wait& w = r.coroutine.promise().wait;
        bool ready = false;
        // The end-of-frame pass ignores armedFrame, so a routine that begins such a wait during
        // the updates wakes in the same frame. If it waits for the end of the frame again, its
        // turn in this pass is over and it wakes in the next.
        if (endOfFrame) {
            ready = w.kind == Wait::Kind::EndOfFrame;
        } else if (r.armedFrame < m_time.frameCount) {
            switch (w.kind) {
                case Wait::Kind::NextFrame: ready = true; break;
                case Wait::Kind::Seconds: ready = m_time.time >= r.target; break;
                case Wait::Kind::RealSeconds: ready = m_time.realtimeSinceStartup >= r.target; break;
                case Wait::Kind::EndOfFrame: break;
            }
        }
        if (!ready) continue;
        Routine::CoHandle co = r.coroutine;
        co.resume();
        // The vector may have grown during resume; re-fetch the entry.
        RoutineEntry& after = m_routines[i];
        if (co.done()) {
            after.owner = {};
        } else {
            // If the routine stopped itself while running, its owner is already empty and arming
            // does not revive it; the sweep below takes it.
            arm(after);
        }
    }
    // Reclaim finished and stopped routines.
    auto dead = [](const RoutineEntry& r) { return !componentTable().get(r.owner) || !r.coroutine || r.coroutine.done(); };
    for (auto& r : m_routines)
        if (dead(r) && r.coroutine) {
            r.coroutine.destroy();
            r.coroutine = {};
        }
    m_routines.erase(std::remove_if(m_routines.begin(), m_routines.end(), [](const RoutineEntry& r) { return !r.coroutine; }),
                     m_routines.end());
}

void World::runInvocations() {
    const std::size_t count = m_invocations.size();
    for (std::size_t i = 0; i < count && i < m_invocations.size(); ++i) {
        // A copy, because the call below may schedule more and move the vector's elements.
        Invocation inv = m_invocations[i];
        if (inv.armedFrame >= m_time.frameCount || m_time.time < inv.target) continue;
        // Cleared before the call, so that the entry fires once; the sweep after the loop drops it
        // along with those whose component is gone.
        m_invocations[i].owner = {};
        if (Component* c = componentTable().get(inv.owner))
            if (const OperationInfo* op = c->m_class->operation(inv.operation)) op->call(*c, Value());
    }
    m_invocations.erase(std::remove_if(m_invocations.begin(), m_invocations.end(),
                                       [](const Invocation& inv) { return !componentTable().get(inv.owner); }),
                        m_invocations.end());

    // The due objects are collected first because their destroy callbacks may ask for further
    // delayed removals, which changes m_removals.
    std::vector<Handle> due;
    for (auto& r : m_removals)
        if (m_time.time >= r.target) {
            due.push_back(r.object);
            r.object = {};
        }
    m_removals.erase(std::remove_if(m_removals.begin(), m_removals.end(), [](const DelayedRemoval& r) { return !r.object; }),
                     m_removals.end());
    for (Handle h : due) destroyNow(objectTable().get(h));
}

// ---- The frame ------------------------------------------------------------

void World::runStarts() {
    // A component enabled during this loop gets its start here too.
    for (std::size_t i = 0; i < m_startQueue.size(); ++i) {
        // The queue can grow while it is worked through, hence the index and the size read anew
        // each time.
        Component* c = componentTable().get(m_startQueue[i]);
        if (!c) continue;
        // Cleared even when the start is skipped. A component disabled before its turn loses its
        // place and is queued again by refresh when it is next enabled.
        c->m_startQueued = false;
        if (c->m_started || !c->m_live) continue;
        c->m_started = true;
        c->onStarted();
    }
    m_startQueue.clear();
}

void World::frame(float unscaledDelta) {
    // Time
    Time& t = m_time;
    t.frameCount += 1;
    t.unscaledDeltaTime = unscaledDelta;
    t.deltaTime = unscaledDelta * t.timeScale;
    // A running average: with 0.016 so far and a new delta of 0.032 it becomes 0.0128 + 0.0064 =
    // 0.0192. The first frame has nothing to average with and takes its delta as it is.
    t.smoothDeltaTime = t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime * 0.8f + t.deltaTime * 0.2f;
    t.time += t.deltaTime;
    t.unscaledTime += unscaledDelta;
    t.realtimeSinceStartup += unscaledDelta;
    t.timeSinceLevelLoad += t.deltaTime;

    // Input and UI events
    const std::vector<InputEvent> events = std::move(m_pendingEvents);
    m_pendingEvents.clear();
    // Events queued from here on go into m_pendingEvents and wait for the next frame.
    m_input->beginFrame(events, unscaledDelta);
    if (m_ui) m_ui->pointerEvents(events);

    // Fixed steps
    m_fixedAccumulator += t.deltaTime;
    const float frameDelta = t.deltaTime;
    // Runs as many whole steps as the elapsed time holds and carries the rest over. With steps of
    // 0.02, a frame of 0.05 makes two and leaves 0.01; another 0.05 then makes three. The small
    // tolerance lets a step through that rounding left just short.
    while (m_fixedAccumulator >= t.fixedDeltaTime - 1e-6f) {
        m_fixedAccumulator -= t.fixedDeltaTime;
        // Within a step deltaTime is the step length, so onFixedUpdate can read the same field as
        // onUpdate. The frame's own value comes back after the loop.
        t.deltaTime = t.fixedDeltaTime;
        // Runs in each step, so that a component enabled during one step gets its start before its
        // first onFixedUpdate in the next.
        runStarts();
        callLive(kFixedUpdateLive, true, [](Component& c) { c.onFixedUpdate(); });
        forEachSystem([&](System& system) { system.fixedStep(*this, t.fixedDeltaTime); });
    }
    t.deltaTime = frameDelta;

    // Updates
    runStarts();
    callLive(kUpdateLive, true, [](Component& c) { c.onUpdate(); });
    runInvocations();
    runRoutines(false);
    callLive(kLateUpdateLive, true, [](Component& c) { c.onLateUpdate(); });
    forEachSystem([&](System& system) { system.update(*this); });

    // Immediate-mode GUI repaint
    if (m_ui) m_ui->repaint();
    runRoutines(true);

    // Taken out first: objects that callbacks mark for removal during this loop go at the end of
    // the next frame.
    const std::vector<Handle> removals = std::move(m_endOfFrameRemovals);
    m_endOfFrameRemovals.clear();
    for (Handle h : removals) destroyNow(objectTable().get(h));
    applyPendingLoads();
    collectGarbage();
}

void World::queueEvent(InputEvent event) { m_pendingEvents.push_back(std::move(event)); }

// ---- Scene loading --------------------------------------------------------

int World::activeSceneIndex() const { return m_scenes->indexOf(m_activeScene); }

// Only queues the load; the scene is staged and activated at the end of the frame. True therefore
// means accepted, and a scene that then fails to load is just logged.
bool World::loadScene(const std::string& name) {
    if (m_scenes->indexOf(name) < 0) {
        log::error("cannot load scene \"" + name + "\": it is not in the build list");
        return false;
    }
    // Asked twice before the frame ends, the scene still loads once.
    for (const PendingLoad& pending : m_loads)
        if (!pending.async && pending.scene == name) return true;
    PendingLoad load;
    load.scene = name;
    m_loads.push_back(std::move(load));
    return true;
}

// Replaces the scene before returning and frees the old objects, so the caller's pointers to
// anything not kept alive dangle afterwards. Staging comes first: if it fails, the current scene
// stays as it was.
bool World::loadSceneNow(const std::string& name) {
    PendingLoad load;
    load.scene = name;
    std::string error;
    if (!m_scenes->stageScene(*this, name, load.staged, error)) {
        log::error(error);
        return false;
    }
    activateScene(load);
    collectGarbage();
    return true;
}

// The scene is staged within this call; only its activation waits for the end of a frame. Null
// means the name is not in the build list, while a scene that fails to load returns an operation
// marked both failed and done.
std::shared_ptr<SceneLoad> World::loadSceneAsync(const std::string& name) {
    if (m_scenes->indexOf(name) < 0) {
        log::error("cannot load scene \"" + name + "\": it is not in the build list");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoad>();
    op->scene = name;
    PendingLoad load;
    load.scene = name;
    load.async = op;
    std::string error;
    if (!m_scenes->stageScene(*this, name, load.staged, error)) {
        log::error(error);
        op->failed = true;
        op->done = true;
        return op;
    }
    // Staged counts as 0.9; activateScene sets 1.
    op->progress = 0.9f;
    m_loads.push_back(std::move(load));
    return op;
}

// Expects trees that no root or child list refers to any more, and empties the caller's list.
// Handles stop resolving at once, and collectGarbage frees the memory.
void World::discardStaged(std::vector<SceneObject*>& staged) {
    // Nothing of a staged tree was ever called, so it goes silently.
    for (SceneObject* root : staged) {
        std::vector<SceneObject*> stack{root};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            o->m_destroyed = true;
            for (const auto& c : o->m_components) componentTable().remove(c->m_handle);
            objectTable().remove(o->m_handle);
            for (SceneObject* c : o->m_children) stack.push_back(c);
        }
    }
    staged.clear();
    m_hasGarbage = true;
}

void World::applyPendingLoads() {
    // Loads requested while activating go to the next frame.
    std::vector<PendingLoad> loads = std::move(m_loads);
    m_loads.clear();
    std::vector<PendingLoad> waiting;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        PendingLoad& load = loads[i];
        // A load that is held back keeps its staged objects and is looked at again at the end of
        // the next frame.
        if (load.async && !load.async->allowSceneActivation) {
            waiting.push_back(std::move(load));
            continue;
        }
        if (!load.async) {
            std::string error;
            if (!m_scenes->stageScene(*this, load.scene, load.staged, error)) {
                log::error(error);
                continue;
            }
        }
        activateScene(load);
    }
    // Loads held back come before those requested meanwhile, so they stay in the order they were
    // asked for.
    for (auto& load : m_loads) waiting.push_back(std::move(load));
    m_loads = std::move(waiting);
}

void World::activateScene(PendingLoad& load) {
    // Single mode: everything that is not kept alive goes.
    const std::vector<SceneObject*> roots = m_roots;
    // Goes over a copy, since destroyNow takes each root out of m_roots.
    for (SceneObject* root : roots)
        if (!root->m_destroyed && !root->m_keepAlive) destroyNow(root);
    m_removals.clear();

    // All new roots are linked before the first one is activated, so that a callback in one can
    // find objects in the others.
    for (SceneObject* root : load.staged) {
        root->m_staged = false;
        m_roots.push_back(root);
    }
    m_activeScene = load.scene;
    m_time.timeSinceLevelLoad = 0;
    // An earlier root's callbacks may have destroyed this one. Objects kept alive are already
    // there at this point, which is how claimInstance finds the running instance and removes a
    // copy that came with the scene.
    for (SceneObject* root : load.staged)
        if (!root->m_destroyed) activateTree(*root);
    load.staged.clear();
    if (load.async) {
        load.async->progress = 1;
        load.async->done = true;
    }
    log::info("scene loaded: " + load.scene);

    // Goes over a copy, because callbacks may subscribe or unsubscribe; someone who subscribes now
    // first hears of the next scene.
    std::vector<Subscription> subs = m_sceneLoaded;
    for (const Subscription& s : subs) {
        if (!componentTable().get(s.subscriber)) continue;
        // It may have unsubscribed during an earlier callback.
        const bool still = std::any_of(m_sceneLoaded.begin(), m_sceneLoaded.end(),
                                       [&](const Subscription& x) { return x.subscriber == s.subscriber; });
        if (still) s.callback(load.scene);
    }
    m_sceneLoaded.erase(std::remove_if(m_sceneLoaded.begin(), m_sceneLoaded.end(),
                                       [](const Subscription& s) { return !componentTable().get(s.subscriber); }),
                        m_sceneLoaded.end());
}

void World::subscribeSceneLoaded(Component* subscriber, std::function<void(const std::string&)> callback) {
    // Replaces an earlier subscription, so a component has at most one and is called once per
    // scene.
    unsubscribeSceneLoaded(subscriber);
    m_sceneLoaded.push_back({subscriber->handle(), std::move(callback)});
}

void World::unsubscribeSceneLoaded(Component* subscriber) {
    m_sceneLoaded.erase(std::remove_if(m_sceneLoaded.begin(), m_sceneLoaded.end(),
                                       [&](const Subscription& s) { return s.subscriber == subscriber->handle(); }),
                        m_sceneLoaded.end());
}

}  // namespace engine
