// Background music and the click sound.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "game/audio/audio.h"
#include "tests/support.h"

using namespace engine;
using game::MusicManager;
using game::SoundManager;

namespace {

// Drives the music and click components in a test world built on the game's data folder, and
// judges them by the audio source's state and by the audio system's list of started plays.
// MusicWorld sets up the source and manager but runs no frame, so a test can still change fields
// before its first step. A position near zero read straight after a call, with no step between,
// shows that the clip began afresh.
const std::vector<AssetRef> kSongs{{"audio/music_menu.ogg"}, {"audio/music_result.ogg"}, {"audio/music_level.ogg"}};

// A music manager with its source, as the scenes carry it, before its first frame.
struct MusicWorld : tests::WorldTest {
    explicit MusicWorld(int firstSong = 0) : WorldTest(GAME_SOURCE_DATA_DIR) {
        SceneObject* o = world().createObject("MusicManager");
        source = o->addComponent<AudioSource>();
        music = o->addComponent<MusicManager>();
        music->songs = kSongs;
        music->currentSong = firstSong;
    }
    // Counts how often the clip was started, not whether it sounds now: each matching record adds
    // 1.
    int plays(const std::string& clip) {
        int n = 0;
        for (const PlayRecord& r : audio(world()).played()) n += r.clip == clip;
        return n;
    }
    AudioSource* source;
    MusicManager* music;
};

}  // namespace

TEST(Music, TheFirstSongPlaysOverAndOver) {
    MusicWorld t;
    t.step();
    EXPECT_TRUE(t.source->isPlaying());
    EXPECT_EQ(t.source->clip.path, "audio/music_menu.ogg");
    // With the step before it this passes the 32 s mark once, so the song has two starts: the
    // first and one repeat.
    t.run(33);  // the song lasts 32 s
    EXPECT_EQ(t.plays("audio/music_menu.ogg"), 2);
    EXPECT_EQ(t.plays("audio/music_result.ogg"), 0);
    EXPECT_EQ(t.music->currentSong, 0);
}

TEST(Music, ChangeMusicStepsThroughTheSongsAndWrapsToTheFirst) {
    MusicWorld t;
    t.step();
    for (int expected : {1, 2, 0}) {
        t.music->changeMusic();
        EXPECT_EQ(t.music->currentSong, expected);
        EXPECT_EQ(t.source->clip, kSongs[static_cast<std::size_t>(expected)]);
        EXPECT_TRUE(t.source->isPlaying());
        EXPECT_LT(t.source->time(), 1e-6);
    }
}

TEST(Music, ASongIndexBeyondTheListIsBroughtBackIntoRange) {
    // With three songs the valid indexes are 0 to 2. Both wrapping (5 % 3) and clamping to the
    // last give 2, so this start value does not tell the two apart.
    MusicWorld t(5);
    t.step();
    EXPECT_EQ(t.music->currentSong, 2);
    EXPECT_EQ(t.source->clip.path, "audio/music_level.ogg");
    EXPECT_TRUE(t.source->isPlaying());
}

TEST(Music, SwitchedOffItStaysSilentAndSwitchedOnTheSongStartsAgain) {
    MusicWorld t;
    t.run(2);
    EXPECT_GT(t.source->time(), 1.9);
    t.music->pauseMusic();
    t.run(1);
    EXPECT_FALSE(t.source->isPlaying());
    EXPECT_EQ(t.plays("audio/music_menu.ogg"), 1) << "nothing starts while the source is off";
    t.music->resumeMusic();
    t.step();
    EXPECT_TRUE(t.source->isPlaying());
    // One frame after resuming, the position is near 0 rather than the 2 s reached before the
    // pause, so this is a restart.
    EXPECT_LT(t.source->time(), 0.05);
}

TEST(Music, ASecondManagerRemovesItselfAndTheFirstPlaysOn) {
    MusicWorld t;
    t.run(1);
    SceneObject* copy = t.world().createObject("MusicManager");
    copy->addComponent<AudioSource>();
    copy->addComponent<MusicManager>()->songs = kSongs;
    const ObjectRef copyRef(copy);
    EXPECT_FALSE(copyRef) << "removed the moment it is created";
    EXPECT_EQ(MusicManager::instance(), t.music);
    t.run(1);
    // Two runs of 1 s add up to 2 s; a restart caused by the second manager would leave about 1 s.
    EXPECT_NEAR(t.source->time(), 2, 0.05);
    EXPECT_EQ(t.plays("audio/music_menu.ogg"), 1);
}

TEST(Sound, TwoClicksInQuickSuccessionRestartTheClick) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    SceneObject* o = t.world().createObject("SoundManager");
    auto* source = o->addComponent<AudioSource>();
    auto* sound = o->addComponent<SoundManager>();
    sound->soundToPlay = AssetRef{"audio/click.wav"};
    t.step();
    sound->playSound();
    t.step();
    sound->playSound();
    EXPECT_EQ(audio(t.world()).played().size(), 2u);
    EXPECT_EQ(audio(t.world()).voiceCount(), 1) << "never two clicks at once";
    EXPECT_TRUE(source->isPlaying());
    EXPECT_LT(source->time(), 1e-6) << "the second click starts from the beginning";
}

TEST(Sound, TheEffectsVolumeScalesEveryEffectButLeavesTheMusicAlone) {
    MusicWorld t;
    // Set before the first frame, so that the song's first play already counts as music.
    t.source->music = true;
    t.step();
    audio(t.world()).setEffectsVolume(0.25f);
    playClipAtPoint(t.world(), AssetRef{"audio/click.wav"}, {0, 0, 0});
    EXPECT_FLOAT_EQ(audio(t.world()).played().back().gain, 0.25f);
    // Changing the song adds a new play record, which makes back() the music's gain instead of the
    // click's.
    t.music->changeMusic();
    EXPECT_FLOAT_EQ(audio(t.world()).played().back().gain, 1.0f);
    // The volume was 0.25 until here, so reading 1 shows that NaN resets it to full rather than
    // being ignored.
    audio(t.world()).setEffectsVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(audio(t.world()).effectsVolume(), 1.0f);
}
