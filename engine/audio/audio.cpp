/*
 * Loads WAV and Ogg Vorbis clips and keeps track of the sounds playing in a world, passing them on
 * to an exchangeable audio backend. Sources and playClipAtPoint reach the world's AudioSystem
 * through audio, and start turns a request into a voice, with gain and pan worked out from the
 * main camera. Voices age by the world's unscaled time, not by what the backend reports, so
 * playback state is the same without a device. sync brings voices up to the current frame, and the
 * methods that start, stop or hold voices run it first.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Checked in load before the file is read, and again in parse for bytes that come from elsewhere.
constexpr std::size_t kMaxClipBytes = 64u << 20;
// Bounds the history of play requests in m_played; start drops the oldest when it is full.
constexpr std::size_t kMaxRecords = 4096;
// A floor above zero keeps clip time moving, so a voice that does not loop comes to its end: 1 s
// of sound at 0.05 lasts 20 s.
constexpr float kMinPitch = 0.05f;
constexpr float kMaxPitch = 8.0f;
// One-shots fade as a default spatial source does.
constexpr float kOneShotMinDistance = 1;
constexpr float kOneShotMaxDistance = 500;
// Full left or right would lose the other ear entirely; keep some of both.
constexpr float kPanWidth = 0.8f;

// Little-endian: the bytes 0x44 0xAC give 0xAC44, or 44100. Nothing here checks the range, so
// callers must know that the bytes exist.
std::uint16_t read16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit.
std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Whether the mixer can play a clip of this many channels at this rate; error says why not.
bool playableShape(int channels, std::uint32_t rate, std::string& error) {
    // The lower bound matters to the WAV reader too: with at least one channel the block size it
    // accepts is never zero, and it divides by that.
    if (channels < 1 || channels > 2) {
        error = "it has " + std::to_string(channels) + " channels; clips are mono or stereo";
        return false;
    }
    if (rate < 1000 || rate > 192000) {
        error = "its sample rate of " + std::to_string(rate) + " Hz is out of range";
        return false;
    }
    return true;
}

bool tagIs(std::span<const std::uint8_t> b, std::size_t at, const char* tag) { return std::memcmp(&b[at], tag, 4) == 0; }

// For error messages: unprintable bytes become '?', so a damaged tag cannot garble the log.
std::string tagText(std::span<const std::uint8_t> b, std::size_t at) {
    std::string s;
    for (std::size_t i = 0; i < 4; ++i) s += std::isprint(b[at + i]) ? static_cast<char>(b[at + i]) : '?';
    return s;
}

}  // namespace

// ---- Clips ----------------------------------------------------------------

std::optional<AudioClip> AudioClip::parse(std::span<const std::uint8_t> bytes, const std::string& name, std::string& error) {
    // Takes the format from the leading tag, not from a file name. On failure error holds a clause
    // beginning with "it" or "its", which the caller fits into its own message.
    if (bytes.size() > kMaxClipBytes) {
        error = "it is " + std::to_string(bytes.size()) + " bytes, more than the 64 MiB a clip may have";
        return std::nullopt;
    }
    if (bytes.size() >= 4 && tagIs(bytes, 0, "OggS")) return parseOgg(bytes, name, error);
    if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE")) {
        error = "it is not a RIFF WAVE or an Ogg Vorbis file";
        return std::nullopt;
    }
    // The declared size leaves out the first 8 bytes: a file of 144 bytes declares 136. At least
    // 12 bytes are known to exist here, so the subtraction cannot wrap.
    const std::size_t riffSize = read32(bytes, 4);
    if (riffSize < 4 || riffSize > bytes.size() - 8) {
        error = "it is truncated: the RIFF header declares " + std::to_string(riffSize) + " bytes, " +
                std::to_string(bytes.size() - 8) + " follow";
        return std::nullopt;
    }
    // Chunks are read up to the declared end; bytes after it are ignored.
    const std::size_t end = 8 + riffSize;

    AudioClip clip;
    clip.m_name = name;
    int blockAlign = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::size_t size = read32(bytes, at + 4);
        const std::size_t body = at + 8;
        // The loop condition puts body at or before end, so the subtraction cannot wrap however
        // large the declared size is.
        if (size > end - body) {
            error = "it is truncated: chunk '" + tagText(bytes, at) + "' declares " + std::to_string(size) + " bytes, " +
                    std::to_string(end - body) + " remain";
            return std::nullopt;
        }
        if (tagIs(bytes, at, "fmt ")) {
            if (size < 16) {
                error = "its format chunk is " + std::to_string(size) + " bytes, too short";
                return std::nullopt;
            }
            int tag = read16(bytes, body);
            const int channels = read16(bytes, body + 2);
            const std::uint32_t rate = read32(bytes, body + 4);
            blockAlign = read16(bytes, body + 12);
            const int bits = read16(bytes, body + 14);
            // The sub-format begins 24 bytes into the chunk, and the size test makes sure that it
            // is there to read.
            if (tag == 0xFFFE && size >= 40) tag = read16(bytes, body + 24);  // extensible: the sub-format says it
            if (tag == 1 && bits == 8) {
                clip.m_encoding = Encoding::U8;
            } else if (tag == 1 && bits == 16) {
                clip.m_encoding = Encoding::S16;
            } else if (tag == 1 && bits == 32) {
                clip.m_encoding = Encoding::S32;
            } else if (tag == 3 && bits == 32) {
                clip.m_encoding = Encoding::F32;
            } else {
                error = "its encoding (format " + std::to_string(tag) + ", " + std::to_string(bits) +
                        " bits) is not 8, 16 or 32-bit PCM or 32-bit float";
                return std::nullopt;
            }
            if (!playableShape(channels, rate, error)) return std::nullopt;
            // For 16-bit stereo this must be 2 * 16 / 8 = 4. Frames are counted with this number
            // below, so a wrong one would shift the sound.
            if (blockAlign != channels * bits / 8) {
                error = "its block size of " + std::to_string(blockAlign) + " bytes does not fit " +
                        std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
                return std::nullopt;
            }
            clip.m_channels = channels;
            clip.m_sampleRate = static_cast<int>(rate);
            haveFormat = true;
        } else if (tagIs(bytes, at, "data")) {
            // Without the format there is no block size yet to divide the data by.
            if (!haveFormat) {
                error = "its sound data comes before its format";
                return std::nullopt;
            }
            // A trailing partial frame is dropped: it cannot be played anyway.
            clip.m_frames = static_cast<std::int64_t>(size / static_cast<std::size_t>(blockAlign));
            // With 4-byte frames, 1003 bytes of data make 250 frames, of which 1000 bytes are
            // kept.
            const auto used = static_cast<std::size_t>(clip.m_frames) * static_cast<std::size_t>(blockAlign);
            // The samples are copied, so the clip does not depend on the caller's buffer.
            clip.m_samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(body + used));
            // The first data chunk ends the search; chunks after it are not looked at.
            return clip;
        }
        // RIFF pads chunks to an even length that the size does not count: a chunk of 5 bytes is
        // followed by one pad byte.
        at = body + size + (size & 1);
    }
    error = haveFormat ? "it has no sound data" : "it has no format chunk";
    return std::nullopt;
}

// Walks the stream's pages: the first packet is Vorbis's identification header
// (channels and rate), and the last page's granule position is the number of
// sample frames in the whole stream. Samples stay encoded.
std::optional<AudioClip> AudioClip::parseOgg(std::span<const std::uint8_t> bytes, const std::string& name,
                                             std::string& error) {
    // The fixed part of a page header; a table with one length byte per segment follows it.
    constexpr std::size_t kPageHeader = 27;
    std::size_t at = 0;
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    AudioClip clip;
    clip.m_name = name;
    clip.m_encoding = Encoding::Vorbis;
    bool identified = false;
    bool last = false;
    while (at < bytes.size()) {
        // Tested at the top of the loop, so a file that ends exactly with its last page passes.
        if (last) {
            error = "it has data after its last Ogg page";
            return std::nullopt;
        }
        if (bytes.size() - at < kPageHeader || !tagIs(bytes, at, "OggS") || bytes[at + 4] != 0) {
            error = "it has a broken Ogg page at byte " + std::to_string(at);
            return std::nullopt;
        }
        const std::uint8_t flags = bytes[at + 5];
        const std::uint64_t pageGranule = read32(bytes, at + 6) | (static_cast<std::uint64_t>(read32(bytes, at + 10)) << 32);
        const std::uint32_t pageSerial = read32(bytes, at + 14);
        const std::size_t segments = bytes[at + 26];
        if (bytes.size() - at - kPageHeader < segments) {
            error = "it is truncated in an Ogg page's header";
            return std::nullopt;
        }
        // The page's body length is the sum of the segment lengths, at most 255 * 255 = 65025
        // bytes.
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += bytes[at + kPageHeader + i];
        const std::size_t data = at + kPageHeader + segments;
        if (bytes.size() - data < body) {
            error = "it is truncated: an Ogg page declares " + std::to_string(body) + " bytes, " +
                    std::to_string(bytes.size() - data) + " remain";
            return std::nullopt;
        }
        if (at == 0) {
            // The first page sets the serial number that later pages must carry, so files that
            // interleave or chain several streams are refused.
            serial = pageSerial;
            // 0x01 "vorbis", version 0, channels, rate: 16 bytes at least.
            if (!(flags & 2) || body < 16 || bytes[data] != 1 || std::memcmp(&bytes[data + 1], "vorbis", 6) != 0 ||
                read32(bytes, data + 7) != 0) {
                error = "its Ogg stream is not Vorbis";
                return std::nullopt;
            }
            const int channels = bytes[data + 11];
            const std::uint32_t rate = read32(bytes, data + 12);
            if (!playableShape(channels, rate, error)) return std::nullopt;
            clip.m_channels = channels;
            clip.m_sampleRate = static_cast<int>(rate);
            identified = true;
        } else if (pageSerial != serial) {
            error = "it holds more than one Ogg stream";
            return std::nullopt;
        }
        // A page on which no packet ends says -1; it keeps the granule before it.
        if (pageGranule != ~std::uint64_t{0}) granule = pageGranule;
        last = (flags & 4) != 0;
        at = data + body;
    }
    // An unidentified stream here means that the loop never ran, because a bad first page has
    // already returned; hence "it is empty".
    if (!identified || !last) {
        error = identified ? "it is truncated: its Ogg stream has no last page" : "it is empty";
        return std::nullopt;
    }
    // More than a day of sound is no clip of this game's.
    if (granule == 0 || granule > static_cast<std::uint64_t>(clip.m_sampleRate) * 86400) {
        error = "its Ogg stream says it holds " + std::to_string(granule) + " sample frames";
        return std::nullopt;
    }
    clip.m_frames = static_cast<std::int64_t>(granule);
    // Unlike a WAV clip, which keeps the bare samples, this keeps the whole file with its pages,
    // as a Vorbis decoder needs them.
    clip.m_samples.assign(bytes.begin(), bytes.end());
    return clip;
}

std::optional<AudioClip> AudioClip::load(const std::string& path, const std::string& name, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Refuses a huge file before reading it. If the size cannot be had, as for a missing file, the
    // read below gives the reason.
    if (!ec && size > kMaxClipBytes) {
        error = "it is " + std::to_string(size) + " bytes, more than the 64 MiB a clip may have";
        return std::nullopt;
    }
    std::string text;
    std::string why;
    if (!readDataFile(path, text, why, kMaxClipBytes)) {
        error = "cannot read " + path + ": " + why;
        return std::nullopt;
    }
    return parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, name, error);
}

// Inverse-distance fade: with a minimum of 1, distance 4 gives 0.25. The maximum cuts to silence
// instead of fading out, and is tested first, so it wins where it lies below the minimum. The
// division is reached only with a distance above the minimum.
float distanceGain(float distance, float minDistance, float maxDistance) {
    if (distance >= maxDistance) return 0;
    if (distance <= minDistance) return 1;
    return minDistance / distance;
}

// ---- Sources --------------------------------------------------------------

void AudioSource::bind(ClassBuilder<AudioSource>& b) {
    b.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .field("music", &AudioSource::music)
        .readOnly("isPlaying", [](const AudioSource& a) { return a.isPlaying(); })
        .readOnly("time", [](const AudioSource& a) { return static_cast<float>(a.time()); })
        .operation("play", &AudioSource::play)
        .operation("playOneShot", &AudioSource::playOneShotOperation)
        .operation("stop", &AudioSource::stop)
        .operation("pause", &AudioSource::pause)
        .operation("unpause", &AudioSource::unpause);
}

// Restarts the source's main voice; its one-shots play on. If start finds nothing to sound,
// m_voice becomes 0 and the source counts as not playing.
void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        log::warning("AudioSource on " + object().path() + " is disabled or inactive; it does not play");
        return;
    }
    AudioSystem& system = audio(world());
    system.stopVoice(m_voice);
    m_voice = system.start(clip, this, object().position(), 1, loop);
}

// The voice's id is not kept, so pause, isPlaying and time do not cover one-shots. They still
// belong to the source, and stop ends them with the rest.
void AudioSource::playOneShot(const AssetRef& oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) {
        log::warning("AudioSource on " + object().path() + " is disabled or inactive; it does not play");
        return;
    }
    audio(world()).start(oneShot, this, object().position(), volumeScale, false);
}

// Looks the system up without audio(), which would create one just to stop nothing.
void AudioSource::stop() {
    if (auto* system = world().system<AudioSystem>()) system->stopSource(handle());
    m_voice = 0;
}

void AudioSource::pause() {
    if (auto* system = world().system<AudioSystem>()) system->holdVoice(m_voice, true);
}

void AudioSource::unpause() {
    if (auto* system = world().system<AudioSystem>()) system->holdVoice(m_voice, false);
}

// m_voice may name a voice that has ended. Syncing first drops finished voices, and the lookup
// then gives null. A voice held by pause does not count as playing, but one silenced by the
// system-wide pause does.
bool AudioSource::isPlaying() const {
    auto* system = world().system<AudioSystem>();
    if (!system || !m_voice) return false;
    system->sync();
    const AudioSystem::Voice* v = system->voice(m_voice);
    return v && !v->held;
}

// Seconds into the clip, scaled by pitch and wrapped by looping; 0 once the voice is gone.
double AudioSource::time() const {
    auto* system = world().system<AudioSystem>();
    if (!system || !m_voice) return 0;
    system->sync();
    const AudioSystem::Voice* v = system->voice(m_voice);
    return v ? v->clipTime : 0;
}

void AudioSource::onEnabled() {
    if (playOnAwake) play();
}

void AudioSource::onDisabled() { stop(); }


// With no source the voice stays where it started, at pitch 1, and is spatial.
void playClipAtPoint(World& world, const AssetRef& clip, glm::vec3 position, float volume) {
    audio(world).start(clip, nullptr, position, volume, false);
}

// ---- System ---------------------------------------------------------------

namespace {

// Stands in while there is no device, so m_backend is never null and its callers need no test.
class NullBackend final : public AudioBackend {
public:
    void start(std::uint64_t, const AudioClip&, const VoiceParams&) override {}
    void change(std::uint64_t, const VoiceParams&) override {}
    void stop(std::uint64_t) override {}
    void pauseVoice(std::uint64_t, bool) override {}
    void pauseAll(bool) override {}
};

// Null for an empty handle, and where the table yields no AudioSource for it. sync ends a voice
// whose source is no longer found.
AudioSource* sourceOf(Handle source) { return source ? dynamic_cast<AudioSource*>(componentTable().get(source)) : nullptr; }

// Spares the backend calls for differences too small to matter. Pitch and loop are left out
// because a voice keeps those it started with.
bool sameParams(const VoiceParams& a, const VoiceParams& b) {
    return std::abs(a.gain - b.gain) < 1e-4f && std::abs(a.pan - b.pan) < 1e-4f;
}

}  // namespace

// Starts from the present frame and time, so the first sync does not count the time the world ran
// before the system existed.
AudioSystem::AudioSystem(World& world)
    : m_world(world),
      m_backend(std::make_unique<NullBackend>()),
      m_syncedFrame(world.time().frameCount),
      m_syncedTime(world.time().unscaledTime) {}

AudioSystem::~AudioSystem() = default;

// Creates the system on first use. The reference is taken before the pointer moves into the world,
// which leaves the object itself in place.
AudioSystem& audio(World& world) {
    if (auto* system = world.system<AudioSystem>()) return *system;
    auto system = std::make_unique<AudioSystem>(world);
    AudioSystem& out = *system;
    world.addSystem(std::move(system));
    return out;
}

// Moves the running voices to another backend; null means no device. The old backend is told to
// stop them before it is replaced.
void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
    sync();
    for (const Voice& v : m_voices) m_backend->stop(v.id);
    // Must be read before the next line, which moves the pointer out and leaves it null.
    m_hasDevice = backend != nullptr;
    m_backend = backend ? std::move(backend) : std::make_unique<NullBackend>();
    if (m_paused) m_backend->pauseAll(true);
    for (Voice& v : m_voices) {
        // A backend's start takes no offset, so voices begin again on the new one and their clip
        // time must match.
        v.clipTime = 0;
        m_backend->start(v.id, *v.clip, v.sent);
        if (v.held) m_backend->pauseVoice(v.id, true);
    }
}

// Null means nothing to play. Clips sit behind pointers, so the address a voice holds stays good
// as the map grows.
const AudioClip* AudioSystem::clip(const AssetRef& ref) {
    if (ref.path.empty()) return nullptr;
    auto it = m_clips.find(ref.path);
    if (it != m_clips.end()) return it->second.get();
    std::string error;
    std::optional<AudioClip> loaded = AudioClip::load(m_world.dataDir() + "/" + ref.path, ref.path, error);
    if (!loaded) log::error("audio clip " + ref.path + " is refused: " + error + "; it plays silent");
    // The slot is made for a refused file too and stays null, so the file is not read again and
    // the error is logged once.
    auto& slot = m_clips[ref.path];
    if (loaded) slot = std::make_unique<AudioClip>(std::move(*loaded));
    return slot.get();
}

void AudioSystem::setPaused(bool paused) {
    // Time up to now is counted under the old state before the switch.
    sync();
    if (paused == m_paused) return;
    m_paused = paused;
    m_backend->pauseAll(paused);
}

void AudioSystem::setEffectsVolume(float volume) {
    // A NaN would pass through clamp, so anything not finite becomes full volume. Running voices
    // take up the new value when sync next works out their gain.
    m_effectsVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

double AudioSystem::clock() {
    sync();
    return m_clock;
}

int AudioSystem::voiceCount() {
    sync();
    return static_cast<int>(m_voices.size());
}

// Does its work once per frame, so repeated calls cost little. It drops voices that have ended or
// lost their source, ages the rest and sends changed gain and pan.
void AudioSystem::sync() {
    const Time& t = m_world.time();
    if (t.frameCount == m_syncedFrame) return;
    const double delta = std::max(0.0, t.unscaledTime - m_syncedTime);
    // Noted before the pause test, so time spent paused is swallowed and voices do not jump ahead
    // on resuming. The backend is polled while paused as well.
    m_syncedFrame = t.frameCount;
    m_syncedTime = t.unscaledTime;
    m_backend->poll();
    if (m_paused) return;
    m_clock += delta;
    const Listener here = listener();
    std::vector<Voice> kept;
    kept.reserve(m_voices.size());
    for (Voice& v : m_voices) {
        if (v.source) {
            const AudioSource* s = sourceOf(v.source);
            // Disabling or deactivating a source ends its voices, one-shots included.
            if (!s || !s->isActiveAndEnabled()) {
                m_backend->stop(v.id);
                continue;
            }
        }
        // A held voice does not age, but its gain and pan below still follow the listener.
        if (!v.held) {
            v.clipTime += delta * v.pitch;
            const double length = v.clip->length();
            if (v.clipTime >= length) {
                if (!v.loop) {
                    // A voice that ran out is reported as finished, while one cut short gets stop,
                    // so a backend can tell them apart.
                    m_backend->finished(v.id);
                    continue;
                }
                // One long frame may pass the end several times: 1.3 s into a 0.5 s loop becomes
                // 0.3. The length is above zero, since start takes only clips with frames.
                v.clipTime = std::fmod(v.clipTime, length);
            }
        }
        const VoiceParams now = params(v, here);
        if (!sameParams(now, v.sent)) m_backend->change(v.id, now);
        v.sent = now;
        kept.push_back(v);
    }
    m_voices = std::move(kept);
}

// Records each request, even one that makes no sound, and returns the voice's id, or 0 if there is
// none.
std::uint64_t AudioSystem::start(const AssetRef& clipRef, AudioSource* source, glm::vec3 position, float volumeScale,
                                 bool loop) {
    sync();
    const Time& t = m_world.time();
    PlayRecord entry;
    entry.clip = clipRef.path;
    entry.position = position;
    // The volume asked for, before distance and effects volume: a source at 0.5 with a scale of
    // 0.5 records 0.25. entry.gain holds the result after both.
    entry.volume = std::clamp(volumeScale, 0.0f, 1.0f) * (source ? std::clamp(source->volume, 0.0f, 1.0f) : 1.0f);
    // Pitch is fixed here for the voice's life, while params reads the source's volume anew at
    // each sync.
    entry.pitch = source ? std::clamp(source->pitch, kMinPitch, kMaxPitch) : 1.0f;
    entry.spatial = source ? source->spatial : true;
    entry.source = Ref<AudioSource>(source);
    entry.sourcePath = source ? source->object().path() : std::string();
    entry.time = t.time;
    entry.frame = t.frameCount;
    entry.loop = loop;

    const AudioClip* c = clip(clipRef);
    if (clipRef.path.empty())
        log::warning((source ? "AudioSource on " + entry.sourcePath : std::string("playClipAtPoint")) +
                     " has no clip to play");
    std::uint64_t id = 0;
    if (c && c->frames() > 0) {
        Voice v;
        // Ids only count up, so one kept from an ended voice does not match a later voice.
        v.id = id = m_nextVoice++;
        v.clip = c;
        v.source = source ? source->handle() : Handle{};
        v.position = position;
        v.volumeScale = std::clamp(volumeScale, 0.0f, 1.0f);
        v.pitch = entry.pitch;
        v.loop = entry.loop;
        // params reads the voice's source, position, scale, pitch and loop, so these must be set
        // first.
        v.sent = params(v, listener());
        m_backend->start(v.id, *c, v.sent);
        entry.gain = v.sent.gain;
        m_voices.push_back(v);
    } else {
        entry.silent = true;
        entry.gain = 0;
    }
    if (m_played.size() >= kMaxRecords) m_played.pop_front();
    m_played.push_back(std::move(entry));
    return id;
}

// Does not sync; callers do so beforehand. The pointer is into m_voices and holds only until a
// voice is added or removed or sync rebuilds the list.
AudioSystem::Voice* AudioSystem::voice(std::uint64_t id) {
    for (Voice& v : m_voices)
        if (v.id == id) return &v;
    return nullptr;
}

// An id whose voice has already ended is ignored, so callers may pass one they have kept.
void AudioSystem::stopVoice(std::uint64_t id) {
    sync();
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [id](const Voice& v) { return v.id == id; });
    if (it == m_voices.end()) return;
    m_backend->stop(id);
    m_voices.erase(it);
}

// Ends the source's main voice and its one-shots together, since both carry its handle.
void AudioSystem::stopSource(Handle source) {
    sync();
    std::erase_if(m_voices, [&](const Voice& v) {
        if (v.source != source) return false;
        m_backend->stop(v.id);
        return true;
    });
}

void AudioSystem::holdVoice(std::uint64_t id, bool held) {
    sync();
    Voice* v = voice(id);
    // Repeated calls with the same state do not reach the backend.
    if (!v || v->held == held) return;
    v->held = held;
    m_backend->pauseVoice(id, held);
}

// The main camera is the ear. Without one, present is not set, and params leaves out distance and
// pan.
AudioSystem::Listener AudioSystem::listener() const {
    Listener out;
    if (const Camera* camera = Camera::main(m_world)) {
        out.present = true;
        out.position = camera->object().position();
        out.right = camera->object().right();
    }
    return out;
}

VoiceParams AudioSystem::params(const Voice& v, const Listener& here) const {
    const AudioSource* s = sourceOf(v.source);
    VoiceParams p;
    p.pitch = v.pitch;
    p.loop = v.loop;
    const bool spatial = s ? s->spatial : true;
    const bool music = s && s->music;
    // A looping, non-spatial voice is marked as music for the backend, but only the source's own
    // music flag lifts it out of the effects volume on the next line.
    p.music = music || (v.loop && !spatial);
    // At source volume 0.5 and effects volume 0.4, an effect gets 0.2 and music 0.5, before
    // distance.
    p.gain = v.volumeScale * (s ? std::clamp(s->volume, 0.0f, 1.0f) : 1.0f) * (music ? 1.0f : m_effectsVolume);
    if (spatial && here.present) {
        // A voice with a source follows the object as it moves; without one it stays at its
        // starting point.
        const glm::vec3 at = s ? s->object().position() : v.position;
        const glm::vec3 offset = at - here.position;
        const float distance = glm::length(offset);
        p.gain *= s ? distanceGain(distance, s->minDistance, s->maxDistance)
                    : distanceGain(distance, kOneShotMinDistance, kOneShotMaxDistance);
        // A sound straight to the right gives a dot product of 1 and a pan of 0.8; one dead ahead
        // gives 0. Almost at the listener there is no direction to divide out, so pan is left
        // alone.
        if (distance > 1e-3f) p.pan = std::clamp(glm::dot(offset / distance, here.right), -1.0f, 1.0f) * kPanWidth;
    }
    return p;
}

void registerAudioComponents() {
    ENGINE_REGISTER(AudioSource);
}

}  // namespace engine
