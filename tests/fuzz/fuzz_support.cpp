/*
 * Builds the world that the fuzz targets share. The first call to get registers the classes,
 * copies the data folder to a new temporary directory and opens the world over it; later calls
 * return the same object and ignore their arguments. The copy's path is also kept in a file-level
 * string, from which an exit handler deletes the folder.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log/log.h"
#include "engine/modules/modules.h"
#include "game/game.h"

namespace fuzz {

namespace {

std::string g_dataDir;

void removeDataDir() {
    // With an error code, a failed removal does not throw out of the exit handler.
    std::error_code ec;
    std::filesystem::remove_all(g_dataDir, ec);
}

}  // namespace

GameWorld& GameWorld::get(const std::string& dataSource, void (*registerMore)()) {
    static GameWorld* const game = [&] {
        auto* made = new GameWorld;
        made->open(dataSource, registerMore);
        return made;
    }();
    return *game;
}

void GameWorld::open(const std::string& dataSource, void (*registerMore)()) {
    namespace fs = std::filesystem;
    engine::log::setQuiet(true);
    engine::registerEngineComponents();
    game::registerComponents();
    if (registerMore) registerMore();
    std::string pattern = (fs::temp_directory_path() / "bs-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    dataDir = pattern;
    g_dataDir = dataDir;
    // Registered after g_dataDir was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit(removeDataDir);
    fs::copy(dataSource, dataDir, fs::copy_options::recursive);
    prefs = engine::Prefs::open(":memory:");
    engine::WorldSettings settings;
    settings.dataDir = dataDir;
    settings.prefs = prefs.get();
    world = std::make_unique<engine::World>(settings);
}

}  // namespace fuzz
