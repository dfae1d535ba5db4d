/*
 * Flattens each message to one line, adds it to a process-wide capture and, unless quiet, echoes
 * it with a level prefix to stderr or to an opened file. The capture is filled even when quiet, so
 * contains() and lines() see the same messages either way.
 */
#include "engine/log/log.h"

#include <cstdio>

namespace engine::log {
namespace {

constexpr std::size_t kMaxLines = 200000;

struct State {
    std::vector<std::string> lines;
    std::FILE* file = nullptr;
    bool quiet = false;
};

State& state() {
    static State s;
    return s;
}

const char* prefix(Level level) {
    switch (level) {
        case Level::Info: return "";
        case Level::Warning: return "warning: ";
        case Level::Error: return "error: ";
    }
    return "";
}

}  // namespace

void write(Level level, std::string_view text) {
    State& s = state();
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // At 200000 lines the oldest 20000 go in one erase, so shifting the rest is paid once per
    // 20000 messages.
    if (s.lines.size() >= kMaxLines) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 10);
    s.lines.push_back(line);
    if (s.quiet) return;
    std::FILE* out = s.file ? s.file : stderr;
    std::fprintf(out, "%s%s\n", prefix(level), line.c_str());
    std::fflush(out);
}

bool toFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    State& s = state();
    // The new file is open by now, so a failed open leaves the current output as it was.
    if (s.file) std::fclose(s.file);
    s.file = f;
    return true;
}

void setQuiet(bool quiet) { state().quiet = quiet; }

const std::vector<std::string>& lines() { return state().lines; }

bool contains(std::string_view text) {
    for (const std::string& line : state().lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void clear() { state().lines.clear(); }

}  // namespace engine::log
