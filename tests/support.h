#pragma once
// Shared test fixtures: a world over the tests' own data folder, stepped on a
// fixed frame, and small components that record what the runtime does to them.

#include <memory>
#include <string>
#include <vector>

#include "engine/image/image.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/single_instance.h"
#include "engine/ui/ui.h"

namespace tests {

/// Every entry point call of every Probe, as "label:event", in order.
std::vector<std::string>& journal();

/// Records its entry points into journal(); counts with routines and calls.
class Probe : public engine::Component {
public:
    std::string label;
    int counter = 0;
    int argument = 0;

    static void bind(engine::ClassBuilder<Probe>& b);
    void Ping() { ++counter; }
    void Add(int amount) { argument += amount; }
    /// Adds 1 to counter every second of game time, forever.
    engine::Routine Count();
    /// Adds 1 to counter every second of real time, forever.
    engine::Routine CountReal();

    void onCreated() override { note("created"); }
    void onEnabled() override { note("enabled"); }
    void onDisabled() override { note("disabled"); }
    void onStarted() override { note("started"); }
    void onDestroyed() override { note("destroyed"); }
    void onTap() override { note("tapped"); }
    bool takesTaps() const override { return true; }

private:
    void note(const std::string& what) { journal().push_back(label + ":" + what); }
};

/// A field of every kind, for scene file and console tests.
class Holder : public engine::Component {
public:
    enum class Mode { Calm, Busy };
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string title;
    glm::vec2 offset{0};
    glm::vec3 spot{0};
    glm::quat turn{1, 0, 0, 0};
    engine::Color tint;
    Mode mode = Mode::Calm;
    engine::ObjectRef target;
    engine::Ref<Probe> probe;
    std::vector<engine::ObjectRef> targets;
    std::vector<int> numbers;
    engine::AssetRef asset;
    engine::Event onDone;

    static void bind(engine::ClassBuilder<Holder>& b);
};

/// A single-instance service, as the game's long-lived managers are.
class Service : public engine::Component, public engine::SingleInstance<Service> {
public:
    std::string label;
    static void bind(engine::ClassBuilder<Service>& b) { b.field("label", &Service::label); }
    void onCreated() override { claimInstance(this); }
    void onDestroyed() override { releaseInstance(this); }
};

void registerTestComponents();

/// A world over tests/data with an in-memory store, stepped 1/60 s a frame;
/// deferChildren false builds every object of a scene at load.
class WorldTest {
public:
    explicit WorldTest(const std::string& dataDir = TEST_DATA_DIR, bool deferChildren = true);
    engine::World& world() { return *m_world; }
    engine::Prefs& prefs() { return *m_prefs; }
    void step(int frames = 1, float delta = 1.0f / 60.0f);
    /// Steps the whole number of frames nearest to seconds / delta.
    void run(double seconds, float delta = 1.0f / 60.0f);

private:
    std::unique_ptr<engine::Prefs> m_prefs;
    std::unique_ptr<engine::World> m_world;
};

/// What a child process printed (stdout and stderr) and its exit code.
struct RunResult {
    int exitCode = -1;
    std::string output;
};
/// Runs a shell command and collects its output.
RunResult runCommand(const std::string& command);
/// Runs the game executable headless with args and a script.
RunResult runGame(const std::string& args, const std::string& script);
/// Runs the game in a real 1280 x 720 window on a private X server (Xvfb) with
/// Mesa's software rasteriser, on a fixed frame step, with its store and log
/// (game.log) in dir; "$DIR" in script stands for dir. haveXvfb() says whether it can.
RunResult runInWindow(const std::string& dir, const std::string& args, std::string script);

/// Mean absolute difference of two pictures' colour channels, 0..255; 255 when
/// their sizes differ or they are empty.
double pictureDifference(const engine::Bitmap& a, const engine::Bitmap& b);
bool haveXvfb();
/// The same with the runtime demo's executable, over the tests' data folder.
RunResult runDemo(const std::string& args, const std::string& script);

/// Console lines that turn level 1's view from its spawn onto its bottle with
/// one drag on the look pad, at 1280x720 and the default look sensitivity.
inline const std::string kAimAtLevelOnesBottle =
    "touch down 7 900 300\nframes 1\ntouch move 7 1066 313\nframes 1\ntouch up 7 1066 313\nframes 10\n";

/// A fresh empty folder under the test temp dir.
std::string tempDir();

}  // namespace tests
