// Audio: WAV clips, sources, one-shots and the audio clock, on the null
// backend and on a recording one. Clips are written by the tests themselves.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "tests/support.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Builds WAV and Ogg Vorbis images byte by byte and checks how the audio code parses, plays,
// records and reports them. Helpers write clips into a temporary data folder before a world is
// created over it, so the fixture's tests can name them by relative path. Those tests start
// sounds, step the world frame by frame, then read voice counts, play records, or the calls that a
// recording backend noted. The closing tests instead load the game's synthesised and shipped
// sounds from disk. Expected times rely on a default step lasting exactly this frame length.
constexpr float kFrame = 1.0f / 60.0f;

// Writes the low 16 bits, low byte first as RIFF requires, and drops higher bits. put32 builds on
// this order: 0x12345678 comes out as 78 56 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies exactly four characters without the terminator, so shorter names need their padding
// space, as in "fmt ".
void putTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Overwrites four bytes in place, low byte first, to corrupt or correct a size field in a finished
// image. The bounds are not checked: at + 3 must lie inside the vector.
void set32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A WAV image of silence; the data chunk starts at byte 44.
std::vector<std::uint8_t> wav(int rate, int channels, int bits, std::uint32_t frames, int format = 1) {
    // Bytes per sample frame across the channels: 16-bit stereo gives 2 * 16 / 8 = 4. Both the
    // byte rate and the data size are derived from it.
    const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
    const std::uint32_t data = frames * block;
    std::vector<std::uint8_t> out;
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36. The broken-file cases below patch fields at fixed
    // offsets, so this layout must not shift: channels at 22, rate at 24, block at 32, bits at 34,
    // data size at 40.
    put32(out, 36 + data);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, static_cast<std::uint32_t>(format));
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * block);
    put16(out, block);
    put16(out, static_cast<std::uint32_t>(bits));
    putTag(out, "data");
    put32(out, data);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 128; the wider formats are signed
    // or float and rest at 0.
    out.resize(out.size() + data, bits == 8 ? 128 : 0);
    return out;
}

// A RIFF WAVE file holding one empty chunk of the given tag.
std::vector<std::uint8_t> riffOf(const char* tag) {
    std::vector<std::uint8_t> out;
    putTag(out, "RIFF");
    // Counts the WAVE tag, the chunk tag and the chunk's zero size, 4 bytes each.
    put32(out, 12);
    putTag(out, "WAVE");
    putTag(out, tag);
    put32(out, 0);
    return out;
}

// Rounds to the nearest frame, so a product that lands just under a whole number does not lose
// one; 0.5 gives 22050 frames of 16-bit mono.
std::vector<std::uint8_t> seconds(double length) {
    return wav(44100, 1, 16, static_cast<std::uint32_t>(std::lround(length * 44100)));
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before a caller loads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A data folder of the tests' settings, an empty build list and clips made here.
std::string audioData() {
    // Runs while the fixture's base class is being constructed, so it may use no fixture member;
    // the folder must be complete before the world opens it.
    const std::string dir = tests::tempDir();
    fs::create_directories(dir + "/scenes");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/input.json", dir + "/input.json");
    std::ofstream(dir + "/scenes/build.json") << R"({ "scenes": [] })";
    writeFile(dir + "/audio/one.wav", seconds(1.0));
    writeFile(dir + "/audio/half.wav", seconds(0.5));
    return dir;
}

// Rounding matters here: kFrame as a float is slightly above 1/60, so 1.0 / kFrame is about
// 59.999997, and truncation would give 59 frames instead of 60.
int framesFor(double length) { return static_cast<int>(std::lround(length / kFrame)); }

// Gives each test its own world over a fresh audioData() folder, in which one.wav lasts 1 second
// and half.wav 0.5. Tests rely on those two lengths when they count frames.
class AudioTest : public ::testing::Test, public tests::WorldTest {
protected:
    AudioTest() : WorldTest(audioData()) {}

    // An active object holding a source of clip, set up before it is enabled.
    AudioSource& source(const std::string& clip, bool loop = false, float pitch = 1) {
        SceneObject* o = world().createObject("Speaker");
        // Adding the component to an active object would enable it with its fields still unset.
        // Activating last means that whatever happens on enabling sees the final clip, loop and
        // pitch.
        o->setActive(false);
        auto* s = o->addComponent<AudioSource>();
        s->clip = {clip};
        s->loop = loop;
        s->pitch = pitch;
        o->setActive(true);
        return *s;
    }

    // Puts a clip into the world's own data folder, so that name is also the path a source or
    // one-shot uses for it.
    void writeClip(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeFile(world().dataDir() + "/" + name, bytes);
    }

    // Supplies the listener from which spatial sounds are faded and panned. Tests that skip it get
    // the unfaded gain.
    Camera& camera(glm::vec3 at) {
        SceneObject* o = world().createObject("Eye");
        o->setTag("MainCamera");
        o->setPosition(at);
        return *o->addComponent<Camera>();
    }
};

// ---- Clips ----------------------------------------------------------------

TEST(AudioClip, LengthComesFromTheHeader) {
    struct Case {
        int rate, channels, bits, format;
        std::uint32_t frames;
        double length;
        AudioClip::Encoding encoding;
    };
    // Lengths are frames over rate, such as 11025 / 22050 = 0.5, whatever the channel count.
    // Format 1 is integer PCM and 3 is float, so the two 32-bit rows differ only by that field in
    // how they must be classified.
    const Case cases[] = {
        {44100, 1, 16, 1, 44100, 1.0, AudioClip::Encoding::S16},
        {22050, 2, 16, 1, 11025, 0.5, AudioClip::Encoding::S16},
        {8000, 1, 8, 1, 2000, 0.25, AudioClip::Encoding::U8},
        {48000, 2, 32, 3, 72000, 1.5, AudioClip::Encoding::F32},
        {96000, 1, 32, 1, 9600, 0.1, AudioClip::Encoding::S32},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto clip = AudioClip::parse(wav(c.rate, c.channels, c.bits, c.frames, c.format), "t.wav", error);
        ASSERT_TRUE(clip) << c.rate << " Hz, " << c.bits << " bits: " << error;
        EXPECT_DOUBLE_EQ(clip->length(), c.length);
        EXPECT_EQ(clip->sampleRate(), c.rate);
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->encoding(), c.encoding);
        // The sample bytes must exclude the header: for the stereo float row, 72000 * 2 * 32 / 8 =
        // 576000.
        EXPECT_EQ(clip->samples().size(), static_cast<std::size_t>(c.frames) * c.channels * c.bits / 8);
    }
}

