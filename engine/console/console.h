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
    /// The longest line a script may have, bytes.
    static constexpr std::size_t kMaxLineBytes = 64u << 10;
    /// The most a script may hold, bytes.
    static constexpr std::size_t kMaxScriptBytes = 16u << 20;

    /// A script from a file, or from stdin for "-". Returns nullptr with a
    /// reason when the file cannot be opened.
    static std::unique_ptr<Console> open(const std::string& path, std::string& error);
    /// A script read line by line as it runs, so a pipe may feed it while the
    /// game plays; script must outlive the console. A line over kMaxLineBytes
    /// or a script over kMaxScriptBytes ends the run with code 2.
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

    enum class Read { Line, End, TooLong, ScriptTooLong };
    /// Reads up to the next command line into m_line, past blank and comment lines.
    Read readLine();

    std::unique_ptr<std::istream> m_file;  // the script's file, when open() made the stream
    std::istream* m_in;
    int m_number = 0;         // lines read so far
    std::size_t m_bytes = 0;  // bytes read so far
    Line m_line;
    // Whether m_line is running frames.
    bool m_running = false;
    double m_startTime = 0;
    ConsoleState m_state;
};

}  // namespace engine
