/*
 * Runs a script against a live world. The whole script is read and cut into numbered lines of
 * words first; next then executes them in order and hands control back to its caller whenever a
 * line needs frames to pass, picking that line up again on the following call. A line that finds
 * the world other than expected ends the run with exit code 1, one that cannot be carried out as
 * written ends it with 2, and reaching the end or quit gives 0. Input events go into the world's
 * queue, and the releases of clicks and taps are kept back until a later frame.
 */
#include "engine/console/console.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/console/field_chain.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/screenshots.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace engine {

// Cuts at blanks outside double quotes. Quotes are dropped and may open in the middle of a word,
// so a"b c"d is the one word ab cd. There is no escape for a quote, and one left open runs to the
// end of the line.
std::vector<std::string> splitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" gives an empty word instead of nothing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::unique_ptr<Console> Console::open(const std::string& path, std::string& error) {
    if (path == "-") return std::make_unique<Console>(std::cin);
    // A folder opens as an empty stream; it would pass for an empty script.
    std::error_code ec;
    std::ifstream in(path);
    if (!in || std::filesystem::is_directory(path, ec)) {
        error = "cannot read script " + path;
        return nullptr;
    }
    // The stream may die on return, because the constructor reads it to its end and keeps only the
    // lines.
    return std::make_unique<Console>(in);
}

// Blank and comment lines are dropped but still counted, so messages give the line's number in the
// script. A # starts a comment only as the first character after blanks; further on it is ordinary
// text. Each stored line has at least one word, which next and execute rely on when they take
// words[0].
Console::Console(std::istream& script) {
    std::string text;
    for (int number = 1; std::getline(script, text); ++number) {
        // Scripts written on Windows end their lines in CR LF.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const auto start = text.find_first_not_of(" \t\r");
        if (start == std::string::npos || text[start] == '#') continue;
        std::vector<std::string> words = splitCommand(text);
        if (words.empty()) continue;
        m_lines.push_back({number, text.substr(start), std::move(words)});
    }
}

