/*
 * Turns stored preferences into a PlayerSettings and back, and puts the chosen language on screen.
 * load distrusts what it reads: a value it cannot use gives way to a default, so callers get
 * settings within range. save brings the sliders, text size and language into their allowed values
 * before writing. applyLanguage works from the stored settings, so a new choice has to be saved
 * before it is called.
 */
#include "game/base/player_settings.h"

#include <algorithm>
#include <iterator>

#include "engine/locale/strings.h"
#include "engine/ui/ui.h"
#include <cmath>

namespace game {

using engine::Prefs;

namespace {

float readFloat(const Prefs& prefs, const char* key, float fallback, float lo, float hi) {
    // A number out of range is replaced, not clamped: a stored volume of 1.5 gives the fallback,
    // not 1.
    if (!prefs.has(key)) return fallback;
    const float v = prefs.getFloat(key);
    return v >= lo && v <= hi ? v : fallback;  // NaN fails both tests
}

}  // namespace

// Returns the listed size itself and not the number passed in, so a small rounding difference does
// not survive.
float snapTextScale(float scale) {
    for (float allowed : PlayerSettings::kTextScales)
        if (std::abs(scale - allowed) < 0.01f) return allowed;
    return 1.0f;  // NaN and anything between the sizes
}

PlayerSettings PlayerSettings::load(const Prefs& prefs) {
    PlayerSettings s;
    // s starts out with the defaults of its fields, and each one is passed as its own fallback.
    s.musicVolume = readFloat(prefs, kMusicVolumeKey, s.musicVolume, 0, 1);
    s.effectsVolume = readFloat(prefs, kEffectsVolumeKey, s.effectsVolume, 0, 1);
    s.lookSensitivity = readFloat(prefs, kLookSensitivityKey, s.lookSensitivity, kMinLookSensitivity, kMaxLookSensitivity);
    s.joystickDeadZone = readFloat(prefs, kJoystickDeadZoneKey, s.joystickDeadZone, 0, kMaxDeadZone);
    // Only 1 selects Floating; any other number reads as Fixed.
    s.joystickMode = prefs.getInt(kJoystickModeKey) == 1 ? JoystickMode::Floating : JoystickMode::Fixed;
    s.vibration = prefs.getInt(kVibrationKey) == 1;
    const int style = prefs.getInt(kCrosshairStyleKey);
    // The number is checked before the cast, so no value outside the known styles gets into the
    // enum: 5 reads as Ticks.
    s.crosshairStyle = style >= 0 && style <= 2 ? static_cast<CrosshairStyle>(style) : CrosshairStyle::Ticks;
    const int colour = prefs.getInt(kCrosshairColorKey);
    s.crosshairColor = colour >= 0 && colour < kCrosshairColorCount ? static_cast<CrosshairColor>(colour) : CrosshairColor::White;
    // On unless the player switched it off: an absent key reads as on.
    s.aimFriction = !prefs.has(kAimFrictionKey) || prefs.getInt(kAimFrictionKey) != 0;
    const std::string language = prefs.getString(kLanguageKey);
    // Text that matches none of the choices leaves the default language in place.
    for (const char* choice : kLanguageChoices)
        if (language == choice) s.language = language;
    s.leftHanded = prefs.getInt(kLeftHandedKey) == 1;
    s.textScale = snapTextScale(prefs.has(kTextScaleKey) ? prefs.getFloat(kTextScaleKey) : 1.0f);
    s.reducedMotion = prefs.getInt(kReducedMotionKey) == 1;
    const int resolution = prefs.getInt(kResolutionKey);
    // The has() test keeps an absent key from being taken for a stored number; then, as with
    // numbers outside 0 to 3, the default stays.
    if (prefs.has(kResolutionKey) && resolution >= 0 && resolution <= 3) s.resolution = static_cast<ResolutionScale>(resolution);
    return s;
}

float resolutionFactor(ResolutionScale scale) {
    switch (scale) {
        case ResolutionScale::ThreeQuarters: return 0.75f;
        case ResolutionScale::Half: return 0.5f;
        // Auto yields 1 here, just like Full, so a caller that treats them differently must look
        // at the setting itself.
        case ResolutionScale::Auto:
        case ResolutionScale::Full: break;
    }
    return 1;
}

void PlayerSettings::save(Prefs& prefs) const {
    // Here a value out of range is clamped, unlike in load: a volume of 1.3 is stored as 1.
    prefs.setFloat(kMusicVolumeKey, std::clamp(musicVolume, 0.0f, 1.0f));
    prefs.setFloat(kEffectsVolumeKey, std::clamp(effectsVolume, 0.0f, 1.0f));
    prefs.setFloat(kLookSensitivityKey, std::clamp(lookSensitivity, kMinLookSensitivity, kMaxLookSensitivity));
    prefs.setFloat(kJoystickDeadZoneKey, std::clamp(joystickDeadZone, 0.0f, kMaxDeadZone));
    prefs.setInt(kJoystickModeKey, static_cast<int>(joystickMode));
    prefs.setInt(kVibrationKey, vibration ? 1 : 0);
    prefs.setInt(kCrosshairStyleKey, static_cast<int>(crosshairStyle));
    prefs.setInt(kCrosshairColorKey, static_cast<int>(crosshairColor));
    prefs.setInt(kAimFrictionKey, aimFriction ? 1 : 0);
    // A language that is not among the choices is stored as the first choice.
    prefs.setString(kLanguageKey, std::find(std::begin(kLanguageChoices), std::end(kLanguageChoices), language) != std::end(kLanguageChoices)
                                      ? language
                                      : std::string(kLanguageChoices[0]));
    prefs.setInt(kLeftHandedKey, leftHanded ? 1 : 0);
    prefs.setFloat(kTextScaleKey, snapTextScale(textScale));
    prefs.setInt(kReducedMotionKey, reducedMotion ? 1 : 0);
    prefs.setInt(kResolutionKey, static_cast<int>(resolution));
    prefs.save();
}

// The first choice is skipped because it names no language of its own: shownLanguage finds it
// missing from this list and goes by the device's locales instead.
std::vector<std::string> gameLanguages() { return {std::next(std::begin(kLanguageChoices)), std::end(kLanguageChoices)}; }

std::string shownLanguage(const std::string& setting, const std::vector<std::string>& deviceLocales) {
    const std::vector<std::string> languages = gameLanguages();
    if (std::find(languages.begin(), languages.end(), setting) != languages.end()) return setting;
    return engine::languageOf(deviceLocales, languages);
}

void applyLanguage(engine::World& world) {
    const std::string language = shownLanguage(PlayerSettings::load(world.prefs()).language, world.preferredLocales());
    engine::Strings& texts = engine::strings(world);
    // With the language unchanged there is nothing to relabel, so the walk over all objects is
    // spared.
    if (texts.language() == language) return;
    // The new language must be set before the texts are relabelled below.
    texts.setLanguage(language);
    // Every keyed text of the scene, shown or not, in the new language now.
    for (engine::SceneObject* o : world.allObjects())
        if (engine::Text* t = o->component<engine::Text>()) t->relabel();
}

}  // namespace game
