#pragma once
// What the fuzz targets share: every component class registered, a private
// copy of a data folder and a world over it with an in-memory store, made
// once per process; the copy is removed at exit.

#include <memory>
#include <string>

#include "engine/prefs/prefs.h"
#include "engine/scene/world.h"

namespace fuzz {

struct GameWorld {
    /// The process's one world, over a copy of dataSource, made on the first
    /// call; registerMore adds classes beyond the engine's and the game's. It
    /// is never destroyed: the fuzzer ends with exit(), after the registries
    /// the world's objects live in are gone.
    static GameWorld& get(const std::string& dataSource, void (*registerMore)() = nullptr);
    std::string dataDir;
    std::unique_ptr<engine::Prefs> prefs;
    std::unique_ptr<engine::World> world;

private:
    void open(const std::string& dataSource, void (*registerMore)());
};

}  // namespace fuzz
