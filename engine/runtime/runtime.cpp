#include "engine/runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <iostream>
#include <sstream>
#endif
#include <optional>

#include "engine/audio/audio.h"
#include "engine/console/console.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/world.h"
#include "engine/scenefile/scenefile.h"
#include "engine/settings/settings.h"
#include "engine/ui/ui.h"
#include "engine/web/web.h"

namespace engine {

namespace {

const char* kUsage =
    "usage: game [--headless] [--sound-device] [--fixed-dt S] [--data-dir DIR] [--scene NAME] [--game-data DIR]\n"
    "            [--script FILE|-] [--log FILE] [--window WxH] [--phone] [--show-fps]\n"
    "            [--density PX_PER_DP] [--quality low|medium|high] [--setting KEY=VALUE]...";

// Frames longer than this are cut short, so that a stall does not make time jump.
constexpr float kMaxDelta = 1.0f / 3.0f;
// The shortest fixed frame a run may ask for, seconds.
constexpr float kMinFixedDelta = 1e-4f;

// The whole of text as a number; false for anything else.
bool wholeFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, RuntimeOptions& options, std::string& message) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto refuse = [&message](const char* why) {
            message = why;
            return false;
        };
        std::string v;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--sound-device") {
            options.soundDevice = true;
        } else if (arg == "--show-fps") {
            options.showFps = true;
        } else if (arg == "--fixed-dt") {
            // Shorter frames would leave game time standing still in float arithmetic.
            if (!value(v) || !wholeFloat(v, options.fixedDelta) || !(options.fixedDelta >= kMinFixedDelta) ||
                options.fixedDelta > 1) {
                message = "--fixed-dt takes seconds per frame, from 0.0001 to 1" + (v.empty() ? "" : ", not " + v);
                return false;
            }
        } else if (arg == "--data-dir") {
            if (!value(options.storeDir)) return refuse("--data-dir takes a folder");
        } else if (arg == "--game-data") {
            if (!value(options.gameData)) return refuse("--game-data takes a folder");
        } else if (arg == "--scene") {
            if (!value(options.scene)) return refuse("--scene takes a scene name");
        } else if (arg == "--script") {
            if (!value(options.script)) return refuse("--script takes a file, or - for standard input");
        } else if (arg == "--log") {
            if (!value(options.logFile)) return refuse("--log takes a file");
        } else if (arg == "--setting") {
            if (!value(v) || v.find('=') == std::string::npos) return refuse("--setting takes KEY=VALUE");
            options.settings.push_back(v);
        } else if (arg == "--quality") {
            const std::optional<RenderQuality> quality = value(v) ? parseRenderQuality(v) : std::nullopt;
            if (!quality) return refuse("--quality takes low, medium or high");
            options.quality = *quality;
        } else if (arg == "--phone") {
            options.window = {1560, 720};  // a 19.5:9 phone held sideways
        } else if (arg == "--density") {
            if (!value(v) || !wholeFloat(v, options.density) || !(options.density >= 0.25f) || options.density > 16) {
                message = "--density takes screen pixels per dp, from 0.25 to 16";
                return false;
            }
        } else if (arg == "--window") {
            int w = 0;
            int h = 0;
            char tail = 0;
            if (!value(v) || std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 160 || h < 120 || w > 8192 ||
                h > 8192) {
                message = "--window takes WIDTHxHEIGHT, such as 1280x720";
                return false;
            }
            options.window = {w, h};
        } else if (arg == "--help" || arg == "-h") {
            message = kUsage;
            return false;
        } else {
            message = "unknown argument " + arg + "\n" + kUsage;
            return false;
        }
    }
    return true;
}

std::string defaultGameData() {
    // A build keeps its data beside the executable; an installed game under
    // its prefix's share folder.
    std::error_code ec;
    // The link names the running executable whatever the working directory is. Where it cannot be
    // read, the result is empty and the caller has to be given a folder.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto dir = exe.parent_path();
    // For an executable in /usr/bin this tries /usr/bin/data and then a folder under /usr/share.
    // Requiring the build list inside keeps an unrelated data folder from being picked.
    for (const auto& candidate : {dir / "data", dir.parent_path() / "share" / "bottle-shooter" / "data"})
        if (std::filesystem::exists(candidate / "scenes" / "build.json", ec)) return candidate.string();
    return {};
}

