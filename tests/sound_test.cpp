// The sound as heard: the game runs headless with its sound device on SDL's
// disk driver, which writes the mix to a file, and each sound's place in that
// file (logged by the mixer in sample frames) is checked against where the
// sound really begins or ends, how loud the music is against the effects, and
// that a pile of breaks never reaches full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <glm/glm.hpp>

#include "engine/audio/limiter.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

struct SoundEvent {
    bool start = true;
    std::string clip;
    std::int64_t sample = 0;  // in the file
};

// A run's output as the disk driver wrote it, and the mixer's log of it.
struct Heard {
    tests::RunResult run;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::vector<float> highs;    // the first difference of the channels' mean: the mix above a few kHz, mostly
    std::vector<SoundEvent> events;

    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    std::int64_t ms(double milliseconds) const { return static_cast<std::int64_t>(std::lround(milliseconds * rate / 1000)); }

    // RMS over both channels of frames [from, from + count), full scale 1.
    double rms(std::int64_t from, std::int64_t count) const {
        from = std::max<std::int64_t>(0, from);
        const std::int64_t to = std::min(frames(), from + std::max<std::int64_t>(0, count));
        double sum = 0;
        for (std::int64_t i = from * channels; i < to * channels; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        return to > from ? std::sqrt(sum / static_cast<double>((to - from) * channels)) : 0;
    }
    double peak(std::int64_t from, std::int64_t count) const {
        from = std::max<std::int64_t>(0, from);
        const std::int64_t to = std::min(frames(), from + count);
        double top = 0;
        for (std::int64_t i = from * channels; i < to * channels; ++i) top = std::max(top, std::abs(static_cast<double>(samples[i])));
        return top;
    }

    double highsRms(std::int64_t from, std::int64_t count) const {
        from = std::max<std::int64_t>(0, from);
        const std::int64_t to = std::min(static_cast<std::int64_t>(highs.size()), from + count);
        double sum = 0;
        for (std::int64_t i = from; i < to; ++i) sum += static_cast<double>(highs[i]) * highs[i];
        return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
    }

    // Where a sound logged to start at p really rises out of what came before.
    // Every sound here starts with a crack, a tick or a crash, while the
    // music's loudest moments are its kick drum: so the rise is looked for in
    // the highs, as the first millisecond above twice the loudest millisecond
    // of the 600 ms before (a whole beat of the music and more), searched from
    // 100 ms before p so that an early rise shows. Milliseconds from p; NaN when none.
    double onset(std::int64_t p) const {
        const std::int64_t window = ms(1);
        double background = 0;
        for (std::int64_t at = p - ms(700); at < p - ms(100); at += window / 4)
            background = std::max(background, highsRms(at, window));
        const double threshold = 2 * background + 0.002;
        for (std::int64_t at = p - ms(100); at < p + ms(100); at += window / 4)
            if (highsRms(at, window) > threshold) return static_cast<double>(at - p) * 1000 / rate;
        return NAN;
    }

    // Where a sound logged to end at p really falls silent: the end of the
    // last millisecond louder than a tenth of its level before p.
    double release(std::int64_t p) const {
        const std::int64_t window = ms(1);
        const double before = rms(p - ms(100), ms(90));
        double last = NAN;
        for (std::int64_t at = p - ms(100); at < p + ms(100); at += window / 4)
            if (rms(at, window) > before / 10 + 0.001) last = static_cast<double>(at + window - p) * 1000 / rate;
        return last;
    }

    std::vector<SoundEvent> find(const std::string& clip, bool start = true) const {
        std::vector<SoundEvent> out;
        for (const SoundEvent& e : events)
            if (e.clip == clip && e.start == start) out.push_back(e);
        return out;
    }
};

double dbfs(double rms) { return 20 * std::log10(std::max(rms, 1e-9)); }

// Runs the game headless with its sound device writing to a file, at roughly
// ten times real time; frames keep pace with the mix.
Heard listen(const std::string& args, const std::string& script) {
    const std::string dir = tests::tempDir();
    std::ofstream(dir + "/script.txt") << script;
    Heard heard;
    heard.run = tests::runCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dir + "/mix.raw SDL_DISKAUDIODELAY=2 " +
                                  GAME_EXECUTABLE + " --headless --sound-device --fixed-dt 0.0166667 --log " + dir +
                                  "/game.log --data-dir " + dir + "/store " + args + " --script " + dir + "/script.txt 2>&1");
    std::ifstream log(dir + "/game.log");
    std::int64_t mixed = -1;
    for (std::string line; std::getline(log, line);) {
        char clip[256] = {};
        long long sample = 0;
        int rate = 0;
        int channels = 0;
        if (const auto open = line.find("sound device open: disk, ");
            open != std::string::npos &&
            std::sscanf(line.c_str() + open, "sound device open: disk, %d Hz, %d channels, 32-bit float", &rate, &channels) == 2) {
            heard.rate = rate;
            heard.channels = channels;
        } else if (const auto at = line.find("sound start "); at != std::string::npos &&
                                                               std::sscanf(line.c_str() + at, "sound start %255s at sample %lld", clip, &sample) == 2) {
            heard.events.push_back({true, clip, sample});
        } else if (const auto end = line.find("sound end "); end != std::string::npos &&
                                                              std::sscanf(line.c_str() + end, "sound end %255s at sample %lld", clip, &sample) == 2) {
            heard.events.push_back({false, clip, sample});
        } else if (const auto closed = line.find("sound device closed: "); closed != std::string::npos) {
            std::sscanf(line.c_str() + closed, "sound device closed: %lld", &sample);
            mixed = sample;
        }
    }
    std::ifstream raw(dir + "/mix.raw", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    heard.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(heard.samples.data(), bytes.data(), heard.samples.size() * sizeof(float));
    // The device writes silence before the mixer's count starts (more of it
    // on a busy machine); everything after is counted.
    const std::int64_t lead = heard.frames() - mixed;
    EXPECT_GE(mixed, 0) << "the device's close is logged with its count";
    EXPECT_GE(lead, 0);
    EXPECT_LE(lead, heard.rate) << "under a second of silence before the count starts";
    for (SoundEvent& e : heard.events) e.sample += lead;
    heard.highs.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, heard.frames())), 0.0f);
    auto mean = [&](std::size_t f) {
        float sum = 0;
        for (int c = 0; c < heard.channels; ++c) sum += heard.samples[f * heard.channels + c];
        return sum / static_cast<float>(heard.channels);
    };
    for (std::size_t f = 1; f < heard.highs.size(); ++f) heard.highs[f] = mean(f) - mean(f - 1);
    return heard;
}

