// Hostile input: console scripts, scene files, input settings and the
// command line. Each gets a clear error and the game keeps running, or the
// run ends with exit code 2; nothing ends the process.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "tests/support.h"

using namespace engine;
using tests::WorldTest;

namespace {

// Fails while a scene is being staged, as a loader bug would.
class Faulty : public Component {
public:
    // The authoring hook throws an exception instead of reporting a validation error, so the case
    // that names this component checks that the loader turns a stray exception into an ordinary
    // scene refusal carrying the exception's text.
    static void bind(ClassBuilder<Faulty>& b) {
        b.authoring([](SceneObject&) { throw std::runtime_error("authoring hook failed"); });
    }
};

// Builds the text with loops, so a large depth costs no stack here. A depth of 2 gives [A [A
// [Leaf]]], that is depth + 1 objects nested in one another, and the result is already the
// complete "objects" array.
std::string nestedChildren(int depth) {
    std::string json;
    for (int i = 0; i < depth; ++i) json += R"({ "name": "A", "children": [)";
    json += R"({ "name": "Leaf" })";
    for (int i = 0; i < depth; ++i) json += "] }";
    return "[" + json + "]";
}

// A non-empty script decides the route: the test then runs the game and ignores the files. With an
// empty script only the files count.
struct BadInput {
    std::string what;
    // Either a console script run by the game headless...
    std::string script;
    // ...or files written over a copy of the tests' data; scenes/Bad.json
    // holds the "objects" array of the scene loaded while "Order" runs.
    std::map<std::string, std::string> files;
    // Part of the script's output or of the scene's refusal; empty when the
    // input is valid after all and the scene loads.
    std::string expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as BadInput. Without it a failing case is printed as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

// Each row gives what, script, files and expected, in that order. The what texts become test
// names, so they must still differ once everything but letters and digits has turned into
// underscores.
std::vector<BadInput> badInputs() {
    // Common file systems limit one name to 255 bytes, so looking up 300 characters can fail with
    // a system error instead of a plain "not found".
    const std::string longName(300, 'x');
    return {
        {"blank CRLF line in a script", "frames 1\r\n\r\nframes x\r\n", {},
         "ERROR line 3: frames x: usage: frames N"},
        {"wait underflowing to zero", "wait 1e-320\n", {}, "ERROR line 1: wait 1e-320: 1e-320 is too close to zero"},
        {"until limit underflowing to zero", "until scene MainMenu 1e-320\n", {},
         "ERROR line 1: until scene MainMenu 1e-320: 1e-320 is too close to zero"},
        {"finger id beyond an int", "touch down 3e9 10 10\n", {},
         "ERROR line 1: touch down 3e9 10 10: 3e9 is out of range (-2147483648 to 2147483647)"},
        {"frame count beyond any run", "frames 1\nframes 1e19\n", {}, "ERROR line 2: frames 1e19: 1e19 is out of range (0 to"},
        {"template whose object is another template", "",
         {{"templates/variant.json",
           R"({ "objects": [ { "template": "templates/crate.json", "override": { "Holder": { "count": 5 } } } ] })"},
          {"scenes/Bad.json", R"([ { "template": "templates/variant.json", "name": "Box" } ])"}},
         ""},
        {"asset name too long for the file system", "",
         {{"scenes/Bad.json",
           R"([ { "name": "A", "components": [ { "Holder": { "asset": "templates/)" + longName + R"(.json" } } ] } ])"}},
         "object \"A\": Holder.asset: no file \"templates/" + longName},
        {"children nested ten thousand deep", "", {{"scenes/Bad.json", nestedChildren(10000)}},
         "/A/A\": \"children\": objects nested more than 256 levels deep"},
        {"fault inside the loader", "", {{"scenes/Bad.json", R"([ { "name": "A", "components": [ { "Faulty": {} } ] } ])"}},
         "authoring hook failed"},
    };
}

class HostileInput : public ::testing::TestWithParam<BadInput> {};

}  // namespace

TEST_P(HostileInput, GetsAClearErrorAndTheGameKeepsRunning) {
    const BadInput& c = GetParam();
    // Script cases run the game as a command and judge it by exit code and output; no World is
    // built in the test itself.
    if (!c.script.empty()) {
        const auto r = tests::runGame("--data-dir " + tests::tempDir(), c.script);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        return;
    }
    // Must come before the scene load, which looks components up by name. When several file cases
    // share one process, this registers the same name again each time.
    registry().add<Faulty>("Faulty");
    const std::string dir = tests::tempDir();
    // The copy keeps the shared test data unchanged. Existing files are not overwritten by these
    // options, so the target directory must not already hold any of them.
    std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // World reads it. Only scenes in this list can be loaded, hence the entry for "Bad".
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Order", "Bad"] })";
    // Runs after the copy so that these files replace copied ones of the same name. Only
    // scenes/Bad.json gets the surrounding "objects" key; templates are written as they stand.
    for (const auto& [file, text] : c.files)
        std::ofstream(dir + "/" + file) << (file == "scenes/Bad.json" ? R"({ "objects": )" + text + " }" : text);

    WorldTest t(dir);
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("Order"));
    t.step();
    // Baseline for the comparison after the refusal, taken once "Order" has settled for a frame.
    const std::size_t objects = w.allObjects().size();
    // The checks below read the first log line, so anything logged while "Order" loaded has to go.
    log::clear();
    // The request is accepted because the name is in the build list. The content is judged only
    // when the load is carried out, during the steps that follow.
    ASSERT_TRUE(w.loadScene("Bad"));
    t.step(2);
    if (c.expected.empty()) {
        EXPECT_EQ(w.activeScene(), "Bad") << (log::lines().empty() ? "" : log::lines().front());
        SceneObject* box = w.findPath("Box");
        ASSERT_NE(box, nullptr);
        // The 5 comes from the override in templates/variant.json, so it has to survive two
        // levels: Box is made from the variant, which is made from the crate.
        EXPECT_EQ(box->component<tests::Holder>()->count, 5);
        EXPECT_EQ(box->component<tests::Holder>()->target.get(), box->child("Lid"));
        return;
    }
    EXPECT_EQ(w.activeScene(), "Order");
    EXPECT_EQ(w.allObjects().size(), objects) << "nothing of the refused scene is left behind";
    ASSERT_FALSE(log::lines().empty());
    const std::string& error = log::lines().front();
    // Messages are cut to 300 characters because the deeply nested case names an object path
    // hundreds of levels long.
    EXPECT_NE(error.find("scene refused: " + dir + "/scenes/Bad.json: "), std::string::npos) << error.substr(0, 300);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error.substr(0, 300);
}

