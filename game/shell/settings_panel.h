#pragma once
// The player's settings panel, reachable from the main menu and the pause
// panel: music and effects volume, look sensitivity, joystick mode and dead
// zone, vibration. Every change is stored and applied at once.

#include <string>

#include "engine/scene/component.h"
#include "engine/ui/ui.h"
#include "game/shell/player_settings.h"

namespace game {

/// A horizontal slider: a finger on it sets the value from its position
/// across the element; the fill object stretches to match.
class SettingsSlider : public engine::Component {
public:
    enum class Display { Percent, Times, Plain };
    float minValue = 0;
    float maxValue = 1;
    float step = 0.05f;  // values snap to multiples of step from minValue; 0: no snapping
    float value = 0;
    engine::ObjectRef fill;
    engine::Ref<engine::Text> valueText;
    Display display = Display::Percent;
    engine::Event onChanged;

    static void bind(engine::ClassBuilder<SettingsSlider>& b);
    /// Sets the value (clamped and snapped) and redraws, without onChanged.
    void setValue(float v);

    bool receivesPointer() const override { return true; }
    void onPointerDown(const engine::PointerEvent& e) override { follow(e.position.x); }
    void onPointerDrag(const engine::PointerEvent& e) override { follow(e.position.x); }

private:
    void follow(float x);
    void redraw();
};

class SettingsPanel : public engine::Component {
public:
    engine::ObjectRef panel;
    engine::Ref<SettingsSlider> musicVolume;
    engine::Ref<SettingsSlider> effectsVolume;
    engine::Ref<SettingsSlider> lookSensitivity;
    engine::Ref<SettingsSlider> joystickDeadZone;
    engine::Ref<engine::Text> joystickModeText;
    engine::Ref<engine::Text> vibrationText;

    static void bind(engine::ClassBuilder<SettingsPanel>& b);
    /// Shows the panel with the stored settings.
    void Open();
    void Close();
    /// Reads every control, stores the settings and applies the volumes.
    void SettingsChanged();
    void ToggleJoystickMode();
    void ToggleVibration();

private:
    void showToggles(const PlayerSettings& settings);
};

}  // namespace game
