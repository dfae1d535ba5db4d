// The drawn look of the on-screen controls: every shape and icon leaves its
// backing visible round the icon, and the aiming marks are white inside a
// dark border, so that they read over bright and dark scenes alike.

#include <gtest/gtest.h>

#include "kit/controls/control_art.h"

using kit::ControlArt;
using S = ControlArt::Shape;
using I = ControlArt::Icon;

namespace {

struct Census {
    int clear = 0, ink = 0, dark = 0, backing = 0;
};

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
    const engine::Color fill{0.05f, 0.07f, 0.1f, 0.5f}, outline{1, 1, 1, 0.85f}, ink{1, 1, 1, 1};
    for (S shape : {S::Disc, S::RoundRect})
        for (I icon : {I::Fire, I::Jump, I::Reload, I::Zoom, I::Run, I::Weapon, I::Use, I::Bullet}) {
            const auto t = ControlArt::draw(shape, icon, fill, outline, ink, 5, 160, 128);
            ASSERT_EQ(t->pixels.size(), 160u * 128u);
            const Census c = count(*t);
            const int total = 160 * 128;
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
        EXPECT_GT(c.ink, 72 * 72 / 40) << static_cast<int>(m.shape);
        EXPECT_GT(c.dark, c.ink / 3) << static_cast<int>(m.shape);
        EXPECT_GT(c.clear, 72 * 72 * m.clear) << static_cast<int>(m.shape) << ": the view stays visible through it";
    }
}
