// The sound device through SDL2_mixer. Every voice is a chunk on a mixer
// channel; music keeps channels of its own so a burst of effects never cuts it.
// Pitch is played by resampling the clip into a pitched copy of the chunk.

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/audio/audio.h"
#include "engine/log/log.h"

namespace engine {
namespace {

constexpr int kChannels = 32;
constexpr int kMusicChannels = 4;  // channels 0..3
constexpr int kMusicGroup = 1;
constexpr int kEffectGroup = 2;
// Pitched copies are made per 1% of pitch; idle ones go when there are many.
constexpr int kPitchSteps = 100;
constexpr std::size_t kMaxChunks = 48;

// The multi-byte formats are named as little-endian, so clip samples are read in that order on any
// machine. The return after the switch serves only a value outside the four cases.
SDL_AudioFormat sdlFormat(AudioClip::Encoding e) {
    switch (e) {
        case AudioClip::Encoding::U8: return AUDIO_U8;
        case AudioClip::Encoding::S16: return AUDIO_S16LSB;
        case AudioClip::Encoding::S32: return AUDIO_S32LSB;
        case AudioClip::Encoding::F32: return AUDIO_F32LSB;
    }
    return AUDIO_S16LSB;
}

// Turns voice numbers into mixer channels. m_voices maps a voice to its channel and m_channelVoice
// maps back; a voice is live only while both agree, which owned() checks before anything touches a
// channel.
class MixerBackend final : public AudioBackend {
public:
    MixerBackend(int rate, SDL_AudioFormat format, int channels) : m_rate(rate), m_format(format), m_channels(channels) {
        Mix_AllocateChannels(kChannels);
        Mix_ReserveChannels(kMusicChannels);
        Mix_GroupChannels(0, kMusicChannels - 1, kMusicGroup);
        Mix_GroupChannels(kMusicChannels, kChannels - 1, kEffectGroup);
        m_channelVoice.assign(kChannels, 0);
    }

