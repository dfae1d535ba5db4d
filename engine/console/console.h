#pragma once
// The automation console: a script of one command per line, run between
// frames. It is the game's black-box interface for tests and tools, so its
// commands and output stay stable. See the README for the command list.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace engine {

class World;
class Screenshots;

class Console {
public:
    /// Reads the whole script from a file, or from stdin for "-". Returns
    /// nullptr with a reason when the file cannot be read.
    static std::unique_ptr<Console> open(const std::string& path, std::string& error);
    explicit Console(std::istream& script);

    /// What the runtime should do next.
    struct Step {
        enum class Kind { RunFrame, Exit } kind = Kind::RunFrame;
        int exitCode = 0;
    };
    /// Runs commands until one needs frames to pass or the script ends. Call
    /// once before every frame; the frame's events are queued into world.
    Step next(World& world, Screenshots& screen);

private:
    struct Line {
        int number;
        std::string text;
        std::vector<std::string> words;
    };
    enum class Outcome { Done, NeedsFrames, Failed, Error, Quit };

    Outcome execute(const Line& line, World& world, Screenshots& screen);
    Outcome fail(const Line& line, const std::string& expected, const std::string& got);
    Outcome error(const Line& line, const std::string& why);

    std::vector<Line> m_lines;
    std::size_t m_next = 0;
    // The command that is running frames, if any.
    const Line* m_running = nullptr;
    long m_framesLeft = 0;
    // The seconds of the running wait, or the time limit of the running until.
    double m_seconds = 0;
    double m_startTime = 0;
    std::map<std::string, int> m_pressFingers;
    // Events held back until one frame has passed (the lift of a click or tap).
    std::vector<InputEvent> m_deferred;
    std::int64_t m_deferredFrame = 0;
    int m_exitCode = 0;
};

/// Splits a console line into words; double quotes group words with spaces.
std::vector<std::string> splitCommand(const std::string& line);

}  // namespace engine
