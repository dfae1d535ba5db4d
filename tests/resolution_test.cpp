// The 3D scene's resolution in a level: a fixed setting applies from the
// level's first frame; auto tries 100%, 75% and 50% over frames 60 to 180 and
// keeps the largest whose median frame took at most 16.7 ms, or else the fastest. Frames here cost
// what a table says for the scale they are drawn at.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/image/image.h"
#include "engine/render/scene_scale.h"
#include "game/base/player_settings.h"
#include "game/level/resolution.h"
#include "tests/support.h"

namespace {

using game::ResolutionPicker;

struct Level {
    tests::WorldTest t{GAME_SOURCE_DATA_DIR};
    explicit Level(int setting) {
        if (setting >= 0) t.prefs().setInt(game::kResolutionKey, setting);
        t.prefs().setInt("levelSelected", 1);
        EXPECT_TRUE(t.world().loadSceneNow("MainGame"));
    }
    ResolutionPicker* picker() {
        engine::SceneObject* manager = t.world().find("GameManager");
        return manager ? manager->component<ResolutionPicker>() : nullptr;
    }
    float scale() { return engine::sceneScale(t.world()); }
    // Frames whose time is the cost, in milliseconds, of the scale the one before drew at.
    void play(int frames, float full, float threeQuarters, float half) {
        for (int i = 0; i < frames; ++i) {
            const float s = scale();
            const float ms = s > 0.9f ? full : s > 0.6f ? threeQuarters : half;
            t.step(1, ms / 1000);
        }
    }
};

TEST(Resolution, AutoKeepsTheLargestScaleWhoseMedianFrameFitsSixtyHertz) {
    struct Case {
        const char* what;
        float full, threeQuarters, half;  // ms a frame
        float picked;
    };
    const Case cases[] = {
        {"fast everywhere", 10, 6, 3, 1.0f},
        {"just within at full", 16.6f, 10, 6, 1.0f},
        {"just over at full", 16.8f, 10, 6, 0.75f},
        {"only half fits", 40, 22, 12, 0.5f},
        {"nothing fits: the fastest", 90, 60, 33, 0.5f},
        {"nothing fits, and a smaller scene is slower", 40, 80, 72, 1.0f},
        {"nothing fits, three quarters is fastest", 40, 25, 30, 0.75f},
    };
    for (const Case& c : cases) {
        Level level(static_cast<int>(game::ResolutionScale::Auto));
        ASSERT_TRUE(level.picker()) << "the level scene carries the picker";
        level.play(60, c.full, c.threeQuarters, c.half);
        EXPECT_FLOAT_EQ(level.scale(), 1.0f) << c.what << ": full resolution until the trial";
        level.play(1, c.full, c.threeQuarters, c.half);
        EXPECT_FLOAT_EQ(level.scale(), 1.0f) << c.what;
        level.play(40, c.full, c.threeQuarters, c.half);
        EXPECT_FLOAT_EQ(level.scale(), 0.75f) << c.what << ": the second trial";
        level.play(40, c.full, c.threeQuarters, c.half);
        EXPECT_FLOAT_EQ(level.scale(), 0.5f) << c.what << ": the third trial";
        EXPECT_FALSE(level.picker()->decided()) << c.what;
        level.play(40, c.full, c.threeQuarters, c.half);
        ASSERT_TRUE(level.picker()->decided()) << c.what << ": decided on frame 180";
        EXPECT_FLOAT_EQ(level.scale(), c.picked) << c.what;
        EXPECT_NEAR(level.picker()->medianMs(0), c.full, 0.01) << c.what;
        EXPECT_NEAR(level.picker()->medianMs(1), c.threeQuarters, 0.01) << c.what;
        EXPECT_NEAR(level.picker()->medianMs(2), c.half, 0.01) << c.what;
        // Kept for the level, however its frames go on.
        level.play(300, 5, 5, 5);
        EXPECT_FLOAT_EQ(level.scale(), c.picked) << c.what;
        EXPECT_TRUE(level.t.world().loadSceneNow("MainMenu"));
        level.t.step(2);
        EXPECT_FLOAT_EQ(level.scale(), 1.0f) << c.what << ": away from the level";
    }
}

TEST(Resolution, AFixedSettingAppliesFromTheFirstFrameAndTheDesktopDefaultIsFull) {
    struct Case {
        int setting;  // -1: none stored
        float scale;
    };
    for (const Case c : {Case{-1, 1.0f}, Case{1, 1.0f}, Case{2, 0.75f}, Case{3, 0.5f}, Case{7, 1.0f}}) {
        Level level(c.setting);
        level.t.step(1);
        EXPECT_FLOAT_EQ(level.scale(), c.scale) << c.setting;
        ASSERT_TRUE(level.picker());
        EXPECT_TRUE(level.picker()->decided()) << c.setting;
        level.play(240, 50, 50, 50);
        EXPECT_FLOAT_EQ(level.scale(), c.scale) << c.setting << ": slow frames change nothing";
    }
}

TEST(Resolution, ASettingChangedMidLevelAppliesAtOnceAndAutoTriesAgain) {
    Level level(static_cast<int>(game::ResolutionScale::Half));
    level.play(10, 30, 20, 10);
    EXPECT_FLOAT_EQ(level.scale(), 0.5f);
    level.t.prefs().setInt(game::kResolutionKey, static_cast<int>(game::ResolutionScale::ThreeQuarters));
    level.play(1, 30, 20, 10);
    EXPECT_FLOAT_EQ(level.scale(), 0.75f);
    level.t.prefs().setInt(game::kResolutionKey, static_cast<int>(game::ResolutionScale::Auto));
    level.play(1, 30, 20, 10);
    EXPECT_FALSE(level.picker()->decided());
    level.play(180, 30, 14, 10);
    EXPECT_TRUE(level.picker()->decided());
    EXPECT_FLOAT_EQ(level.scale(), 0.75f);
}

TEST(Resolution, TheSettingsPanelCyclesTheResolution) {
    const auto r = tests::runGame("--scene MainMenu --data-dir " + tests::tempDir(), R"(
frames 2
click Canvas/MainMenu/Settings
frames 3
expect field Settings/Panel/Card/ResolutionRow/Caption Text text == RESOLUTION
expect field Settings/Panel/Card/ResolutionRow/Toggle/Label Text text == "100%"
click Settings/Panel/Card/ResolutionRow/Toggle
frames 2
expect field Settings/Panel/Card/ResolutionRow/Toggle/Label Text text == "75%"
expect prefs settingsResolution == 2
click Settings/Panel/Card/ResolutionRow/Toggle
frames 2
expect field Settings/Panel/Card/ResolutionRow/Toggle/Label Text text == "50%"
click Settings/Panel/Card/ResolutionRow/Toggle
frames 2
expect field Settings/Panel/Card/ResolutionRow/Toggle/Label Text text == AUTO
expect prefs settingsResolution == 0
click Settings/Panel/Card/VibrationRow/Toggle
frames 2
expect prefs settingsVibration == 1
expect prefs settingsResolution == 0
)");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace

namespace {

// The part of a picture inside a rectangle of pixels.
engine::Bitmap crop(const engine::Bitmap& b, int x, int y, int w, int h) {
    engine::Bitmap out;
    out.width = w;
    out.height = h;
    for (int row = y; row < y + h; ++row)
        out.rgba.insert(out.rgba.end(), b.rgba.begin() + (row * b.width + x) * 4, b.rgba.begin() + (row * b.width + x + w) * 4);
    return out;
}

// How much neighbouring pixels differ across a picture, on average: its sharp detail.
double detail(const engine::Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 1; x < b.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(static_cast<int>(b.rgba[(y * b.width + x) * 4 + c]) - static_cast<int>(b.rgba[(y * b.width + x - 1) * 4 + c]));
    return sum / (static_cast<double>(b.height) * (b.width - 1) * 3);
}

// Level 20 in a window at 100%, 75% and 50%: the HUD's pixels are the same,
// the scene is the same picture, softer the lower the resolution.
TEST(Resolution, InAWindowTheSceneIsDrawnSmallerAndTheHudStaysSharp) {
    if (!tests::haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    std::vector<engine::Bitmap> shots;
    for (int setting : {1, 2, 3}) {
        const std::string dir = tests::tempDir();
        const auto r = tests::runInWindow(dir, "--scene MainGame", "set prefs levelSelected int 20\nset prefs settingsResolution int " +
                                                                        std::to_string(setting) +
                                                                        "\nwait 3.5\nscreenshot $DIR/shot.png\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        engine::Bitmap shot;
        std::string error;
        ASSERT_TRUE(engine::loadPng(dir + "/shot.png", shot, error)) << error;
        ASSERT_EQ(shot.width, 1280);
        shots.push_back(std::move(shot));
    }
    // The counter and the timer, top left and right, and FIRE, bottom right.
    const struct {
        int x, y, w, h;
    } hud[] = {{16, 12, 160, 52}, {1104, 12, 160, 52}, {1110, 550, 136, 136}};
    for (std::size_t i = 1; i < shots.size(); ++i) {
        for (const auto& r : hud)
            EXPECT_LT(tests::pictureDifference(crop(shots[0], r.x, r.y, r.w, r.h), crop(shots[i], r.x, r.y, r.w, r.h)), 0.5)
                << "the HUD at " << r.x << "," << r.y << " is drawn at full resolution, setting " << i + 1;
        EXPECT_LT(tests::pictureDifference(shots[0], shots[i]), 6) << "the same picture, setting " << i + 1;
    }
    // The pistol and the room behind it, clear of the HUD: fewer sharp edges the lower the resolution.
    std::vector<double> details;
    for (const engine::Bitmap& shot : shots) details.push_back(detail(crop(shot, 300, 200, 680, 500)));
    EXPECT_LT(details[1], details[0] * 0.95) << "75% is softer than 100%";
    EXPECT_LT(details[2], details[1]) << "50% is softer than 75%";
}

}  // namespace
