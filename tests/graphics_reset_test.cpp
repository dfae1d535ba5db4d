// A lost graphics context, forced through the console's `graphics reset` in a
// real window under Xvfb: every GPU resource is dropped and made again, the
// level pauses, and it draws the same picture as before.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "engine/image/image.h"
#include "tests/support.h"

namespace {

// The mean of the colour bytes. Every fourth byte is alpha and is skipped, since an opaque alpha
// would make a black picture count as bright. Two pixels are 8 bytes, of which 8 * 3 / 4 = 6 are
// averaged. An empty bitmap gives 0 instead of a division by zero.
double brightness(const engine::Bitmap& a) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) sum += a.rgba[i];
    return a.rgba.empty() ? 0 : sum / (static_cast<double>(a.rgba.size()) * 3 / 4);
}

// The first reset comes while the pause panel is up, so that the game stands still between the two
// screenshots and they can be compared. The second strikes a running level, which has to come out
// of it paused.
TEST(GraphicsReset, TheLevelPausesAndDrawsTheSamePictureWithEverythingMadeAgain) {
    if (!tests::haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = tests::tempDir();
    const auto r = tests::runInWindow(dir, "--scene MainGame", R"(
set prefs levelSelected int 1
wait 3.5
expect field GameManager GameLogic tim == true
click LevelMenu/PauseButton
frames 3
expect active LevelMenu/PausePanel
screenshot $DIR/before.png
graphics reset
frames 3
expect active LevelMenu/PausePanel
screenshot $DIR/after.png
click LevelMenu/PausePanel/Card/Resume
wait 0.5
expect inactive LevelMenu/PausePanel
graphics reset
frames 2
expect active LevelMenu/PausePanel
print time
frames 30
print time
)");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    engine::Bitmap before;
    engine::Bitmap after;
    std::string error;
    ASSERT_TRUE(engine::loadPng(dir + "/before.png", before, error)) << error;
    ASSERT_TRUE(engine::loadPng(dir + "/after.png", after, error)) << error;
    // Two black pictures would also match each other, so the comparison that follows proves
    // something only together with this check.
    EXPECT_GT(brightness(after), 20) << "the level is drawn, not a black screen";
    EXPECT_LT(tests::pictureDifference(before, after), 1.0) << "the same picture from the remade shaders, meshes, textures and text";
    // The second reset paused a running level: its game time stands still.
    std::vector<std::string> times;
    std::istringstream out(r.output);
    // The value is cut from index 7 to the next space: "time = 4.2 s" would give "4.2".
    for (std::string line; std::getline(out, line);)
        if (line.rfind("time = ", 0) == 0) times.push_back(line.substr(7, line.find(' ', 7) - 7));
    ASSERT_EQ(times.size(), 2u) << r.output;
    EXPECT_EQ(times[0], times[1]) << "time scale 0 after the reset";
    std::ifstream log(dir + "/game.log");
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    int renderers = 0;
    // Stepping one past a hit keeps find from returning the same one again.
    for (std::size_t at = 0; (at = text.find("renderer: ", at)) != std::string::npos; ++at) ++renderers;
    EXPECT_EQ(renderers, 3) << "one renderer at the start and one for each reset:\n" << text;
}

TEST(GraphicsReset, HeadlessHasNothingToResetAndGoesOn) {
    for (const char* wrong : {"graphics", "graphics again"}) {
        const auto r = tests::runGame("--scene MainMenu --data-dir " + tests::tempDir(),
                                      std::string("frames 2\ngraphics reset\nframes 1\nexpect scene MainMenu\n") + wrong + "\n");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(std::string("ERROR line 5: ") + wrong + ": usage: graphics reset"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("line 2"), std::string::npos) << "a headless reset is no error: " << r.output;
    }
}

}  // namespace
