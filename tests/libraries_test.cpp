// The libraries a run loads: web requests and the sound device bring theirs
// in only when they are used, and a machine without sound hears of it in the
// game's own one line.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support.h"

namespace {

struct LoadCase {
    const char* name;
    const char* environment;  // before the command
    const char* args;
    bool mixer;  // SDL_mixer loaded
};

class LoadedLibraries : public ::testing::TestWithParam<LoadCase> {};

// The dynamic loader names every library it opens, at start-up or later.
TEST_P(LoadedLibraries, OnlyWhatTheRunUses) {
    const LoadCase& c = GetParam();
    const std::string dir = tests::tempDir();
    std::ofstream(dir + "/script.txt") << "frames 30\nquit\n";
    const auto r = tests::runCommand(std::string(c.environment) + " LD_DEBUG=files SDL_DISKAUDIOFILE=" + dir +
                                     "/mix.raw " + GAME_EXECUTABLE + " --headless --fixed-dt 0.0166667 --data-dir " + dir +
                                     "/store " + c.args + " --script " + dir + "/script.txt 2>&1");
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    EXPECT_EQ(r.output.find("file=libcurl"), std::string::npos) << "no web request, no libcurl";
    EXPECT_EQ(r.output.find("file=libSDL2_mixer") != std::string::npos, c.mixer);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadedLibraries,
                         ::testing::Values(LoadCase{"Headless", "", "", false},
                                           LoadCase{"HeadlessWithTheSoundDevice", "SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=2", "--sound-device", true}),
                         [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

// ALSA asked for a card no machine has: its own lines stay out of the output,
// the game's warning says it once.
TEST(SoundDevice, AMissingCardIsOneLineOfTheGamesOwn) {
    const auto r = tests::runCommand(std::string("SDL_AUDIODRIVER=alsa AUDIODEV=hw:31 ") + GAME_EXECUTABLE +
                                     " --headless --sound-device --fixed-dt 0.0166667 --data-dir " + tests::tempDir() +
                                     " --script - 2>&1 <<'EOF'\nframes 3\nquit\nEOF");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("ALSA lib"), std::string::npos) << r.output;
    const auto warning = r.output.find("warning: no sound device");
    ASSERT_NE(warning, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("warning: no sound device", warning + 1), std::string::npos) << r.output;
}

}  // namespace