    // Order matters: channels halt before their chunks are freed, and the chunks go while the
    // mixer is still open. The pcm vectors outlive this body, being members.
    ~MixerBackend() override {
        Mix_HaltChannel(-1);
        for (auto& [key, chunk] : m_chunks) Mix_FreeChunk(chunk.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void start(std::uint64_t voice, const AudioClip& clip, const VoiceParams& params) override {
        Mix_Chunk* chunk = chunkFor(clip, params.pitch);
        if (!chunk) return;
        const int group = params.music ? kMusicGroup : kEffectGroup;
        int channel = Mix_GroupAvailable(group);
        // With the group full, its oldest voice gives way: a fifth music voice replaces the oldest
        // of the four and leaves effects alone.
        if (channel < 0) channel = Mix_GroupOldest(group);
        if (channel < 0) return;
        // Finished voices leave their entries behind, so the channel's former one is dropped here.
        // This keeps at most one entry per channel in m_voices.
        std::erase_if(m_voices, [channel](const auto& entry) { return entry.second.channel == channel; });
        // Silent until paused or not, so a paused device lets nothing through.
        Mix_Volume(channel, 0);
        if (Mix_PlayChannel(channel, chunk, params.loop ? -1 : 0) < 0) {
            log::warning("cannot play " + clip.name() + ": " + Mix_GetError());
            return;
        }
        m_channelVoice[static_cast<std::size_t>(channel)] = voice;
        m_voices[voice] = Playing{channel, chunk, false};
        // Pauses the new voice at once if the device is paused; only then does setMix raise the
        // volume from 0.
        apply(m_voices[voice]);
        setMix(channel, params);
    }

    void change(std::uint64_t voice, const VoiceParams& params) override {
        if (const Playing* p = owned(voice)) setMix(p->channel, params);
    }

    void stop(std::uint64_t voice) override {
        if (const Playing* p = owned(voice)) Mix_HaltChannel(p->channel);
        m_voices.erase(voice);
    }

    void pauseVoice(std::uint64_t voice, bool paused) override {
        if (Playing* p = owned(voice)) {
            p->held = paused;
            apply(*p);
        }
    }

    // A voice paused on its own stays paused when the device resumes, since apply() looks at both
    // flags.
    void pauseAll(bool paused) override {
        m_paused = paused;
        // The numbers are copied first because owned() may erase entries, which would break a loop
        // running over m_voices itself.
        std::vector<std::uint64_t> voices;
        for (const auto& entry : m_voices) voices.push_back(entry.first);
        for (std::uint64_t voice : voices)
            if (const Playing* p = owned(voice)) apply(*p);
    }

private:
    struct Playing {
        int channel;
        Mix_Chunk* chunk;
        bool held;
    };
    struct Chunk {
        std::vector<Uint8> pcm;  // the chunk points into this; it does not own it
        Mix_Chunk* chunk = nullptr;
    };

    // The voice's entry while its channel still plays it; channels are reused.
    Playing* owned(std::uint64_t voice) {
        // An entry is stale once its channel was given to another voice, has finished, or holds
        // another chunk. Stale entries are erased here, so change, stop and pauseVoice do nothing
        // to a voice that has ended. A paused channel still counts as playing.
        auto it = m_voices.find(voice);
        if (it == m_voices.end()) return nullptr;
        Playing& p = it->second;
        if (m_channelVoice[static_cast<std::size_t>(p.channel)] != voice || !Mix_Playing(p.channel) ||
            Mix_GetChunk(p.channel) != p.chunk) {
            m_voices.erase(it);
            return nullptr;
        }
        return &p;
    }

    void apply(const Playing& p) {
        if (m_paused || p.held) Mix_Pause(p.channel);
        else Mix_Resume(p.channel);
    }

    // Gain 0.5 gives volume 64 of 128. Pan only lowers the far side: 0.5 gives left 128, right
    // 255, and -1 gives left 255, right 0.
    static void setMix(int channel, const VoiceParams& params) {
        Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(params.gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
        const float pan = std::clamp(params.pan, -1.0f, 1.0f);
        // Centre is 255/255, which also drops the panning effect from the channel.
        const auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - pan)));
        const auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + pan)));
        Mix_SetPanning(channel, left, right);
    }

    Mix_Chunk* chunkFor(const AudioClip& clip, float pitch) {
        // Pitches that round to the same percent share a chunk: 1.0 and 1.004 both give step 100.
        // Zero or negative pitch ends up at step 1.
        const int step = std::max(1, static_cast<int>(std::lround(pitch * kPitchSteps)));
        const std::pair<const AudioClip*, int> key{&clip, step};
        if (auto it = m_chunks.find(key); it != m_chunks.end()) return it->second.chunk;
        // At most 32 channels can hold a chunk, so a purge at 48 leaves no more than 32 and the
        // map never grows past 48.
        if (m_chunks.size() >= kMaxChunks) dropIdleChunks();

        // Reading the clip as if recorded at rate * pitch resamples it to that speed.
        const int sourceRate = std::max(1, static_cast<int>(std::lround(clip.sampleRate() * step / static_cast<double>(kPitchSteps))));
        // Converts sample format, channel count and rate in one pass. A 22050 Hz clip at step 150
        // is declared as 33075 Hz, so it comes out shorter and higher.
        SDL_AudioStream* stream = SDL_NewAudioStream(sdlFormat(clip.encoding()), static_cast<Uint8>(clip.channels()),
                                                     sourceRate, m_format, static_cast<Uint8>(m_channels), m_rate);
        if (!stream) {
            log::warning("cannot convert " + clip.name() + " for the sound device: " + SDL_GetError());
            return nullptr;
        }
        Chunk chunk;
        const auto& in = clip.samples();
        // The flush pushes out the tail the resampler holds back; without it the end of the clip
        // would be missing. Any failure leaves pcm empty, which is caught below.
        if (SDL_AudioStreamPut(stream, in.data(), static_cast<int>(in.size())) == 0 && SDL_AudioStreamFlush(stream) == 0) {
            chunk.pcm.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, chunk.pcm.data(), static_cast<int>(chunk.pcm.size()));
            chunk.pcm.resize(static_cast<std::size_t>(std::max(0, got)));
        }
        SDL_FreeAudioStream(stream);
        if (chunk.pcm.empty()) {
            log::warning("cannot convert " + clip.name() + " for the sound device");
            return nullptr;
        }
        chunk.chunk = Mix_QuickLoad_RAW(chunk.pcm.data(), static_cast<Uint32>(chunk.pcm.size()));
        if (!chunk.chunk) {
            log::warning("cannot load " + clip.name() + " into the mixer: " + Mix_GetError());
            return nullptr;
        }
        // Moving the chunk keeps the vector's buffer where it is, so the mixer's pointer into pcm
        // stays valid; a copy would leave it dangling.
        return m_chunks.emplace(key, std::move(chunk)).first->second.chunk;
    }

    // Frees each chunk that no channel is playing. Paused voices count as playing, so theirs
    // survive. The mixer's chunk is freed before erasing the entry releases the samples it points
    // to.
    void dropIdleChunks() {
        std::vector<Mix_Chunk*> busy;
        for (int c = 0; c < kChannels; ++c)
            if (Mix_Playing(c)) busy.push_back(Mix_GetChunk(c));
        std::erase_if(m_chunks, [&](auto& entry) {
            if (std::find(busy.begin(), busy.end(), entry.second.chunk) != busy.end()) return false;
            Mix_FreeChunk(entry.second.chunk);
            return true;
        });
    }

    int m_rate;
    SDL_AudioFormat m_format;
    int m_channels;
    bool m_paused = false;
    std::map<std::pair<const AudioClip*, int>, Chunk> m_chunks;
    std::unordered_map<std::uint64_t, Playing> m_voices;
    std::vector<std::uint64_t> m_channelVoice;  // the last voice started on each channel
};

}  // namespace

std::unique_ptr<AudioBackend> makeDeviceAudioBackend(std::string& error) {
    // SDL counts subsystem starts, so each successful one is matched by a quit, either on the
    // failure path below or in the backend's destructor.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // A buffer of 1024 sample frames at 44100 Hz is about 23 ms of sound.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    // The device may settle on another rate or channel count than requested, and chunkFor converts
    // clips to what is really open.
    Mix_QuerySpec(&rate, &format, &channels);
    log::info(std::string("sound device open: ") + SDL_GetCurrentAudioDriver() + ", " + std::to_string(rate) + " Hz, " +
              std::to_string(channels) + " channels");
    return std::make_unique<MixerBackend>(rate, format, channels);
}

}  // namespace engine
