/*
 * Gives the tests two ways to run the engine: a world inside the test process, stepped frame by
 * frame over a store in memory, or a built executable started through the shell with a script. The
 * headless runs write their script into a fresh directory, while the windowed run uses the
 * caller's; both end in runCommand, which waits and returns output and exit code. The journal and
 * the log are shared by the whole process, and each new WorldTest clears them.
 */
#include "tests/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/log/log.h"

namespace tests {

using namespace engine;

std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}

void Probe::bind(ClassBuilder<Probe>& b) {
    b.field("label", &Probe::label)
        .field("counter", &Probe::counter)
        .field("argument", &Probe::argument)
        .operation("Ping", &Probe::Ping)
        .operation("Add", &Probe::Add)
        .routine("Count", &Probe::Count)
        .routine("CountReal", &Probe::CountReal);
}

// Waits before it counts, so counter stays at 0 through the first second. The loop has no end of
// its own.
Routine Probe::Count() {
    while (true) {
        co_await waitSeconds(1);
        ++counter;
    }
}

Routine Probe::CountReal() {
    while (true) {
        co_await waitRealSeconds(1);
        ++counter;
    }
}

void Holder::bind(ClassBuilder<Holder>& b) {
    b.field("flag", &Holder::flag)
        .field("count", &Holder::count)
        .field("speed", &Holder::speed)
        .field("title", &Holder::title)
        .field("offset", &Holder::offset)
        .field("spot", &Holder::spot)
        .field("turn", &Holder::turn)
        .field("tint", &Holder::tint)
        .field("mode", &Holder::mode, {"Calm", "Busy"})
        .field("target", &Holder::target)
        .field("probe", &Holder::probe)
        .field("targets", &Holder::targets)
        .field("numbers", &Holder::numbers)
        .field("asset", &Holder::asset)
        .field("onDone", &Holder::onDone);
}

void registerTestComponents() {
    registry().add<Probe>("Probe");
    registry().add<Holder>("Holder");
    registry().add<Service>("Service");
}

// The settings hold a bare pointer to the store, so m_prefs is opened first and must outlive the
// world. The log is cleared before the world is built, which keeps messages from its construction;
// the journal is cleared after, which drops entries made during it.
WorldTest::WorldTest(const std::string& dataDir, bool deferChildren) {
    m_prefs = Prefs::open(":memory:");
    WorldSettings settings;
    settings.dataDir = dataDir;
    settings.prefs = m_prefs.get();
    settings.deferChildren = deferChildren;
    log::clear();
    m_world = std::make_unique<World>(settings);
    journal().clear();
}

void WorldTest::step(int frames, float delta) {
    for (int i = 0; i < frames; ++i) m_world->frame(delta);
}

// Runs the nearest whole number of frames: 0.5 s at a delta of 0.1 gives 5, and 0.04 s gives none.
void WorldTest::run(double seconds, float delta) {
    // Whole frames: summing float deltas would drift by one frame now and then.
    step(static_cast<int>(std::lround(seconds / static_cast<double>(delta))), delta);
}

// Makes an empty directory and leaves it in place afterwards. The process id keeps parallel runs
// apart, and the counter separates several calls within one test.
std::string tempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Parameterized tests have slashes in their names, which would otherwise split the name into
    // nested directories.
    for (char& c : name)
        if (c == '/') c = '_';
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("bs-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(counter++));
    // Process ids come round again, so a directory from an earlier run may already have this name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {

// The arguments reach the shell as written, so any quoting is up to the caller. Errors are sent
// into the same output, so a failed test can print both.
RunResult runHeadless(const std::string& executable, const std::string& args, const std::string& script) {
    const std::string dir = tempDir();
    const std::string scriptPath = dir + "/script.txt";
    std::ofstream(scriptPath) << script;
    return runCommand(executable + " --headless --log " + dir + "/game.log " + args + " --script " + scriptPath + " 2>&1");
}

}  // namespace

RunResult runGame(const std::string& args, const std::string& script) { return runHeadless(GAME_EXECUTABLE, args, script); }

// Mean difference per colour channel, from 0 to 255, with alpha left out. One pixel that differs
// by 30 in red alone gives 30 / 3 = 10. Pictures of different size, or empty ones, count as
// entirely different.
double pictureDifference(const engine::Bitmap& a, const engine::Bitmap& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
    return sum / (static_cast<double>(a.rgba.size()) * 3 / 4);
}

RunResult runInWindow(const std::string& dir, const std::string& args, std::string script) {
    // Each search starts again from the beginning, so dir itself must not contain "$DIR" or the
    // loop would not end.
    for (std::size_t at; (at = script.find("$DIR")) != std::string::npos;) script.replace(at, 4, dir);
    std::ofstream(dir + "/script.txt") << script;
    // The system's GL, X and D-Bus libraries keep some allocations until exit;
    // under the leak checker they are not ours to report.
    return runCommand("ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 "
                      "xvfb-run -a -s \"-screen 0 1280x720x24\" " GAME_EXECUTABLE
                      " --window 1280x720 --fixed-dt 0.0166667 --data-dir " + dir + "/store --log " + dir + "/game.log " +
                      args + " --script " + dir + "/script.txt 2>&1");
}

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

RunResult runDemo(const std::string& args, const std::string& script) { return runHeadless(DEMO_EXECUTABLE, args, script); }

// Blocks until the command has closed its output and ended. Only standard output is captured, so a
// caller who wants errors too redirects them in the command.
RunResult runCommand(const std::string& command) {
    RunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // An exit status exists only if the shell ended normally; ended by a signal, it gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tests
