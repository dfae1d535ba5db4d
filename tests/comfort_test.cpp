// The comfort settings as a player meets them: the controls on the side of a
// left hand (and still there after a restart), aiming marks that differ in
// shape and in colours that stay apart for a colour-blind eye, and reduced
// motion: a quarter of the camera's kick, steady warnings, slow motion kept.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "engine/camera/camera.h"
#include "game/control/hud.h"
#include "game/base/player_settings.h"
#include "game/base/progress.h"
#include "kit/controls/control_art.h"
#include "tests/support.h"

using namespace engine;

namespace {

// Checks the comfort settings by three routes. Scripts run the game, and the rectangles, positions
// and fields they print are parsed back out of the output. Worlds stepped inside the test show the
// pistol's place and the camera's kick, which need values frame by frame. Colours and marks are
// checked without a level: the crosshair palette goes through a simulation of colour-blind sight
// and a colour-difference formula, and drawn marks are reduced to masks of bright pixels and
// compared.
const std::string kLevel = "--scene MainGame --data-dir ";

// A "print rect" line's rectangle.
Rect printedRect(const std::string& output, const std::string& path) {
    // The path goes into the pattern as it is, so it must hold no regex metacharacters. The " = "
    // after it keeps "Canvas/Joystick" from matching the line of "Canvas/Joystick/Ring".
    const std::regex line("rect " + path + R"( = \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))");
    std::smatch m;
    // Finds the first match only, so a caller with several prints of one path has to cut the
    // output first. A missing line gives an empty rectangle, which the test catches by its zero
    // width.
    if (!std::regex_search(output, m, line)) return {};
    return {std::stof(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4])};
}

glm::vec3 printedPosition(const std::string& output, const std::string& label) {
    const std::regex line("position " + label + R"( = \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))");
    std::smatch m;
    // NaN makes the later distance NaN too, and since a comparison with NaN is false, a missing
    // line fails the test.
    if (!std::regex_search(output, m, line)) return glm::vec3(NAN);
    return {std::stof(m[1]), std::stof(m[2]), std::stof(m[3])};
}

}  // namespace

