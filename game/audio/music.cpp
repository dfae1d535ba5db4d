/*
 * Keeps background music playing and sounds the menu click, each through the AudioSource on its
 * manager's own object. Music is driven by polling: onUpdate starts the current song whenever the
 * source is enabled but not playing, which covers the first start, the repeat and the return after
 * a pause. Both managers claim their instance on creation, release it on destruction, and read the
 * stored volumes once when started.
 */
#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/base/player_settings.h"

namespace game {

using namespace engine;

namespace {

float storedVolume(World& world, bool music) {
    // A world without prefs plays at full volume.
    if (!world.hasPrefs()) return 1;
    const PlayerSettings s = PlayerSettings::load(world.prefs());
    return music ? s.musicVolume : s.effectsVolume;
}

}  // namespace

void MusicManager::bind(ClassBuilder<MusicManager>& b) {
    b.field("songs", &MusicManager::songs)
        .field("currentSong", &MusicManager::currentSong)
        .operation("pauseMusic", &MusicManager::pauseMusic)
        .operation("resumeMusic", &MusicManager::resumeMusic)
        .operation("changeMusic", &MusicManager::changeMusic);
}

AudioSource* MusicManager::source() const { return object().component<AudioSource>(); }

void MusicManager::onCreated() { claimInstance(this); }

void MusicManager::onStarted() {
    object().keepAlive();
    setVolume(storedVolume(world(), true));
}

void MusicManager::onDestroyed() { releaseInstance(this); }

void MusicManager::onUpdate() {
    AudioSource* music = source();
    // While switched off, starting the source would do nothing.
    if (!music || !music->isActiveAndEnabled() || songs.empty() || music->isPlaying()) return;
    const int count = static_cast<int>(songs.size());
    // The index can be set from outside, so it is wrapped into range before use: with 3 songs, 4
    // becomes 1, and -1 stays -1 after % and becomes 2 by the addition below.
    currentSong = currentSong % count;
    if (currentSong < 0) currentSong += count;
    music->clip = songs[static_cast<std::size_t>(currentSong)];
    music->play();
}

void MusicManager::pauseMusic() {
    if (AudioSource* music = source()) music->setEnabled(false);
}

void MusicManager::resumeMusic() {
    if (AudioSource* music = source()) music->setEnabled(true);
}

void MusicManager::changeMusic() {
    AudioSource* music = source();
    if (!music || songs.empty()) return;
    music->stop();
    currentSong = currentSong < static_cast<int>(songs.size()) - 1 ? currentSong + 1 : 0;
    music->clip = songs[static_cast<std::size_t>(currentSong)];
    // While the source is switched off only the choice of song changes; onUpdate starts it once
    // the source is on again.
    if (music->isActiveAndEnabled()) music->play();
}

void MusicManager::setVolume(float volume) {
    if (AudioSource* music = source()) music->volume = volume;
}

void SoundManager::bind(ClassBuilder<SoundManager>& b) {
    b.field("soundToPlay", &SoundManager::soundToPlay).operation("playSound", &SoundManager::playSound);
}

AudioSource* SoundManager::source() const { return object().component<AudioSource>(); }

void SoundManager::onCreated() { claimInstance(this); }

void SoundManager::onStarted() {
    object().keepAlive();
    // This sets the effects volume of the whole world's audio, not just that of the click's
    // source.
    audio(world()).setEffectsVolume(storedVolume(world(), false));
}

void SoundManager::onDestroyed() { releaseInstance(this); }

void SoundManager::playSound() {
    AudioSource* click = source();
    if (!click) return;
    click->clip = soundToPlay;
    click->play();  // replaces the click still sounding, if any
}

}  // namespace game