namespace {

// Everything one run owns, kept together so that a frame can be run from a
// loop here or from the browser's animation frame callback.
struct Session {
    RuntimeOptions options;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<Console> console;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<World> world;
    float fixed = 0;
    double last = 0;
    double fpsStart = 0;
    int fpsFrames = 0;
    int exitCode = 0;
    std::vector<InputEvent> events;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool firstShown = false;
    bool paced = false;  // headless with a sound device: frames keep pace with its mix

    // The command line's density wins over the screen's own.
    float density() const { return options.density > 0 ? options.density : platform->pixelsPerDp(); }

    // Returns 0 when the first scene is open, else the exit code.
    int start() {
        if (!options.logFile.empty() && !log::toFile(options.logFile)) {
            std::fprintf(stderr, "game: cannot write the log file %s\n", options.logFile.c_str());
            return 2;
        }
        if (options.headless) {
            platform = makeHeadlessPlatform(options.window);
        } else {
            std::string why;
            platform = makeWindowPlatform(options.window, options.title, options.showFps, options.quality, why);
            if (!platform) {
                std::fprintf(stderr, "game: %s\n", why.c_str());
                return 2;
            }
        }
        std::string why;
        if (!options.script.empty()) {
            console = Console::open(options.script, why);
            if (!console) {
                std::fprintf(stderr, "game: %s\n", why.c_str());
                return 2;
            }
        }
        prefs = Prefs::open(defaultPrefsPath(options.storeDir));
        if (!prefs) {
            std::fprintf(stderr, "game: cannot open the preferences store (see the log)\n");
            return 2;
        }

        WorldSettings settings;
        settings.dataDir = options.gameData.empty() ? defaultGameData() : options.gameData;
        if (settings.dataDir.empty()) {
            std::fprintf(stderr, "game: no game data beside the executable or under its share folder; use --game-data DIR\n");
            return 2;
        }
        settings.prefs = prefs.get();
        settings.screenSize = platform->screenSize();
        settings.pixelsPerDp = density();
        settings.preferredLocales = preferredLocales();
        std::string settingsError;
        std::unique_ptr<Settings> gameSettings = Settings::load(settings.dataDir + "/settings.json", settingsError);
        for (const std::string& keyValue : options.settings)
            if (gameSettings && !gameSettings->applyOverride(keyValue, settingsError)) gameSettings.reset();
        if (!gameSettings) {
            std::fprintf(stderr, "game: %s\n", settingsError.c_str());
            return 2;
        }
        world = std::make_unique<World>(settings);
        world->addSystem(std::move(gameSettings));
        // Only a run with someone at the screen hands links to the desktop.
        if (!options.headless) web(*world).setOpener(std::make_unique<SystemUrlOpener>());
        const auto& scenes = world->scenes().buildList();
        const std::string first = !options.scene.empty() ? options.scene : scenes.empty() ? std::string() : scenes.front();
        if (first.empty() || !world->loadSceneNow(first)) {
            std::fprintf(stderr, "game: cannot open the first scene \"%s\" (see the log)\n", first.c_str());
            return 2;
        }
        fixed = options.fixedDelta > 0 ? options.fixedDelta : options.headless ? 1.0f / 60.0f : 0.0f;
        last = platform->seconds();
        fpsStart = last;
        return 0;
    }

