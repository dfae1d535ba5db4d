// The console's table of verbs against the README and against the console
// itself: every verb documented, every form parsing, every malformed call
// answered with its verb's usage line.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/console/verbs.h"
#include "tests/support.h"

namespace {

// Empty parts are dropped, so a run of separators counts as one and an empty text gives an empty
// vector. Callers that read the first part need text with at least one character other than the
// separator.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// The result points at the group's own entry, not at a copy, and is null for a word that opens no
// group, so callers test it before use.
const engine::VerbGroup* groupOf(const std::string& word) {
    for (const engine::VerbGroup& g : engine::consoleVerbGroups())
        if (g.name == word) return &g;
    return nullptr;
}

// The verbs the README's console table names: the first word of each form in
// the first column, with a group's second word (`expect exists|missing ...`
// naming one verb per alternative).
std::set<std::string> readmeVerbs() {
    std::ifstream in(GAME_README);
    std::set<std::string> verbs;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Every level-two heading sets the flag afresh, so the section ends at the next one. A
        // "### " heading does not match, as its third character is not a space.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Automation console";
        // Only rows whose first cell opens with a code span count, which passes over the table's
        // header and separator rows.
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        // Starts past the row's opening bar and stops at the next bar that has no backslash before
        // it, since an escaped bar belongs to the cell's text.
        std::size_t end = 1;
        while (end < line.size() && !(line[end] == '|' && line[end - 1] != '\\')) ++end;
        const std::vector<std::string> spans = split(line.substr(1, end - 1), '`');
        // Code spans sit at the odd indexes: " `a`, `b` " splits into " ", "a", ", ", "b", " ".
        // This needs some text before the first span and between two spans, because split drops
        // empty parts.
        for (std::size_t i = 1; i < spans.size(); i += 2) {
            std::string form = spans[i];
            // Erases only the backslash of each escaped bar, so `exists\|missing` becomes
            // `exists|missing`, ready to be split into alternatives.
            for (std::size_t at; (at = form.find("\\|")) != std::string::npos;) form.erase(at, 1);
            const std::vector<std::string> words = split(form, ' ');
            if (groupOf(words[0]) && words.size() > 1) {
                for (const std::string& alternative : split(words[1], '|')) verbs.insert(words[0] + " " + alternative);
            } else {
                verbs.insert(words[0]);
            }
        }
    }
    return verbs;
}

// Also the index of the first argument in a form's words, since a form begins with its verb's
// name: 2 for "expect scene".
std::size_t nameWords(const engine::Verb& verb) { return split(verb.name, ' ').size(); }

// A valid call of a verb against the demo scene: its form with each
// placeholder filled, the first of alternatives and optional words included.
std::string sample(const engine::Verb& verb) {
    static const std::map<std::string, std::string> fills = {
        {"N", "1"},          {"SECONDS", "0"},        {"NAME", "DemoStart"}, {"KEY", "k"},    {"OP", "=="},
        {"VALUE", "0"},      {"PATH", "DemoKeeper"}, {"COMPONENT", "DemoKeeper"}, {"FIELD", "bumps"},
        {"TEXT", "x"},       {"PATH_A", "DemoKeeper"}, {"PATH_B", "Flow"},   {"D", "0"},      {"OPERATION", "Bump"},
        {"ARG", "2"},        {"ID", "1"},             {"X", "10"},           {"Y", "10"},
        {"FILE", tests::tempDir() + "/shot.png"},
    };
    // Where the demo needs another word than the usual.
    static const std::map<std::string, std::map<std::string, std::string>> overrides = {
        {"key", {{"NAME", "escape"}}},
        {"axis", {{"NAME", "Horizontal"}}},
        {"click", {{"PATH", "Canvas/Skip"}}},
        {"press", {{"PATH", "Canvas/Skip"}}},
        {"release", {{"PATH", "Canvas/Skip"}}},
    };
    const std::vector<std::string> words = split(verb.form, ' ');
    std::string call = verb.name;
    for (std::size_t i = nameWords(verb); i < words.size(); ++i) {
        std::string word = words[i];
        // Brackets go before the alternatives are split, so "[a|b]" gives "a" and not "[a".
        if (word.front() == '[' && word.back() == ']') word = word.substr(1, word.size() - 2);
        if (word.find('|') != std::string::npos) word = split(word, '|')[0];
        // A capital marks a placeholder to fill; any other word is a literal and goes into the
        // call as it stands.
        if (std::isupper(static_cast<unsigned char>(word[0]))) {
            const auto special = overrides.find(verb.name);
            if (special != overrides.end() && special->second.count(word)) {
                word = special->second.at(word);
            } else if (fills.count(word)) {
                word = fills.at(word);
            } else {
                // This does not stop the test: the placeholder itself stays in the call, and the
                // remaining words are still filled.
                ADD_FAILURE() << verb.name << ": no sample word for " << word;
            }
        }
        call += " " + word;
    }
    return call;
}

