/*
 * Drives an automation script against a world, telling its caller after each batch of commands
 * whether to run a frame or exit. next() sends input held over from an earlier frame, resumes a
 * command that is still waiting, then reads and executes lines until one needs frames, one fails
 * or the script ends. The waiting command lives in m_line and m_state between calls. A script that
 * runs out or quits exits with 0, a FAIL with 1, and an ERROR or an oversized script with 2.
 */
#include "engine/console/console.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/scene/world.h"

namespace engine {

std::unique_ptr<Console> Console::open(const std::string& path, std::string& error) {
    if (path == "-") return std::make_unique<Console>(std::cin);
    // A folder opens as an empty stream; it would pass for an empty script.
    std::error_code ec;
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in || std::filesystem::is_directory(path, ec)) {
        error = "cannot read script " + path;
        return nullptr;
    }
    // The console holds a plain pointer to the stream. Moving the unique_ptr passes on ownership
    // but leaves the stream at the same address, so that pointer stays valid.
    auto console = std::make_unique<Console>(*in);
    console->m_file = std::move(in);
    return console;
}

Console::Console(std::istream& script) : m_in(&script) {}

Console::Read Console::readLine() {
    std::streambuf* buffer = m_in->rdbuf();
    while (true) {
        std::string text;
        bool ended = false;
        bool any = false;
        ++m_number;
        for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
            any = true;
            if (++m_bytes > kMaxScriptBytes) return Read::ScriptTooLong;
            if (c == '\n') {
                ended = true;
                break;
            }
            // A line of exactly kMaxLineBytes passes if its newline comes next; one more byte
            // refuses it. A CR before the newline counts towards the limit.
            if (text.size() == kMaxLineBytes) return Read::TooLong;
            text += static_cast<char>(c);
        }
        // No byte at all means the stream ended after the previous newline. A last line without a
        // newline did give bytes, so it still runs.
        if (!any) return Read::End;
        // Scripts written on Windows end their lines in CR LF.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const auto start = text.find_first_not_of(" \t\r");
        if (start != std::string::npos && text[start] != '#') {
            std::vector<std::string> words = splitCommand(text);
            if (!words.empty()) {
                m_line = {m_number, text.substr(start), std::move(words)};
                return Read::Line;
            }
        }
        if (!ended) return Read::End;
    }
}

Console::Step Console::next(World& world, Screenshots& screen) {
    const std::int64_t frame = world.time().frameCount;
    // A tap queued its press while the count stood at deferredFrame. The release waits until the
    // count has moved on, so the two never share a frame, and it goes out ahead of anything this
    // call's commands queue.
    if (!m_state.deferred.empty() && frame > m_state.deferredFrame) {
        for (InputEvent& e : m_state.deferred) world.queueEvent(std::move(e));
        m_state.deferred.clear();
    }
    while (true) {
        if (m_running) {
            const Line& line = m_line;
            const std::string& cmd = line.words[0];
            const double elapsed = world.time().unscaledTime - m_startTime;
            if (cmd == "frames") {
                // Tested once per call: `frames 2` sees 2, then 1, returning for a frame each
                // time, then sees 0 and goes on to the next line.
                if (m_state.framesLeft-- > 0) return {};
            } else if (cmd == "wait") {
                if (elapsed < m_state.seconds - 1e-9) return {};
            } else if (cmd == "until") {
                const std::string& scene = line.words[2];
                const double limit = m_state.seconds;
                if (world.activeScene() != scene) {
                    // The scene is checked before the clock, so arriving just as the limit runs
                    // out still passes. With a limit of 0 the scene must be active already.
                    if (elapsed < limit) return {};
                    m_running = false;
                    const std::string noUsage;
                    VerbCall{line.number, line.text, line.words, noUsage, world, screen, m_state, {}}.fail(
                        "scene " + scene + " within " + formatFloat(static_cast<float>(limit)) + " s",
                        "scene " + world.activeScene());
                    return {Step::Kind::Exit, m_state.exitCode};
                }
            }
            m_running = false;
        }
        switch (readLine()) {
            case Read::Line: break;
            case Read::End: return {Step::Kind::Exit, 0};
            case Read::TooLong:
                std::cout << "ERROR line " << m_number << ": longer than the " << kMaxLineBytes << " bytes a line may have"
                          << std::endl;
                return {Step::Kind::Exit, 2};
            case Read::ScriptTooLong:
                std::cout << "ERROR line " << m_number << ": the script goes on past the " << kMaxScriptBytes
                          << " bytes a script may have" << std::endl;
                return {Step::Kind::Exit, 2};
        }
        switch (execute(m_line, world, screen)) {
            case VerbOutcome::Done: break;
            case VerbOutcome::NeedsFrames:
                // The loop comes back to the m_running check within this same call, so `frames 0`,
                // or `until` for a scene that is already active, finishes without a frame passing.
                m_running = true;
                m_startTime = world.time().unscaledTime;
                break;
            case VerbOutcome::Failed:
            case VerbOutcome::Error: return {Step::Kind::Exit, m_state.exitCode};
            case VerbOutcome::Quit: return {Step::Kind::Exit, 0};
        }
    }
}

namespace {

// The verb a line names: its first word, or a group's word and the next.
// Answers why not in `why` when there is none.
const Verb* findVerb(const std::vector<std::string>& w, std::string& why) {
    std::string name = w[0];
    for (const VerbGroup& group : consoleVerbGroups()) {
        if (group.name != w[0]) continue;
        if (w.size() < group.minWords) {
            why = group.usage;
            return nullptr;
        }
        // For `expect scene Main` the name becomes "expect scene". The reason is filled in before
        // the search and matters only if no verb matches.
        name += " " + w[1];
        why = group.unknown(w[1]);
        break;
    }
    if (why.empty()) why = "unknown command";
    // A quoted first word may hold a space; it must not pass for a group and its verb.
    if (name == w[0] && name.find(' ') != std::string::npos) return nullptr;
    for (const Verb& verb : consoleVerbs())
        if (verb.name == name) return &verb;
    return nullptr;
}

}  // namespace

VerbOutcome Console::execute(const Line& line, World& world, Screenshots& screen) {
    std::string why;
    const Verb* verb = findVerb(line.words, why);
    VerbCall call{line.number, line.text, line.words, verb ? verb->usage : why, world, screen, m_state, {}};
    if (!verb) return call.error(why);
    const std::size_t nameWords = verb->name.find(' ') == std::string::npos ? 1 : 2;
    const std::size_t arguments = line.words.size() - nameWords;
    // The verb chooses which complaint wins when there is no store and the arguments are wrong
    // too: `expect prefs` reports the store first, `print prefs` and `set prefs` their usage.
    // Either way run() is not reached without a store.
    if (verb->prefs == NeedsPrefs::BeforeArguments && !world.hasPrefs()) return call.error("no preferences store");
    if (arguments < static_cast<std::size_t>(verb->minArguments) ||
        arguments > static_cast<std::size_t>(verb->maxArguments))
        return call.error(verb->usage);
    if (verb->prefs == NeedsPrefs::AfterArguments && !world.hasPrefs()) return call.error("no preferences store");
    return verb->run(call);
}

}  // namespace engine