namespace {

// Longest runs a script may ask for; far beyond any test, and small enough
// that counting frames and seconds stays exact.
constexpr double kMaxFrames = 1e9;
// One day.
constexpr double kMaxSeconds = 86400;
// Limit for touch coordinates in either direction; points off the screen are allowed.
constexpr double kMaxPixels = 1e6;

// Reads a decimal number filling the whole word, from lo to hi, a whole one
// if asked. Refuses with why empty when the word is not such a number, and
// with why naming the range when it is outside it; overflow and underflow
// are out of range, so nothing is silently rounded to infinity or zero.
bool readNumber(const std::string& s, double lo, double hi, bool whole, double& out, std::string& why) {
    // Callers reuse one string for several reads, so a range message from an earlier word must not
    // survive here.
    why.clear();
    // strtod skips leading blanks by itself, so a quoted word such as " 5" has to be refused
    // beforehand.
    if (s.empty() || s.find_first_of(" \t\r\n\v\f") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    // Anything left after the number refuses the word: 12px stops at p. A nan is refused too,
    // since it would fail the range test with a misleading message.
    if (*end != '\0' || std::isnan(out)) return false;
    // ERANGE with a tiny result means underflow; with a huge one it means overflow, which the next
    // test takes.
    if (errno == ERANGE && std::abs(out) < 1) {
        why = s + " is too close to zero to read (write 0)";
        return false;
    }
    // A written inf sets no ERANGE but is larger than any finite hi, so it ends here as well.
    if (errno == ERANGE || !(out >= lo && out <= hi)) {
        std::ostringstream range;
        range.precision(10);
        range << s << " is out of range (" << lo << " to " << hi << ")";
        why = range.str();
        return false;
    }
    // A fraction where a whole number is asked for leaves why empty, so the caller shows its usage
    // text: frames 2.5 is answered with "usage: frames N".
    return !whole || out == std::floor(out);
}

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Bad };

Op parseOp(const std::string& s) {
    if (s == "==") return Op::Eq;
    if (s == "!=") return Op::Ne;
    if (s == "<") return Op::Lt;
    if (s == "<=") return Op::Le;
    if (s == ">") return Op::Gt;
    if (s == ">=") return Op::Ge;
    return Op::Bad;
}

// Integers compare exactly, floats with a tolerance of 1e-4 that ==, <= and >= grant and < and >
// do not. A float of 0.50005 therefore passes both == 0.5 and > 0.5.
bool compareNumbers(double got, double want, Op op, bool isFloat) {
    const double eps = isFloat ? 1e-4 : 0;
    switch (op) {
        case Op::Eq: return std::abs(got - want) <= eps;
        case Op::Ne: return std::abs(got - want) > eps;
        case Op::Lt: return got < want;
        case Op::Le: return got <= want + eps;
        case Op::Gt: return got > want;
        case Op::Ge: return got >= want - eps;
        case Op::Bad: return false;
    }
    return false;
}

// For strings this is character order, not numeric order: "10" comes before "9".
template <class T>
bool compareOrdered(const T& got, const T& want, Op op) {
    switch (op) {
        case Op::Eq: return got == want;
        case Op::Ne: return !(got == want);
        case Op::Lt: return got < want;
        case Op::Le: return got <= want;
        case Op::Gt: return got > want;
        case Op::Ge: return got >= want;
        case Op::Bad: return false;
    }
    return false;
}

// Compares two values of one type; numbers numerically, the rest by their text.
bool compareValues(const Value& got, const Value& want, const TypeInfo& type, Op op) {
    // got and want must hold the same alternative, as std::get throws otherwise. The caller
    // ensures it by parsing want with the field's own type.
    if (const int* a = std::get_if<int>(&got.v)) return compareNumbers(*a, std::get<int>(want.v), op, false);
    if (const float* a = std::get_if<float>(&got.v)) return compareNumbers(*a, std::get<float>(want.v), op, true);
    // Compares n components one by one, starting at the first member; a single one more than 1e-4
    // apart makes the values differ.
    auto near = [](const float* x, const float* y, int n) {
        for (int i = 0; i < n; ++i)
            if (std::abs(x[i] - y[i]) > 1e-4f) return false;
        return true;
    };
    bool equal;
    if (const auto* a = std::get_if<glm::vec2>(&got.v)) {
        equal = near(&a->x, &std::get<glm::vec2>(want.v).x, 2);
    } else if (const auto* b = std::get_if<glm::vec3>(&got.v)) {
        equal = near(&b->x, &std::get<glm::vec3>(want.v).x, 3);
    } else if (const auto* c = std::get_if<Color>(&got.v)) {
        equal = near(&c->r, &std::get<Color>(want.v).r, 4);
    } else if (const auto* q = std::get_if<glm::quat>(&got.v)) {
        // q and -q are the same rotation, hence the absolute value. For unit quaternions the limit
        // allows about 0.16 degrees between the two.
        equal = std::abs(glm::dot(*q, std::get<glm::quat>(want.v))) > 1 - 1e-6f;
    } else {
        // The remaining kinds are written out in the same format on both sides, so the wanted
        // value may be spelled differently from the stored one and still match.
        const std::string gotText = formatValue(got, type);
        const std::string wantText = formatValue(want, type);
        if (op != Op::Eq && op != Op::Ne) return compareOrdered(gotText, wantText, op);
        equal = gotText == wantText;
    }
    if (op == Op::Eq) return equal;
    if (op == Op::Ne) return !equal;
    // Vectors, colours and rotations have no order, so <, <=, > and >= fail on them whatever the
    // values.
    return false;
}

// Joins with single spaces, whatever stood between the words in the script. Text in which several
// blanks matter must be quoted, so that it arrives as one word.
std::string joinFrom(const std::vector<std::string>& words, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < words.size(); ++i) s += (i > from ? " " : "") + words[i];
    return s;
}

}  // namespace

Console::Outcome Console::fail(const Line& line, const std::string& expected, const std::string& got) {
    std::cout << "FAIL line " << line.number << ": " << line.text << ": expected " << expected << ", got " << got
              << std::endl;
    // Code 1: the script was understood, but the world did not match it.
    m_exitCode = 1;
    return Outcome::Failed;
}

Console::Outcome Console::error(const Line& line, const std::string& why) {
    std::cout << "ERROR line " << line.number << ": " << line.text << ": " << why << std::endl;
    // Code 2: the line itself is at fault, or something it needs, such as the preferences store,
    // is not there.
    m_exitCode = 2;
    return Outcome::Error;
}

