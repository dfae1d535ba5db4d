#pragma once
// Input: named buttons and axes from the input settings file, the back key,
// and the finger (pointer) events of the frame in screen pixels.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

/// One raw event from the platform or the automation console.
struct InputEvent {
    enum class Type { KeyDown, KeyUp, FingerDown, FingerMove, FingerUp, FingerCancel, FocusLost, FocusGained, Quit };
    Type type = Type::KeyDown;
    std::string key;  // key, mouse or gamepad control name ("escape", "space", "a", "mouse 0")
    int finger = 0;   // finger id for finger events
    glm::vec2 position{0};
};

/// A finger event as UI elements see it.
struct PointerEvent {
    int finger = 0;
    glm::vec2 position{0};       // screen pixels, origin top left
    glm::vec2 delta{0};          // movement since the previous event of this finger
    glm::vec2 pressPosition{0};  // where the finger went down
};

/// True for a control name some platform reports: a key ("a", "space",
/// "left shift", "keypad 4", "f1"), "mouse N" (0-4) or "joystick button N" (0-19).
bool isControlName(const std::string& name);

class Input {
public:
    /// Reads buttons and axes from the settings file. Returns false with a
    /// reason (naming the file and entry) when the file is missing or
    /// malformed, or names a control that is not isControlName's.
    bool loadSettings(const std::string& path, std::string& error);

    /// Applies the frame's events to key and axis state. Called by the world.
    void beginFrame(const std::vector<InputEvent>& events, float unscaledDelta);

    /// Named buttons: held, went down this frame, went up this frame. An
    /// undefined name logs one clear error and reads false.
    bool button(const std::string& name) const;
    bool buttonDown(const std::string& name) const;
    bool buttonUp(const std::string& name) const;
    /// A named axis, -1..1. Undefined names log once and read 0.
    float axis(const std::string& name) const;
    bool hasButton(const std::string& name) const { return m_buttons.count(name) != 0; }
    bool hasAxis(const std::string& name) const { return m_axes.count(name) != 0; }
    /// Holds a named axis at value until released (value 0 releases it).
    void holdAxis(const std::string& name, float value);

    /// Raw keys by control name.
    bool key(const std::string& control) const { return m_held.count(control) != 0; }
    bool keyDown(const std::string& control) const { return m_down.count(control) != 0; }
    /// The back key (Escape, or the Android back key) went down this frame.
    bool backPressed() const { return keyDown("escape"); }

    /// The pointer's last position (the most recent finger event), screen pixels.
    glm::vec2 pointerPosition() const { return m_pointer; }

    /// What the game asks of the pointer cursor; the runtime hands it to the platform.
    void setCursorVisible(bool visible) { m_cursorVisible = visible; }
    void setCursorLocked(bool locked) { m_cursorLocked = locked; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorLocked() const { return m_cursorLocked; }

private:
    struct AxisKeys {
        std::vector<std::string> positive;
        std::vector<std::string> negative;
    };
    bool anyHeld(const std::vector<std::string>& controls) const;
    bool anyIn(const std::vector<std::string>& controls, const std::set<std::string>& keys) const;
    void unknown(const std::string& what, const std::string& name) const;
    /// The controls behind a named button; nullptr, reported once, when undefined.
    const std::vector<std::string>* controlsOf(const std::string& name) const;

    std::map<std::string, std::vector<std::string>> m_buttons;
    std::map<std::string, AxisKeys> m_axes;
    std::map<std::string, float> m_axisValues;
    std::map<std::string, float> m_heldAxes;
    std::set<std::string> m_held, m_down, m_up;
    glm::vec2 m_pointer{0};
    bool m_cursorVisible = true;
    bool m_cursorLocked = false;
    mutable std::set<std::string> m_reported;
};

}  // namespace engine
