// The sound device through SDL2_mixer. Every voice is a chunk on a mixer
// channel; music keeps channels of its own so a burst of effects never cuts it.
// Pitch is played by resampling the clip into a pitched copy of the chunk.
// The mix is in 32-bit float, which sums without clipping, and goes through
// the peak limiter on its way out. The mixer counts the sample frames it has
// made, and each voice is marked with the frames it first and last sounded
// in, so the log says where in the output every sound begins and ends.

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/audio/audio.h"
#include "engine/audio/limiter.h"
#include "engine/log/log.h"
#include "engine/platform/mixer_library.h"

namespace engine {
namespace {

constexpr int kChannels = 32;
constexpr int kMusicChannels = 4;  // channels 0..3
constexpr int kMusicGroup = 1;
constexpr int kEffectGroup = 2;
// Pitched copies are made per 1% of pitch; idle ones go when there are many.
constexpr int kPitchSteps = 100;
constexpr std::size_t kMaxChunks = 48;
constexpr int kBufferFrames = 1024;
// A device that has mixed nothing for this long is not waited for again.
constexpr double kPaceTimeout = 5.0;
// How long a paced device, having mixed the frame's time, waits for the frame
// loop to take it; past that it runs on, as a device does while a scene loads.
constexpr double kHandOverTimeout = 0.1;

// SDL_mixer, loaded when the device first opens; set before any backend exists.
const MixerLibrary* mix = nullptr;

SDL_AudioFormat sdlFormat(AudioClip::Encoding e) {
    switch (e) {
        case AudioClip::Encoding::U8: return AUDIO_U8;
        case AudioClip::Encoding::S16: return AUDIO_S16LSB;
        case AudioClip::Encoding::S32: return AUDIO_S32LSB;
        case AudioClip::Encoding::F32: return AUDIO_F32LSB;
        case AudioClip::Encoding::Vorbis: break;  // decoded into the device's format first
    }
    return AUDIO_S16LSB;
}

std::string formatName(SDL_AudioFormat format) {
    return std::to_string(SDL_AUDIO_BITSIZE(format)) + (SDL_AUDIO_ISFLOAT(format) ? "-bit float" : "-bit integer");
}

class MixerBackend final : public AudioBackend {
public:
    MixerBackend(int rate, SDL_AudioFormat format, int channels, SDL_AudioDeviceID device)
        : m_device(device),
          m_rate(rate),
          m_format(format),
          m_channels(channels),
          m_frameBytes(std::max(1, SDL_AUDIO_BITSIZE(format) / 8 * channels)),
          m_limiter(rate, channels) {
        mix->AllocateChannels(kChannels);
        mix->ReserveChannels(kMusicChannels);
        mix->GroupChannels(0, kMusicChannels - 1, kMusicGroup);
        mix->GroupChannels(kMusicChannels, kChannels - 1, kEffectGroup);
        m_channelVoice.assign(kChannels, 0);
        for (Mark& mark : m_marks) mark.backend = this;
        mix->SetPostMix(&MixerBackend::postMix, this);
    }