// Executes lines until one has to wait, then returns an empty step; the next call resumes that
// line. Lines that need no frames all run within one call, so their effects fall in the same
// frame.
Console::Step Console::next(World& world, Screenshots& screen) {
    const std::int64_t frame = world.time().frameCount;
    // Releases go out only once the frame count has moved past the frame of their press, so the
    // world gets a frame with the finger or key down. This comes before any further line, so a
    // release is queued ahead of what the script does next. A script that ends without letting a
    // frame pass never sends it.
    if (!m_deferred.empty() && frame > m_deferredFrame) {
        for (InputEvent& e : m_deferred) world.queueEvent(std::move(e));
        m_deferred.clear();
    }
    while (true) {
        if (m_running) {
            const Line& line = *m_running;
            const std::string& cmd = line.words[0];
            // Measured in unscaled time, so waits and time limits also run out while the game's
            // time scale is 0.
            const double elapsed = world.time().unscaledTime - m_startTime;
            if (cmd == "frames") {
                // The count is tested before it drops: frames 2 returns at 2 and at 1 and goes on
                // at 0, so two calls wait. frames 0 goes on at once.
                if (m_framesLeft-- > 0) return {};
            } else if (cmd == "wait") {
                // The slack absorbs rounding in the summed frame times, which could otherwise cost
                // one frame more.
                if (elapsed < m_seconds - 1e-9) return {};
            } else if (cmd == "until") {
                const std::string& scene = line.words[2];
                const double limit = m_seconds;
                // The scene is looked at before the clock, so a scene that arrives in the very
                // frame the limit runs out still counts.
                if (world.activeScene() != scene) {
                    if (elapsed < limit) return {};
                    m_running = nullptr;
                    fail(line, "scene " + scene + " within " + formatFloat(static_cast<float>(limit)) + " s",
                         "scene " + world.activeScene());
                    return {Step::Kind::Exit, m_exitCode};
                }
            }
            m_running = nullptr;
        }
        if (m_next >= m_lines.size()) return {Step::Kind::Exit, 0};
        // Moves on before executing, so a line that waits is started only once and is then carried
        // by m_running.
        const Line& line = m_lines[m_next++];
        switch (execute(line, world, screen)) {
            case Outcome::Done: break;
            case Outcome::NeedsFrames:
                // Points into m_lines, which nothing here changes once the constructor is done.
                // The loop then tests the line's condition straight away, in this same call.
                m_running = &line;
                m_startTime = world.time().unscaledTime;
                break;
            case Outcome::Failed:
            case Outcome::Error: return {Step::Kind::Exit, m_exitCode};
            case Outcome::Quit: return {Step::Kind::Exit, 0};
        }
    }
}

