// The drawn look of the on-screen controls: every shape and icon leaves its
// backing visible round the icon, and the aiming marks are white inside a
// dark border, so that they read over bright and dark scenes alike.

#include <gtest/gtest.h>

#include <cmath>

#include "kit/controls/control_art.h"
#include "tests/support.h"

using kit::ControlArt;
using S = ControlArt::Shape;
using I = ControlArt::Icon;

namespace {

// Counts of pixels by look. Colours that fit none of the four classes, such as blended edges, are
// not counted, so the sum may be less than the size of the texture.
struct Census {
    int clear = 0, ink = 0, dark = 0, backing = 0;
};

// Alpha is tested first, so that an almost invisible pixel is not taken for a dark one whatever
// its colour. Dark pixels are then split at alpha 0.6: the more solid ones are a border, the
// fainter ones a backing.
Census count(const engine::Texture& t) {
    Census c;
    for (const engine::Color& p : t.pixels) {
        if (p.a < 0.05f) ++c.clear;
        else if (p.r > 0.9f && p.g > 0.9f && p.b > 0.9f && p.a > 0.9f) ++c.ink;
        else if (p.r < 0.15f && p.g < 0.15f && p.b < 0.15f) (p.a > 0.6f ? c.dark : c.backing)++;
    }
    return c;
}

}  // namespace

TEST(ControlArt, EveryIconSitsOnItsBackingWithinTheOutline) {
    // Chosen to fit the classes in count: the fill is dark with alpha 0.5 and so counts as
    // backing, while the outline is white but at 0.85 stays under the 0.9 that ink needs. The ink
    // count is thus not inflated by the outline.
    const engine::Color fill{0.05f, 0.07f, 0.1f, 0.5f}, outline{1, 1, 1, 0.85f}, ink{1, 1, 1, 1};
    for (S shape : {S::Disc, S::RoundRect})
        for (I icon : {I::Fire, I::Jump, I::Reload, I::Zoom, I::Run, I::Weapon, I::Use, I::Bullet}) {
            const auto t = ControlArt::draw(shape, icon, fill, outline, ink, 5, 160, 128);
            ASSERT_EQ(t->pixels.size(), 160u * 128u);
            const Census c = count(*t);
            const int total = 160 * 128;
            // Of 20480 pixels more than 409 must be ink and more than 6826 backing, so an icon can
            // be neither lost nor grown over its whole button.
            EXPECT_GT(c.ink, total / 50) << static_cast<int>(shape) << "/" << static_cast<int>(icon) << ": the icon shows";
            EXPECT_GT(c.backing, total / 3) << static_cast<int>(shape) << "/" << static_cast<int>(icon) << ": the icon leaves the backing";
            EXPECT_GT(c.clear, 0) << "the corners are see-through";
        }
}

TEST(ControlArt, AimingMarksAreWhiteInsideADarkBorder) {
    struct Mark {
        S shape;
        float clear;  // the least share of see-through pixels
    };
    for (const Mark& m : {Mark{S::Crosshair, 0.6f}, Mark{S::HitMarker, 0.5f}, Mark{S::HostageMarker, 0.25f}}) {
        const auto t = ControlArt::draw(m.shape, I::None, {}, {}, {1, 1, 1, 1}, 4, 72, 72);
        const Census c = count(*t);
        // With 5184 pixels this asks for more than 129 white ones. The dark count is tied to the
        // white one instead of the area, so a thicker mark needs more border as well.
        EXPECT_GT(c.ink, 72 * 72 / 40) << static_cast<int>(m.shape);
        EXPECT_GT(c.dark, c.ink / 3) << static_cast<int>(m.shape);
        EXPECT_GT(c.clear, 72 * 72 * m.clear) << static_cast<int>(m.shape) << ": the view stays visible through it";
    }
}

namespace {

// Pixels are stored row by row with row 0 at the top: in a texture 200 wide, (100, 16) is element
// 3300. Nothing checks the range, so callers must stay inside the texture.
const engine::Color& at(const engine::Texture& t, int x, int y) { return t.pixels[static_cast<std::size_t>(y * t.width + x)]; }
// A sum from 0 to 3, not an average, which matters when reading the margins below.
float brightness(engine::Color c) { return c.r + c.g + c.b; }

}  // namespace