    ~MixerBackend() override {
        if (m_holding) SDL_UnlockAudioDevice(m_device);
        mix->HaltChannel(-1);
        poll();
        for (auto& [key, chunk] : m_chunks) mix->FreeChunk(chunk.chunk);
        mix->CloseAudio();
        mix->SetPostMix(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Every buffer the device wrote went through the count, but for any
        // silence it wrote before the mixer started.
        log::info("sound device closed: " + std::to_string(m_mixed.load()) + " sample frames mixed");
    }

    void start(std::uint64_t voice, const AudioClip& clip, const VoiceParams& params) override {
        Mix_Chunk* chunk = chunkFor(clip, params.pitch);
        if (!chunk) return;
        const int group = params.music ? kMusicGroup : kEffectGroup;
        int channel = mix->GroupAvailable(group);
        if (channel < 0) channel = mix->GroupOldest(group);
        if (channel < 0) return;
        std::erase_if(m_voices, [channel](const auto& entry) { return entry.second.channel == channel; });
        // What the channel played ends here, and its effects with it.
        mix->HaltChannel(channel);
        tell(channel);
        Mark& mark = m_marks[static_cast<std::size_t>(channel)];
        mark.first = -1;
        mark.last = -1;
        mark.done = false;
        mark.buffer = -1;
        mark.within = 0;
        // The mix is set before the chunk plays, so that its first samples
        // already have it; a paused device lets nothing through.
        const bool held = m_paused;
        setMix(channel, params, held);
        mix->RegisterEffect(channel, &MixerBackend::markFrames, &MixerBackend::markDone, &mark);
        if (mix->PlayChannel(channel, chunk, params.loop ? -1 : 0) < 0) {
            log::warning("cannot play " + clip.name() + ": " + SDL_GetError());
            mix->UnregisterAllEffects(channel);
            return;
        }
        m_heard[static_cast<std::size_t>(channel)] = Heard{voice, clip.name(), false};
        m_channelVoice[static_cast<std::size_t>(channel)] = voice;
        m_voices[voice] = Playing{channel, chunk, false};
        if (held) {
            apply(m_voices[voice]);
            setMix(channel, params, false);
        }
    }

    void change(std::uint64_t voice, const VoiceParams& params) override {
        if (const Playing* p = owned(voice)) setMix(p->channel, params, false);
    }

    void stop(std::uint64_t voice) override {
        if (const Playing* p = owned(voice)) mix->HaltChannel(p->channel);
        m_voices.erase(voice);
    }

    void finished(std::uint64_t voice) override { m_voices.erase(voice); }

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

    void poll() override {
        for (int c = 0; c < kChannels; ++c) tell(c);
    }

    // The mixer runs only between frames: it is held for the frame itself,
    // so that the sounds a frame starts all begin in the same buffer.
    void keepPace(double seconds) override {
        if (m_paceLost || !(seconds > 0)) {
            release();
            return;
        }
        // A lead of more than a buffer (the device ran on while a scene
        // loaded) is not owed back: frames would then race through it.
        m_paceFrom = std::max(m_paceFrom, static_cast<double>(m_mixed.load() - kBufferFrames)) + seconds * m_rate;
        const auto target = static_cast<std::int64_t>(std::ceil(m_paceFrom));
        {
            std::lock_guard lock(m_paceMutex);
            m_paceTarget = target;
            m_taking = false;
        }
        release();
        {
            std::unique_lock lock(m_paceMutex);
            const bool mixed = m_paceChanged.wait_for(lock, std::chrono::duration<double>(kPaceTimeout),
                                                      [&] { return m_mixed.load() >= target; });
            // The device, waiting with the frame's time mixed, lets go for the frame loop.
            m_taking = true;
            m_handedOver.notify_all();
            if (!mixed) {
                m_paceTarget = 0;
                m_paceLost = true;
                log::warning("the sound device mixed nothing for five seconds; frames no longer wait for it");
                return;
            }
        }
        // Outside the pace lock: the mixer takes that one while holding the device.
        if (m_device) {
            SDL_LockAudioDevice(m_device);
            m_holding = true;
        }
    }

private:
    void release() {
        if (m_holding) SDL_UnlockAudioDevice(m_device);
        m_holding = false;
    }

    struct Playing {
        int channel;
        Mix_Chunk* chunk;
        bool held;
    };
    struct Chunk {
        std::vector<Uint8> pcm;  // the chunk points into this; it does not own it
        Mix_Chunk* chunk = nullptr;
    };
    // Where one channel's current chunk sounded in the output, in sample
    // frames since the device opened; written by the mixer.
    struct Mark {
        MixerBackend* backend = nullptr;
        std::atomic<std::int64_t> first{-1};  // the frame it began in
        std::atomic<std::int64_t> last{-1};   // the frame after the last one it sounded in
        std::atomic<bool> done{false};        // halted, or played to its end
        std::int64_t buffer = -1;             // mixer only: the buffer being mixed and
        int within = 0;                       // how far into it this chunk has got
    };
    // What the log has been told about one channel's voice (frame loop only).
    struct Heard {
        std::uint64_t voice = 0;
        std::string clip;
        bool begun = false;
    };

    // The mixer hands every channel's samples to its effects before adding
    // them to the buffer; the first such call is where the chunk begins.
    static void SDLCALL markFrames(int, void*, int bytes, void* data) {
        Mark& mark = *static_cast<Mark*>(data);
        const std::int64_t base = mark.backend->m_mixed.load();
        if (mark.buffer != base) {
            mark.buffer = base;
            mark.within = 0;
        }
        if (mark.first.load() < 0) mark.first = base + mark.within;
        mark.within += bytes / mark.backend->m_frameBytes;
        mark.last = base + mark.within;
    }

    static void SDLCALL markDone(int, void* data) { static_cast<Mark*>(data)->done = true; }

    static void SDLCALL postMix(void* data, Uint8* stream, int bytes) {
        auto& self = *static_cast<MixerBackend*>(data);
        const int frames = bytes / self.m_frameBytes;
        if (self.m_format == AUDIO_F32SYS) self.m_limiter.process(reinterpret_cast<float*>(stream), frames);
        std::unique_lock lock(self.m_paceMutex);
        self.m_mixed += frames;
        self.m_paceChanged.notify_all();
        // Paced, the device stops once it has mixed the frame's time, until the
        // frame loop has taken it: a busy machine that is slow to take it would
        // otherwise let the mix run ahead of the frames by several buffers.
        if (self.m_paceTarget > 0 && self.m_mixed.load() >= self.m_paceTarget)
            self.m_handedOver.wait_for(lock, std::chrono::duration<double>(kHandOverTimeout), [&] { return self.m_taking; });
    }

    // Logs where the channel's voice began and, once it is over, where it ended.
    void tell(int channel) {
        Heard& heard = m_heard[static_cast<std::size_t>(channel)];
        if (!heard.voice) return;
        const Mark& mark = m_marks[static_cast<std::size_t>(channel)];
        const bool done = mark.done.load();
        const std::int64_t first = mark.first.load();
        if (!heard.begun && first >= 0) {
            log::info("sound start " + heard.clip + " at sample " + std::to_string(first));
            heard.begun = true;
        }
        if (!done) return;
        if (heard.begun) log::info("sound end " + heard.clip + " at sample " + std::to_string(mark.last.load()));
        heard = Heard{};
    }

    // The voice's entry while its channel still plays it; channels are reused.
    Playing* owned(std::uint64_t voice) {
        auto it = m_voices.find(voice);
        if (it == m_voices.end()) return nullptr;
        Playing& p = it->second;
        if (m_channelVoice[static_cast<std::size_t>(p.channel)] != voice || !mix->Playing(p.channel) ||
            mix->GetChunk(p.channel) != p.chunk) {
            m_voices.erase(it);
            return nullptr;
        }
        return &p;
    }

    void apply(const Playing& p) {
        if (m_paused || p.held) mix->Pause(p.channel);
        else mix->Resume(p.channel);
    }

    static void setMix(int channel, const VoiceParams& params, bool silent) {
        const float gain = silent ? 0.0f : std::clamp(params.gain, 0.0f, 1.0f);
        mix->Volume(channel, static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
        const float pan = std::clamp(params.pan, -1.0f, 1.0f);
        // Centre is 255/255, which also drops the panning effect from the channel.
        const auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - pan)));
        const auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + pan)));
        mix->SetPanning(channel, left, right);
    }

    Mix_Chunk* chunkFor(const AudioClip& clip, float pitch) {
        const int step = std::max(1, static_cast<int>(std::lround(pitch * kPitchSteps)));
        const std::pair<const AudioClip*, int> key{&clip, step};
        if (auto it = m_chunks.find(key); it != m_chunks.end()) return it->second.chunk;
        if (m_chunks.size() >= kMaxChunks) dropIdleChunks();

        // An Ogg clip is decoded once by the mixer, into the device's own format.
        const bool vorbis = clip.encoding() == AudioClip::Encoding::Vorbis;
        const std::vector<Uint8>* in = vorbis ? decoded(clip) : &clip.samples();
        if (!in) return nullptr;
        // Reading the clip as if recorded at rate * pitch resamples it to that speed.
        const int rate = vorbis ? m_rate : clip.sampleRate();
        const int sourceRate = std::max(1, static_cast<int>(std::lround(rate * step / static_cast<double>(kPitchSteps))));
        SDL_AudioStream* stream = SDL_NewAudioStream(vorbis ? m_format : sdlFormat(clip.encoding()),
                                                     static_cast<Uint8>(vorbis ? m_channels : clip.channels()), sourceRate,
                                                     m_format, static_cast<Uint8>(m_channels), m_rate);
        if (!stream) {
            log::warning("cannot convert " + clip.name() + " for the sound device: " + SDL_GetError());
            return nullptr;
        }
        Chunk chunk;
        if (SDL_AudioStreamPut(stream, in->data(), static_cast<int>(in->size())) == 0 && SDL_AudioStreamFlush(stream) == 0) {
            chunk.pcm.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, chunk.pcm.data(), static_cast<int>(chunk.pcm.size()));
            chunk.pcm.resize(static_cast<std::size_t>(std::max(0, got)));
        }
        SDL_FreeAudioStream(stream);
        if (chunk.pcm.empty()) {
            log::warning("cannot convert " + clip.name() + " for the sound device");
            return nullptr;
        }
        chunk.chunk = mix->QuickLoad_RAW(chunk.pcm.data(), static_cast<Uint32>(chunk.pcm.size()));
        if (!chunk.chunk) {
            log::warning("cannot load " + clip.name() + " into the mixer: " + SDL_GetError());
            return nullptr;
        }
        return m_chunks.emplace(key, std::move(chunk)).first->second.chunk;
    }

    // The clip's Ogg file as the device's samples, kept for the backend's life; nullptr when it does not decode.
    const std::vector<Uint8>* decoded(const AudioClip& clip) {
        if (auto it = m_decoded.find(&clip); it != m_decoded.end()) return &it->second;
        const std::vector<std::uint8_t>& file = clip.samples();
        Mix_Chunk* whole = mix->LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
        if (!whole) {
            log::warning("cannot decode " + clip.name() + ": " + Mix_GetError());
            return nullptr;
        }
        std::vector<Uint8> pcm(whole->abuf, whole->abuf + whole->alen);
        mix->FreeChunk(whole);
        return &m_decoded.emplace(&clip, std::move(pcm)).first->second;
    }

    void dropIdleChunks() {
        std::vector<Mix_Chunk*> busy;
        for (int c = 0; c < kChannels; ++c)
            if (mix->Playing(c)) busy.push_back(mix->GetChunk(c));
        std::erase_if(m_chunks, [&](auto& entry) {
            if (std::find(busy.begin(), busy.end(), entry.second.chunk) != busy.end()) return false;
            mix->FreeChunk(entry.second.chunk);
            return true;
        });
    }

    SDL_AudioDeviceID m_device;  // the mixer's, 0 when it cannot be told apart
    bool m_holding = false;      // the frame loop holds the device (keepPace)
    int m_rate;
    SDL_AudioFormat m_format;
    int m_channels;
    int m_frameBytes;
    PeakLimiter m_limiter;  // mixer only
    bool m_paused = false;
    std::array<Mark, kChannels> m_marks;
    std::array<Heard, kChannels> m_heard;
    std::atomic<std::int64_t> m_mixed{0};  // sample frames mixed since the device opened
    std::mutex m_paceMutex;
    std::condition_variable m_paceChanged;
    std::condition_variable m_handedOver;  // the frame loop is about to take the device
    std::int64_t m_paceTarget = 0;         // under m_paceMutex: the mix the frame loop waits for; 0: none
    bool m_taking = false;                 // under m_paceMutex: the frame loop has its mix and takes the device
    double m_paceFrom = 0;
    bool m_paceLost = false;
    std::map<std::pair<const AudioClip*, int>, Chunk> m_chunks;
    std::map<const AudioClip*, std::vector<Uint8>> m_decoded;
    std::unordered_map<std::uint64_t, Playing> m_voices;
    std::vector<std::uint64_t> m_channelVoice;  // the last voice started on each channel
};


}  // namespace

std::unique_ptr<AudioBackend> makeDeviceAudioBackend(std::string& error) {
    mix = mixerLibrary(error);
    if (!mix) return nullptr;
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    if (mix->OpenAudio(44100, AUDIO_F32SYS, 2, kBufferFrames) != 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    mix->QuerySpec(&rate, &format, &channels);
    log::info(std::string("sound device open: ") + SDL_GetCurrentAudioDriver() + ", " + std::to_string(rate) + " Hz, " +
              std::to_string(channels) + " channels, " + formatName(format) + ", " + std::to_string(kBufferFrames) +
              "-frame buffers");
    // SDL_mixer does not say which device it opened; it is the one open output.
    SDL_AudioDeviceID device = 0;
    int open = 0;
    for (SDL_AudioDeviceID id = 1; id <= 32; ++id)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) {
            device = id;
            ++open;
        }
    return std::make_unique<MixerBackend>(rate, format, channels, open == 1 ? device : 0);
}

}  // namespace engine
