#pragma once
// The player's own settings: volumes, look sensitivity, the joystick's
// behaviour, the crosshair's look, the 3D scene's resolution, the hand that
// holds the stick, the size of the text, calmer motion and the language. Kept in the
// preferences store under keys of their own, applied
// at once and read back after a restart.

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/world.h"

namespace game {

enum class JoystickMode { Fixed = 0, Floating = 1 };
/// How the crosshair is drawn: four ticks around an open centre, a dot, or a ring.
enum class CrosshairStyle { Ticks = 0, Dot = 1, Circle = 2 };
/// The crosshair's resting colour. White, lemon and pink keep clear of the
/// on-target and hostage colours for the common colour-vision deficiencies too
/// (at least 20 in CIEDE2000 under the Machado 2009 simulations of
/// deuteranopia, protanopia and tritanopia).
enum class CrosshairColor { White = 0, Yellow = 1, Green = 2, Magenta = 3, Lemon = 4, Pink = 5 };
inline constexpr int kCrosshairColorCount = 6;
/// The 3D scene's resolution: picked per level from its frame time, or a fixed
/// share of the screen's on each side. The HUD and text stay at full resolution.
enum class ResolutionScale { Auto = 0, Full = 1, ThreeQuarters = 2, Half = 3 };

/// A fixed choice's share of the screen's resolution on each side; Auto reads as 1.
float resolutionFactor(ResolutionScale scale);

/// Auto in the browser, where a phone's pixel ratio makes the full resolution
/// expensive; the full resolution on the desktop.
#ifdef __EMSCRIPTEN__
inline constexpr ResolutionScale kDefaultResolution = ResolutionScale::Auto;
#else
inline constexpr ResolutionScale kDefaultResolution = ResolutionScale::Full;
#endif

struct PlayerSettings {
    float musicVolume = 1.0f;        // 0..1
    float effectsVolume = 1.0f;      // 0..1
    float lookSensitivity = 1.0f;    // kMinLookSensitivity..kMaxLookSensitivity, scales the look's turn
    JoystickMode joystickMode = JoystickMode::Fixed;  // Floating re-centres under the first touch in its zone
    float joystickDeadZone = 0.1f;   // 0..kMaxDeadZone of the stick's radius
    bool vibration = false;          // a short buzz on button presses where the device has one
    CrosshairStyle crosshairStyle = CrosshairStyle::Ticks;
    CrosshairColor crosshairColor = CrosshairColor::White;
    bool aimFriction = true;         // the look slows while the crosshair is over a target
    std::string language = "system";  // one of kLanguageChoices: "system" follows the device
    bool leftHanded = false;         // the level's controls mirrored: the stick on the right, FIRE on the left
    float textScale = 1.0f;          // one of kTextScales: every label, pop-up and HUD figure
    bool reducedMotion = false;      // a quarter of the camera's kick, no flashing or pulsing
    ResolutionScale resolution = kDefaultResolution;

    static constexpr float kMinLookSensitivity = 0.4f;
    static constexpr float kMaxLookSensitivity = 1.8f;
    static constexpr float kMaxDeadZone = 0.5f;
    static constexpr float kTextScales[] = {1.0f, 1.25f, 1.5f};

    /// Reads the stored settings; an absent or out-of-range value reads as its default.
    static PlayerSettings load(const engine::Prefs& prefs);
    /// Writes every setting (clamped to its range) and saves the store at once.
    void save(engine::Prefs& prefs) const;
};

/// What the language setting offers, in the order its button steps through:
/// the device's language, then every language the game has texts in.
inline constexpr const char* kLanguageChoices[] = {"system", "en", "es", "fr", "de", "pt", "it", "ru", "tr"};
/// The languages the game has texts in (every choice but "system").
std::vector<std::string> gameLanguages();
/// The language the game shows for the setting: the setting itself, or for
/// "system" the first of the device's locales the game speaks, else English.
std::string shownLanguage(const std::string& setting, const std::vector<std::string>& deviceLocales);
/// Shows the world's texts in the stored setting's language from now on.
void applyLanguage(engine::World& world);
/// The text size of kTextScales nearest to scale (within 0.01), else 1.
float snapTextScale(float scale);

/// Every colour the crosshair takes, in one table: the resting ones the player
/// chooses from, and the two it turns to, each unlike every resting one.
struct CrosshairPalette {
    engine::Color resting[kCrosshairColorCount];  // by CrosshairColor
    engine::Color onTarget;
    engine::Color hostage;
};
inline constexpr CrosshairPalette kCrosshairPalette{
    .resting = {{1, 1, 1, 1}, {1, 0.9f, 0.2f, 1}, {0.35f, 1, 0.35f, 1}, {1, 0.4f, 1, 1}, {1, 1, 0.35f, 1}, {1, 0.7f, 0.7f, 1}},
    .onTarget = {0.15f, 0.8f, 1, 1},
    .hostage = {1, 0.3f, 0.05f, 1},
};

/// The store keys, one per setting.
inline constexpr const char* kMusicVolumeKey = "settingsMusicVolume";
inline constexpr const char* kEffectsVolumeKey = "settingsEffectsVolume";
inline constexpr const char* kLookSensitivityKey = "settingsLookSensitivity";
inline constexpr const char* kJoystickModeKey = "settingsJoystickMode";
inline constexpr const char* kJoystickDeadZoneKey = "settingsJoystickDeadZone";
inline constexpr const char* kVibrationKey = "settingsVibration";
inline constexpr const char* kCrosshairStyleKey = "settingsCrosshairStyle";
inline constexpr const char* kCrosshairColorKey = "settingsCrosshairColor";
inline constexpr const char* kAimFrictionKey = "settingsAimFriction";
inline constexpr const char* kLanguageKey = "settingsLanguage";
inline constexpr const char* kLeftHandedKey = "settingsLeftHanded";
inline constexpr const char* kTextScaleKey = "settingsTextScale";
inline constexpr const char* kReducedMotionKey = "settingsReducedMotion";
inline constexpr const char* kResolutionKey = "settingsResolution";

}  // namespace game