// Every logged start of clip begins within 50 ms of its logged place; returns the deltas.
std::vector<double> expectOnsets(const Heard& heard, const std::string& clip, std::size_t count) {
    const auto starts = heard.find(clip);
    EXPECT_EQ(starts.size(), count) << clip;
    std::vector<double> deltas;
    for (const SoundEvent& e : starts) {
        const double delta = heard.onset(e.sample);
        EXPECT_LE(std::abs(delta), 50) << clip << " logged at " << e.sample << " begins at +" << delta << " ms";
        deltas.push_back(delta);
        std::cout << "[ figures  ] onset of " << clip << " at " << std::fixed << e.sample << ": " << delta << " ms\n";
    }
    return deltas;
}

void expectRelease(const Heard& heard, const std::string& clip) {
    const auto ends = heard.find(clip, false);
    ASSERT_FALSE(ends.empty()) << clip << " ends";
    const SoundEvent& e = ends.front();
    const double delta = heard.release(e.sample);
    EXPECT_LE(std::abs(delta), 50) << clip << " logged to end at " << e.sample << " falls silent at +" << delta << " ms";
    EXPECT_LT(heard.rms(e.sample + heard.ms(60), heard.ms(500)), heard.rms(e.sample - heard.ms(500), heard.ms(490)) / 10)
        << clip << " is gone after its end";
    std::cout << "[ figures  ] end of " << clip << " at " << e.sample << ": " << delta << " ms\n";
}

// The game's data with the tests' sound range scene beside its own scenes.
std::string rangeData() {
    const fs::path dir = tests::tempDir() + "/data";
    const fs::path game = GAME_SOURCE_DATA_DIR;
    fs::create_directories(dir / "scenes");
    for (const auto& entry : fs::directory_iterator(game))
        if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(game / "scenes"))
        if (entry.path().filename() != "build.json") fs::create_symlink(entry.path(), dir / "scenes" / entry.path().filename());
    fs::copy_file(fs::path(TEST_DATA_DIR) / "sound" / "SoundRange.json", dir / "scenes" / "SoundRange.json");
    std::ofstream(dir / "scenes" / "build.json") << R"({ "scenes": ["SoundRange"] })";
    return dir.string();
}

// Screen pixel of a point of the range at 1280x720: the camera at (0, 1, 0)
// looks down +z with a vertical field of view of 60 degrees.
std::string pixel(float x, float y, float z) {
    const float t = std::tan(glm::radians(30.0f));
    const float sx = 640 + x / z / (t * 1280.0f / 720.0f) * 640;
    const float sy = 360 - (y - 1) / z / t * 360;
    return std::to_string(static_cast<int>(std::lround(sx))) + " " + std::to_string(static_cast<int>(std::lround(sy)));
}