// Carries out one line, or starts it if it needs frames. Word counts are checked before words are
// indexed, and arguments are read before the world is touched. As a rule, a badly written line
// goes to error and an object or value that is not as expected goes to fail.
Console::Outcome Console::execute(const Line& line, World& world, Screenshots& screen) {
    const auto& w = line.words;
    const std::string& cmd = w[0];
    // The limits count arguments without the command itself: until scene NAME has two, in three
    // words.
    auto needArgs = [&](std::size_t min, std::size_t max) { return w.size() >= min + 1 && w.size() <= max + 1; };
    // Why the last number read was out of range; empty when it was not a number at all.
    std::string range;
    auto number = [&range](const std::string& s, double& out) { return readNumber(s, -DBL_MAX, DBL_MAX, false, out, range); };
    auto bounded = [&range](const std::string& s, double lo, double hi, bool whole, double& out) {
        return readNumber(s, lo, hi, whole, out, range);
    };
    // Gives the range message if the last number read was out of range, otherwise the usage text.
    auto refuse = [&](const std::string& usage) { return error(line, range.empty() ? usage : range); };
    auto objectAt = [&](const std::string& path) { return world.findPath(path); };
    auto resolve = [&](const std::string& path) { return world.findPath(path); };

    // Finds PATH COMPONENT FIELD, FIELD being a dotted chain, reporting what is missing.
    auto fieldAt = [&](std::size_t at, FieldSlot& out) -> Outcome {
        // Reads the words at, at + 1 and at + 2; callers must have checked that they exist.
        SceneObject* o = objectAt(w[at]);
        if (!o) return fail(line, "an object at " + w[at], "nothing");
        Component* component = o->component(w[at + 1]);
        if (!component) return fail(line, "a " + w[at + 1] + " on " + w[at], "none");
        std::string why;
        // A chain that is Unknown is a mistake in the script and gives code 2; one that is Missing
        // is a state of the world and gives code 1.
        switch (followFieldChain(*component, w[at + 2], out, why)) {
            case ChainResult::Found: return Outcome::Done;
            case ChainResult::Unknown: return error(line, why);
            case ChainResult::Missing: return fail(line, w[at + 2] + " to be there", why);
        }
        return Outcome::Done;
    };

    if (cmd == "frames") {
        double n;
        if (!needArgs(1, 1) || !bounded(w[1], 0, kMaxFrames, true, n)) return refuse("usage: frames N");
        // The limit of 1e9 fits even a 32-bit long.
        m_framesLeft = static_cast<long>(n);
        return Outcome::NeedsFrames;
    }
    if (cmd == "wait") {
        // The number goes straight into m_seconds, where next reads it; no other line can run
        // before this wait is over.
        if (!needArgs(1, 1) || !bounded(w[1], 0, kMaxSeconds, false, m_seconds)) return refuse("usage: wait SECONDS");
        return Outcome::NeedsFrames;
    }
    if (cmd == "until") {
        // The default limit, replaced only when a third argument is given.
        m_seconds = 60;
        if (!needArgs(2, 3) || w[1] != "scene" || (w.size() == 4 && !bounded(w[3], 0, kMaxSeconds, false, m_seconds)))
            return refuse("usage: until scene NAME [SECONDS]");
        return Outcome::NeedsFrames;
    }
    if (cmd == "quit") return Outcome::Quit;

    if (cmd == "expect") {
        // Guarantees w[2] to all the branches below.
        if (w.size() < 3) return error(line, "usage: expect WHAT ...");
        const std::string& what = w[1];
        if (what == "scene") {
            if (!needArgs(2, 2)) return error(line, "usage: expect scene NAME");
            if (world.activeScene() != w[2]) return fail(line, "scene " + w[2], "scene " + world.activeScene());
            return Outcome::Done;
        }
        if (what == "prefs") {
            if (!world.hasPrefs()) return error(line, "no preferences store");
            Prefs& prefs = world.prefs();
            const std::string& key = w[2];
            // Four words ask only whether the key is there; comparing its value takes five.
            if (w.size() == 4 && (w[3] == "absent" || w[3] == "present")) {
                const bool want = w[3] == "present";
                if (prefs.has(key) != want) return fail(line, key + " " + w[3], want ? "absent" : "present");
                return Outcome::Done;
            }
            if (w.size() != 5 || parseOp(w[3]) == Op::Bad) return error(line, "usage: expect prefs KEY OP VALUE");
            const auto stored = prefs.get(key);
            if (!stored) return fail(line, key + " " + w[3] + " " + w[4], "absent");
            const Op op = parseOp(w[3]);
            bool ok = false;
            std::string got;
            double want;
            // The stored type decides how to compare. Against an integer the wanted number may
            // have a fraction, so a stored 3 passes < 3.5, while a stored string is compared as
            // text even if it looks like a number.
            if (const int* i = std::get_if<int>(&*stored)) {
                if (!number(w[4], want)) return error(line, key + " holds an integer; " + w[4] + " is not a number");
                ok = compareNumbers(*i, want, op, false);
                got = std::to_string(*i);
            } else if (const float* f = std::get_if<float>(&*stored)) {
                if (!number(w[4], want)) return error(line, key + " holds a float; " + w[4] + " is not a number");
                ok = compareNumbers(*f, want, op, true);
                got = formatFloat(*f);
            } else {
                got = std::get<std::string>(*stored);
                ok = compareOrdered(got, w[4], op);
            }
            if (!ok) return fail(line, key + " " + w[3] + " " + w[4], got);
            return Outcome::Done;
        }
        if (what == "field") {
            if (w.size() != 7 || parseOp(w[5]) == Op::Bad)
                return error(line, "usage: expect field PATH COMPONENT FIELD OP VALUE");
            FieldSlot at;
            if (Outcome o = fieldAt(2, at); o != Outcome::Done) return o;
            Value want;
            std::string why;
            // Read with the type of the field that was found, so both sides of compareValues are
            // of one kind.
            if (!parseValue(w[6], at.type, want, why, resolve)) return error(line, why);
            if (!compareValues(at.value, want, at.type, parseOp(w[5])))
                return fail(line, w[4] + " " + w[5] + " " + w[6], formatValue(at.value, at.type));
            return Outcome::Done;
        }
        if (what == "exists" || what == "missing" || what == "active" || what == "inactive") {
            if (!needArgs(2, 2)) return error(line, "usage: expect " + what + " PATH");
            SceneObject* o = objectAt(w[2]);
            const std::string state = !o ? "missing" : o->activeInHierarchy() ? "active" : "inactive";
            // exists also holds for an inactive object, whereas active and inactive both fail when
            // there is no object at all.
            const bool ok = what == "exists" ? o != nullptr : what == "missing" ? o == nullptr : state == what;
            if (!ok) return fail(line, w[2] + " " + what, state);
            return Outcome::Done;
        }
        if (what == "log") {
            const std::string text = joinFrom(w, 2);
            if (!log::contains(text)) return fail(line, "a log line containing \"" + text + "\"", "none");
            return Outcome::Done;
        }
        if (what == "count") {
            double n;
            if (!needArgs(3, 3) || !number(w[3], n)) return error(line, "usage: expect count PATH N");
            const auto found = world.findAllPath(w[2]).size();
            if (static_cast<double>(found) != n) return fail(line, w[3] + " objects at " + w[2], std::to_string(found));
            return Outcome::Done;
        }
        if (what == "distance") {
            double d;
            if (w.size() != 6 || parseOp(w[4]) == Op::Bad || !number(w[5], d))
                return error(line, "usage: expect distance PATH_A PATH_B OP D");
            SceneObject* a = objectAt(w[2]);
            SceneObject* b = objectAt(w[3]);
            // Names the first path if both objects are absent.
            if (!a || !b) return fail(line, "objects at " + w[2] + " and " + w[3], "nothing at " + (a ? w[3] : w[2]));
            // Measured between the objects' positions, so their size plays no part.
            const float got = glm::distance(a->position(), b->position());
            if (!compareNumbers(got, d, parseOp(w[4]), true))
                return fail(line, "distance " + w[4] + " " + w[5], formatFloat(got));
            return Outcome::Done;
        }
        return error(line, "unknown expectation " + what);
    }

    if (cmd == "print") {
        if (w.size() < 2) return error(line, "usage: print WHAT");
        const std::string& what = w[1];
        // Output repeats the words after print as its label, so a script's printed lines can be
        // told apart.
        const std::string label = joinFrom(w, 1);
        if (what == "scene") {
            std::cout << "scene = " << world.activeScene() << std::endl;
        } else if (what == "time") {
            std::cout << "time = " << formatFloat(static_cast<float>(world.time().time)) << " "
                      << formatFloat(static_cast<float>(world.time().unscaledTime)) << std::endl;
        } else if (what == "prefs" && w.size() == 3) {
            if (!world.hasPrefs()) return error(line, "no preferences store");
            const auto v = world.prefs().get(w[2]);
            std::string text = "absent";
            if (v) {
                if (const int* i = std::get_if<int>(&*v)) text = std::to_string(*i);
                else if (const float* f = std::get_if<float>(&*v)) text = formatFloat(*f);
                else text = std::get<std::string>(*v);
            }
            std::cout << label << " = " << text << std::endl;
        } else if (what == "field" && w.size() == 5) {
            FieldSlot at;
            if (Outcome o = fieldAt(2, at); o != Outcome::Done) return o;
            std::cout << label << " = " << formatValue(at.value, at.type) << std::endl;
        } else if ((what == "position" || what == "components") && w.size() == 3) {
            SceneObject* o = objectAt(w[2]);
            if (!o) return fail(line, "an object at " + w[2], "nothing");
            std::string text;
            if (what == "position") {
                const glm::vec3 p = o->position();
                text = "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ", " + formatFloat(p.z) + ")";
            } else {
                for (const auto& c : o->components()) text += (text.empty() ? "" : ", ") + c->classInfo().name;
            }
            std::cout << label << " = " << text << std::endl;
        } else if (what == "rect" && w.size() == 3) {
            SceneObject* o = objectAt(w[2]);
            if (!o) return fail(line, "an object at " + w[2], "nothing");
            const Rect r = world.ui().rectOf(*o);
            std::cout << label << " = (" << formatFloat(r.x) << ", " << formatFloat(r.y) << ", " << formatFloat(r.width)
                      << ", " << formatFloat(r.height) << ")" << std::endl;
        } else if (what == "objects" && w.size() == 2) {
            for (SceneObject* o : world.allObjects())
                std::cout << "object " << o->path() << " = " << (o->activeInHierarchy() ? "active" : "inactive") << "\n";
            // The list uses plain newlines and is flushed once at its end, not after each object.
            std::cout.flush();
        } else {
            return error(line, "usage: print scene|time|prefs KEY|field PATH COMPONENT FIELD|position PATH|components PATH|rect PATH|objects");
        }
        return Outcome::Done;
    }

    if (cmd == "set") {
        if (w.size() >= 2 && w[1] == "prefs") {
            if (w.size() != 5) return error(line, "usage: set prefs KEY int|float|string VALUE");
            if (!world.hasPrefs()) return error(line, "no preferences store");
            Prefs& prefs = world.prefs();
            double n;
            if (w[3] == "int") {
                // The range is checked on the double, since converting a value that int cannot
                // hold is undefined; the same goes for the float below.
                if (!bounded(w[4], INT_MIN, INT_MAX, true, n)) return refuse("not an integer");
                prefs.setInt(w[2], static_cast<int>(n));
            } else if (w[3] == "float") {
                if (!bounded(w[4], -FLT_MAX, FLT_MAX, false, n)) return refuse("not a number");
                prefs.setFloat(w[2], static_cast<float>(n));
            } else if (w[3] == "string") {
                prefs.setString(w[2], w[4]);
            } else {
                return error(line, "usage: set prefs KEY int|float|string VALUE");
            }
            // Saved with each line, so a store that cannot be written fails here and not at some
            // later point. The new value is already set by then.
            if (!prefs.save()) return fail(line, "the store saved", "a failed save");
            return Outcome::Done;
        }
        if (w.size() >= 2 && w[1] == "field") {
            if (w.size() != 6) return error(line, "usage: set field PATH COMPONENT FIELD VALUE");
            FieldSlot at;
            if (Outcome o = fieldAt(2, at); o != Outcome::Done) return o;
            // A slot without a setter can be read and compared but not set.
            if (!at.set) return error(line, w[4] + " is read-only");
            Value v;
            std::string why;
            if (!parseValue(w[5], at.type, v, why, resolve)) return error(line, why);
            at.set(v);
            return Outcome::Done;
        }
        return error(line, "usage: set prefs|field ...");
    }

    if (cmd == "call") {
        if (w.size() != 4 && w.size() != 5) return error(line, "usage: call PATH COMPONENT OPERATION [ARG]");
        SceneObject* o = objectAt(w[1]);
        if (!o) return fail(line, "an object at " + w[1], "nothing");
        Component* c = o->component(w[2]);
        if (!c) return fail(line, "a " + w[2] + " on " + w[1], "none");
        const OperationInfo* op = c->classInfo().operation(w[3]);
        if (!op) return error(line, w[2] + " has no operation " + w[3]);
        Value arg;
        // The operation's declared argument decides whether a fifth word is required or refused;
        // without one, arg stays a default value that the call is still given.
        if (op->argument.kind != Kind::None) {
            if (w.size() != 5) return error(line, w[3] + " takes one argument");
            std::string why;
            if (!parseValue(w[4], op->argument, arg, why, resolve)) return error(line, why);
        } else if (w.size() == 5) {
            return error(line, w[3] + " takes no argument");
        }
        if (op->routine) {
            // The line is done as soon as the routine is started. A script that depends on its
            // result has to let time pass with frames, wait or until.
            c->startRoutine(op->start(*c, arg));
        } else {
            op->call(*c, arg);
        }
        return Outcome::Done;
    }

    if (cmd == "click" || cmd == "press" || cmd == "release") {
        if (!needArgs(1, 1)) return error(line, "usage: " + cmd + " PATH");
        SceneObject* o = objectAt(w[1]);
        if (!o) return fail(line, "an object at " + w[1], "nothing");
        if (!o->activeInHierarchy()) return fail(line, w[1] + " active", "inactive");
        Rect r = world.ui().rectOf(*o);
        // An object without an area on the canvas may still have a button on the overlay; if
        // neither gives a rectangle there is no point to press.
        if (r.width <= 0 || r.height <= 0) r = world.gui().buttonOf(*o);  // a button of the overlay
        if (r.width <= 0 || r.height <= 0) return fail(line, w[1] + " on a canvas", "no screen rectangle");
        // Each element keeps its own finger so that presses on several can overlap.
        auto [it, fresh] = m_pressFingers.try_emplace(w[1], 100 + static_cast<int>(m_pressFingers.size()));
        (void)fresh;
        // Numbers start at 100: the first path used gets 100, the second 101. A path keeps its
        // number for the whole run, which is how a later release lifts the finger its press put
        // down.
        const InputEvent down{InputEvent::Type::FingerDown, {}, it->second, r.center()};
        const InputEvent up{InputEvent::Type::FingerUp, {}, it->second, r.center()};
        if (cmd == "press") {
            world.queueEvent(down);
        } else if (cmd == "release") {
            world.queueEvent(up);
        } else {
            world.queueEvent(down);
            // Further clicks in the same frame add to this list, so all their presses are queued
            // first and the releases follow together.
            m_deferred.push_back(up);
            m_deferredFrame = world.time().frameCount;
        }
        return Outcome::Done;
    }

    if (cmd == "touch") {
        double id, x, y;
        // Bounded to what an int can hold, so the cast below is exact. Numbers from 100 up are
        // also handed out by click and press, so a script that mixes them with touch should keep
        // its own IDs lower.
        if (w.size() != 5 || !bounded(w[2], INT_MIN, INT_MAX, true, id) || !bounded(w[3], -kMaxPixels, kMaxPixels, false, x) ||
            !bounded(w[4], -kMaxPixels, kMaxPixels, false, y))
            return refuse("usage: touch down|move|up ID X Y");
        InputEvent e{InputEvent::Type::FingerDown, {}, static_cast<int>(id), {static_cast<float>(x), static_cast<float>(y)}};
        if (w[1] == "move") e.type = InputEvent::Type::FingerMove;
        else if (w[1] == "up") e.type = InputEvent::Type::FingerUp;
        else if (w[1] == "cancel") e.type = InputEvent::Type::FingerCancel;
        else if (w[1] != "down") return error(line, "usage: touch down|move|up ID X Y");
        world.queueEvent(e);
        return Outcome::Done;
    }

    if (cmd == "key") {
        if (w.size() != 3) return error(line, "usage: key down|up|tap NAME");
        const InputEvent down{InputEvent::Type::KeyDown, w[2], 0, {}};
        const InputEvent up{InputEvent::Type::KeyUp, w[2], 0, {}};
        if (w[1] == "down") {
            world.queueEvent(down);
        } else if (w[1] == "up") {
            world.queueEvent(up);
        } else if (w[1] == "tap") {
            world.queueEvent(down);
            // Held back like the release of a click, so the key is down for a frame.
            m_deferred.push_back(up);
            m_deferredFrame = world.time().frameCount;
        } else {
            return error(line, "usage: key down|up|tap NAME");
        }
        return Outcome::Done;
    }

    if (cmd == "axis") {
        double v;
        if (w.size() != 3 || !bounded(w[2], -1, 1, false, v)) return refuse("usage: axis NAME VALUE");
        // Refused here so that a misspelled axis name stops the script instead of passing
        // unnoticed.
        if (!world.input().hasAxis(w[1])) return error(line, "input axis \"" + w[1] + "\" is not defined in the input settings");
        world.input().holdAxis(w[1], static_cast<float>(v));
        return Outcome::Done;
    }

    if (cmd == "screenshot") {
        if (!needArgs(1, 1)) return error(line, "usage: screenshot FILE");
        std::string why;
        if (!screen.screenshot(w[1], why)) {
            // Without a window a failed screenshot is only logged, so the same script can run
            // headless; with one it fails the line.
            if (screen.headless()) {
                log::info(why);
                return Outcome::Done;
            }
            return fail(line, "a screenshot in " + w[1], why);
        }
        return Outcome::Done;
    }

    // Reached only when no command matched, since each branch above returns.
    return error(line, "unknown command");
}

}  // namespace engine
