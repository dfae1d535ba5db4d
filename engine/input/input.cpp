/*
 * Maps control names from a JSON settings file to named buttons and axes, and answers queries
 * about them from key state that is updated once per frame. loadSettings fills the maps;
 * beginFrame then turns the frame's events into the held, down and up sets and computes the axis
 * values. The button queries look up a name's controls and test them against one of those sets, so
 * their answers stay the same until the next beginFrame.
 */
#include "engine/input/input.h"

#include <nlohmann/json.hpp>

#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Accepts a single string as a list of one. An empty array is valid too and gives a button or axis
// side that no key triggers. On failure out may already hold some names, so callers must drop it.
bool readControls(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        out.push_back(j.get<std::string>());
        return true;
    }
    if (!j.is_array()) return false;
    for (const auto& c : j) {
        if (!c.is_string()) return false;
        out.push_back(c.get<std::string>());
    }
    return true;
}

// The first of controls that no platform reports, or nullptr.
const std::string* firstUnknown(const std::vector<std::string>& controls) {
    for (const std::string& c : controls)
        if (!isControlName(c)) return &c;
    return nullptr;
}

}  // namespace

bool isControlName(const std::string& name) {
    // Built once, on the first call, and shared by later ones. Matching is exact, so "Space" is
    // not a control name while "space" is.
    static const std::set<std::string> named = [] {
        // Key names as the desktop (SDL's, in lower case) and the browser give them.
        std::set<std::string> n = {
            "space", "escape", "return", "backspace", "tab", "left", "right", "up", "down", "left shift",
            "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "left gui", "right gui", "page up",
            "page down", "pageup", "pagedown", "home", "end", "insert", "delete", "capslock", "[", "]", "-", "=",
            ",", ".", "/", ";", "'", "\\", "`", "keypad enter", "keypad +", "keypad -", "keypad *", "keypad /",
            "keypad .",
        };
        for (char c = 'a'; c <= 'z'; ++c) n.insert(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) {
            n.insert(std::string(1, c));
            n.insert(std::string("keypad ") + c);
        }
        for (int f = 1; f <= 12; ++f) n.insert("f" + std::to_string(f));
        for (int b = 0; b < 5; ++b) n.insert("mouse " + std::to_string(b));
        for (int b = 0; b < 20; ++b) n.insert("joystick button " + std::to_string(b));
        return n;
    }();
    return named.contains(name);
}

bool Input::loadSettings(const std::string& path, std::string& error) {
    std::string text;
    std::string why;
    if (!readDataFile(path, text, why, 1u << 20)) {
        error = "input settings \"" + path + "\": cannot open the file: " + why;
        return false;
    }
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "input settings \"" + path + "\": not a JSON object";
        return false;
    }
    // Everything is collected in local maps, so a file rejected halfway leaves the current
    // settings in force.
    std::map<std::string, std::vector<std::string>> buttons;
    std::map<std::string, AxisKeys> axes;
    for (const auto& [key, value] : doc.items()) {
        if (key == "buttons" && value.is_object()) {
            for (const auto& [name, controls] : value.items()) {
                // Indexing creates the entry even for an empty list, so such a button counts as
                // defined and its queries read false without an error.
                if (!readControls(controls, buttons[name])) {
                    error = "input settings \"" + path + "\": button \"" + name + "\": expected a list of control names";
                    return false;
                }
                if (const std::string* bad = firstUnknown(buttons[name])) {
                    error = "input settings \"" + path + "\": button \"" + name + "\": unknown control \"" + *bad + "\"";
                    return false;
                }
            }
        } else if (key == "axes" && value.is_object()) {
            for (const auto& [name, keys] : value.items()) {
                AxisKeys axis;
                bool ok = keys.is_object();
                if (ok) {
                    for (const auto& [side, controls] : keys.items()) {
                        if (side == "positive") {
                            // Testing ok first keeps an earlier failure: a valid side read later
                            // cannot turn it back to true. Either side may be left out, which
                            // leaves its list empty.
                            ok = ok && readControls(controls, axis.positive);
                        } else if (side == "negative") {
                            ok = ok && readControls(controls, axis.negative);
                        } else {
                            ok = false;
                        }
                    }
                }
                if (!ok) {
                    error = "input settings \"" + path + "\": axis \"" + name +
                            "\": expected { \"positive\": [...], \"negative\": [...] }";
                    return false;
                }
                for (const auto* side : {&axis.negative, &axis.positive}) {
                    if (const std::string* bad = firstUnknown(*side)) {
                        error = "input settings \"" + path + "\": axis \"" + name + "\": unknown control \"" + *bad + "\"";
                        return false;
                    }
                }
                axes[name] = std::move(axis);
            }
        } else if (key == "buttons" || key == "axes") {
            error = "input settings \"" + path + "\": \"" + key + "\": expected an object of " + key + " by name, got " +
                    std::string(value.type_name());
            return false;
        } else {
            error = "input settings \"" + path + "\": unknown entry \"" + key + "\" (expected \"buttons\" and \"axes\")";
            return false;
        }
    }
    // The whole file has passed, so both maps are replaced together; names missing from the new
    // file become undefined.
    m_buttons = std::move(buttons);
    m_axes = std::move(axes);
    return true;
}