// ---- Limiter ----------------------------------------------------------------

TEST(PeakLimiter, QuietMixesPassUntouchedAndOverloadsStayUnderTheCeiling) {
    const int rate = 44100;
    engine::PeakLimiter limiter(rate, 2);
    // Half a second of a tone at 0.5: below the threshold, unchanged to the bit.
    std::vector<float> quiet(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0627f);
    std::vector<float> out = quiet;
    limiter.process(out.data(), rate / 2);
    EXPECT_EQ(out, quiet);

    // Ten full-scale tones summed, with a NaN: ten times over full scale.
    std::vector<float> loud(static_cast<std::size_t>(rate) * 2);
    for (std::size_t i = 0; i < loud.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < 10; ++k) sum += std::sin(static_cast<float>(i / 2) * (0.05f + 0.013f * static_cast<float>(k)));
        loud[i] = sum;
    }
    loud[1000] = NAN;
    limiter.process(loud.data(), rate);
    float top = 0;
    for (float s : loud) top = std::max(top, std::abs(s));
    EXPECT_LT(top, engine::PeakLimiter::kCeiling + 1e-6f);
    EXPECT_GT(top, 0.9f) << "held near full scale, not crushed";
    EXPECT_FALSE(std::isnan(loud[1000]));

    // After the overload the gain comes back smoothly: no step above 1% a
    // sample, and all the way back within a second.
    std::vector<float> after(static_cast<std::size_t>(rate) * 2, 0.3f);
    float gain = limiter.gain();
    float steepest = 0;
    for (int f = 0; f < rate; ++f) {
        limiter.process(after.data() + 2 * f, 1);
        steepest = std::max(steepest, limiter.gain() - gain);
        gain = limiter.gain();
    }
    EXPECT_LT(steepest, 0.01f);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    // The knee: continuous at the threshold, rising, and short of the ceiling.
    const float t = engine::PeakLimiter::kThreshold;
    EXPECT_NEAR(engine::PeakLimiter::curve(t + 1e-4f), t + 1e-4f, 1e-5f);
    EXPECT_LT(engine::PeakLimiter::curve(1.0f), engine::PeakLimiter::curve(2.0f));
    EXPECT_LE(engine::PeakLimiter::curve(1000.0f), engine::PeakLimiter::kCeiling);
}

// ---- Heard ------------------------------------------------------------------

TEST(SoundHeard, MenuClicksMusicOffInTheLevelShotsAndTheResultScreensMusic) {
    // Six seconds of menu music, PLAY and level 1, a shot at nothing, then the
    // bottle; the result screen's music.
    const Heard heard = listen("--scene MainMenu", R"(
wait 6
click Canvas/MainMenu/Play
wait 1
click Canvas/SelectLevel/Grid/Level1
until scene MainGame 10
wait 2.5
click Canvas/Shoot
wait 1
)" + tests::kAimAtLevelOnesBottle + R"(
click Canvas/Shoot
until scene LevelComplete 10
wait 2
)");
    ASSERT_EQ(heard.run.exitCode, 0) << heard.run.output;
    ASSERT_EQ(heard.rate, 44100);
    ASSERT_EQ(heard.channels, 2);

    const auto music = heard.find("audio/music_menu.ogg");
    ASSERT_EQ(music.size(), 2u) << "the menu's music, and again on the result screen";
    expectOnsets(heard, "audio/click.wav", 2);
    expectRelease(heard, "audio/music_menu.ogg");
    const auto shots = expectOnsets(heard, "audio/shot.ogg", 2);
    // The bottle breaks on the frame the shot hits it: heard with the second shot.
    const auto glass = heard.find("audio/glass_break.ogg");
    ASSERT_EQ(glass.size(), 1u);
    const auto second = heard.find("audio/shot.ogg")[1];
    EXPECT_LE(std::abs(glass[0].sample - second.sample), heard.ms(50));
    EXPECT_LE(std::abs(heard.onset(glass[0].sample)), 50);
    // The result screen's music rises out of silence.
    const double again = heard.onset(music[1].sample);
    EXPECT_LE(std::abs(again), 50);
    std::cout << "[ figures  ] onset of the result screen's music: " << again << " ms\n";
    // Two shots and most of the time left: three stars, each with its chime, after the music is back.
    const auto stars = heard.find("audio/star.ogg");
    ASSERT_EQ(stars.size(), 3u);
    for (const auto& star : stars) EXPECT_GT(star.sample, music[1].sample);

    // Balance: the music alone over five seconds against the shot's first 300 ms.
    const double musicLevel = dbfs(heard.rms(music[0].sample + heard.ms(100), heard.ms(5000)));
    const double shotLevel = dbfs(heard.rms(heard.find("audio/shot.ogg")[0].sample, heard.ms(300)));
    const auto clicks = heard.find("audio/click.wav");
    const double clickLevel = dbfs(heard.rms(clicks[0].sample, heard.ms(60)));
    std::cout << "[ figures  ] music " << musicLevel << " dBFS RMS over 5 s; shot " << shotLevel
              << " dBFS over 300 ms; click with the music " << clickLevel << " dBFS over 60 ms\n";
    EXPECT_LE(musicLevel, shotLevel - 6);
    EXPECT_GT(clickLevel, musicLevel + 3) << "a click stands out of the music";
    EXPECT_GT(musicLevel, -40) << "the music is heard at all";
}

