#pragma once
// Where a world's scenes come from: the build list, and scene and template
// files staged into objects. The scene-file module (engine/scenefile) reads
// them from the data folder; the world knows only this interface, and the
// engine hands every world its source when it is made.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;
class SceneObject;
class Component;
struct ClassInfo;

/// Children of a scene object that are built only when something first needs
/// them: the object's activation, a lookup below it, a copy of it.
class DeferredChildren {
public:
    virtual ~DeferredChildren() = default;
    /// Builds the children under object, which owns this until then. A refusal
    /// is logged and leaves object without them.
    virtual void build(World& world, SceneObject& object) = 0;
};

class SceneSource {
public:
    virtual ~SceneSource() = default;

    /// Reads the build list. Returns false with a reason on failure.
    virtual bool loadBuildList(std::string& error) = 0;
    /// Scene names in build order.
    virtual const std::vector<std::string>& buildList() const = 0;
    /// Position of scene in the build list, or -1.
    virtual int indexOf(const std::string& scene) const = 0;
    /// Path of the scene's file.
    virtual std::string sceneFile(const std::string& scene) const = 0;
    /// Builds every object of the scene into world as staged roots: built and
    /// filled in, but neither visible to lookups nor created. Children may be
    /// left to build when first needed (see DeferredChildren). On failure
    /// returns false with one error naming file, object path and field, and
    /// leaves nothing behind.
    virtual bool stageScene(World& world, const std::string& scene, std::vector<SceneObject*>& roots,
                            std::string& error) = 0;
    /// As stageScene, for one template file (a file whose "objects" holds one object).
    virtual bool stageTemplate(World& world, const std::string& file, SceneObject*& root, std::string& error) = 0;

protected:
    // Staging needs the world's private object construction.
    static SceneObject* makeObject(World& world, const std::string& name, SceneObject* parent);
    static Component* makeComponent(World& world, SceneObject& object, const ClassInfo& cls);
    static void discardStaged(World& world, std::vector<SceneObject*>& roots);
    /// Hands object the way to build its children later; object owns it.
    static void deferChildren(SceneObject& object, std::unique_ptr<DeferredChildren> later);
    /// Sets aside count creation orders for components made later; returns the first.
    static std::uint64_t reserveOrders(World& world, std::uint64_t count);
    /// Components attached from now on take their orders from *cursor, counting
    /// up (nullptr: the world's own count); returns the cursor in use before.
    static std::uint64_t* orderFrom(World& world, std::uint64_t* cursor);
    /// Silently removes the children of object from index from on, built but never activated.
    static void discardChildren(World& world, SceneObject& object, std::size_t from);
};

/// Makes the scene source of a world over a data folder (DATA/scenes).
using SceneSourceMaker = std::function<std::unique_ptr<SceneSource>(const std::string& dataDir)>;
/// Sets how every world made afterwards gets its scenes; once, at start-up.
/// A world made before has no scenes: every load is refused as unknown.
void setSceneSourceMaker(SceneSourceMaker maker);

}  // namespace engine
