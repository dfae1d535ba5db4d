#pragma once
// Background music and the menus' click sound. Both managers live across
// scene loads as single instances on objects of their own name, each playing
// through the AudioSource on its object.

#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/single_instance.h"

namespace game {

/// Plays the songs one at a time; the same song starts again when it ends.
class MusicManager : public engine::Component, public engine::SingleInstance<MusicManager> {
public:
    std::vector<engine::AssetRef> songs;
    int currentSong = 0;

    static void bind(engine::ClassBuilder<MusicManager>& b);

    /// Switches the music source off: silent, and starting it has no effect.
    void pauseMusic();
    /// Switches the music source on again; the current song starts from its beginning.
    void resumeMusic();
    /// Stops, moves to the next song (the last wraps to the first) and plays it.
    void changeMusic();
    /// The player's music volume, 0..1, applied at once.
    void setVolume(float volume);
    /// The music source on this object, or nullptr.
    engine::AudioSource* source() const;

    void onCreated() override;
    void onStarted() override;
    void onUpdate() override;
    void onDestroyed() override;
};

/// Plays the one click sound of the menus' buttons. It also brings the
/// player's effects volume to the world's audio when the game starts.
class SoundManager : public engine::Component, public engine::SingleInstance<SoundManager> {
public:
    engine::AssetRef soundToPlay;

    static void bind(engine::ClassBuilder<SoundManager>& b);

    /// Restarts the click from its beginning: never two clicks at once.
    void playSound();
    engine::AudioSource* source() const;

    void onCreated() override;
    void onStarted() override;
    void onDestroyed() override;
};

}  // namespace game