TEST(SoundHeard, TheOfficeDoorSoundsAsItSlides) {
    // Level 15: up the corridor until the first door opens.
    const Heard heard = listen("--scene MainGame", "set prefs levelSelected int 15\nframes 30\nkey down w\nwait 3\n");
    ASSERT_EQ(heard.run.exitCode, 0) << heard.run.output;
    const auto doors = heard.find("audio/door.ogg");
    ASSERT_FALSE(doors.empty()) << "a door opened";
    const double delta = heard.onset(doors[0].sample);
    EXPECT_LE(std::abs(delta), 50);
    std::cout << "[ figures  ] onset of the door: " << delta << " ms\n";
}

TEST(SoundHeard, BreaksStartWhereLoggedAndTenAtOnceStayUnderFullScale) {
    // One bottle, then the melon, then ten bottles under ten fingers at once.
    std::string tenFingers;
    for (int i = 0; i < 10; ++i)
        tenFingers += "touch down " + std::to_string(i + 1) + " " + pixel(-2.25f + 0.5f * static_cast<float>(i), 1.5f, 3) + "\n";
    const Heard heard = listen("--game-data " + rangeData() + " --scene SoundRange",
                               "frames 10\ntouch down 1 " + pixel(-1, 0.6f, 3) + "\nframes 1\ntouch up 1 " + pixel(-1, 0.6f, 3) +
                                   "\nwait 1.5\ntouch down 1 " + pixel(1, 0.6f, 3) + "\nframes 1\ntouch up 1 " +
                                   pixel(1, 0.6f, 3) + "\nwait 1.5\n" + tenFingers + "frames 1\nwait 2\n");
    ASSERT_EQ(heard.run.exitCode, 0) << heard.run.output;
    const auto glass = heard.find("audio/glass_break.ogg");
    ASSERT_EQ(glass.size(), 11u) << heard.run.output;
    const auto melon = expectOnsets(heard, "audio/melon_burst.ogg", 1);
    const double lone = heard.onset(glass[0].sample);
    EXPECT_LE(std::abs(lone), 50);
    std::cout << "[ figures  ] onset of the lone bottle: " << lone << " ms\n";

    // The ten began together, in the same buffer of the mix.
    std::int64_t first = glass[1].sample;
    std::int64_t last = glass[1].sample;
    for (std::size_t i = 1; i < glass.size(); ++i) {
        first = std::min(first, glass[i].sample);
        last = std::max(last, glass[i].sample);
    }
    EXPECT_EQ(last, first);
    EXPECT_LE(std::abs(heard.onset(first)), 50);
    const double top = heard.peak(first, heard.ms(1500));
    std::cout << "[ figures  ] ten breaks: starts spread over " << last - first << " frames, peak " << top << " ("
              << std::lround(top * 32768) << " in 16-bit terms)\n";
    EXPECT_LT(top * 32768, 32767);
    EXPECT_GT(top, 0.8) << "ten breaks drive the mix up to the limiter";

    const double glassLevel = dbfs(heard.rms(glass[0].sample, heard.ms(300)));
    const double melonLevel = dbfs(heard.rms(heard.find("audio/melon_burst.ogg")[0].sample, heard.ms(300)));
    // Against the menu's music alone for five seconds.
    const Heard menu = listen("--scene MainMenu", "wait 5.5\n");
    ASSERT_EQ(menu.run.exitCode, 0) << menu.run.output;
    const auto music = menu.find("audio/music_menu.ogg");
    ASSERT_FALSE(music.empty());
    const double musicLevel = dbfs(menu.rms(music[0].sample + menu.ms(100), menu.ms(5000)));
    std::cout << "[ figures  ] music " << musicLevel << " dBFS RMS over 5 s; bottle " << glassLevel << " dBFS, melon "
              << melonLevel << " dBFS over their first 300 ms\n";
    EXPECT_LE(musicLevel, glassLevel - 6);
    EXPECT_LE(musicLevel, melonLevel - 6);
}

}  // namespace
