#include "game/shell/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/audio/audio.h"
#include "engine/locale/strings.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/base/player_settings.h"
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
    const Strings& texts = strings(world());
    switch (display) {
        case Display::Percent: return texts.percent(std::lround(value * 100));
        case Display::Times: return texts.decimal(value, 1) + "\u00d7";
        case Display::Plain: return texts.decimal(value, 2);
    }
    return {};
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
        .field("resolutionText", &SettingsPanel::resolutionText)
        .field("crosshairStyleText", &SettingsPanel::crosshairStyleText)
        .field("crosshairColorText", &SettingsPanel::crosshairColorText)
        .field("crosshairColorSwatch", &SettingsPanel::crosshairColorSwatch)
        .field("aimFrictionText", &SettingsPanel::aimFrictionText)
        .field("languageText", &SettingsPanel::languageText)
        .operation("Open", &SettingsPanel::Open)
        .operation("Close", &SettingsPanel::Close)
        .operation("SettingsChanged", &SettingsPanel::SettingsChanged)
        .operation("ToggleJoystickMode", &SettingsPanel::ToggleJoystickMode)
        .operation("ToggleVibration", &SettingsPanel::ToggleVibration)
        .operation("CycleResolution", &SettingsPanel::CycleResolution)
        .operation("CycleCrosshairStyle", &SettingsPanel::CycleCrosshairStyle)
        .operation("CycleCrosshairColor", &SettingsPanel::CycleCrosshairColor)
        .operation("ToggleAimFriction", &SettingsPanel::ToggleAimFriction)
        .operation("CycleLanguage", &SettingsPanel::CycleLanguage);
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

void SettingsPanel::CycleResolution() {
    step([](PlayerSettings& s) { s.resolution = static_cast<ResolutionScale>((static_cast<int>(s.resolution) + 1) % 4); });
}

void SettingsPanel::CycleCrosshairStyle() {
    step([](PlayerSettings& s) { s.crosshairStyle = static_cast<CrosshairStyle>((static_cast<int>(s.crosshairStyle) + 1) % 3); });
}

void SettingsPanel::CycleCrosshairColor() {
    step([](PlayerSettings& s) { s.crosshairColor = static_cast<CrosshairColor>((static_cast<int>(s.crosshairColor) + 1) % 4); });
}

void SettingsPanel::ToggleAimFriction() {
    step([](PlayerSettings& s) { s.aimFriction = !s.aimFriction; });
}

void SettingsPanel::CycleLanguage() {
    step([](PlayerSettings& s) {
        const auto at = std::find(std::begin(kLanguageChoices), std::end(kLanguageChoices), s.language);
        s.language = at == std::end(kLanguageChoices) || std::next(at) == std::end(kLanguageChoices) ? kLanguageChoices[0] : *std::next(at);
    });
    applyLanguage(world());
    // Every value again, in the new language's words and numbers.
    for (SettingsSlider* c : {musicVolume.get(), effectsVolume.get(), lookSensitivity.get(), joystickDeadZone.get()})
        if (c) c->setValue(c->value);
    showToggles(PlayerSettings::load(world().prefs()));
}

void SettingsPanel::step(void (*change)(PlayerSettings&)) {
    clickSound(world());
    PlayerSettings s = PlayerSettings::load(world().prefs());
    change(s);
    s.save(world().prefs());
    showToggles(s);
}

void SettingsPanel::showToggles(const PlayerSettings& s) {
    static const char* const kStyles[] = {"settings.crosshair.ticks", "settings.crosshair.dot", "settings.crosshair.circle"};
    static const char* const kColours[] = {"settings.colour.white", "settings.colour.yellow", "settings.colour.green", "settings.colour.magenta"};
    static const int kResolutions[] = {0, 100, 75, 50};  // percent; 0: the device decides
    const Strings& texts = strings(world());
    const std::string on = texts.text("settings.on");
    const std::string off = texts.text("settings.off");
    if (Text* t = joystickModeText.get()) t->text = texts.text(s.joystickMode == JoystickMode::Floating ? "settings.joystick.floating" : "settings.joystick.fixed");
    if (Text* t = vibrationText.get()) t->text = s.vibration ? on : off;
    if (Text* t = resolutionText.get()) {
        const int percent = kResolutions[static_cast<int>(s.resolution)];
        t->text = percent ? texts.percent(percent) : texts.text("settings.resolution.auto");
    }
    if (Text* t = crosshairStyleText.get()) t->text = texts.text(kStyles[static_cast<int>(s.crosshairStyle)]);
    if (Text* t = crosshairColorText.get()) t->text = texts.text(kColours[static_cast<int>(s.crosshairColor)]);
    if (Image* i = crosshairColorSwatch.get()) i->color = kCrosshairPalette.resting[static_cast<int>(s.crosshairColor)];  // the crosshair's own shade
    if (Text* t = aimFrictionText.get()) t->text = s.aimFriction ? on : off;
    if (Text* t = languageText.get()) t->text = texts.text("settings.language." + s.language);
}

}  // namespace game