tests::RunResult runLine(const std::string& command) {
    return tests::runDemo("--scene DemoStart --data-dir " + tests::tempDir(), command + "\n");
}

void expectAnswer(const std::string& command, const std::string& answer) {
    const auto r = runLine(command);
    EXPECT_EQ(r.exitCode, 2) << command << "\n" << r.output;
    EXPECT_NE(r.output.find("ERROR line 1: " + command + ": " + answer + "\n"), std::string::npos)
        << command << "\n" << r.output;
}

}  // namespace

TEST(ConsoleVerbs, TheTableAndTheReadmeNameTheSameVerbsOnceEach) {
    std::set<std::string> table;
    for (const engine::Verb& verb : engine::consoleVerbs()) {
        EXPECT_TRUE(table.insert(verb.name).second) << verb.name << " is bound twice";
        // sample relies on this: it skips as many words of the form as the name has.
        EXPECT_EQ(verb.form.rfind(verb.name, 0), 0u) << verb.form << " does not start with " << verb.name;
        EXPECT_EQ(verb.usage.rfind("usage: ", 0), 0u) << verb.name << ": " << verb.usage;
    }
    const std::set<std::string> readme = readmeVerbs();
    // Stops here when no verbs were read, rather than reporting each verb of the table as
    // undocumented.
    ASSERT_FALSE(readme.empty()) << "no console table in " << GAME_README;
    for (const std::string& name : table) EXPECT_TRUE(readme.count(name)) << name << " is missing from the README";
    for (const std::string& name : readme) EXPECT_TRUE(table.count(name)) << name << " is in the README, not the table";
}

TEST(ConsoleVerbs, EveryFormParses) {
    for (const engine::Verb& verb : engine::consoleVerbs()) {
        const std::string command = sample(verb);
        const auto r = runLine(command);
        // Exit code 2 is what expectAnswer demands of a rejected line; other codes pass here as
        // long as no ERROR is printed.
        EXPECT_NE(r.exitCode, 2) << command << "\n" << r.output;
        EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << command << "\n" << r.output;
    }
}

TEST(ConsoleVerbs, AWrongNumberOfArgumentsAnswersTheVerbsUsage) {
    for (const engine::Verb& verb : engine::consoleVerbs()) {
        const std::vector<std::string> words = split(sample(verb), ' ');
        // The sample already holds the optional words, so one more exceeds the maximum. Verbs that
        // take any number of arguments have no such limit to test.
        if (verb.maxArguments != engine::kAnyArguments) expectAnswer(sample(verb) + " extra", verb.usage);
        if (verb.minArguments == 0) continue;
        // One argument short; a group answers for itself when the line is too short to name a verb.
        const std::size_t keep = nameWords(verb) + static_cast<std::size_t>(verb.minArguments) - 1;
        std::string command = words[0];
        for (std::size_t i = 1; i < keep; ++i) command += " " + words[i];
        const engine::VerbGroup* group = groupOf(words[0]);
        expectAnswer(command, group && keep < group->minWords ? group->usage : verb.usage);
    }
}

TEST(ConsoleVerbs, LinesNamingNoVerbAreAnsweredByTheirGroup) {
    struct Case {
        const char* command;
        const char* answer;
    };
    // Covers an unknown second word, a group's bare name, a wrong word further on and lines that
    // open with no group at all. The quoted "expect scene" must be unknown: quoting makes it one
    // word, which is not the two-word verb.
    const Case cases[] = {
        {"touch sideways 1 10 10", "usage: touch down|move|up|cancel ID X Y"},
        {"key sideways escape", "usage: key down|up|tap NAME"},
        {"until place DemoStart", "usage: until scene NAME [SECONDS]"},
        {"expect nothing here", "unknown expectation nothing"},
        {"print nothing",
         "usage: print scene|time|prefs KEY|field PATH COMPONENT FIELD|position PATH|components PATH|rect PATH|objects"},
        {"print", "usage: print WHAT"},
        {"set nothing", "usage: set prefs|field ..."},
        {"set prefs k bool 1", "usage: set prefs KEY int|float|string VALUE"},
        {"expect prefs k ~ 1", "usage: expect prefs KEY OP VALUE"},
        {"bogus", "unknown command"},
        {"\"expect scene\" DemoStart", "unknown command"},
    };
    for (const Case& c : cases) expectAnswer(c.command, c.answer);
}
