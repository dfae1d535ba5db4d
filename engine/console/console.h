#pragma once
// The automation console: a script of one command per line, run between
// frames. It is the game's black-box interface for tests and tools, so its
// commands and output stay stable. Its verbs are the table in verbs.h;
// the README lists them.

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/console/parsing.h"
#include "engine/console/verbs.h"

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

    /// Finds the line's verb in the table, checks its arguments and runs it.
    VerbOutcome execute(const Line& line, World& world, Screenshots& screen);

    std::vector<Line> m_lines;
    std::size_t m_next = 0;
    // The command that is running frames, if any.
    const Line* m_running = nullptr;
    double m_startTime = 0;
    ConsoleState m_state;
};

}  // namespace engine