TEST(AudioClip, SkipsOtherChunksAndDropsAPartialFrame) {
    std::vector<std::uint8_t> bytes = wav(1000, 2, 16, 10);
    // A LIST chunk of odd size (so padded) between fmt and data, and three stray data bytes.
    std::vector<std::uint8_t> list;
    putTag(list, "LIST");
    // The declared size is 3 although 4 bytes follow, because RIFF pads odd chunks without
    // counting the pad. A reader that forgets the pad looks for the next chunk one byte too early.
    put32(list, 3);
    list.insert(list.end(), {'a', 'b', 'c', 0});
    // Offset 36 is where the data chunk began, just behind the format chunk. The 12 inserted bytes
    // move its size field from 40 to 52, hence the 40 + list.size() below.
    bytes.insert(bytes.begin() + 36, list.begin(), list.end());
    // 40 bytes of real frames plus the 3 strays. At 4 bytes a frame, 43 holds 10 whole frames with
    // 3 bytes left over, which must not count towards the length.
    set32(bytes, 40 + list.size(), 43);
    bytes.insert(bytes.end(), {1, 2, 3});
    // The file has grown, so the RIFF size is set again; left stale, it would no longer match the
    // file.
    set32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
    std::string error;
    const auto clip = AudioClip::parse(bytes, "t.wav", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frames(), 10);
    EXPECT_DOUBLE_EQ(clip->length(), 0.01);
}

