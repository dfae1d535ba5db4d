// Windowed cold start: from starting the process to its first frame on screen,
// for the game (into its splash, from a fresh store) against a process that
// only opens a window and context and swaps once. Both are timed the same
// way: until their file says "first frame drawn". Needs a display: run under
// `xvfb-run`; without one each benchmark reports itself skipped.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool says(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// Seconds from spawning argv until file holds the marker; negative on failure.
double timeToFirstFrame(std::vector<std::string> argv, const fs::path& file) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    double seconds = -1;
    for (;;) {
        if (says(file, "first frame drawn")) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return -1;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return seconds;
}

template <typename Args>
void coldStarts(benchmark::State& state, Args argsFor) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run the benchmarks under xvfb-run to time start-up");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    for (auto _ : state) {
        state.PauseTiming();
        char pattern[] = "/tmp/cold-start-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) {
            state.SkipWithError("cannot make a temporary folder");
            return;
        }
        const fs::path dir = made;
        const fs::path file = dir / "log";
        const std::vector<std::string> argv = argsFor(dir, file);
        state.ResumeTiming();
        const double seconds = timeToFirstFrame(argv, file);
        state.PauseTiming();
        fs::remove_all(dir);
        if (seconds < 0) {
            state.SkipWithError("the process did not draw a frame");
            return;
        }
        state.SetIterationTime(seconds);
        state.ResumeTiming();
    }
}

void BM_ColdStartReferenceWindow(benchmark::State& state) {
    coldStarts(state, [](const fs::path&, const fs::path& file) {
        return std::vector<std::string>{FIRST_FRAME_REFERENCE, file.string()};
    });
}
BENCHMARK(BM_ColdStartReferenceWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ColdStartGame(benchmark::State& state) {
    coldStarts(state, [](const fs::path& dir, const fs::path& file) {
        return std::vector<std::string>{GAME_EXECUTABLE, "--data-dir", dir.string(), "--log", file.string()};
    });
}
BENCHMARK(BM_ColdStartGame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
