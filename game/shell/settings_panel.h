#pragma once
// The player's settings panel, reachable from the main menu and the pause
// panel: music and effects volume, look sensitivity, joystick mode and dead
// zone, vibration, the 3D scene's resolution, the crosshair's style and
// colour, aim friction, the hand that holds the stick, the text size,
// reduced motion and the language. Every change is stored and applied at once.

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/ui.h"
#include "game/base/player_settings.h"

namespace game {

/// A horizontal slider: a finger anywhere on it sets the value from its
/// position along the track; the fill stretches to the value and the knob
/// (its handle) stands on it, and the value text shows it.
class SettingsSlider : public engine::Component {
public:
    enum class Display { Percent, Times, Plain };  // "80%", "1.0×", "0.25"
    float minValue = 0;
    float maxValue = 1;
    float step = 0.05f;  // values snap to multiples of step from minValue; 0: no snapping
    float value = 0;
    engine::ObjectRef track;   // the line the value runs along; absent: the slider itself
    engine::ObjectRef fill;    // stretched from the track's left end to the value
    engine::ObjectRef knob;    // the round handle, anchored at the value's point of the track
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
    std::string valueLabel() const;  // the value as valueText shows it
};

/// The card lays its rows out in as many columns (up to three) as the screen
/// takes at the player's text size, column by column in the order of rows;
/// what does not fit the screen's height scrolls by whole lines, with a drag
/// anywhere on the panel or the "Scroll Text" axis.
class SettingsPanel : public engine::Component {
public:
    engine::ObjectRef panel;
    engine::ObjectRef card;
    std::vector<engine::ObjectRef> rows;     // in reading order
    std::vector<engine::ObjectRef> zoomed;   // grown by the text size where they stand (the title, DONE)
    engine::ObjectRef moreAbove;             // shown while lines are scrolled away above
    engine::ObjectRef moreBelow;             // and below
    glm::vec2 rowSize{300, 86};              // canvas units at text size 1
    glm::vec2 rowGap{16, 14};
    float padding = 24;                      // between the card's sides and its rows
    float header = 76;                       // above the rows, for the title
    float footer = 108;                      // below the rows, for DONE
    float margin = 4;                        // kept free at the screen's edges
    std::string coverPath;                   // a panel that may be open below (by path): the card hides it
    int firstLine = 0;                       // state: the line of rows at the top
    engine::Ref<SettingsSlider> musicVolume;
    engine::Ref<SettingsSlider> effectsVolume;
    engine::Ref<SettingsSlider> lookSensitivity;
    engine::Ref<SettingsSlider> joystickDeadZone;
    engine::Ref<engine::Text> joystickModeText;
    engine::Ref<engine::Text> vibrationText;
    engine::Ref<engine::Text> resolutionText;
    engine::Ref<engine::Text> crosshairStyleText;
    engine::Ref<engine::Text> crosshairColorText;
    engine::Ref<engine::Image> crosshairColorSwatch;  // tinted with the chosen colour
    engine::Ref<engine::Text> aimFrictionText;
    engine::Ref<engine::Text> languageText;
    engine::Ref<engine::Text> leftHandedText;
    engine::Ref<engine::Text> textScaleText;
    engine::Ref<engine::Text> reducedMotionText;

    static void bind(engine::ClassBuilder<SettingsPanel>& b);
    /// Shows the panel with the stored settings.
    void Open();
    void Close();
    /// Reads every control, stores the settings and applies the volumes.
    void SettingsChanged();
    /// Fixed, floating, and back; stored at once.
    void ToggleJoystickMode();
    /// On, off; stored at once.
    void ToggleVibration();
    /// Auto, 100%, 75%, 50%, and round again; stored at once, applied from the next frame.
    void CycleResolution();
    /// Open ticks, dot, circle, and round again; stored at once.
    void CycleCrosshairStyle();
    /// White, yellow, green, magenta, lemon, pink, and round again; stored at once.
    void CycleCrosshairColor();
    /// On, off; stored at once.
    void ToggleAimFriction();
    /// The device's language, then each of the game's, and round again; stored and shown at once.
    void CycleLanguage();
    /// Right hand on FIRE, left hand on FIRE, and back; stored at once.
    void ToggleLeftHanded();
    /// 100%, 125%, 150%, and round again; stored at once.
    void CycleTextScale();
    /// Off, on; stored at once.
    void ToggleReducedMotion();
    /// Places the card, its rows and its zoomed elements for this screen and text size.
    void layOut();
    /// How many lines of rows the card shows, and how many there are, as last laid out.
    int linesShown() const { return m_linesShown; }
    int lineCount() const { return m_lineCount; }

    void onUpdate() override;
    bool receivesPointer() const override { return true; }
    void onPointerDown(const engine::PointerEvent&) override { m_dragged = 0; }
    void onPointerDrag(const engine::PointerEvent& e) override;

private:
    /// A state button's press: the click, then change applied to the stored settings, saved and shown.
    void step(void (*change)(PlayerSettings&));
    void showToggles(const PlayerSettings& settings);
    /// Moves the lines by the canvas units scrolled (positive: further down the list).
    void scroll(float units);

    bool m_followTextSize = false;  // the text size row stays in view as the layout changes under it
    float m_dragged = 0;  // canvas units scrolled since the last whole line
    float m_pitch = 100;  // canvas units per line, as last laid out
    int m_linesShown = 0;
    int m_lineCount = 0;
};

}  // namespace game