TEST(LeftHanded, TheStickGoesRightAndFireLeftFromThePausePanelAndADragOnTheRightWalksAfterARestart) {
    // Both runs share this folder, and that is what makes the second one a restart.
    const std::string data = tests::tempDir();
    // Printed twice in the first run, before and after the switch, so that one output holds both
    // layouts.
    const std::string prints = "print rect Canvas/Joystick\nprint rect Canvas/Joystick/Ring\nprint rect Canvas/Shoot\n"
                               "print rect Canvas/Jump\nprint rect Canvas/Reload\nprint rect Canvas/Zoom\nprint rect Canvas/Sprint\n";
    // Chosen in the pause panel's settings during a level: the controls change sides at once.
    auto r = tests::runGame(kLevel + data, "set prefs levelSelected int 1\nwait 2.5\n" + prints +
                                               "click LevelMenu/PauseButton\nframes 2\nclick LevelMenu/PausePanel/Card/Settings\nframes 2\n"
                                               "click Settings/Panel/Card/HandRow/Toggle\nframes 2\n"
                                               "expect field Settings/Panel/Card/HandRow/Toggle/Label Text text == \"LEFT-HANDED\"\n"
                                               "expect prefs settingsLeftHanded == 1\nclick Settings/Panel/Card/Close\nframes 2\n"
                                               "click LevelMenu/PausePanel/Card/Resume\nframes 2\n" +
                                               prints);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string right = r.output.substr(0, r.output.find("click"));
    const std::string before = r.output.substr(0, r.output.rfind("rect Canvas/Joystick ="));
    // The last "rect Canvas/Joystick =" line opens the second block of prints, so cutting there
    // puts the old layout in one string and the new one in the other.
    const std::string after = r.output.substr(r.output.rfind("rect Canvas/Joystick ="));
    // Half of the 1280 pixels the screen is wide.
    const float middle = 640;
    for (const char* path : {"Canvas/Joystick", "Canvas/Joystick/Ring"}) {
        const Rect was = printedRect(before, path), now = printedRect(after, path);
        // Without this, two rectangles missing from the output could pass as being on the proper
        // side.
        ASSERT_GT(was.width, 0) << path << "\n" << r.output;
        EXPECT_LE(was.x + was.width, middle) << path << " for a right hand";
        EXPECT_GE(now.x, middle) << path << " for a left hand";
        // Mirroring keeps the gap to the edge: a control at x 40 and 200 wide must land at 1280 -
        // 40 - 200 = 1040.
        EXPECT_NEAR(now.x, 1280 - was.x - was.width, 0.5f) << path << " mirrored";
    }
    for (const char* path : {"Canvas/Shoot", "Canvas/Jump", "Canvas/Reload", "Canvas/Zoom", "Canvas/Sprint"}) {
        const Rect was = printedRect(before, path), now = printedRect(after, path);
        EXPECT_NEAR(now.x, 1280 - was.x - was.width, 0.5f) << path << " mirrored";
        // The height must not change, since only the sides are swapped.
        EXPECT_NEAR(now.y, was.y, 0.5f) << path;
    }
    EXPECT_LE(printedRect(after, "Canvas/Shoot").x + printedRect(after, "Canvas/Shoot").width, middle);

    // After a restart the store still says left, and a finger dragged up from the ring on the right walks.
    const Rect ring = printedRect(after, "Canvas/Joystick/Ring");
    // The finger starts at the ring's centre as printed after the switch, so the drag works only
    // if the restarted game puts the stick in the same place.
    const glm::vec2 c = ring.center();
    // Screen y grows downwards, so 80 less is a push up, which is held for a second before the
    // second position is printed.
    const std::string drag = "touch down 4 " + std::to_string(c.x) + " " + std::to_string(c.y) + "\nframes 1\ntouch move 4 " +
                             std::to_string(c.x) + " " + std::to_string(c.y - 80) + "\nwait 1\n";
    // Expects the left-handed setting without setting it, so the value can come only from the
    // store of the first run.
    r = tests::runGame(kLevel + data, "set prefs levelSelected int 1\nwait 2.5\nexpect prefs settingsLeftHanded == 1\n" + prints +
                                          "print position \"!!!FPS Main/!!!FPS Player\"\n" + drag +
                                          "print position \"!!!FPS Main/!!!FPS Player\"\ntouch up 4 0 0\nframes 2\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NEAR(printedRect(r.output, "Canvas/Joystick").x, printedRect(after, "Canvas/Joystick").x, 0.5f);
    // Both positions carry the same label. The first is therefore read from its own line alone,
    // and the second from what follows that line.
    const std::size_t split = r.output.find("position ");
    const glm::vec3 from = printedPosition(r.output.substr(split, r.output.find('\n', split) - split), "!!!FPS Main/!!!FPS Player");
    const glm::vec3 to = printedPosition(r.output.substr(r.output.find('\n', split)), "!!!FPS Main/!!!FPS Player");
    // Leaves out y, so that a drop or a hop cannot pass for walking.
    EXPECT_GT(glm::length(glm::vec2(to.x - from.x, to.z - from.z)), 1.0f) << "a second of walking\n" << r.output;
}

TEST(LeftHanded, ThePistolIsHeldLowOnTheLeft) {
    for (bool left : {false, true}) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setInt("levelSelected", 1);
        t.prefs().setInt(game::kLeftHandedKey, left ? 1 : 0);
        t.world().setScreenSize({1280, 720});
        ASSERT_TRUE(t.world().loadSceneNow("MainGame"));
        // Gives the level time to start and the pistol time to reach its resting place before it
        // is measured.
        t.run(3.5);
        const SceneObject* pistol = t.world().findPath("!!!FPS Main/FPS Camera/Main Camera/Pistol");
        ASSERT_TRUE(pistol && pistol->activeInHierarchy());
        // Measured in the space of its parent, so the sign of x tells the side however the player
        // is turned.
        const glm::vec3 at = pistol->localPosition();
        EXPECT_EQ(at.x < 0, left) << at.x;
        EXPECT_NEAR(std::abs(at.x), 0.2f, 0.01f);
        // The left hand holds it 0.03 lower; the tolerance of 0.01 keeps the two heights from
        // being taken for one another.
        EXPECT_NEAR(at.y, left ? -0.25f : -0.22f, 0.01f) << "lower in the left hand";
    }
}

// ---------------------------------------------------------------------------
// Colours that a colour-blind eye tells apart

