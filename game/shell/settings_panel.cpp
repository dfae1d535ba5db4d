#include "game/shell/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/audio/audio.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/shell/player_settings.h"
#include "game/shell/services.h"

namespace game {

using namespace engine;

void SettingsSlider::bind(ClassBuilder<SettingsSlider>& b) {
    b.field("minValue", &SettingsSlider::minValue)
        .field("maxValue", &SettingsSlider::maxValue)
        .field("step", &SettingsSlider::step)
        .field("value", &SettingsSlider::value)
        .field("track", &SettingsSlider::track)
        .field("fill", &SettingsSlider::fill)
        .field("knob", &SettingsSlider::knob)
        .field("valueText", &SettingsSlider::valueText)
        .field("display", &SettingsSlider::display, {"Percent", "Times", "Plain"})
        .field("onChanged", &SettingsSlider::onChanged);
}

void SettingsSlider::setValue(float v) {
    if (!std::isfinite(v)) v = minValue;
    v = std::clamp(v, minValue, maxValue);
    if (step > 0) v = std::min(maxValue, minValue + std::round((v - minValue) / step) * step);
    value = v;
    redraw();
}

void SettingsSlider::follow(float x) {
    const Rect r = world().ui().rectOf(track ? *track.get() : object());
    if (r.width <= 0) return;
    const float before = value;
    setValue(minValue + (x - r.x) / r.width * (maxValue - minValue));
    if (value != before) onChanged.invoke();
}

std::string SettingsSlider::valueLabel() const {
    char buffer[32];
    switch (display) {
        case Display::Percent: std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(std::lround(value * 100))); break;
        case Display::Times: std::snprintf(buffer, sizeof buffer, "%.1f\u00d7", value); break;
        case Display::Plain: std::snprintf(buffer, sizeof buffer, "%.2f", value); break;
    }
    return buffer;
}

void SettingsSlider::redraw() {
    const float span = maxValue - minValue;
    const float fraction = span > 0 ? (value - minValue) / span : 0;
    if (fill)
        if (UiRect* r = fill->component<UiRect>()) r->anchorMax.x = fraction;
    if (knob)
        if (UiRect* r = knob->component<UiRect>()) r->anchorMin.x = r->anchorMax.x = fraction;
    if (Text* t = valueText.get()) t->text = valueLabel();
}

void SettingsPanel::bind(ClassBuilder<SettingsPanel>& b) {
    b.field("panel", &SettingsPanel::panel)
        .field("musicVolume", &SettingsPanel::musicVolume)
        .field("effectsVolume", &SettingsPanel::effectsVolume)
        .field("lookSensitivity", &SettingsPanel::lookSensitivity)
        .field("joystickDeadZone", &SettingsPanel::joystickDeadZone)
        .field("joystickModeText", &SettingsPanel::joystickModeText)
        .field("vibrationText", &SettingsPanel::vibrationText)
        .field("crosshairStyleText", &SettingsPanel::crosshairStyleText)
        .field("crosshairColorText", &SettingsPanel::crosshairColorText)
        .field("crosshairColorSwatch", &SettingsPanel::crosshairColorSwatch)
        .field("aimFrictionText", &SettingsPanel::aimFrictionText)
        .field("leftHandedText", &SettingsPanel::leftHandedText)
        .field("textScaleText", &SettingsPanel::textScaleText)
        .field("reducedMotionText", &SettingsPanel::reducedMotionText)
        .operation("Open", &SettingsPanel::Open)
        .operation("Close", &SettingsPanel::Close)
        .operation("SettingsChanged", &SettingsPanel::SettingsChanged)
        .operation("ToggleJoystickMode", &SettingsPanel::ToggleJoystickMode)
        .operation("ToggleVibration", &SettingsPanel::ToggleVibration)
        .operation("CycleCrosshairStyle", &SettingsPanel::CycleCrosshairStyle)
        .operation("CycleCrosshairColor", &SettingsPanel::CycleCrosshairColor)
        .operation("ToggleAimFriction", &SettingsPanel::ToggleAimFriction)
        .operation("ToggleLeftHanded", &SettingsPanel::ToggleLeftHanded)
        .operation("CycleTextScale", &SettingsPanel::CycleTextScale)
        .operation("ToggleReducedMotion", &SettingsPanel::ToggleReducedMotion);
}

