#pragma once
// The player's own settings: volumes, look sensitivity and the joystick's
// behaviour. Kept in the preferences store under keys of their own, applied
// at once and read back after a restart.

#include "engine/prefs/prefs.h"

namespace game {

enum class JoystickMode { Fixed = 0, Floating = 1 };

struct PlayerSettings {
    float musicVolume = 1.0f;        // 0..1
    float effectsVolume = 1.0f;      // 0..1
    float lookSensitivity = 1.0f;    // kMinLookSensitivity..kMaxLookSensitivity, scales the look's turn
    JoystickMode joystickMode = JoystickMode::Fixed;  // Floating re-centres under the first touch in its zone
    float joystickDeadZone = 0.1f;   // 0..kMaxDeadZone of the stick's radius
    bool vibration = false;          // a short buzz on button presses where the device has one

    static constexpr float kMinLookSensitivity = 0.4f;
    static constexpr float kMaxLookSensitivity = 1.8f;
    static constexpr float kMaxDeadZone = 0.5f;

    /// Reads the stored settings; an absent or out-of-range value reads as its default.
    static PlayerSettings load(const engine::Prefs& prefs);
    /// Writes every setting (clamped to its range) and saves the store at once.
    void save(engine::Prefs& prefs) const;
};

/// The store keys, one per setting.
inline constexpr const char* kMusicVolumeKey = "settingsMusicVolume";
inline constexpr const char* kEffectsVolumeKey = "settingsEffectsVolume";
inline constexpr const char* kLookSensitivityKey = "settingsLookSensitivity";
inline constexpr const char* kJoystickModeKey = "settingsJoystickMode";
inline constexpr const char* kJoystickDeadZoneKey = "settingsJoystickDeadZone";
inline constexpr const char* kVibrationKey = "settingsVibration";

}  // namespace game