namespace {

// L is lightness from 0 to 100, a runs from green to red and b from blue to yellow. Greys have a
// and b near 0.
struct Lab {
    double L, a, b;
};

// Undoes the sRGB curve, with a straight piece near black: 0.5 becomes about 0.214. Light has to
// be linear before it can be mixed by a matrix.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// sRGB to CIELAB (D65) from linear RGB.
Lab lab(const double rgb[3]) {
    // Dividing by the white point brings white to about 1 on all three axes, so it comes out as L
    // 100 with a and b near 0.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    // Below the threshold a straight line replaces the cube root, which is too steep near zero.
    // Black gives 16/116, which makes L exactly 0.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 colour difference.
double deltaE2000(const Lab& p, const Lab& q) {
    constexpr double kPi = 3.14159265358979323846;
    const auto deg = [&](double r) { return r * 180 / kPi; };
    const auto rad = [&](double d) { return d * kPi / 180; };
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cMean = (c1 + c2) / 2;
    // Stretches the a axis for dull colours: the factor is 0.5 at zero chroma, about 0.146 at a
    // mean chroma of 25, and fades to nothing for vivid ones.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cMean, 7) / (std::pow(cMean, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
    // Adding 360 before the remainder keeps the angle from 0 up to 360. A grey has no hue and is
    // given 0, which the mean hue below relies on.
    const auto hue = [&](double b, double a) { return a == 0 && b == 0 ? 0.0 : std::fmod(deg(std::atan2(b, a)) + 360, 360); };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    double dh = 0;
    // Takes the shorter way round the circle: from 350 to 10 the raw difference is -340, and
    // adding 360 makes it 20. With a grey on either side the difference stays 0.
    if (c1p * c2p != 0) dh = std::abs(h2 - h1) <= 180 ? h2 - h1 : h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360;
    // The hue difference is turned from an angle into a length, so that it can be added to those
    // of lightness and chroma; the same angle counts for more between vivid colours.
    const double dL = q.L - p.L, dC = c2p - c1p, dH = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
    const double lMean = (p.L + q.L) / 2, cpMean = (c1p + c2p) / 2;
    double hMean = h1 + h2;
    // The mean must also lie on the shorter arc: 350 and 10 give 0, not 180, and 10 and 300 give
    // 335, not 155. If one colour is a grey, the sum is simply the other's hue.
    if (c1p * c2p != 0) hMean = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2 : h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) + 0.32 * std::cos(rad(3 * hMean + 6)) -
                     0.20 * std::cos(rad(4 * hMean - 63));
    // Largest at a hue of 275, among the blues, and soon close to zero on either side. With rc it
    // sets the strength of the term that ties chroma and hue together.
    const double turn = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(cpMean, 7) / (std::pow(cpMean, 7) + std::pow(25.0, 7)));
    // Equals 1 at a mean lightness of 50 and grows towards black and white, where the same step in
    // lightness counts for less.
    const double sl = 1 + 0.015 * (lMean - 50) * (lMean - 50) / std::sqrt(20 + (lMean - 50) * (lMean - 50));
    const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
    const double rt = -std::sin(rad(2 * turn)) * rc;
    // The last term may be negative, as rt is a correction and not a square, so the terms must be
    // summed before the root is taken.
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

// Machado, Oliveira and Fernandes (2009), severity 1.0, on linear RGB.
struct Vision {
    // Goes into the failure message, to tell which eye confuses the colours.
    const char* name;
    double m[3][3];
};
// The identity matrix lets normal sight go through the same path as the others.
constexpr Vision kNormal{"normal vision", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each row here and in the two matrices below sums to 1 within rounding, so greys and white stay
// as they are and only hues shift.
constexpr Vision kDeuteranopia{"deuteranopia", {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Vision kProtanopia{"protanopia", {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Vision kTritanopia{"tritanopia", {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

Lab seen(const Color& c, const Vision& v) {
    const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
    double out[3];
    // The matrices have negative entries and some above 1, so saturated colours can leave the
    // range: full green gives 1.0526 in red under protanopia and is cut to 1.
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(v.m[i][0] * in[0] + v.m[i][1] * in[1] + v.m[i][2] * in[2], 0.0, 1.0);
    return lab(out);
}

}  // namespace

// Tests the formula itself first, since the palette test is worth no more than the measure it
// uses. The tolerance matches the four decimals of the expected values.
TEST(ColourVision, TheDeltaE2000OfThePublishedPairsIsReproduced) {
    // Sharma, Wu and Dalal (2005), pairs 1, 7 and 17.
    EXPECT_NEAR(deltaE2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    // A grey against a colour, which goes through the branches where the product of the chromas is
    // 0.
    EXPECT_NEAR(deltaE2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    // The hues are 0 and about 332, so this pair takes the wrap round the circle in both the
    // difference and the mean.
    EXPECT_NEAR(deltaE2000({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
}

TEST(ColourVision, TheCrosshairsStatesStayAtLeast20ApartForEveryCommonDeficiency) {
    const game::CrosshairPalette& p = game::kCrosshairPalette;
    struct Case {
        // The colour with no target under the crosshair; the on-target and hostage colours are the
        // same for every case.
        game::CrosshairColor resting;
        std::vector<Vision> visions;  // the eyes it must read for
    };
    // The default (white) for deuteranopia as the brief sets it, and every eye; lemon and pink are chosen for them all.
    const std::vector<Vision> all{kNormal, kDeuteranopia, kProtanopia, kTritanopia};
    const Case cases[] = {{game::CrosshairColor::White, all}, {game::CrosshairColor::Lemon, all}, {game::CrosshairColor::Pink, all}};
    for (const Case& c : cases)
        for (const Vision& v : c.visions) {
            // The enum value is the index into the palette, so the two must keep the same order.
            const Color rest = p.resting[static_cast<int>(c.resting)];
            const std::string what = "resting colour " + std::to_string(static_cast<int>(c.resting)) + " under " + v.name;
            EXPECT_GE(deltaE2000(seen(rest, v), seen(p.onTarget, v)), 20) << what << ", on target";
            EXPECT_GE(deltaE2000(seen(rest, v), seen(p.hostage, v)), 20) << what << ", hostage";
            // Does not depend on the resting colour; each case repeats it for its own list of
            // eyes.
            EXPECT_GE(deltaE2000(seen(p.onTarget, v), seen(p.hostage, v)), 20) << "on target and hostage under " << v.name;
        }
}

// ---------------------------------------------------------------------------
// Shapes that say it without colour

namespace {

using S = kit::ControlArt::Shape;
using A = kit::ControlArt::Accent;

std::vector<bool> ink(const engine::Texture& t) {
    std::vector<bool> out;
    // Counts a pixel if it is more than half opaque and nearly white, with channels averaging
    // above 0.83. A dark outline stays out, so marks must be drawn in white ink to be measured.
    for (const Color& c : t.pixels) out.push_back(c.a > 0.5f && c.r + c.g + c.b > 2.5f);
    return out;
}

int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    // Compares by index, so both masks must come from textures of the same size.
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(AimingMarks, EachStateHasItsOwnShapeAndTheAimPointStaysClear) {
    const auto draw = [](S shape, A accent) {
        kit::ControlArt::Look look{.shape = shape, .ink = {1, 1, 1, 1}, .outlineWidth = 4};
        look.accent = accent;
        return kit::ControlArt::draw(look, 80, 80);
    };
    // That is 128 of the 6400 pixels, so a few stray ones along an edge do not count as another
    // shape.
    constexpr int kSome = 80 * 80 / 50;  // pixels of ink that tell two marks apart
    for (S style : {S::Crosshair, S::CrosshairDot, S::CrosshairCircle}) {
        const auto plain = ink(*draw(style, A::None));
        const auto onTarget = ink(*draw(style, A::Corners));
        const auto hostage = ink(*draw(style, A::Bar));
        EXPECT_GT(differing(plain, onTarget), kSome) << static_cast<int>(style);
        EXPECT_GT(differing(plain, hostage), kSome) << static_cast<int>(style);
        EXPECT_GT(differing(onTarget, hostage), kSome) << static_cast<int>(style);
        // Round the aim point (a tenth of the mark) the accents add nothing: a small bottle stays in sight.
        for (const auto* mask : {&onTarget, &hostage})
            for (int y = 36; y < 44; ++y)
                for (int x = 36; x < 44; ++x)
                    EXPECT_EQ((*mask)[static_cast<std::size_t>(y * 80 + x)], plain[static_cast<std::size_t>(y * 80 + x)]) << x << "," << y;
    }
    // The hit: a cross, nothing on the ring; the hostage: a ring with one bar, corner to corner through the middle.
    const auto hit = ink(*kit::ControlArt::draw(S::HitMarker, kit::ControlArt::Icon::None, {}, {}, {1, 1, 1, 1}, 4, 80, 80));
    const auto hostage = ink(*kit::ControlArt::draw(S::HostageMarker, kit::ControlArt::Icon::None, {}, {}, {1, 1, 1, 1}, 4, 80, 80));
    const auto at = [](const std::vector<bool>& m, float u, float v) {  // -1..1, y up
        // Maps the middle to pixel 40 and turns y over, as the rows run downwards from v = 1. An
        // edge value of 1 would give 80, one past the end, and is clamped to 79.
        const int x = static_cast<int>((u + 1) * 40), y = static_cast<int>((1 - v) * 40);
        return static_cast<bool>(m[static_cast<std::size_t>(std::clamp(y, 0, 79) * 80 + std::clamp(x, 0, 79))]);
    };
    for (float angle = 0; angle < 360; angle += 45) {
        // Samples at 0.85 of the half width, where the ring is expected; eight angles show it is
        // closed all the way round at those points.
        const float u = 0.85f * std::cos(angle * 3.14159f / 180), v = 0.85f * std::sin(angle * 3.14159f / 180);
        EXPECT_TRUE(at(hostage, u, v)) << "the hostage's ring at " << angle;
        // Between the arms of the cross.
        if (static_cast<int>(angle) % 90 == 0) {
            EXPECT_FALSE(at(hit, u, v)) << "no ring round a hit, at " << angle;
        }
    }
    // One point on each diagonal, so a single stroke could not pass for the cross.
    EXPECT_TRUE(at(hit, 0.4f, 0.4f) && at(hit, -0.4f, 0.4f)) << "both strokes of the cross";
    EXPECT_TRUE(at(hostage, -0.4f, 0.4f) && at(hostage, 0, 0) && at(hostage, 0.4f, -0.4f)) << "the bar";
    // The bar runs from top left to bottom right. An empty point on the other diagonal is what
    // sets this mark apart from a hit.
    EXPECT_FALSE(at(hostage, 0.4f, 0.4f)) << "one bar, no cross";
}

// A drag of 16 pixels down lowers the aim onto the hostage, and one of 600 pixels to the left
// takes it off again. The state and the accent are checked after both, so a bar that stays behind
// is caught as well.
TEST(AimingMarks, OverTheHostageTheCrosshairCarriesTheBar) {
    // Level 11's hostage stands straight ahead, a little below the eye.
    const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs levelSelected int 11\nwait 2.5\n"
                                                             "touch down 5 800 300\nframes 1\ntouch move 5 800 316\nframes 1\n"
                                                             "touch up 5 800 316\nwait 1\n"
                                                             "expect field Canvas LevelHud crosshairState == Hostage\n"
                                                             "expect field Canvas/Crosshair ControlArt accent == Bar\n"
                                                             // Turned well away, to the wall: the bar goes.
                                                             "touch down 5 900 300\nframes 1\ntouch move 5 300 300\nframes 1\n"
                                                             "touch up 5 300 300\nwait 0.5\n"
                                                             "expect field Canvas LevelHud crosshairState == None\n"
                                                             "expect field Canvas/Crosshair ControlArt accent == None\n");
    // The expectations stand in the script, so the exit code carries their result.
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// ---------------------------------------------------------------------------
// Reduced motion

namespace {

// The largest turn of the camera away from its rest over a second after a shot, degrees.
float kickAfterAShot(bool reduced) {
    // A world of its own for each call, so that the earlier shot and setting cannot affect the
    // second measurement.
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    t.prefs().setInt("levelSelected", 1);
    t.prefs().setInt(game::kReducedMotionKey, reduced ? 1 : 0);
    t.world().setScreenSize({1280, 720});
    EXPECT_TRUE(t.world().loadSceneNow("MainGame"));
    t.run(2.5);
    SceneObject* camera = &Camera::main(t.world())->object();
    // Taken after the level has run for 2.5 seconds, so that movement at the start is not measured
    // as part of the kick.
    const glm::quat rest = camera->localRotation();
    // Asks the layout for the button's place, so the tap still lands if the control is moved.
    const glm::vec2 fire = t.world().ui().rectOf(*t.world().findPath("Canvas/Shoot")).center();
    t.world().queueEvent({InputEvent::Type::FingerDown, {}, 1, fire});
    t.step();
    t.world().queueEvent({InputEvent::Type::FingerUp, {}, 1, fire});
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        t.step();
        // The dot product of two unit quaternions is the cosine of half the angle between them:
        // 0.9999 means about 1.62 degrees. The absolute value is needed because a quaternion and
        // its negative are the same rotation, and the clamp because rounding above 1 would make
        // acos give NaN.
        const float cosine = std::clamp(std::abs(glm::dot(rest, camera->localRotation())), 0.0f, 1.0f);
        most = std::max(most, glm::degrees(2 * std::acos(cosine)));
    }
    return most;
}

}  // namespace

TEST(ReducedMotion, TheCameraKicksAQuarterAsFar) {
    const float full = kickAfterAShot(false);
    const float calm = kickAfterAShot(true);
    // Also keeps the division below meaningful; with hardly any kick, the ratio would be noise.
    ASSERT_GT(full, 0.5f) << "a shot kicks the view";
    // Compares the ratio and not the degrees, so the full kick can be tuned freely: with 2
    // degrees, the calm one may lie between 0.44 and 0.56.
    EXPECT_NEAR(calm / full, 0.25f, 0.03f) << full << " against " << calm;
}

TEST(ReducedMotion, WarningsHoldASteadyColourAndTheWinningBreakStillSlows) {
    // Samples an eighth of a second apart (a blink of the shots counter): the timer's size and the FIRE button's colour in the last seconds
    // with no shots left, and the shots counter just after the last shot.
    const std::string samples =
        "print field Canvas/Timer Text fontSize\nprint field Canvas/Shoot Image color\nprint field Canvas/Ammo Text color\nwait 0.125\n"
        "print field Canvas/Timer Text fontSize\nprint field Canvas/Shoot Image color\nprint field Canvas/Ammo Text color\nwait 0.125\n"
        "print field Canvas/Timer Text fontSize\nprint field Canvas/Shoot Image color\nprint field Canvas/Ammo Text color\n";
    // Gives level 1 a single shot, so that one click on FIRE leaves the counter at none, which the
    // warnings need.
    const std::string setUp = "set prefs settingsDone17 int 2000\nset prefs levelDataVersion int " + std::to_string(game::kLevelDataVersion) +
                              "\nset prefs Level1Time float 30\nset prefs levelSelected int 1\nset prefs level1Ammo int 1\n";
    // The run with full motion proves that the samples can catch a blink at all; steady values
    // under reduced motion would mean little without it.
    for (bool reduced : {false, true}) {
        const auto r = tests::runGame(kLevel + tests::tempDir(), setUp + "set prefs settingsReducedMotion int " +
                                                                     std::to_string(reduced ? 1 : 0) + "\nwait 2.5\n"
                                                                     "set field GameManager GameLogic Timer 4.1\nset field GameManager GameLogic tim true\n"
                                                                     "click Canvas/Shoot\nframes 2\n" +
                                                                     samples);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* what : {"field Canvas/Timer Text fontSize", "field Canvas/Shoot Image color", "field Canvas/Ammo Text color"}) {
            std::vector<std::string> values;
            const std::regex line(std::string(what) + " = ([^\n]+)");
            for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) values.push_back((*it)[1]);
            // Fewer than three values would make the comparison below read past the end of the
            // list.
            ASSERT_EQ(values.size(), 3u) << what << "\n" << r.output;
            const bool steady = values[0] == values[1] && values[1] == values[2];
            // Cuts both ways: the samples must be equal with reduced motion and must not all be
            // equal without it.
            EXPECT_EQ(steady, reduced) << what << ": " << values[0] << ", " << values[1] << ", " << values[2];
        }
    }
    // The win's slow motion: 0.4 s of real time brings 0.12 s of game time.
    const auto r = tests::runGame(kLevel + tests::tempDir(), "set prefs settingsReducedMotion int 1\nset prefs levelSelected int 1\nwait 2.5\n" +
                                                                 tests::kAimAtLevelOnesBottle +
                                                                 "click Canvas/Shoot\nframes 4\nprint time\nwait 0.4\nprint time\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::regex line(R"(time = ([-0-9.e]+))");
    std::vector<double> times;
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) times.push_back(std::stod((*it)[1]));
    // The script prints the time twice, just after the winning shot and after the wait.
    ASSERT_EQ(times.size(), 2u) << r.output;
    // At normal speed the difference would be 0.4, far outside the tolerance, so this fails if
    // reduced motion were to switch off the slow motion too.
    EXPECT_NEAR(times[1] - times[0], 0.4 * 0.3, 0.02) << r.output;
}