TEST(AudioClip, RefusesBrokenFilesWithAReason) {
    const std::vector<std::uint8_t> good = wav(44100, 1, 16, 100);
    // Applies one change to a fresh copy of the good image, so each case breaks a single thing and
    // its reason can come from nothing else.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The huge sizes lie close to the 32-bit limit, where adding an offset in 32 bits would wrap
    // round and look small. "data first" renames the format chunk, so the data chunk is met with
    // no format known; "no data" renames the data chunk instead.
    const Case cases[] = {
        {"empty", {}, "not a RIFF WAVE"},
        {"garbage", std::vector<std::uint8_t>(300, 0x5A), "not a RIFF WAVE"},
        {"not wave", with([](auto& b) { std::memcpy(&b[8], "AVI ", 4); }), "not a RIFF WAVE"},
        {"cut short", with([](auto& b) { b.resize(b.size() / 2); }), "truncated"},
        {"huge data size", with([](auto& b) { set32(b, 40, 0xFFFFFFF0u); }), "truncated: chunk 'data' declares 4294967280"},
        {"huge riff size", with([](auto& b) { set32(b, 4, 0x7FFFFFFFu); }), "truncated: the RIFF header"},
        {"short format", with([](auto& b) { set32(b, 16, 8); }), "too short"},
        {"compressed", with([](auto& b) { b[20] = 2; }), "encoding"},
        {"24-bit", with([](auto& b) { b[34] = 24; }), "encoding"},
        {"six channels", with([](auto& b) { b[22] = 6; }), "channels"},
        {"no rate", with([](auto& b) { set32(b, 24, 0); }), "sample rate"},
        {"bad block", with([](auto& b) { b[32] = 3; }), "block size"},
        {"data first", with([](auto& b) { std::memcpy(&b[12], "junk", 4); }), "comes before its format"},
        {"no format", riffOf("junk"), "no format chunk"},
        {"no data", with([](auto& b) { std::memcpy(&b[36], "junk", 4); }), "no sound data"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioClip::parse(c.bytes, "t.wav", error)) << c.what;
        // Only a fragment of the message is matched, so the wording around it can change freely,
        // but these fragments must stay in the parser's errors.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// An Ogg stream of pages, each of flags (2 first, 4 last), granule position and
// body; the first page's body is Vorbis's identification header. Checksums are
// left 0: the decoder checks them, the length reader has no need to.
struct OggPage {
    std::uint8_t flags;
    // For Vorbis, the number of sample frames complete by the end of this page. All bits set means
    // that no packet ends on the page, so the value is no position.
    std::uint64_t granule;
    std::vector<std::uint8_t> body;
    // Identifies the logical stream. Pages share the default unless a case sets another, as "two
    // streams" does to mix two in one file.
    std::uint32_t serial = 7;
};

// Fills in only the packet type, the codec name, the channel count and the rate. The other bytes
// up to the fixed 30-byte length stay zero, so this serves the header reader and not a decoder.
std::vector<std::uint8_t> vorbisId(int channels, std::uint32_t rate) {
    std::vector<std::uint8_t> b{1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, static_cast<std::uint8_t>(channels)};
    put32(b, rate);
    b.resize(30, 0);
    return b;
}

std::vector<std::uint8_t> ogg(const std::vector<OggPage>& pages) {
    std::vector<std::uint8_t> out;
    std::uint32_t sequence = 0;
    for (const OggPage& p : pages) {
        putTag(out, "OggS");
        out.push_back(0);
        out.push_back(p.flags);
        put32(out, static_cast<std::uint32_t>(p.granule));
        put32(out, static_cast<std::uint32_t>(p.granule >> 32));
        put32(out, p.serial);
        put32(out, sequence++);
        put32(out, 0);
        // Ogg stores a body's length as a run of 255s closed by a smaller value: 600 bytes become
        // 255, 255, 90, and 510 become 255, 255, 0. The closing entry is needed even when it is
        // zero, as it ends the packet. The entry count must fit in one byte, so a body may hold at
        // most 65024 bytes.
        std::vector<std::uint8_t> lacing(p.body.size() / 255, 255);
        lacing.push_back(static_cast<std::uint8_t>(p.body.size() % 255));
        out.push_back(static_cast<std::uint8_t>(lacing.size()));
        out.insert(out.end(), lacing.begin(), lacing.end());
        out.insert(out.end(), p.body.begin(), p.body.end());
    }
    return out;
}

TEST(AudioClip, OggVorbisLengthComesFromTheLastPage) {
    const std::vector<std::uint8_t> audio(600, 0x33);
    // The page before the last carries the "no position" granule, which must not be taken for a
    // length. The last page's 33075 frames at 22050 Hz give the 1.5 seconds expected below.
    const std::vector<std::uint8_t> stream = ogg({{2, 0, vorbisId(1, 22050)}, {0, 0, {5, 'v'}},
                                                  {0, 11025, audio}, {0, ~std::uint64_t{0}, audio}, {4, 33075, audio}});
    std::string error;
    const auto clip = AudioClip::parse(stream, "t.ogg", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->encoding(), AudioClip::Encoding::Vorbis);
    EXPECT_EQ(clip->frames(), 33075);
    EXPECT_DOUBLE_EQ(clip->length(), 1.5);
    EXPECT_EQ(clip->sampleRate(), 22050);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->samples(), stream) << "the file is kept whole for the sound device to decode";

    auto with = [&](std::vector<OggPage> pages) { return ogg(pages); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Removes 100 bytes of the last page's body while its lacing still promises 600.
    const std::vector<std::uint8_t> cut(stream.begin(), stream.end() - 100);
    const Case cases[] = {
        {"cut short", cut, "truncated"},
        {"no last page", with({{2, 0, vorbisId(1, 22050)}, {0, 500, audio}}), "no last page"},
        {"after the last page", with({{2, 0, vorbisId(1, 22050)}, {4, 500, audio}, {0, 900, audio}}), "after its last"},
        {"two streams", with({{2, 0, vorbisId(2, 44100)}, {4, 500, audio, 8}}), "more than one"},
        {"not vorbis", with({{2, 0, {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0, 0, 0, 0}}, {4, 9, audio}}), "not Vorbis"},
        {"six channels", with({{2, 0, vorbisId(6, 44100)}, {4, 500, audio}}), "channels"},
        {"no rate", with({{2, 0, vorbisId(1, 0)}, {4, 500, audio}}), "sample rate"},
        {"no frames", with({{2, 0, vorbisId(1, 8000)}, {4, 0, audio}}), "sample frames"},
        {"a year of sound", with({{2, 0, vorbisId(1, 8000)}, {4, 8000ull * 86400 * 365, audio}}), "sample frames"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(AudioClip::parse(c.bytes, "t.ogg", error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::vector<std::uint8_t> garbled = stream;
    // The last page is 27 fixed header bytes, 3 lacing entries and a 600-byte body, so this spot
    // is its "OggS" mark. The pages before it stay intact, so the error must come from walking on
    // to the final page.
    std::memcpy(&garbled[stream.size() - 600 - 30], "XXXX", 4);
    EXPECT_FALSE(AudioClip::parse(garbled, "t.ogg", error));
    EXPECT_NE(error.find("broken Ogg page"), std::string::npos) << error;
}

TEST(AudioClip, RefusesAnAbsurdFileWithoutReadingIt) {
    const std::string path = tests::tempDir() + "/huge.wav";
    writeFile(path, wav(44100, 1, 16, 10));
    // One MiB over the limit. The header still describes a valid ten-frame clip, so the refusal
    // has to come from the file's size.
    fs::resize_file(path, 65u << 20);  // sparse: nothing is written
    std::string error;
    EXPECT_FALSE(AudioClip::load(path, "huge.wav", error));
    EXPECT_NE(error.find("more than the 64 MiB"), std::string::npos) << error;
    EXPECT_FALSE(AudioClip::load(path + ".missing", "missing.wav", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(AudioClip, DistanceGain) {
    // Full gain up to the minimum distance, then minimum over distance: 2 gives 1 / 2 and 10 gives
    // 1 / 10. At the maximum the gain cuts to 0 and does not fade there: 499 still yields 1 / 499.
    const struct {
        float distance, gain;
    } cases[] = {{0, 1}, {0.5f, 1}, {1, 1}, {2, 0.5f}, {10, 0.1f}, {499, 1 / 499.0f}, {500, 0}, {1e6f, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(distanceGain(c.distance, 1, 500), c.gain) << c.distance;
}

// ---- Sources --------------------------------------------------------------

TEST_F(AudioTest, SourcePlaysForItsLengthOverPitch) {
    const struct {
        float pitch;
        double heard;
    } cases[] = {{1, 1.0}, {2, 0.5}, {0.5f, 2.0}, {4, 0.25}};
    for (const auto& c : cases) {
        AudioSource& s = source("audio/one.wav", false, c.pitch);
        s.play();
        EXPECT_TRUE(s.isPlaying()) << c.pitch;
        // Stops one frame short of the end: at pitch 2 that is 29 frames, with a clip position of
        // (0.5 - 1/60) * 2, about 0.967. The two steps that follow leave a frame of slack for
        // rounding in the accumulated time.
        step(framesFor(c.heard) - 1);
        EXPECT_TRUE(s.isPlaying()) << c.pitch;
        EXPECT_NEAR(s.time(), (c.heard - kFrame) * c.pitch, 1e-4) << c.pitch;
        step(2);
        EXPECT_FALSE(s.isPlaying()) << c.pitch;
        EXPECT_EQ(s.time(), 0) << c.pitch;
    }
    EXPECT_EQ(audio(world()).voiceCount(), 0);
}

TEST_F(AudioTest, LoopKeepsPlayingAndWraps) {
    AudioSource& s = source("audio/half.wav", true);
    s.play();
    step(framesFor(3.25));
    EXPECT_TRUE(s.isPlaying());
    // 3.25 seconds of a half-second loop is six full rounds plus 0.25.
    EXPECT_NEAR(s.time(), 0.25, 1e-4);
    EXPECT_TRUE(audio(world()).played().back().loop);
}

TEST_F(AudioTest, StopDisableDeactivateAndRemovalSilenceTheSource) {
    const struct {
        const char* how;
        void (*silence)(AudioSource&);
    } cases[] = {
        {"stop", [](AudioSource& s) { s.stop(); }},
        {"disable", [](AudioSource& s) { s.setEnabled(false); }},
        {"deactivate", [](AudioSource& s) { s.object().setActive(false); }},
        {"remove now", [](AudioSource& s) { s.world().destroyNow(&s.object()); }},
        {"remove at frame end", [](AudioSource& s) { s.world().destroy(&s.object()); }},
    };
    for (const auto& c : cases) {
        AudioSource& s = source("audio/one.wav", true);
        s.playOneShot({"audio/half.wav"});
        s.play();
        // Ten frames plus the two after silencing are far less than the one-shot's 30, so a voice
        // count of 0 cannot come from the sound ending by itself.
        step(10);
        // Two of the cases destroy the object, so s must not be used after this call; the check
        // asks the audio system instead.
        c.silence(s);
        step(2);
        EXPECT_EQ(audio(world()).voiceCount(), 0) << c.how;
    }
    // A stopped source stays stopped when enabled again.
    AudioSource& s = source("audio/one.wav");
    s.play();
    s.setEnabled(false);
    s.setEnabled(true);
    step(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeItIsEnabled) {
    SceneObject* o = world().createObject("Jukebox");
    o->setActive(false);
    auto* s = o->addComponent<AudioSource>();
    s->clip = {"audio/one.wav"};
    s->playOnAwake = true;
    o->setActive(true);
    EXPECT_TRUE(s->isPlaying());
    // Outlasts the one-second clip, so the second enabling starts a source that has already
    // finished, and the play log ends with exactly two entries.
    step(framesFor(1.5));
    EXPECT_FALSE(s->isPlaying());
    s->setEnabled(false);
    s->setEnabled(true);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(audio(world()).played().size(), 2u);
}

TEST_F(AudioTest, TemplateFieldsAndOperationsGoThroughTheRegistry) {
    std::ofstream(world().dataDir() + "/radio.json") << R"({ "objects": [ { "name": "Radio", "components": [
        { "AudioSource": { "clip": "audio/half.wav", "volume": 0.25, "pitch": 2, "loop": true,
                           "playOnAwake": true, "spatial": true, "minDistance": 2, "maxDistance": 40 } } ] } ] })";
    SceneObject* radio = world().spawn(AssetRef{"radio.json"}, {3, 0, 4}, {1, 0, 0, 0});
    ASSERT_NE(radio, nullptr);
    auto* s = radio->component<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isPlaying());
    const PlayRecord& r = audio(world()).played().back();
    EXPECT_EQ(r.clip, "audio/half.wav");
    EXPECT_FLOAT_EQ(r.volume, 0.25f);
    EXPECT_FLOAT_EQ(r.pitch, 2);
    EXPECT_TRUE(r.loop);
    EXPECT_TRUE(r.spatial);
    EXPECT_EQ(r.source.get(), s);
    EXPECT_EQ(r.sourcePath, "Radio");
    EXPECT_EQ(r.position, glm::vec3(3, 0, 4));

    // The operations are looked up by name, as data-driven callers would do it, so renaming one
    // breaks this test even if the C++ method still works.
    s->classInfo().operation("stop")->call(*s, {});
    EXPECT_FALSE(s->isPlaying());
    s->classInfo().operation("play")->call(*s, {});
    EXPECT_TRUE(s->isPlaying());
    s->classInfo().operation("playOneShot")->call(*s, Value(AssetRef{"audio/one.wav"}));
    // One voice for the restarted source and one for the one-shot, which does not inherit the
    // source's loop flag.
    EXPECT_EQ(audio(world()).voiceCount(), 2);
    EXPECT_FALSE(audio(world()).played().back().loop);
}

TEST_F(AudioTest, PausedSourceHoldsItsPlace) {
    AudioSource& s = source("audio/one.wav");
    s.play();
    step(framesFor(0.25));
    s.pause();
    EXPECT_FALSE(s.isPlaying());
    // Five seconds is well beyond the clip's length, so a pause that let the position run on would
    // have ended it. After unpausing, exactly the remaining 0.75 seconds must be heard.
    step(framesFor(5));
    EXPECT_NEAR(s.time(), 0.25, 1e-4);
    s.unpause();
    EXPECT_TRUE(s.isPlaying());
    step(framesFor(0.75) - 1);
    EXPECT_TRUE(s.isPlaying());
    step(2);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, AudioRunsOnFrameTimeWhileGameTimeStands) {
    AudioSource& s = source("audio/one.wav");
    // Game time stands still at scale 0, yet the clip must end after its normal second, as audio
    // advances by unscaled frame time.
    world().time().timeScale = 0;
    s.play();
    step(framesFor(1) - 1);
    EXPECT_TRUE(s.isPlaying());
    step(2);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(world().time().time, 0);
}

TEST_F(AudioTest, ApplicationPauseHoldsEverything) {
    AudioSource& s = source("audio/one.wav");
    s.play();
    playClipAtPoint(world(), {"audio/one.wav"}, {0, 0, 0}, 1);
    step(framesFor(0.5));
    const double before = audio(world()).clock();
    world().applicationPause(true);
    EXPECT_TRUE(audio(world()).paused());
    // Steps go on during the application pause, but neither the clock nor the two voices may move.
    // Both then have half a second left and end together.
    step(framesFor(10));
    EXPECT_DOUBLE_EQ(audio(world()).clock(), before);
    EXPECT_NEAR(s.time(), 0.5, 1e-4);
    EXPECT_EQ(audio(world()).voiceCount(), 2);
    world().applicationPause(false);
    step(framesFor(0.5) - 1);
    EXPECT_EQ(audio(world()).voiceCount(), 2);
    step(2);
    EXPECT_EQ(audio(world()).voiceCount(), 0);
}

// ---- One-shots ------------------------------------------------------------

TEST_F(AudioTest, OneShotsAreRecordedWithPositionAndVolume) {
    step(5);
    world().time().timeScale = 0.5f;
    step(1);
    playClipAtPoint(world(), {"audio/half.wav"}, {1, 2, 3}, 0.4f);
    playClipAtPoint(world(), {"audio/one.wav"}, {0, 0, -7}, 3.0f);
    const auto& played = audio(world()).played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].clip, "audio/half.wav");
    EXPECT_EQ(played[0].position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(played[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(played[0].gain, 0.4f);  // no camera: no listener to fade from
    EXPECT_FALSE(played[0].source);
    // Five full-speed frames and one at half speed: the record's frame number is 6, while its time
    // is in game time and so counts 5.5 frames.
    EXPECT_EQ(played[0].frame, 6);
    EXPECT_NEAR(played[0].time, 5 * kFrame + 0.5 * kFrame, 1e-6);
    EXPECT_FLOAT_EQ(played[1].volume, 1);  // clamped
    EXPECT_EQ(audio(world()).voiceCount(), 2);
    // 31 frames end the half-second sound only. The next 30 make 61 in total, just past the
    // one-second sound's 60.
    step(framesFor(0.5) + 1);
    EXPECT_EQ(audio(world()).voiceCount(), 1);
    step(framesFor(0.5));
    EXPECT_EQ(audio(world()).voiceCount(), 0);
}

TEST_F(AudioTest, OneShotsOutliveTheirSceneObjects) {
    SceneObject* o = world().createObject("Bottle");
    playClipAtPoint(world(), {"audio/one.wav"}, o->position(), 1);
    world().destroyNow(o);
    // Half of the clip's length, so the voice must still be there though the object whose position
    // it took is gone.
    step(framesFor(0.5));
    EXPECT_EQ(audio(world()).voiceCount(), 1);
}

// ---- Outputs ----------------------------------------------------------------

// What the system asked of the output; shared, as the world outlives each test body.
struct Heard {
    std::vector<std::string> calls;
    // Filled by starts and changes only, so its indices do not line up with those of calls.
    std::vector<VoiceParams> params;
};

// Turns each backend call into a line of text, so a test can compare the whole sequence at once.
// The audio system owns the recorder and may drop it; the shared Heard keeps the notes readable
// afterwards.
class Recorder : public AudioBackend {
public:
    explicit Recorder(std::shared_ptr<Heard> heard) : m_heard(std::move(heard)) {}
    void start(std::uint64_t v, const AudioClip& clip, const VoiceParams& p) override {
        note("start " + std::to_string(v) + " " + clip.name() + (p.music ? " music" : "") + (p.loop ? " loop" : ""));
        m_heard->params.push_back(p);
    }
    void change(std::uint64_t v, const VoiceParams& p) override {
        note("change " + std::to_string(v));
        m_heard->params.push_back(p);
    }
    void stop(std::uint64_t v) override { note("stop " + std::to_string(v)); }
    // Holding one voice and pausing the whole output are noted in different words, so a test can
    // tell a source's pause from the application's.
    void pauseVoice(std::uint64_t v, bool paused) override { note((paused ? "hold " : "release ") + std::to_string(v)); }
    void pauseAll(bool paused) override { note(paused ? "pause all" : "resume all"); }

private:
    void note(std::string call) { m_heard->calls.push_back(std::move(call)); }
    std::shared_ptr<Heard> m_heard;
};

// Installs a recorder in place of the current backend. Tests call it before playing anything, so
// the notes include every start.
std::shared_ptr<Heard> listen(World& world) {
    auto heard = std::make_shared<Heard>();
    audio(world).setBackend(std::make_unique<Recorder>(heard));
    return heard;
}

TEST_F(AudioTest, TheOutputHearsStartsChangesPausesAndStops) {
    const auto heard = listen(world());
    const auto& calls = heard->calls;
    EXPECT_TRUE(audio(world()).hasDevice());

    AudioSource& music = source("audio/one.wav", true);
    music.play();
    AudioSource& effect = source("audio/half.wav");
    effect.play();
    // A changed field reaches the output on the next step, not at the assignment, which is why
    // "change 1" follows both starts.
    music.volume = 0.5f;
    step(1);
    music.pause();
    music.unpause();
    world().applicationPause(true);
    world().applicationPause(false);
    // With the earlier step this makes 31 frames, so the 30-frame effect ends by itself and "stop
    // 2" comes before the music's explicit stop.
    step(framesFor(0.5));
    music.stop();
    const std::vector<std::string> expected = {
        "start 1 audio/one.wav music loop", "start 2 audio/half.wav", "change 1", "hold 1", "release 1",
        "pause all", "resume all", "stop 2", "stop 1"};
    EXPECT_EQ(calls, expected);
    // Index 2 is the volume change: entries 0 and 1 belong to the two starts.
    EXPECT_FLOAT_EQ(heard->params[2].gain, 0.5f);

    // Back to the null backend: nothing more reaches the recorder.
    audio(world()).setBackend(nullptr);
    EXPECT_FALSE(audio(world()).hasDevice());
    music.play();
    EXPECT_EQ(calls.size(), expected.size());
}

TEST_F(AudioTest, SpatialSoundsFadeAndPanAroundTheCamera) {
    const auto heard = listen(world());
    const auto& calls = heard->calls;
    const auto& params = heard->params;
    camera({0, 0, 0});

    playClipAtPoint(world(), {"audio/one.wav"}, {0, 0, 10}, 0.5f);
    // The volume times the distance gain: 0.5 * 1 / 10 = 0.05. The sound lies on the camera's
    // depth axis, so it leans to neither side.
    EXPECT_FLOAT_EQ(audio(world()).played().back().gain, 0.05f);
    EXPECT_NEAR(params.back().pan, 0, 1e-6);
    playClipAtPoint(world(), {"audio/one.wav"}, {4, 0, 0}, 1);
    EXPECT_FLOAT_EQ(params.back().gain, 0.25f);
    EXPECT_GT(params.back().pan, 0.5f);  // to the right

    AudioSource& s = source("audio/one.wav", true);
    s.spatial = true;
    s.object().setPosition({-2, 0, 0});
    s.play();
    EXPECT_FLOAT_EQ(params.back().gain, 0.5f);
    EXPECT_LT(params.back().pan, -0.5f);
    EXPECT_EQ(calls.back().find("music"), std::string::npos);  // spatial: not music
    s.object().setPosition({0, 0, 8});
    step(1);
    EXPECT_FLOAT_EQ(params.back().gain, 0.125f);
    // The two one-shots took voices 1 and 2, so the source is voice 3. Its move from distance 2 to
    // 8 lowers the gain from 0.5 to 0.125 without a new start.
    EXPECT_EQ(calls.back(), "change 3");
}

// ---- Broken clips ---------------------------------------------------------

TEST_F(AudioTest, BrokenClipsLogOnceAndPlaySilent) {
    std::vector<std::uint8_t> truncated = seconds(1);
    // The header still declares the full second of data, so the file is shorter than it claims.
    truncated.resize(truncated.size() / 3);
    std::vector<std::uint8_t> huge = seconds(0.1);
    set32(huge, 40, 0xFFFFFF00u);
    writeClip("audio/garbage.wav", std::vector<std::uint8_t>(1000, 0xAB));
    writeClip("audio/truncated.wav", truncated);
    writeClip("audio/huge.wav", huge);
    writeClip("audio/empty.wav", {});
    for (const char* name : {"audio/garbage.wav", "audio/truncated.wav", "audio/huge.wav", "audio/empty.wav",
                             "audio/missing.wav"}) {
        AudioSource& s = source(name);
        s.play();
        // Together with the one-shot below, each name is tried three times, yet its refusal may be
        // logged only once. The attempts still leave play records, marked silent.
        s.play();
        playClipAtPoint(world(), {name}, {0, 0, 0}, 1);
        step(1);
        EXPECT_FALSE(s.isPlaying()) << name;
        EXPECT_TRUE(audio(world()).played().back().silent) << name;
        int lines = 0;
        for (const std::string& line : log::lines())
            if (line.find(std::string("audio clip ") + name + " is refused") != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1) << name;
    }
    EXPECT_EQ(audio(world()).voiceCount(), 0);

    AudioSource& nothing = source("");
    nothing.play();
    EXPECT_TRUE(log::contains("AudioSource on Speaker has no clip to play"));
    EXPECT_TRUE(audio(world()).played().back().silent);
}

TEST_F(AudioTest, PlayingAnInactiveSourceIsRefused) {
    AudioSource& s = source("audio/one.wav");
    s.object().setActive(false);
    s.play();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(log::contains("AudioSource on Speaker is disabled or inactive"));
    // Unlike a broken clip, which leaves a silent record, a play refused for inactivity leaves
    // none.
    EXPECT_TRUE(audio(world()).played().empty());
}

// ---- The game's own sounds ------------------------------------------------

TEST(AudioSounds, GeneratedClipsAreMonoAndMusicLoopsSeamlessly) {
    const std::string dir = std::string(GAME_SYNTH_SOUND_DIR) + "/";
    for (const char* name : {"click", "glass_break", "melon_burst", "shot", "door", "crush", "pickup", "full", "star"}) {
        std::string error;
        const auto clip = AudioClip::load(dir + name + ".wav", name, error);
        ASSERT_TRUE(clip) << name << ": " << error;
        EXPECT_EQ(clip->channels(), 1) << name;
        EXPECT_EQ(clip->encoding(), AudioClip::Encoding::S16) << name;
        EXPECT_GT(clip->length(), 0.02) << name;
        EXPECT_LT(clip->length(), 3) << name;
    }
    for (const char* name : {"music_menu", "music_level", "music_result"}) {
        std::string error;
        const auto clip = AudioClip::load(dir + name + ".wav", name, error);
        ASSERT_TRUE(clip) << name << ": " << error;
        EXPECT_EQ(clip->channels(), 1) << name;
        EXPECT_GE(clip->length(), 30) << name;
        // Seamless: going from the last sample back to the first is no bigger a
        // step than the music takes anywhere inside.
        const auto& bytes = clip->samples();
        // Joins the low and high byte of 16-bit mono data. The cast restores the sign: bytes FF FF
        // give 65535, which becomes -1.
        auto sample = [&](std::size_t i) { return static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
        const auto frames = static_cast<std::size_t>(clip->frames());
        int largest = 0;
        for (std::size_t i = 1; i < frames; ++i) largest = std::max(largest, std::abs(sample(i) - sample(i - 1)));
        EXPECT_LE(std::abs(sample(0) - sample(frames - 1)), largest) << name;
        // In an all-zero clip the largest step and the seam would both be 0 and the check above
        // would pass, so real movement is demanded too.
        EXPECT_GT(largest, 1000) << name << " is nearly silent";
    }
}

// What ships: each synthesised sound in data/audio, as Ogg Vorbis unless its WAV
// is the smaller, as long to the sample frame as what was synthesised, and
// smaller than the WAV it came from.
TEST(AudioSounds, ShippedClipsAreTheSynthesisedOnesEncoded) {
    const std::string shipped = std::string(GAME_SOURCE_DATA_DIR) + "/audio/";
    std::size_t oggBytes = 0;
    std::size_t wavBytes = 0;
    // Walks the synthesised folder, so a newly added sound is checked without listing it here and
    // fails until its shipped version exists.
    for (const auto& entry : std::filesystem::directory_iterator(GAME_SYNTH_SOUND_DIR)) {
        const std::string name = entry.path().stem().string();
        std::string error;
        const auto wav = AudioClip::load(entry.path().string(), name, error);
        ASSERT_TRUE(wav) << name << ": " << error;
        const bool asWav = std::filesystem::exists(shipped + name + ".wav");
        const std::string path = shipped + name + (asWav ? ".wav" : ".ogg");
        const auto clip = AudioClip::load(path, name, error);
        ASSERT_TRUE(clip) << path << ": " << error;
        // Passes only if exactly one of the two formats exists; a leftover file in the other
        // format fails here.
        EXPECT_NE(asWav, std::filesystem::exists(shipped + name + ".ogg")) << name << " ships in one format";
        EXPECT_EQ(clip->encoding(), asWav ? AudioClip::Encoding::S16 : AudioClip::Encoding::Vorbis) << name;
        EXPECT_EQ(clip->frames(), wav->frames()) << name;
        EXPECT_EQ(clip->sampleRate(), wav->sampleRate()) << name;
        EXPECT_EQ(clip->channels(), 1) << name;
        // Sounds shipped as WAV are left out of both totals, so the ratio below measures only what
        // was encoded.
        if (!asWav) {
            oggBytes += std::filesystem::file_size(path);
            wavBytes += std::filesystem::file_size(entry.path());
        }
    }
    // Fails if the folder is empty or nothing ships as Ogg, where both totals would stay at 0.
    EXPECT_GT(wavBytes, 0u);
    // A million bytes of WAV, for instance, leave room for fewer than 200,000 bytes of Ogg. The
    // limit is on the sum, so a single sound may compress less well.
    EXPECT_LT(oggBytes * 5, wavBytes) << "Ogg Vorbis is a fifth of the WAV files' size at most";
}

}  // namespace
