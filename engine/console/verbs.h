#pragma once
// The console's verbs. Each is bound once with its name, its form and the
// usage line it answers; the console dispatches through this table alone.

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/console/field_chain.h"
#include "engine/input/input.h"

namespace engine {

class World;
class Screenshots;

/// How a command ends: at once, after frames have run, or with the script.
enum class VerbOutcome { Done, NeedsFrames, Failed, Error, Quit };

/// What the console keeps from one command to the next.
struct ConsoleState {
    long framesLeft = 0;
    // The seconds of the running wait, or the time limit of the running until.
    double seconds = 0;
    // Each element keeps its own finger so that presses on several can overlap.
    std::map<std::string, int> pressFingers;
    // Events held back until one frame has passed (the lift of a click or tap).
    std::vector<InputEvent> deferred;
    std::int64_t deferredFrame = 0;
    int exitCode = 0;
};

/// One command line being run by a verb's handler; lives for that call.
struct VerbCall {
    int lineNumber;
    const std::string& text;
    /// All words of the line, the verb's name included.
    const std::vector<std::string>& w;
    const std::string& usage;
    World& world;
    Screenshots& screen;
    ConsoleState& state;
    /// Why the last number read was out of range; empty when it was not a number.
    std::string range;

    /// Prints the FAIL line and sets exit code 1.
    VerbOutcome fail(const std::string& expected, const std::string& got);
    /// Prints the ERROR line and sets exit code 2.
    VerbOutcome error(const std::string& why);
    /// Answers why, or the range of the last number read.
    VerbOutcome refuse(const std::string& why);
    /// Answers the verb's usage line, or the range of the last number read.
    VerbOutcome refuse() { return refuse(usage); }
    /// Reads any finite number.
    bool number(const std::string& s, double& out);
    /// Reads a number from lo to hi, a whole one if asked.
    bool bounded(const std::string& s, double lo, double hi, bool whole, double& out);
    /// The object at a path, or nullptr.
    SceneObject* objectAt(const std::string& path);
    /// Finds the words PATH COMPONENT FIELD from index at, reporting what is missing.
    VerbOutcome fieldAt(std::size_t at, FieldSlot& out);
    /// Parses a value of a field or argument, resolving references by path.
    bool parse(const std::string& word, const TypeInfo& type, Value& out, std::string& why);
    /// Queues down now and up once a frame has passed.
    void tap(const InputEvent& down, const InputEvent& up);
};

/// When a verb needs the preferences store and whether that is checked
/// before or after its arguments are counted.
enum class NeedsPrefs { No, BeforeArguments, AfterArguments };

/// Any number of arguments.
constexpr int kAnyArguments = INT_MAX;

/// A verb as bound once: dispatch, usage answers and the README check all read it.
struct Verb {
    /// One word, or a group's word and the verb's ("expect scene").
    std::string name;
    /// The syntax, as the README writes it ("frames N").
    std::string form;
    /// The answer to a malformed call.
    std::string usage;
    /// The words after the name it takes; the dispatcher answers usage outside them.
    int minArguments;
    int maxArguments;
    NeedsPrefs prefs;
    /// Runs a call whose arguments have been counted.
    VerbOutcome (*run)(VerbCall&);
};

/// A word that groups verbs (expect, print, set) and its answers when the
/// line is too short for a verb or names none of its verbs.
struct VerbGroup {
    std::string name;
    std::size_t minWords;
    std::string usage;
    std::string (*unknown)(const std::string& word);
};

/// Every verb once, in the README's order; the table lives for the program.
const std::vector<Verb>& consoleVerbs();
/// The groups of verbs; the table lives for the program.
const std::vector<VerbGroup>& consoleVerbGroups();

}  // namespace engine