// GoogleTest accepts only letters, digits and underscores here, so "finger id beyond an int"
// becomes finger_id_beyond_an_int. The cast matters because isalnum is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(badInputs()), [](const auto& param) {
    std::string name;
    for (char ch : param.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(Robustness, NumbersAreReadOnceAcrossTheirWholeRange) {
    const std::string data = tests::tempDir();
    // The accepted side of the limits: both ends of a 32-bit int, a float just under the largest
    // one, and zero for frames and wait.
    auto r = tests::runGame("--data-dir " + data, R"(set prefs low int -2147483648
set prefs high int 2147483647
set prefs big float 3.4e38
expect prefs low == -2147483648
expect prefs high == 2147483647
frames 0
wait 0
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // The refused side. 2147483648 is one more than the largest int, and 1e999 does not even fit a
    // double.
    const struct {
        const char* line;
        const char* error;
    } refused[] = {
        {"set prefs k int 2147483648", "2147483648 is out of range (-2147483648 to 2147483647)"},
        {"set prefs k int 1.5", "not an integer"},
        {"set prefs k float 1e39", "1e39 is out of range (-3.402823466e+38 to 3.402823466e+38)"},
        {"set prefs k float 1e999", "1e999 is out of range"},
        {"set prefs k float nan", "not a number"},
        {"axis Horizontal 2", "2 is out of range (-1 to 1)"},
        {"touch move 1 1e7 0", "1e7 is out of range (-1000000 to 1000000)"},
        {"wait -1", "-1 is out of range (0 to 86400)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        // Each line is a script of its own, so one refusal cannot hide the next and the reported
        // line number is 1 throughout.
        r = tests::runGame("--data-dir " + data, std::string(c.line) + "\n");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(std::string("ERROR line 1: ") + c.line + ": " + c.error), std::string::npos) << r.output;
    }
    // Same data directory as the refused writes, so a value for k that any of them had left there
    // would be found.
    r = tests::runGame("--data-dir " + data, "expect prefs k absent\n");
    EXPECT_EQ(r.exitCode, 0) << "a refused write stores nothing\n" << r.output;
}

TEST(Robustness, ScenesRefuseNumbersBeyondTheirField) {
    // All of these numbers are valid JSON. 18446744073709551615 is the largest unsigned 64-bit
    // value, and narrowing it to an int would typically give -1, which looks like a plausible
    // count.
    const struct {
        const char* objects;
        const char* error;
    } cases[] = {
        {R"([{ "name": "A", "components": [ { "Holder": { "speed": 1e39 } } ] }])", "Holder.speed: 1e+39 is out of the float range"},
        {R"([{ "name": "A", "position": [0, -1e300, 0] }])", "\"position\": -1e+300 is out of the float range"},
        {R"([{ "name": "A", "components": [ { "Holder": { "count": 18446744073709551615 } } ] }])",
         "Holder.count: expected an integer, got integer 18446744073709551615"},
        {R"([{ "name": "A", "layer": 18446744073709551615 }])", "\"layer\": expected an integer 0..31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        const std::string dir = tests::tempDir();
        std::filesystem::copy(TEST_DATA_DIR, dir, std::filesystem::copy_options::recursive);
        std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": ["Bad"] })";
        std::ofstream(dir + "/scenes/Bad.json") << std::string(R"({ "objects": )") + c.objects + " }";
        WorldTest t(dir);
        log::clear();
        // loadSceneNow reports the refusal through its return value, with no frame step needed.
        EXPECT_FALSE(t.world().loadSceneNow("Bad"));
        EXPECT_TRUE(log::contains(c.error)) << (log::lines().empty() ? "" : log::lines().front());
    }
}

TEST(Robustness, InputSettingsNameTheEntryThatIsWrong) {
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({ "buttons": 5 })", "\"buttons\": expected an object of buttons by name, got number"},
        {R"({ "axes": [] })", "\"axes\": expected an object of axes by name, got array"},
        {R"({ "buttons": {}, "jump": {} })", "unknown entry \"jump\""},
    };
    const std::string dir = tests::tempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::ofstream(dir + "/input.json") << c.json;
        // A fresh Input for each case, so nothing from an earlier file can influence the result.
        Input input;
        std::string error;
        EXPECT_FALSE(input.loadSettings(dir + "/input.json", error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(Robustness, ScriptsThatCannotBeReadEndTheRunWithCodeTwo) {
    const std::string dir = tests::tempDir();
    // A directory, a missing file and an over-long name fail at different points. On Linux a
    // directory can be opened for reading and only the read fails, so checking the open alone
    // would not catch it.
    for (const std::string& script : {dir, dir + "/missing.txt", dir + "/" + std::string(300, 'x')}) {
        SCOPED_TRACE(script);
        // Standard error is merged into the captured output, so the message is found whichever
        // stream it goes to.
        const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --headless --data-dir " + dir + " --script " +
                                         script + " 2>&1");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("cannot read script " + script), std::string::npos) << r.output;
    }
}

// The usage line and the README's option table list the same options.
TEST(Robustness, UsageAndReadmeAgreeOnTheOptions) {
    const auto r = tests::runCommand(std::string(GAME_EXECUTABLE) + " --help 2>&1");
    std::ifstream in(std::string(TEST_DATA_DIR) + "/../../README.md");
    ASSERT_TRUE(in);
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Every "--name" in text that follows one of the given prefixes.
    auto options = [](const std::string& text, const std::string& prefix) {
        // A set drops repeats and ignores order, so the two lists may be arranged differently.
        std::set<std::string> found;
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
            // Both prefixes end in "--", and stepping back two characters keeps those dashes in
            // the name. With "[--" found at 10, the name starts at 11.
            const auto start = at + prefix.size() - 2;
            // Stops at the first character that is neither a lower-case letter nor a dash, so
            // "[--game-data DIR]" would give "--game-data". At the end of the text end is npos,
            // and substr takes the rest.
            const auto end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", start + 2);
            found.insert(text.substr(start, end - start));
        }
        return found;
    };
    const auto usage = options(r.output, "[--");
    const auto table = options(readme, "\n| `--");
    EXPECT_EQ(usage, table) << r.output;
    // Two empty sets would also be equal; this proves that the search found something.
    EXPECT_TRUE(usage.contains("--game-data"));
}
