#pragma once
// The application around the world: command line, platform, store, console
// and the frame loop.

#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/render/quality.h"

namespace engine {

struct RuntimeOptions {
    bool headless = false;
    float fixedDelta = 0;      // seconds per frame; 0: real time (1/60 when headless)
    std::string storeDir;      // --data-dir: where the preferences store lives
    std::string gameData;      // scenes, settings and assets
    std::string scene;         // first scene; empty: the first of the build list
    std::string script;        // automation console script, "-" for stdin
    std::string logFile;
    glm::ivec2 window{1280, 720};
    bool showFps = false;
    RenderQuality quality = RenderQuality::Medium;  // what a phone-class GPU draws smoothly
    std::string title = "Bottle Shooter";
};

/// Reads the command line into options. Returns false with a message (usage
/// or the offending argument) for bad arguments or --help.
bool parseOptions(int argc, const char* const* argv, RuntimeOptions& options, std::string& message);

/// The data folder installed beside the executable, or else the source tree's.
std::string defaultGameData();

/// Registers the runtime's own component classes (canvas, text, image, button).
void registerRuntimeComponents();

/// Runs the game until the script ends, quit is asked or the window closes;
/// saves the store on a normal exit. Returns the process exit code.
int run(const RuntimeOptions& options);

}  // namespace engine
