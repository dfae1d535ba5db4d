// The whole executable in level 20, started from a store that has it
// selected: the headless start to its first frame, and the peak resident
// memory over 600 frames headless and in a window. The windowed one needs a
// display (run under `xvfb-run`); without one it reports itself skipped.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Each benchmark builds a Level20, whose constructor runs the game once to put the selection into
// a new store, then measures further runs on that same store through play. Both kinds of run go
// through runGame, which spawns the executable, waits for it to end and reads time and memory for
// that one child. The benchmarks pass on the measured seconds themselves, so the preparing run
// stays out of the figures, and a failed run ends the benchmark with an error.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double seconds = 0;      // spawn to exit
    double peakRssMb = 0;    // the child's largest resident set
};

// Takes the arguments by value because posix_spawn wants writable strings that outlive the call.
// The path in argv[0] is used as it stands, without a PATH search. A failed spawn or wait, a
// signal or a non-zero exit code all leave ok false.
Run runGame(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone; getrusage for all children would keep the highest
    // peak of any earlier run.
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A fresh store with level 20 selected, and a script of the given frames.
struct Level20 {
    fs::path dir;
    explicit Level20(int frames) {
        // mkdtemp writes the final name into this array, so it can't be a literal. If it fails,
        // dir stays empty, ready stays false and the destructor removes nothing.
        char pattern[] = "/tmp/level20-XXXXXX";
        if (const char* made = mkdtemp(pattern)) dir = made;
        std::ofstream(dir / "select.txt") << "set prefs levelSelected int 20\nquit\n";
        std::ofstream(dir / "play.txt") << "frames " << frames << "\nquit\n";
        ready = !dir.empty() && runGame({GAME_EXECUTABLE, "--headless", "--data-dir", (dir / "store").string(), "--log",
                                         (dir / "log").string(), "--script", (dir / "select.txt").string()})
                                    .ok;
    }
    ~Level20() {
        if (!dir.empty()) fs::remove_all(dir);
    }
    Run play(bool headless) const {
        std::vector<std::string> argv{GAME_EXECUTABLE, "--data-dir", (dir / "store").string(), "--scene", "MainGame", "--log",
                                      (dir / "log").string(), "--script", (dir / "play.txt").string()};
        // The options go in after the executable's path, which must stay first. At this step 600
        // frames make about 10 s of game time.
        if (headless) argv.insert(argv.begin() + 1, {"--headless", "--fixed-dt", "0.0166667"});
        return runGame(argv);
    }
    bool ready = false;
};

void BM_ColdStartHeadlessLevel20(benchmark::State& state) {
    const Level20 level(1);
    if (!level.ready) {
        state.SkipWithError("cannot select level 20 in a fresh store");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const Run run = level.play(true);
        if (!run.ok) {
            state.SkipWithError("the game did not run level 20");
            return;
        }
        peak = run.peakRssMb;
        state.SetIterationTime(run.seconds);
    }
    state.counters["peakRssMB"] = peak;
}
BENCHMARK(BM_ColdStartHeadlessLevel20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void peakRss(benchmark::State& state, bool headless) {
    if (!headless && !std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run for the windowed figure");
        return;
    }
    // Set before any spawn, since the children inherit this environment; Mesa then renders in
    // software. It stays set for later benchmarks in this process.
    if (!headless) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    const Level20 level(600);
    if (!level.ready) {
        state.SkipWithError("cannot select level 20 in a fresh store");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const Run run = level.play(headless);
        if (!run.ok) {
            state.SkipWithError("the game did not run level 20");
            return;
        }
        peak = std::max(peak, run.peakRssMb);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peakRssMB"] = peak;
}

void BM_PeakRssHeadlessLevel20(benchmark::State& state) { peakRss(state, true); }
BENCHMARK(BM_PeakRssHeadlessLevel20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PeakRssWindowedLevel20(benchmark::State& state) { peakRss(state, false); }
BENCHMARK(BM_PeakRssWindowedLevel20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