void SettingsPanel::Open() {
    clickSound(world());
    const PlayerSettings s = PlayerSettings::load(world().prefs());
    if (auto* c = musicVolume.get()) c->setValue(s.musicVolume);
    if (auto* c = effectsVolume.get()) c->setValue(s.effectsVolume);
    if (auto* c = lookSensitivity.get()) c->setValue(s.lookSensitivity);
    if (auto* c = joystickDeadZone.get()) c->setValue(s.joystickDeadZone);
    showToggles(s);
    if (panel) panel->setActive(true);
}

void SettingsPanel::Close() {
    clickSound(world());
    if (panel) panel->setActive(false);
}

void SettingsPanel::SettingsChanged() {
    PlayerSettings s = PlayerSettings::load(world().prefs());
    if (auto* c = musicVolume.get()) s.musicVolume = c->value;
    if (auto* c = effectsVolume.get()) s.effectsVolume = c->value;
    if (auto* c = lookSensitivity.get()) s.lookSensitivity = c->value;
    if (auto* c = joystickDeadZone.get()) s.joystickDeadZone = c->value;
    s.save(world().prefs());
    if (MusicManager* music = MusicManager::instance()) music->setVolume(s.musicVolume);
    audio(world()).setEffectsVolume(s.effectsVolume);
}

void SettingsPanel::ToggleJoystickMode() {
    step([](PlayerSettings& s) {
        s.joystickMode = s.joystickMode == JoystickMode::Floating ? JoystickMode::Fixed : JoystickMode::Floating;
    });
}

void SettingsPanel::ToggleVibration() {
    step([](PlayerSettings& s) { s.vibration = !s.vibration; });
}

void SettingsPanel::CycleCrosshairStyle() {
    step([](PlayerSettings& s) { s.crosshairStyle = static_cast<CrosshairStyle>((static_cast<int>(s.crosshairStyle) + 1) % 3); });
}

void SettingsPanel::CycleCrosshairColor() {
    step([](PlayerSettings& s) { s.crosshairColor = static_cast<CrosshairColor>((static_cast<int>(s.crosshairColor) + 1) % kCrosshairColorCount); });
}

void SettingsPanel::ToggleAimFriction() {
    step([](PlayerSettings& s) { s.aimFriction = !s.aimFriction; });
}

void SettingsPanel::ToggleLeftHanded() {
    step([](PlayerSettings& s) { s.leftHanded = !s.leftHanded; });
}

void SettingsPanel::CycleTextScale() {
    step([](PlayerSettings& s) {
        constexpr auto& sizes = PlayerSettings::kTextScales;
        std::size_t i = 0;
        while (i < std::size(sizes) && sizes[i] != s.textScale) ++i;
        s.textScale = sizes[(i + 1) % std::size(sizes)];
    });
}

void SettingsPanel::ToggleReducedMotion() {
    step([](PlayerSettings& s) { s.reducedMotion = !s.reducedMotion; });
}

void SettingsPanel::step(void (*change)(PlayerSettings&)) {
    clickSound(world());
    PlayerSettings s = PlayerSettings::load(world().prefs());
    change(s);
    s.save(world().prefs());
    showToggles(s);
}

void SettingsPanel::showToggles(const PlayerSettings& s) {
    static const char* const kStyles[] = {"OPEN TICKS", "DOT", "CIRCLE"};
    static const char* const kColours[] = {"WHITE", "YELLOW", "GREEN", "MAGENTA", "SKY BLUE", "VERMILION"};
    if (Text* t = joystickModeText.get()) t->text = s.joystickMode == JoystickMode::Floating ? "FLOATING" : "FIXED";
    if (Text* t = vibrationText.get()) t->text = s.vibration ? "ON" : "OFF";
    if (Text* t = crosshairStyleText.get()) t->text = kStyles[static_cast<int>(s.crosshairStyle)];
    if (Text* t = crosshairColorText.get()) t->text = kColours[static_cast<int>(s.crosshairColor)];
    if (Image* i = crosshairColorSwatch.get()) i->color = kCrosshairPalette.resting[static_cast<int>(s.crosshairColor)];  // the crosshair's own shade
    if (Text* t = aimFrictionText.get()) t->text = s.aimFriction ? "ON" : "OFF";
    if (Text* t = leftHandedText.get()) t->text = s.leftHanded ? "LEFT" : "RIGHT";
    if (Text* t = textScaleText.get()) t->text = std::to_string(static_cast<int>(std::lround(s.textScale * 100))) + "%";
    if (Text* t = reducedMotionText.get()) t->text = s.reducedMotion ? "ON" : "OFF";
}

}  // namespace game
