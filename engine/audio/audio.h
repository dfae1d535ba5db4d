#pragma once
// Sound: WAV and Ogg Vorbis clips, sources on scene objects, one-shots at a point, and the
// system that keeps their time and feeds an output backend.
//
// The audio clock runs on unscaled frame time, so sounds keep playing while the
// game's time scale is 0, and stands still while the application is paused.
// Time is kept here, not by the output, so a game plays exactly the same
// (and reports the same plays) headless or with a sound device.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace engine {

class AudioBackend;

/// A sound file: a WAV file's PCM samples as stored, or an Ogg Vorbis file
/// kept compressed for the sound device to decode, with its format and length.
class AudioClip {
public:
    enum class Encoding { U8, S16, S32, F32, Vorbis };

    /// Parses a RIFF WAVE image (PCM 8, 16 or 32-bit or 32-bit float) or an Ogg
    /// Vorbis stream, mono or stereo; a Vorbis stream's length comes from its last
    /// page. Returns nothing, with a reason in error, for anything malformed,
    /// truncated or of an absurd size. name is kept for messages.
    static std::optional<AudioClip> parse(std::span<const std::uint8_t> bytes, const std::string& name, std::string& error);
    /// Reads and parses the file at path; files over 64 MiB are refused unread.
    static std::optional<AudioClip> load(const std::string& path, const std::string& name, std::string& error);

    /// The asset path it was loaded as, for messages.
    const std::string& name() const { return m_name; }
    /// Seconds of sound at pitch 1.
    double length() const { return static_cast<double>(m_frames) / m_sampleRate; }
    /// Frames per second.
    int sampleRate() const { return m_sampleRate; }
    /// 1 (mono) or 2 (stereo).
    int channels() const { return m_channels; }
    /// How each sample is stored.
    Encoding encoding() const { return m_encoding; }
    /// Sample frames (one sample per channel each).
    std::int64_t frames() const { return m_frames; }
    /// Interleaved little-endian samples, frames() * channels() of them; for
    /// Vorbis the whole Ogg file, which the sound device decodes.
    const std::vector<std::uint8_t>& samples() const { return m_samples; }

private:
    static std::optional<AudioClip> parseOgg(std::span<const std::uint8_t> bytes, const std::string& name, std::string& error);
    std::string m_name;
    int m_sampleRate = 44100;
    int m_channels = 1;
    Encoding m_encoding = Encoding::S16;
    std::int64_t m_frames = 0;
    std::vector<std::uint8_t> m_samples;
};

/// Plays a clip from its object. Disabling, deactivating or removing it stops it.
class AudioSource : public Component {
public:
    AssetRef clip;             // a WAV or Ogg Vorbis file under the data folder
    float volume = 1;          // 0..1; changes apply at once
    float pitch = 1;           // playback speed, 0.05..8; 2 is an octave up, in half the time
    bool loop = false;
    bool playOnAwake = false;  // plays each time it becomes enabled and active, scene load included
    bool spatial = false;      // fades with distance from the main camera and pans
    float minDistance = 1;     // metres: full volume up to here (spatial only)
    float maxDistance = 500;   // metres: silent from here on (spatial only)
    bool music = false;        // background music: the effects volume leaves it alone

    /// Registers the fields above, isPlaying and time (read-only), and the
    /// operations play, playOneShot, stop, pause and unpause.
    static void bind(ClassBuilder<AudioSource>& b);

    /// Plays clip from its start, replacing what this source was playing. Pitch
    /// and loop are taken now. A missing or broken clip is logged and stays silent.
    void play();
    /// Plays another clip over this source's own sound, at volume * volumeScale.
    void playOneShot(const AssetRef& oneShot, float volumeScale = 1);
    /// Stops everything this source plays, one-shots included.
    void stop();
    /// Holds the sound where it is; unpause carries on from there.
    void pause();
    /// Carries on from where pause held the sound.
    void unpause();
    /// True while the clip sounds: length / pitch seconds of audio clock after
    /// play, for ever when looping; false while paused.
    bool isPlaying() const;
    /// Seconds into the clip (at the clip's own speed); 0 when nothing plays.
    double time() const;

private:
    void onEnabled() override;
    void onDisabled() override;
    void playOneShotOperation(AssetRef oneShot) { playOneShot(oneShot); }
    std::uint64_t m_voice = 0;
};

/// Plays clip once at a world position, attenuated by its distance from the
/// main camera; volume 0..1. Lasts its length even if the scene changes.
void playClipAtPoint(World& world, const AssetRef& clip, glm::vec3 position, float volume = 1);

/// Volume factor at distance metres: 1 up to minDistance, then
/// minDistance / distance, and 0 from maxDistance on.
float distanceGain(float distance, float minDistance, float maxDistance);

/// One play, as asked for, whether it sounded or not.
struct PlayRecord {
    std::string clip;                // path under the data folder
    glm::vec3 position{0};           // world position of the one-shot or of the source's object
    float volume = 1;                // as asked, before distance attenuation
    float gain = 1;                  // as sent to the output, after attenuation
    float pitch = 1;
    bool loop = false;
    bool spatial = false;
    bool silent = false;             // clip missing or broken: nothing sounded
    Ref<AudioSource> source;         // empty for playClipAtPoint; null once removed
    std::string sourcePath;          // the source's object path, kept after removal
    double time = 0;                 // game time (scaled seconds) of the play
    std::int64_t frame = 0;
};