// The samples lie on the middle column: rows 16 and 84 are inside the panel near its top and
// bottom, rows 3 and 96 are in the margin that the shadow of 10 needs round it.
TEST(ControlArt, APanelIsShadedFromItsTopAndCastsASoftShadowBelow) {
    ControlArt::Look look;
    look.shape = S::Panel;
    // The fill sums to 1.4 and the gradient colour to 2.35, so the margin of 0.3 asks for about a
    // third of the full difference between them.
    look.fill = {0.2f, 0.4f, 0.8f, 1};
    look.gradient = {0.6f, 0.75f, 1, 1};
    look.outlineWidth = 0;
    look.radius = 20;
    look.shadow = 10;
    const auto t = ControlArt::draw(look, 200, 100);
    EXPECT_GT(brightness(at(*t, 100, 16)), brightness(at(*t, 100, 84)) + 0.3f) << "lighter at the top";
    EXPECT_NEAR(at(*t, 100, 84).b, 0.8f, 0.05f) << "the fill itself at the bottom";
    EXPECT_LT(at(*t, 0, 0).a, 0.05f) << "round corners are see-through";
    const engine::Color& below = at(*t, 100, 96);
    EXPECT_GT(below.a, 0.1f) << "the shadow under the bottom edge";
    EXPECT_LT(brightness(below), 0.1f);
    EXPECT_GT(below.a, at(*t, 100, 3).a) << "more shadow below than above";

    look.radius = 0;
    look.shadow = 0;
    // Fill and gradient are both opaque, so an alpha under 1 could come just from a softened edge
    // or a margin left for a shadow.
    const auto flat = ControlArt::draw(look, 64, 32);
    for (const engine::Color& p : flat->pixels) ASSERT_FLOAT_EQ(p.a, 1) << "square corners without a shadow fill every edge";
}

// The colours are left at the defaults of Look, so the counts depend on those: the icon has to be
// nearly white, and the backing dark with an alpha of at most 0.6. Of 9216 pixels, more than 368
// must be ink and more than 3072 backing.
TEST(ControlArt, TheLockAndPauseIconsShowOnAPanel) {
    for (I icon : {I::Lock, I::Pause}) {
        ControlArt::Look look;
        look.shape = S::Panel;
        look.icon = icon;
        const auto t = ControlArt::draw(look, 96, 96);
        const Census c = count(*t);
        EXPECT_GT(c.ink, 96 * 96 / 25) << static_cast<int>(icon);
        EXPECT_GT(c.backing, 96 * 96 / 3) << static_cast<int>(icon);
    }
}

TEST(ControlArt, AStarHasFivePointsInItsFillWithSeeThroughGapsBetweenThem) {
    ControlArt::Look look;
    look.shape = S::Star;
    look.fill = {1, 0.76f, 0.18f, 1};
    look.outlineWidth = 0;
    const int side = 96;
    const auto t = ControlArt::draw(look, side, side);
    auto alpha = [&](float angleDegrees, float radius) {
        // From the middle of the star's height, y up, angle 0 straight up.
        const float a = angleDegrees * 3.14159265f / 180;
        const int x = static_cast<int>(side / 2 + radius * std::sin(a));
        const int y = static_cast<int>(side / 2 - radius * std::cos(a));
        return at(*t, x, y).a;
    };
    EXPECT_GT(at(*t, side / 2, side / 2).a, 0.99f) << "filled in the middle";
    EXPECT_NEAR(at(*t, side / 2, side / 2).g, 0.76f, 0.02f) << "in the fill colour";
    for (int point = 0; point < 5; ++point) {
        SCOPED_TRACE(point);
        EXPECT_GT(alpha(point * 72.0f, side * 0.36f), 0.99f) << "a point";
        EXPECT_LT(alpha(point * 72.0f + 36, side * 0.42f), 0.05f) << "the gap after it";
    }
    EXPECT_LT(at(*t, 0, 0).a, 0.05f);
    EXPECT_GT(alpha(0, side * 0.43f), 0.5f) << "the top point reaches near the top edge";
}

TEST(ControlArt, AStretchedElementIsDrawnAtItsOwnProportionsAndAgainWhenTheScreenTurns) {
    tests::WorldTest t;
    engine::SceneObject* canvas = t.world().createObject("Canvas");
    canvas->addComponent<engine::Canvas>()->matchShorterSide = true;
    std::vector<engine::Image*> images;
    for (const char* name : {"A", "B"}) {
        engine::SceneObject* o = t.world().createObject(name, canvas);
        auto* r = o->addComponent<engine::UiRect>();
        r->anchorMin = {0.1f, 0.4f};
        r->anchorMax = {0.3f, 0.6f};
        r->offsetMin = r->offsetMax = {0, 0};
        images.push_back(o->addComponent<engine::Image>());
        o->addComponent<ControlArt>()->shape = S::Panel;
    }
    t.step();
    ASSERT_NE(images[0]->texture, nullptr);
    EXPECT_EQ(images[0]->texture, images[1]->texture) << "one texture for elements that look alike";
    EXPECT_EQ(images[0]->texture->width, 256) << "256 x 144 canvas units, a texel to a screen pixel";
    EXPECT_EQ(images[0]->texture->height, 144);

    t.world().setScreenSize({720, 1280});
    t.step();
    ASSERT_NE(images[0]->texture, nullptr);
    EXPECT_EQ(images[0]->texture->width, 144) << "144 x 256 units once the phone turns";
    EXPECT_EQ(images[0]->texture->height, 256);

    t.world().setScreenSize({3840, 2160});
    t.step();
    ASSERT_NE(images[0]->texture, nullptr);
    EXPECT_EQ(images[0]->texture->width, 512) << "768 x 432 screen pixels, within the texture limit";
    EXPECT_EQ(images[0]->texture->height, 288);
}

