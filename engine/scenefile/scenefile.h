#pragma once
// Scene files: one JSON file per scene under DATA/scenes, ordered by the build
// list DATA/scenes/build.json. A file holds objects with their components'
// field values; it may splice in other files ("include"), the files a data
// table's rows name ("includeEach"), and instantiate template files
// ("template"). A file is checked completely before anything
// of it becomes live: a refused file leaves nothing behind.
//
//   { "objects": [
//       { "name": "GameManager", "position": [0, 1, 0], "rotation": [0, 90, 0],
//         "components": [ { "GameLogic": { "player": "Player", "Levels": ["Levels/Level1"] } } ],
//         "children": [ ... ] },
//       { "include": "levels/level01.json" },
//       { "includeEach": "levels.json", "list": "levels", "field": "file" },
//       { "template": "templates/bottle.json", "name": "Bottle2", "position": [1, 0, 4],
//         "override": { "destruction": { "AutoDestroy": true } } } ] }
//
// References are paths of object names from the scene's roots; inside a
// template file they are relative to the template's root object ("." is the
// root itself). A component reference names the object holding the component.
//
// Built when needed: an object at the top of a file brought in by "include"
// or "includeEach", outside any template, that says "active": false (before
// its "children", for the saving in memory) is built with its own components,
// but its children wait until something needs them: its activation, any
// lookup below it (paths, children(), allObjects(), a copy of it, a reference
// that names something inside). The whole file is still read and checked for
// JSON syntax and repeated keys at load; everything else about the children
// (unknown keys, fields, references) is checked when they are built, and a
// fault there is logged as "children of "PATH" refused: FILE: object
// "PATH/..": FIELD: ..." and leaves the object without children, where a whole
// load would refuse the scene. Their components take creation orders set
// aside at load, so they are called in the order a whole load gives; their
// references resolve from the roots the scene was loaded with.
// WorldSettings::deferChildren false builds everything at load.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/scene_source.h"
#include "engine/scene/world.h"

namespace engine {

/// The scene files of one data folder, as a world's scene source.
class SceneLibrary : public SceneSource {
public:
    explicit SceneLibrary(std::string dataDir);
    ~SceneLibrary() override;

    /// Reads DATA/scenes/build.json. Returns false with a reason on failure.
    bool loadBuildList(std::string& error) override;
    const std::vector<std::string>& buildList() const override { return m_buildList; }
    int indexOf(const std::string& scene) const override;
    /// DATA/scenes/NAME.json.
    std::string sceneFile(const std::string& scene) const override;
    bool stageScene(World& world, const std::string& scene, std::vector<SceneObject*>& roots,
                    std::string& error) override;
    bool stageTemplate(World& world, const std::string& file, SceneObject*& root, std::string& error) override;
    /// Removes roots staged by stageScene or stageTemplate that will not be
    /// made live; their memory goes at the end of the world's next frame.
    static void discard(World& world, std::vector<SceneObject*>& roots);

private:
    struct Impl;
    std::string m_dataDir;
    std::vector<std::string> m_buildList;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
