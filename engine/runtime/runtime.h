#pragma once
// The application around the world: command line, platform, store, console
// and the frame loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/quality.h"

namespace engine {

class World;

/// A tool that plays the game between frames, as the console does: it reads the
/// world and queues input events, never changing game state directly.
class Driver {
public:
    virtual ~Driver() = default;
    /// Called before every frame. Returns false to end the run with exitCode.
    virtual bool beforeFrame(World& world, int& exitCode) = 0;
};

struct RuntimeOptions {
    bool headless = false;
    bool soundDevice = false;  // --sound-device: open the sound device even when headless
    float fixedDelta = 0;      // seconds per frame; 0: real time (1/60 when headless)
    std::string storeDir;      // --data-dir: where the preferences store lives
    std::string gameData;      // scenes, settings and assets
    std::string scene;         // first scene; empty: the first of the build list
    std::string script;        // automation console script, "-" for stdin
    std::string logFile;
    glm::ivec2 window{1280, 720};
    bool showFps = false;
    float density = 0;         // --density: screen pixels per dp; 0: what the screen reports
    RenderQuality quality = RenderQuality::Medium;  // what a phone-class GPU draws smoothly
    std::string title = "Bottle Shooter";
    std::vector<std::string> settings;  // --setting KEY=VALUE, in order
    std::shared_ptr<Driver> driver;  // the autoplay bot, or none
};

/// Reads the command line into options. Returns false with a message (usage
/// or the offending argument) for bad arguments or --help.
bool parseOptions(int argc, const char* const* argv, RuntimeOptions& options, std::string& message);

/// The game's data folder: "data" beside the executable (a build), or
/// "../share/bottle-shooter/data" from it (an installed game); empty when neither holds a build list.
std::string defaultGameData();

/// Runs the game until the script ends, quit is asked or the window closes;
/// saves the store on a normal exit. Returns the process exit code.
int run(const RuntimeOptions& options);

/// A whole executable: reads the command line (exit code 2 with the usage on
/// a bad one), calls registerClasses once, then runs. gameData is used when
/// the command line names none and is not empty.
int runFromCommandLine(int argc, const char* const* argv, const std::function<void()>& registerClasses,
                       const std::string& gameData = {});

}  // namespace engine