    // Runs one frame; false once the run is over.
    bool frame() {
        if (console) {
            const Console::Step step = console->next(*world, *platform);
            if (step.kind == Console::Step::Kind::Exit) {
                exitCode = step.exitCode;
                return false;
            }
        }
        if (options.driver && !options.driver->beforeFrame(*world, exitCode)) return false;
        bool quit = false;
        events.clear();
        platform->poll(events);
        for (InputEvent& e : events) {
            if (e.type == InputEvent::Type::Quit) quit = true;
            if (e.type == InputEvent::Type::FocusLost) {
                world->applicationPause(true);
                prefs->save();
            }
            if (e.type == InputEvent::Type::FocusGained) world->applicationPause(false);
            world->queueEvent(std::move(e));
        }
        const double now = platform->seconds();
        const float delta = fixed > 0 ? fixed : std::min(static_cast<float>(now - last), kMaxDelta);
        last = now;
        world->setScreenSize(platform->screenSize());
        world->setPixelsPerDp(density());
        if (paced) audio(*world).keepPace(delta);
        world->frame(delta);
        platform->setCursor(world->input().cursorVisible(), world->input().cursorLocked());
        platform->present(*world);
        if (!firstShown && !options.headless) {
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            log::info("first frame drawn " + formatFloat(static_cast<float>(took.count())) + " ms after start-up");
        }
        if (!firstShown && (!options.headless || options.soundDevice)) {
            // Opening the sound device can take a tenth of a second; the first
            // frame is on screen by then. What already plays moves over to it.
            std::string audioWhy;
            if (auto device = makeDeviceAudioBackend(audioWhy)) {
                audio(*world).setBackend(std::move(device));
                // Headless frames run faster than real time; the sound would
                // fall behind, and sounds a second apart would be heard together.
                paced = options.headless;
            } else {
                log::warning("no sound device (" + audioWhy + "); the game runs silent");
            }
        }
        firstShown = true;
        if (world->quitRequested()) quit = true;
        if (options.showFps && ++fpsFrames == 60) {
            const double t = platform->seconds();
            log::info("frame time " + formatFloat(static_cast<float>((t - fpsStart) * 1000.0 / fpsFrames)) + " ms");
            fpsStart = t;
            fpsFrames = 0;
        }
        return !quit;
    }

    // Closes the world, then saves the store, as the platform does when the
    // application quits. Returns the exit code.
    int finish() {
        // Goes first so that anything written to the prefs while the world closes is part of the
        // save below.
        world.reset();
        // A failed save turns success into 2 but does not hide an exit code that already reports a
        // failure.
        if (!prefs->save()) exitCode = exitCode ? exitCode : 2;
        return exitCode;
    }
};

#ifdef __EMSCRIPTEN__
// The session that game_console() works on; null before start() has succeeded and again once the
// run is over.
Session* g_running = nullptr;
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
/// For the page and its tests: runs one console line against the running game
/// between frames and returns what it printed (valid until the next call).
/// Meant for queries such as `print prefs KEY`; a command that needs frames
/// to pass is dropped after its first step.
extern "C" EMSCRIPTEN_KEEPALIVE const char* game_console(const char* line) {
    // Static so that the returned pointer outlives the call; the next call that runs a line
    // overwrites it.
    static std::string printed;
    if (!g_running) return "ERROR: the game is not running\n";
    std::istringstream script(line);
    // A console of its own, reading just this line, so a script given to the session keeps its
    // place. The returned step is ignored, so an exit command does not end the game.
    Console console(script);
    std::ostringstream out;
    // Console output goes to std::cout, so its buffer is swapped for the length of the command and
    // then put back; otherwise later output would go to a stream that no longer exists.
    std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
    console.next(*g_running->world, *g_running->platform);
    std::cout.rdbuf(previous);
    printed = out.str();
    return printed.c_str();
}
#endif

int run(const RuntimeOptions& options) {
    auto session = std::make_unique<Session>();
    session->options = options;
    if (const int failed = session->start()) return failed;
#ifdef __EMSCRIPTEN__
    // The browser owns the loop: one frame per animation frame, and run() never returns.
    g_running = session.get();
    emscripten_set_main_loop_arg(
        [](void* arg) {
            auto* s = static_cast<Session*>(arg);
            if (s->frame()) return;
            emscripten_cancel_main_loop();
            g_running = nullptr;
            s->finish();
            delete s;
            // A page cannot close its tab: it says the progress is saved instead.
            emscripten_run_script("if (Module.quitted) Module.quitted()");
        },
        session.release(), 0, 1);
    return 0;
#else
    while (session->frame()) {
    }
    return session->finish();
#endif
}

int runFromCommandLine(int argc, const char* const* argv, const std::function<void()>& registerClasses,
                       const std::string& gameData) {
    RuntimeOptions options;
    std::string message;
    if (!parseOptions(argc, argv, options, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    // --game-data wins over the caller's folder; if both are empty, start() falls back to
    // defaultGameData().
    if (options.gameData.empty()) options.gameData = gameData;
    // Must come before run(), which loads the first scene and needs the game's component classes
    // to be known by then.
    registerClasses();
    return run(options);
}

}  // namespace engine
