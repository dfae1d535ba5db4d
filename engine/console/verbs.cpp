/*
 * Holds the console's verbs: the table that gives each one its name, usage, argument counts and
 * handler, and the handlers themselves. A handler gets a VerbCall with the line's words, the world
 * and the console's state, and answers with an outcome that Console::next() acts on. Verbs that
 * take time only store a count or a limit in the state and return NeedsFrames; the waiting is done
 * in next(). Handlers index the words without checking, relying on the table's argument counts
 * having been enforced before they run.
 */
#include "engine/console/verbs.h"

#include <cfloat>
#include <iostream>

#include "engine/console/parsing.h"
#include "engine/console/value_text.h"
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/screenshots.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace engine {

// FAIL means the command was well formed but the game was not as asked, exit code 1. error() is
// for commands that cannot be carried out as written, exit code 2. Both end the run.
VerbOutcome VerbCall::fail(const std::string& expected, const std::string& got) {
    std::cout << "FAIL line " << lineNumber << ": " << text << ": expected " << expected << ", got " << got << std::endl;
    state.exitCode = 1;
    return VerbOutcome::Failed;
}

VerbOutcome VerbCall::error(const std::string& why) {
    std::cout << "ERROR line " << lineNumber << ": " << text << ": " << why << std::endl;
    state.exitCode = 2;
    return VerbOutcome::Error;
}

// readNumber() clears or fills range on each read, so the text here belongs to the last number
// tried. `wait -1` reports the range 0 to 86400, while `wait abc` leaves range empty and falls
// back to why.
VerbOutcome VerbCall::refuse(const std::string& why) { return error(range.empty() ? why : range); }

bool VerbCall::number(const std::string& s, double& out) { return readNumber(s, -DBL_MAX, DBL_MAX, false, out, range); }

bool VerbCall::bounded(const std::string& s, double lo, double hi, bool whole, double& out) {
    return readNumber(s, lo, hi, whole, out, range);
}

SceneObject* VerbCall::objectAt(const std::string& path) { return world.findPath(path); }

// Reads three words starting at `at`: path, component and field chain. out is usable only when
// this returns Done; on any other outcome the message is already printed and the caller should
// just return it. An object or component that is not there is a FAIL, a field name no class has is
// an ERROR.
VerbOutcome VerbCall::fieldAt(std::size_t at, FieldSlot& out) {
    SceneObject* o = objectAt(w[at]);
    if (!o) return fail("an object at " + w[at], "nothing");
    Component* component = o->component(w[at + 1]);
    if (!component) return fail("a " + w[at + 1] + " on " + w[at], "none");
    std::string why;
    switch (followFieldChain(*component, w[at + 2], out, why)) {
        case ChainResult::Found: return VerbOutcome::Done;
        case ChainResult::Unknown: return error(why);
        case ChainResult::Missing: return fail(w[at + 2] + " to be there", why);
    }
    return VerbOutcome::Done;
}

// Paths inside values are looked up with objectAt(), so they resolve just as the verbs' own PATH
// words do.
bool VerbCall::parse(const std::string& word, const TypeInfo& type, Value& out, std::string& why) {
    return parseValue(word, type, out, why, [this](const std::string& path) { return objectAt(path); });
}

// Only the press is queued now. The release waits in the state until next() sees a higher frame
// count, so the game gets a frame with the finger or key down.
void VerbCall::tap(const InputEvent& down, const InputEvent& up) {
    world.queueEvent(down);
    state.deferred.push_back(up);
    state.deferredFrame = world.time().frameCount;
}

namespace {

// Longest runs a script may ask for; far beyond any test, and small enough
// that counting frames and seconds stays exact.
constexpr double kMaxFrames = 1e9;
constexpr double kMaxSeconds = 86400;
// Bounds touch coordinates on either side of zero before they are narrowed to float.
constexpr double kMaxPixels = 1e6;

// Shared by the rows made with printVerb() and by the print group's answer to an unknown word.
const char* const kPrintUsage =
    "usage: print scene|time|prefs KEY|field PATH COMPONENT FIELD|position PATH|components PATH|rect PATH|objects";

std::string prefsText(const Prefs::Value& v) {
    if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
    if (const float* f = std::get_if<float>(&v)) return formatFloat(*f);
    return std::get<std::string>(v);
}

// Running frames: the console counts them down between frames.

VerbOutcome frames(VerbCall& c) {
    double n;
    // The bound keeps the cast to long below in range even where long has 32 bits.
    if (!c.bounded(c.w[1], 0, kMaxFrames, true, n)) return c.refuse();
    c.state.framesLeft = static_cast<long>(n);
    return VerbOutcome::NeedsFrames;
}

VerbOutcome wait(VerbCall& c) {
    // Writes the limit straight into the state. A refused number ends the run, so nothing goes on
    // to use a bad value.
    if (!c.bounded(c.w[1], 0, kMaxSeconds, false, c.state.seconds)) return c.refuse();
    return VerbOutcome::NeedsFrames;
}

VerbOutcome until(VerbCall& c) {
    // The limit when SECONDS is left out. It has to be set on each call, because `wait` and
    // earlier `until` lines use the same field.
    c.state.seconds = 60;
    if (c.w[1] != "scene" || (c.w.size() == 4 && !c.bounded(c.w[3], 0, kMaxSeconds, false, c.state.seconds)))
        return c.refuse();
    return VerbOutcome::NeedsFrames;
}

VerbOutcome quit(VerbCall&) { return VerbOutcome::Quit; }

// Expectations: FAIL when the game is not as expected, ERROR when the command is malformed.

VerbOutcome expectScene(VerbCall& c) {
    if (c.world.activeScene() != c.w[2]) return c.fail("scene " + c.w[2], "scene " + c.world.activeScene());
    return VerbOutcome::Done;
}

VerbOutcome expectPrefs(VerbCall& c) {
    const auto& w = c.w;
    // No check for a store is needed here: the verb's row asks for one, and execute() turns the
    // line away before this runs.
    Prefs& prefs = c.world.prefs();
    const std::string& key = w[2];
    if (w.size() == 4 && (w[3] == "absent" || w[3] == "present")) {
        const bool want = w[3] == "present";
        if (prefs.has(key) != want) return c.fail(key + " " + w[3], want ? "absent" : "present");
        return VerbOutcome::Done;
    }
    // Four words that did not end in absent or present have no operator and value, so the empty
    // string makes parseOp() answer Bad and the usage is shown.
    const Op op = parseOp(w.size() == 5 ? w[3] : "");
    if (op == Op::Bad) return c.error(c.usage);
    const auto stored = prefs.get(key);
    // A key that is not stored fails under every operator, != included.
    if (!stored) return c.fail(key + " " + w[3] + " " + w[4], "absent");
    bool ok = false;
    double want;
    // The stored type decides how the word is read. An integer is compared exactly but with a want
    // that may have a fraction, so `> 2.5` holds for 3; strings compare in byte order, so "10"
    // comes before "9".
    if (const int* i = std::get_if<int>(&*stored)) {
        if (!c.number(w[4], want)) return c.error(key + " holds an integer; " + w[4] + " is not a number");
        ok = compareNumbers(*i, want, op, false);
    } else if (const float* f = std::get_if<float>(&*stored)) {
        if (!c.number(w[4], want)) return c.error(key + " holds a float; " + w[4] + " is not a number");
        ok = compareNumbers(*f, want, op, true);
    } else {
        ok = compareTexts(std::get<std::string>(*stored), w[4], op);
    }
    if (!ok) return c.fail(key + " " + w[3] + " " + w[4], prefsText(*stored));
    return VerbOutcome::Done;
}

VerbOutcome expectField(VerbCall& c) {
    const auto& w = c.w;
    // The operator is checked before the field is looked up, so a mistyped one is an ERROR even
    // when the object is not there. The value has to wait, since its type comes from the field.
    const Op op = parseOp(w[5]);
    if (op == Op::Bad) return c.error(c.usage);
    FieldSlot at;
    if (VerbOutcome o = c.fieldAt(2, at); o != VerbOutcome::Done) return o;
    Value want;
    std::string why;
    if (!c.parse(w[6], at.type, want, why)) return c.error(why);
    if (!compareValues(at.value, want, at.type, op)) return c.fail(w[4] + " " + w[5] + " " + w[6], formatValue(at.value, at.type));
    return VerbOutcome::Done;
}

// expect exists|missing|active|inactive PATH
VerbOutcome expectState(VerbCall& c) {
    const std::string& what = c.w[1];
    // One handler serves four verbs, and the second word says which. "exists" holds for an active
    // or an inactive object; the other three must match the state exactly.
    SceneObject* o = c.objectAt(c.w[2]);
    const std::string state = !o ? "missing" : o->activeInHierarchy() ? "active" : "inactive";
    const bool ok = what == "exists" ? o != nullptr : what == "missing" ? o == nullptr : state == what;
    if (!ok) return c.fail(c.w[2] + " " + what, state);
    return VerbOutcome::Done;
}

VerbOutcome expectLog(VerbCall& c) {
    // The words are rejoined with single spaces. Text with runs of spaces has to be quoted to stay
    // as written.
    const std::string text = joinFrom(c.w, 2);
    if (!log::contains(text)) return c.fail("a log line containing \"" + text + "\"", "none");
    return VerbOutcome::Done;
}

VerbOutcome expectCount(VerbCall& c) {
    double n;
    // The number need not be whole; 2.5 is read without complaint and then simply never matches. A
    // count of 0 passes when nothing is found.
    if (!c.number(c.w[3], n)) return c.error(c.usage);
    const auto found = c.world.findAllPath(c.w[2]).size();
    if (static_cast<double>(found) != n) return c.fail(c.w[3] + " objects at " + c.w[2], std::to_string(found));
    return VerbOutcome::Done;
}

VerbOutcome expectDistance(VerbCall& c) {
    const auto& w = c.w;
    double d;
    if (parseOp(w[4]) == Op::Bad || !c.number(w[5], d)) return c.error(c.usage);
    SceneObject* a = c.objectAt(w[2]);
    SceneObject* b = c.objectAt(w[3]);
    // When both objects are missing, the message names the first.
    if (!a || !b) return c.fail("objects at " + w[2] + " and " + w[3], "nothing at " + (a ? w[3] : w[2]));
    const float got = glm::distance(a->position(), b->position());
    if (!compareNumbers(got, d, parseOp(w[4]), true)) return c.fail("distance " + w[4] + " " + w[5], formatFloat(got));
    return VerbOutcome::Done;
}

// Prints: one `WHAT = VALUE` line each, WHAT being the words after print.

VerbOutcome printLine(VerbCall& c, const std::string& value) {
    // The words are joined after splitting, so quotes typed in the command do not show up in the
    // output.
    std::cout << joinFrom(c.w, 1) << " = " << value << std::endl;
    return VerbOutcome::Done;
}

VerbOutcome printScene(VerbCall& c) {
    // The label is fixed rather than taken from the words, because this verb accepts extra words
    // and they must not change the output.
    std::cout << "scene = " << c.world.activeScene() << std::endl;
    return VerbOutcome::Done;
}

VerbOutcome printTime(VerbCall& c) {
    std::cout << "time = " << formatFloat(static_cast<float>(c.world.time().time)) << " "
              << formatFloat(static_cast<float>(c.world.time().unscaledTime)) << std::endl;
    return VerbOutcome::Done;
}

VerbOutcome printPrefs(VerbCall& c) {
    // A key that is not stored is an answer here, not a failure.
    const auto v = c.world.prefs().get(c.w[2]);
    return printLine(c, v ? prefsText(*v) : "absent");
}

VerbOutcome printField(VerbCall& c) {
    FieldSlot at;
    if (VerbOutcome o = c.fieldAt(2, at); o != VerbOutcome::Done) return o;
    return printLine(c, formatValue(at.value, at.type));
}

VerbOutcome printPosition(VerbCall& c) {
    SceneObject* o = c.objectAt(c.w[2]);
    if (!o) return c.fail("an object at " + c.w[2], "nothing");
    const glm::vec3 p = o->position();
    return printLine(c, "(" + formatFloat(p.x) + ", " + formatFloat(p.y) + ", " + formatFloat(p.z) + ")");
}

VerbOutcome printComponents(VerbCall& c) {
    SceneObject* o = c.objectAt(c.w[2]);
    if (!o) return c.fail("an object at " + c.w[2], "nothing");
    std::string text;
    for (const auto& component : o->components()) text += (text.empty() ? "" : ", ") + component->classInfo().name;
    return printLine(c, text);
}

VerbOutcome printRect(VerbCall& c) {
    SceneObject* o = c.objectAt(c.w[2]);
    if (!o) return c.fail("an object at " + c.w[2], "nothing");
    // Asks the canvas UI only. Unlike finger(), it does not fall back to the overlay's buttons.
    const Rect r = c.world.ui().rectOf(*o);
    return printLine(c, "(" + formatFloat(r.x) + ", " + formatFloat(r.y) + ", " + formatFloat(r.width) + ", " +
                            formatFloat(r.height) + ")");
}

VerbOutcome printObjects(VerbCall& c) {
    // Lines end in a plain newline and the stream is flushed once at the end, instead of once per
    // object.
    for (SceneObject* o : c.world.allObjects())
        std::cout << "object " << o->path() << " = " << (o->activeInHierarchy() ? "active" : "inactive") << "\n";
    std::cout.flush();
    return VerbOutcome::Done;
}

// Writes.

VerbOutcome setPrefs(VerbCall& c) {
    const auto& w = c.w;
    Prefs& prefs = c.world.prefs();
    double n;
    if (w[3] == "int") {
        // Checked as a double against the int limits first, so the cast below cannot overflow.
        if (!c.bounded(w[4], INT_MIN, INT_MAX, true, n)) return c.refuse("not an integer");
        prefs.setInt(w[2], static_cast<int>(n));
    } else if (w[3] == "float") {
        if (!c.bounded(w[4], -FLT_MAX, FLT_MAX, false, n)) return c.refuse("not a number");
        prefs.setFloat(w[2], static_cast<float>(n));
    } else if (w[3] == "string") {
        prefs.setString(w[2], w[4]);
    } else {
        return c.error(c.usage);
    }
    // Saved after each write, so a store that cannot be written stops the script at the line that
    // touched it.
    if (!prefs.save()) return c.fail("the store saved", "a failed save");
    return VerbOutcome::Done;
}

VerbOutcome setField(VerbCall& c) {
    FieldSlot at;
    if (VerbOutcome o = c.fieldAt(2, at); o != VerbOutcome::Done) return o;
    // An empty set function marks the end of the chain as read-only. Testing it before the value
    // is parsed also avoids calling an empty std::function, which would throw.
    if (!at.set) return c.error(c.w[4] + " is read-only");
    Value v;
    std::string why;
    if (!c.parse(c.w[5], at.type, v, why)) return c.error(why);
    at.set(v);
    return VerbOutcome::Done;
}

VerbOutcome call(VerbCall& c) {
    const auto& w = c.w;
    SceneObject* o = c.objectAt(w[1]);
    if (!o) return c.fail("an object at " + w[1], "nothing");
    Component* component = o->component(w[2]);
    if (!component) return c.fail("a " + w[2] + " on " + w[1], "none");
    const OperationInfo* op = component->classInfo().operation(w[3]);
    if (!op) return c.error(w[2] + " has no operation " + w[3]);
    Value arg;
    // The table allows three or four arguments for every call; only the operation itself tells
    // which is right. Without an argument, arg stays a default Value.
    if (op->argument.kind != Kind::None) {
        if (w.size() != 5) return c.error(w[3] + " takes one argument");
        std::string why;
        if (!c.parse(w[4], op->argument, arg, why)) return c.error(why);
    } else if (w.size() == 5) {
        return c.error(w[3] + " takes no argument");
    }
    // A routine is started and handed to its component to run, and the script does not wait for
    // it. Other operations are called on the spot.
    if (op->routine) {
        component->startRoutine(op->start(*component, arg));
    } else {
        op->call(*component, arg);
    }
    return VerbOutcome::Done;
}

// Input, queued for the next frame as the platform would deliver it.

// click, press and release PATH: a finger on the centre of a UI element.
VerbOutcome finger(VerbCall& c) {
    const std::string& path = c.w[1];
    SceneObject* o = c.objectAt(path);
    if (!o) return c.fail("an object at " + path, "nothing");
    if (!o->activeInHierarchy()) return c.fail(path + " active", "inactive");
    Rect r = c.world.ui().rectOf(*o);
    if (r.width <= 0 || r.height <= 0) r = c.world.gui().buttonOf(*o);  // a button of the overlay
    if (r.width <= 0 || r.height <= 0) return c.fail(path + " on a canvas", "no screen rectangle");
    auto& fingers = c.state.pressFingers;
    // Gives each path its own finger: the first path gets id 100, the second 101. try_emplace
    // keeps an id already given, so a later `release` of the same path lifts the finger that
    // `press` put down. The ids come from the map's size, so removing entries could hand out one
    // still in use.
    const int id = fingers.try_emplace(path, 100 + static_cast<int>(fingers.size())).first->second;
    const InputEvent down{InputEvent::Type::FingerDown, {}, id, r.center()};
    const InputEvent up{InputEvent::Type::FingerUp, {}, id, r.center()};
    if (c.w[0] == "press") c.world.queueEvent(down);
    else if (c.w[0] == "release") c.world.queueEvent(up);
    else c.tap(down, up);
    return VerbOutcome::Done;
}

VerbOutcome touch(VerbCall& c) {
    const auto& w = c.w;
    double id, x, y;
    // || stops at the first number refused, so range still describes that one when refuse() prints
    // it.
    if (!c.bounded(w[2], INT_MIN, INT_MAX, true, id) || !c.bounded(w[3], -kMaxPixels, kMaxPixels, false, x) ||
        !c.bounded(w[4], -kMaxPixels, kMaxPixels, false, y))
        return c.refuse();
    // Starts as a press; the words below change the type, and "down" leaves it as it is.
    InputEvent e{InputEvent::Type::FingerDown, {}, static_cast<int>(id), {static_cast<float>(x), static_cast<float>(y)}};
    if (w[1] == "move") e.type = InputEvent::Type::FingerMove;
    else if (w[1] == "up") e.type = InputEvent::Type::FingerUp;
    else if (w[1] == "cancel") e.type = InputEvent::Type::FingerCancel;
    else if (w[1] != "down") return c.error(c.usage);
    c.world.queueEvent(e);
    return VerbOutcome::Done;
}

VerbOutcome key(VerbCall& c) {
    // Both events are built, and only `tap` uses the two, with the release held back for a later
    // frame.
    const InputEvent down{InputEvent::Type::KeyDown, c.w[2], 0, {}};
    const InputEvent up{InputEvent::Type::KeyUp, c.w[2], 0, {}};
    if (c.w[1] == "down") c.world.queueEvent(down);
    else if (c.w[1] == "up") c.world.queueEvent(up);
    else if (c.w[1] == "tap") c.tap(down, up);
    else return c.error(c.usage);
    return VerbOutcome::Done;
}

VerbOutcome axis(VerbCall& c) {
    double v;
    if (!c.bounded(c.w[2], -1, 1, false, v)) return c.refuse();
    if (!c.world.input().hasAxis(c.w[1]))
        return c.error("input axis \"" + c.w[1] + "\" is not defined in the input settings");
    c.world.input().holdAxis(c.w[1], static_cast<float>(v));
    return VerbOutcome::Done;
}

VerbOutcome screenshot(VerbCall& c) {
    std::string why;
    if (c.screen.screenshot(c.w[1], why)) return VerbOutcome::Done;
    // Without a display, failing to take the picture is logged and the script carries on, so one
    // script can serve both kinds of run. With a display it is a FAIL.
    if (!c.screen.headless()) return c.fail("a screenshot in " + c.w[1], why);
    log::info(why);
    return VerbOutcome::Done;
}

VerbOutcome graphics(VerbCall& c) {
    if (c.w[1] != "reset") return c.refuse();
    std::string why;
    if (c.screen.recreateGraphics(why)) return VerbOutcome::Done;
    // Treated as in screenshot(): a failure counts only when the run is not headless.
    if (!c.screen.headless()) return c.fail("the graphics made again", why);
    log::info(why);
    return VerbOutcome::Done;
}

// A verb whose usage line is its form.
Verb verb(const std::string& name, const std::string& form, int min, int max, VerbOutcome (*run)(VerbCall&),
          NeedsPrefs prefs = NeedsPrefs::No) {
    return {name, form, "usage: " + form, min, max, prefs, run};
}

// A print verb: they all answer the one usage line that lists them.
Verb printVerb(const std::string& name, const std::string& form, int min, int max, VerbOutcome (*run)(VerbCall&),
               NeedsPrefs prefs = NeedsPrefs::No) {
    return {name, form, kPrintUsage, min, max, prefs, run};
}

}  // namespace

const std::vector<Verb>& consoleVerbs() {
    // Counts are of the words after the verb's name, and handlers depend on them: lowering a
    // minimum lets a handler read past the last word. A name has one word or two, since execute()
    // counts no more, and the first of two must be in consoleVerbGroups() to be found. The table
    // is static, so the pointers findVerb() returns stay valid.
    constexpr int any = kAnyArguments;
    static const std::vector<Verb> verbs = {
        verb("frames", "frames N", 1, 1, frames),
        verb("wait", "wait SECONDS", 1, 1, wait),
        verb("until", "until scene NAME [SECONDS]", 2, 3, until),
        verb("expect scene", "expect scene NAME", 1, 1, expectScene),
        verb("expect prefs", "expect prefs KEY OP VALUE", 2, 3, expectPrefs, NeedsPrefs::BeforeArguments),
        verb("expect field", "expect field PATH COMPONENT FIELD OP VALUE", 5, 5, expectField),
        verb("expect exists", "expect exists PATH", 1, 1, expectState),
        verb("expect missing", "expect missing PATH", 1, 1, expectState),
        verb("expect active", "expect active PATH", 1, 1, expectState),
        verb("expect inactive", "expect inactive PATH", 1, 1, expectState),
        verb("expect log", "expect log TEXT", 1, any, expectLog),
        verb("expect count", "expect count PATH N", 2, 2, expectCount),
        verb("expect distance", "expect distance PATH_A PATH_B OP D", 4, 4, expectDistance),
        printVerb("print scene", "print scene", 0, any, printScene),
        printVerb("print time", "print time", 0, any, printTime),
        printVerb("print prefs", "print prefs KEY", 1, 1, printPrefs, NeedsPrefs::AfterArguments),
        printVerb("print field", "print field PATH COMPONENT FIELD", 3, 3, printField),
        printVerb("print position", "print position PATH", 1, 1, printPosition),
        printVerb("print components", "print components PATH", 1, 1, printComponents),
        printVerb("print rect", "print rect PATH", 1, 1, printRect),
        printVerb("print objects", "print objects", 0, 0, printObjects),
        verb("set prefs", "set prefs KEY int|float|string VALUE", 3, 3, setPrefs, NeedsPrefs::AfterArguments),
        verb("set field", "set field PATH COMPONENT FIELD VALUE", 4, 4, setField),
        verb("call", "call PATH COMPONENT OPERATION [ARG]", 3, 4, call),
        verb("click", "click PATH", 1, 1, finger),
        verb("press", "press PATH", 1, 1, finger),
        verb("release", "release PATH", 1, 1, finger),
        verb("touch", "touch down|move|up|cancel ID X Y", 4, 4, touch),
        verb("key", "key down|up|tap NAME", 2, 2, key),
        verb("axis", "axis NAME VALUE", 2, 2, axis),
        verb("screenshot", "screenshot FILE", 1, 1, screenshot),
        verb("graphics", "graphics reset", 1, 1, graphics),
        verb("quit", "quit", 0, any, quit),
    };
    return verbs;
}

const std::vector<VerbGroup>& consoleVerbGroups() {
    // The number is the fewest words a line needs, the group's own included, and must be at least
    // 2 because findVerb() reads the second word. "expect" asks for 3, as each of its verbs takes
    // an argument; with `print scene` two are enough.
    static const std::vector<VerbGroup> groups = {
        {"expect", 3, "usage: expect WHAT ...", [](const std::string& what) { return "unknown expectation " + what; }},
        {"print", 2, "usage: print WHAT", [](const std::string&) { return std::string(kPrintUsage); }},
        {"set", 2, "usage: set prefs|field ...", [](const std::string&) { return std::string("usage: set prefs|field ..."); }},
    };
    return groups;
}

}  // namespace engine
