// The HUD's and menus' drawn art is painted at the size it shows at: a texel
// to a screen pixel on every screen, so that outlines and the crosshair stay
// sharp and no more texels are read than are shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "kit/controls/control_art.h"
#include "tests/support.h"

namespace {

using namespace engine;

// Every shown element with drawn art has a texture of its size on screen, to
// within rounding (the largest panels shrink to the texture limit, keeping
// their proportions); returns how many were checked.
int checkArt(World& world, const std::string& label) {
    int checked = 0;
    for (Component* c : world.liveComponentsOf<kit::ControlArt>()) {
        const SceneObject& o = c->object();
        const auto* image = o.component<Image>();
        if (!image || !image->isActiveAndEnabled() || !image->texture) continue;
        const Rect r = world.ui().rectOf(o);
        if (r.width < 4 || r.height < 4) continue;
        const float k = std::min(1.0f, 512.0f / std::max(r.width, r.height));
        EXPECT_NEAR(image->texture->width, r.width * k, 1.0) << label << ": " << o.name();
        EXPECT_NEAR(image->texture->height, r.height * k, 1.0) << label << ": " << o.name();
        ++checked;
    }
    return checked;
}

}  // namespace

TEST(HudArtSize, EachElementsArtIsItsSizeOnScreenInPlayAndInThePausePanelOnEveryScreen) {
    struct Screen {
        glm::ivec2 size;
        const char* what;
    };
    const Screen screens[] = {{{1280, 720}, "the reference"}, {{1560, 720}, "a phone's 19.5:9"}, {{1920, 1080}, "half as large again"},
                              {{960, 540}, "smaller than the reference"}};
    for (const Screen& s : screens) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setInt("levelSelected", 20);
        t.world().setScreenSize(s.size);
        ASSERT_TRUE(t.world().loadSceneNow("MainGame"));
        t.run(2.5);
        const std::string label = std::string(s.what) + ", in play";
        const SceneObject* crosshair = t.world().findPath("Canvas/Crosshair");
        ASSERT_NE(crosshair, nullptr);
        ASSERT_NE(crosshair->component<Image>()->texture, nullptr);
        EXPECT_EQ(crosshair->component<Image>()->texture->width, std::lround(t.world().ui().rectOf(*crosshair).width))
            << label << ": the crosshair at rest, exactly";
        EXPECT_GT(checkArt(t.world(), label), 8) << label;

        const Rect pause = t.world().ui().rectOf(*t.world().findPath("LevelMenu/PauseButton"));
        const glm::vec2 at{pause.x + pause.width / 2, pause.y + pause.height / 2};
        t.world().queueEvent({InputEvent::Type::FingerDown, {}, 1, at});
        t.step();
        t.world().queueEvent({InputEvent::Type::FingerUp, {}, 1, at});
        t.step(3);
        ASSERT_TRUE(t.world().findPath("LevelMenu/PausePanel")->activeInHierarchy()) << s.what;
        EXPECT_GT(checkArt(t.world(), std::string(s.what) + ", paused"), 12) << s.what;

        // A window resized in play: the art follows at the new size.
        t.world().setScreenSize(s.size * 3 / 2);
        t.step();
        checkArt(t.world(), std::string(s.what) + ", resized");
    }
}