/// What the output is asked to do with one voice.
struct VoiceParams {
    float gain = 1;      // 0..1: volume times distance attenuation
    float pan = 0;       // -1 left .. 1 right
    float pitch = 1;
    bool loop = false;
    bool music = false;  // a music source, or a looping non-spatial one: kept on channels effects never take
};

/// A sound output. The system calls it from the frame loop only.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// Starts voice sounding clip from its beginning. The clip outlives the backend.
    virtual void start(std::uint64_t voice, const AudioClip& clip, const VoiceParams& params) = 0;
    /// New gain and pan for a sounding voice; unknown voices are ignored.
    virtual void change(std::uint64_t voice, const VoiceParams& params) = 0;
    /// Silences voice for good; unknown or finished voices are ignored.
    virtual void stop(std::uint64_t voice) = 0;
    /// Holds or releases one voice (a paused source).
    virtual void pauseVoice(std::uint64_t voice, bool paused) = 0;
    /// Holds or releases every voice, started later ones included (application pause).
    virtual void pauseAll(bool paused) = 0;
    /// The clock says voice has played to its end: an output that mixes lets
    /// its last samples ring out rather than cut them; by default it stops it.
    virtual void finished(std::uint64_t voice) { stop(voice); }
    /// Once a frame: the output reports what it has done since the last call.
    virtual void poll() {}
    /// Blocks until the output has mixed at least seconds more sound than at
    /// the last call, so that a run faster than real time never outruns what
    /// is heard. Returns at once on an output that mixes nothing.
    virtual void keepPace(double /*seconds*/) {}
};

/// The sound device through SDL2_mixer; defined by the application library
/// (engine_app), not the core. nullptr with a reason when no device opens.
std::unique_ptr<AudioBackend> makeDeviceAudioBackend(std::string& error);

/// The world's audio: clip cache, voices, audio clock and the play journal.
class AudioSystem : public System {
public:
    /// A system for world, which must outlive it; use audio(world) rather than this.
    explicit AudioSystem(World& world);
    ~AudioSystem() override;

    /// Replaces the output (nullptr: the silent null backend, the default).
    /// Sounding voices start again from their beginning on the new output.
    void setBackend(std::unique_ptr<AudioBackend> backend);
    /// False on the null backend.
    bool hasDevice() const { return m_hasDevice; }

    /// The clip at path under the data folder, loaded on first use and owned by
    /// the system for its life; nullptr, logged once per path, when unplayable.
    const AudioClip* clip(const AssetRef& ref);

    /// Holds or releases everything (the application went to the background).
    void setPaused(bool paused);
    /// World::applicationPause: holds or releases everything.
    void applicationPause(World&, bool paused) override { setPaused(paused); }
    /// Each frame: voices advance, finish, and follow their objects.
    void update(World&) override { sync(); }
    /// Waits until the output has mixed seconds more sound (see AudioBackend::keepPace).
    void keepPace(double seconds) { m_backend->keepPace(seconds); }
    /// True between setPaused(true) and setPaused(false).
    bool paused() const { return m_paused; }
    /// The player's volume for everything but music sources, 0..1; applies at once.
    void setEffectsVolume(float volume);
    float effectsVolume() const { return m_effectsVolume; }
    /// Seconds of unscaled frame time the audio clock has run since the system
    /// was attached, pauses left out.
    double clock();
    /// Voices sounding or source-paused now.
    int voiceCount();

    /// Every play since start-up or clearPlayed, oldest first; only the latest
    /// 4096 are kept.
    const std::deque<PlayRecord>& played() const { return m_played; }
    /// Forgets every play recorded so far.
    void clearPlayed() { m_played.clear(); }

private:
    friend class AudioSource;
    friend void playClipAtPoint(World&, const AssetRef&, glm::vec3, float);

    struct Voice {
        std::uint64_t id = 0;
        const AudioClip* clip = nullptr;
        Handle source;  // empty for playClipAtPoint
        glm::vec3 position{0};
        float volumeScale = 1;
        float pitch = 1;
        bool loop = false;
        bool held = false;  // source-paused
        double clipTime = 0;
        VoiceParams sent;
    };
    struct Listener {
        bool present = false;
        glm::vec3 position{0};
        glm::vec3 right{1, 0, 0};
    };

    void sync();
    std::uint64_t start(const AssetRef& clipRef, AudioSource* source, glm::vec3 position, float volumeScale, bool loop);
    Voice* voice(std::uint64_t id);
    void stopVoice(std::uint64_t id);
    void stopSource(Handle source);
    void holdVoice(std::uint64_t id, bool held);
    VoiceParams params(const Voice& v, const Listener& listener) const;
    Listener listener() const;

    World& m_world;
    std::unique_ptr<AudioBackend> m_backend;
    bool m_hasDevice = false;
    std::map<std::string, std::unique_ptr<AudioClip>> m_clips;  // null: refused
    std::vector<Voice> m_voices;
    std::deque<PlayRecord> m_played;
    std::uint64_t m_nextVoice = 1;
    std::int64_t m_syncedFrame = 0;
    double m_syncedTime = 0;
    double m_clock = 0;
    bool m_paused = false;
    float m_effectsVolume = 1;
};

/// The world's audio system, attached on first use.
AudioSystem& audio(World& world);

/// Registers AudioSource with the registry; once, at start-up.
void registerAudioComponents();

}  // namespace engine