void Input::beginFrame(const std::vector<InputEvent>& events, float) {
    // Down and up last for one frame, while m_held carries over from frame to frame.
    m_down.clear();
    m_up.clear();
    for (const InputEvent& e : events) {
        switch (e.type) {
            case InputEvent::Type::KeyDown:
                // Only a key that was not already held counts as going down, so repeated KeyDown
                // events while it is held add nothing. A press and release within one frame leaves
                // the key in both m_down and m_up but not in m_held.
                if (m_held.insert(e.key).second) m_down.insert(e.key);
                break;
            case InputEvent::Type::KeyUp:
                if (m_held.erase(e.key)) m_up.insert(e.key);
                break;
            case InputEvent::Type::FocusLost:
                // Key releases may not arrive once focus is gone, so every held key is released
                // here; otherwise it would stay held.
                for (const std::string& k : m_held) m_up.insert(k);
                m_held.clear();
                break;
            case InputEvent::Type::FingerDown:
            case InputEvent::Type::FingerMove:
            case InputEvent::Type::FingerUp:
                // The finger id is not looked at, so with several fingers the last event of the
                // frame sets the pointer.
                m_pointer = e.position;
                break;
            default: break;
        }
    }
    // Runs after all events, so axes follow the keys held at the end of the frame. Opposite sides
    // held together cancel out to 0, and two keys on one side still give 1.
    for (const auto& [name, keys] : m_axes) {
        float v = 0;
        if (anyHeld(keys.positive)) v += 1;
        if (anyHeld(keys.negative)) v -= 1;
        m_axisValues[name] = v;
    }
    // Applied last, so a value set through holdAxis replaces the one from the keys in every frame
    // until it is released.
    for (const auto& [name, value] : m_heldAxes) m_axisValues[name] = value;
}

bool Input::anyHeld(const std::vector<std::string>& controls) const { return anyIn(controls, m_held); }

bool Input::anyIn(const std::vector<std::string>& controls, const std::set<std::string>& keys) const {
    for (const std::string& c : controls)
        if (keys.count(c)) return true;
    return false;
}

void Input::unknown(const std::string& what, const std::string& name) const {
    // The kind is part of the stored text, so a button and an axis with the same undefined name
    // are each reported once. The set is mutable because the const queries end up here.
    if (m_reported.insert(what + name).second)
        log::error(what + " \"" + name + "\" is not defined in the input settings");
}

// nullptr means the name is undefined; a defined button without controls returns an empty list
// instead, and nothing is logged.
const std::vector<std::string>* Input::controlsOf(const std::string& name) const {
    auto it = m_buttons.find(name);
    if (it != m_buttons.end()) return &it->second;
    unknown("input button", name);
    return nullptr;
}

bool Input::button(const std::string& name) const {
    const auto* controls = controlsOf(name);
    return controls && anyIn(*controls, m_held);
}

bool Input::buttonDown(const std::string& name) const {
    const auto* controls = controlsOf(name);
    return controls && anyIn(*controls, m_down);
}

bool Input::buttonUp(const std::string& name) const {
    const auto* controls = controlsOf(name);
    return controls && anyIn(*controls, m_up);
}

float Input::axis(const std::string& name) const {
    // Tests the definition before the value, so holding an undefined axis does not make it
    // readable: it still logs and reads 0. A defined axis also reads 0 until the first beginFrame
    // has computed it.
    if (!m_axes.count(name)) {
        unknown("input axis", name);
        return 0;
    }
    auto it = m_axisValues.find(name);
    return it == m_axisValues.end() ? 0.0f : it->second;
}

void Input::holdAxis(const std::string& name, float value) {
    // Erasing hands the axis back to its keys. Either change shows in axis() only after the next
    // beginFrame.
    if (value == 0) {
        m_heldAxes.erase(name);
    } else {
        m_heldAxes[name] = value;
    }
}

}  // namespace engine