TEST(ControlArt, EachCrosshairKeepsToARingRoundTheAimPointAndIsOutlinedInDark) {
    // As the HUD draws it: a 40-unit element with a 1.25-unit border, at twice its size.
    struct Style {
        S shape;
        float dot;    // texture pixels: the centre dot's radius, soft edge included (0: none)
        float clear;  // nothing drawn between the dot and this radius
        float outer;  // nothing drawn beyond this radius
    };
    // On screen the ticks' and the ring's open centre is at least 12 px across, room for an 8 px bottle;
    // the ticks' dot is 2 px across at most, and the Dot style about 6 px.
    const Style styles[] = {{S::Crosshair, 2.5f, 12, 40}, {S::CrosshairCircle, 0, 12, 40}, {S::CrosshairDot, 0, 0, 6.5f}};
    for (const Style& s : styles) {
        const auto t = ControlArt::draw(s.shape, I::None, {}, {0, 0, 0, 0.7f}, {1, 1, 1, 1}, 2.5f, 80, 80);
        const int label = static_cast<int>(s.shape);
        int ink = 0, border = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const engine::Color& p = at(*t, x, y);
                if (p.a < 0.01f) continue;
                const float r = std::hypot(static_cast<float>(x) + 0.5f - 40, static_cast<float>(y) + 0.5f - 40);
                ASSERT_TRUE(r <= s.dot || r >= s.clear) << label << ": drawn at " << r << " px from the aim point";
                ASSERT_LE(r, s.outer) << label;
                if (brightness(p) > 2.7f && p.a > 0.9f) ++ink;
                // Whatever meets the see-through surroundings is the dark border (the pin-point dot has only a rim).
                bool edge = false;
                for (glm::ivec2 d : {glm::ivec2(1, 0), glm::ivec2(-1, 0), glm::ivec2(0, 1), glm::ivec2(0, -1)})
                    edge = edge || x + d.x < 0 || x + d.x >= 80 || y + d.y < 0 || y + d.y >= 80 || at(*t, x + d.x, y + d.y).a < 0.01f;
                if (edge && p.a > 0.3f && r > s.dot) {
                    ++border;
                    EXPECT_LT(brightness(p), 0.3f) << label << " at " << x << "," << y;
                }
            }
        EXPECT_GT(ink, 20) << label;
        EXPECT_GT(border, 20) << label;
    }
    // Nothing at all of the ticks' style in the open centre but the dot.
    const auto ticks = ControlArt::draw(S::Crosshair, I::None, {}, {}, {1, 1, 1, 1}, 2.5f, 80, 80);
    EXPECT_GT(at(*ticks, 40, 40).a, 0.3f) << "the dot";
    for (glm::ivec2 p : {glm::ivec2(40, 44), glm::ivec2(46, 40), glm::ivec2(34, 40), glm::ivec2(40, 34), glm::ivec2(44, 44)})
        EXPECT_LT(at(*ticks, p.x, p.y).a, 0.01f) << p.x << "," << p.y;
}

namespace {

// An element's art waits to be painted until something reads its pixels (a
// window's first upload); then it is what draw makes, and it comes back the
// same after its pixels are let go.
TEST(ControlArt, AnElementsArtIsPaintedWhenFirstReadAndAgainAfterRelease) {
    tests::WorldTest t;
    engine::SceneObject* canvas = t.world().createObject("Canvas");
    canvas->addComponent<engine::Canvas>();
    engine::SceneObject* o = t.world().createObject("Fire", canvas);
    auto* r = o->addComponent<engine::UiRect>();
    r->offsetMin = {-40, -40};
    r->offsetMax = {40, 40};
    auto* image = o->addComponent<engine::Image>();
    auto* art = o->addComponent<ControlArt>();
    art->icon = I::Fire;
    t.step(30);
    ASSERT_NE(image->texture, nullptr);
    const engine::Texture& lazy = *image->texture;
    EXPECT_EQ(lazy.pixels.size(), 1u) << "nothing has shown it";

    const auto eager = ControlArt::draw(ControlArt::Look{.shape = S::Disc, .icon = I::Fire, .outlineWidth = 2.5f}, 80, 80);
    ASSERT_EQ(lazy.width, eager->width);
    ASSERT_EQ(lazy.height, eager->height);
    EXPECT_EQ(lazy.pixels.front(), eager->pixels.front()) << "the first pixel, which tints read, before painting";
    EXPECT_EQ(lazy.painted(), eager->pixels);
    lazy.releasePixels();
    EXPECT_EQ(lazy.pixels.size(), 1u);
    EXPECT_EQ(lazy.painted(), eager->pixels);
}

}  // namespace
