// The menus on every screen shape: each button a finger wide and inside the
// screen, its text clear of its edges, and no two buttons of one panel overlapping.

#include <gtest/gtest.h>

#include <functional>

#include "engine/ui/ui.h"
#include "game/shell/main_menu.h"
#include "game/shell/pause_menu.h"
#include "game/shell/popup.h"
#include "game/shell/settings_panel.h"
#include "kit/controls/control_art.h"
#include "tests/support.h"

using namespace engine;

namespace {

// One row of the table below: the scene to load, the panel to measure in it and the call that
// brings the panel up.
struct Panel {
    const char* scene;
    const char* root;  // the panel whose buttons show together
    // Null when the panel already shows after loading. Otherwise the test calls it once, after the
    // scene's first two frames.
    std::function<void(World&)> open;
};

// Neither look-up is checked, so the path must exist and its object must carry a T.
template <class T>
T& the(World& w, const char* path) {
    return *w.findPath(path)->component<T>();
}

// PopupCanvas/Panel is listed three times because three different calls open it, and each is
// measured in a world of its own.
const Panel kPanels[] = {
    {"MainMenu", "Canvas/MainMenu", nullptr},
    {"MainMenu", "Canvas/SelectLevel", [](World& w) { the<game::MainMenuUIManager>(w, "MenuManager").PlayPressed(); }},
    {"MainMenu", "PopupCanvas/Panel", [](World& w) { the<game::PopUpManager>(w, "PopupCanvas").DisplayPopUp(); }},
    {"MainMenu", "PopupCanvas/Panel", [](World& w) { the<game::PopUpManager>(w, "PopupCanvas").displayApplicationQuitPopup(); }},
    {"MainMenu", "PopupCanvas/Panel", [](World& w) { the<game::PopUpManager>(w, "PopupCanvas").showRatingPopup(); }},
    {"MainMenu", "Settings/Panel", [](World& w) { the<game::SettingsPanel>(w, "Settings").Open(); }},
    {"LevelComplete", "Canvas", nullptr},
    {"LevelFailed", "Canvas", nullptr},
    {"MainGame", "LevelMenu/OpeningPopup", nullptr},
    {"MainGame", "LevelMenu/PausePanel", [](World& w) { the<game::MainGameUIManager>(w, "MainGameUI").pauseClicked(); }},
};

// DejaVu Sans, a little wider than it is: capitals and digits about 0.72 em, lower case 0.56, a space 0.32.
float textWidthEm(const std::string& s) {
    // "Play" comes to 0.75 + 3 * 0.6 = 2.55 em. Digits, punctuation and each byte of a character
    // outside ASCII count as 0.75.
    float em = 0;
    for (char c : s) em += c == ' ' ? 0.35f : (c >= 'a' && c <= 'z') ? 0.6f : 0.75f;
    return em;
}

// Finds the nearest canvas, starting at the object itself and going up, and returns its screen
// pixels per layout unit; 1 without a canvas.
float scaleOf(World& w, const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const auto* c = p->component<Canvas>()) return c->scaleFactor(w.screenSize());
    return 1;
}

// An inactive object hides its whole branch. Only the root and what lies below it are looked at,
// so the caller has to check the root's own parents.
void collect(SceneObject& o, std::vector<SceneObject*>& buttons) {
    if (!o.activeSelf()) return;
    if (o.component<Button>()) buttons.push_back(&o);
    for (SceneObject* c : o.children()) collect(*c, buttons);
}

// Walks like collect, but leaves out empty texts, which have nothing to fit.
void texts(SceneObject& o, std::vector<Text*>& out) {
    if (!o.activeSelf()) return;
    if (auto* t = o.component<Text>(); t && !t->text.empty()) out.push_back(t);
    for (SceneObject* c : o.children()) texts(*c, out);
}

}  // namespace

TEST(MenuLayout, EveryButtonIsAFingerWideOnScreenWithItsTextClearOfItsEdges) {
    for (const Panel& panel : kPanels) {
        // A new world for each row, so a panel opened for one cannot still be showing in the next.
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setInt("levelSelected", 1);
        ASSERT_TRUE(t.world().loadSceneNow(panel.scene));
        t.step(2);
        if (panel.open) panel.open(t.world());
        // Wide, 4:3, extra wide and upright. The open panel is resized in place, so its layout has
        // to follow a change of screen size.
        for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(960, 720), glm::ivec2(1560, 720), glm::ivec2(720, 1280)}) {
            t.world().setScreenSize(screen);
            t.step();
            const std::string where = std::string(panel.root) + " of " + panel.scene + " at " + std::to_string(screen.x) + "x" +
                                      std::to_string(screen.y);
            SceneObject* root = t.world().findPath(panel.root);
            ASSERT_NE(root, nullptr) << where;
            // Without this a panel under an inactive parent would still be measured, as collect
            // does not look upwards.
            ASSERT_TRUE(root->activeInHierarchy()) << where;
            std::vector<SceneObject*> buttons;
            collect(*root, buttons);
            ASSERT_FALSE(buttons.empty()) << where;
            std::vector<Rect> drawn;
            for (SceneObject* b : buttons) {
                const float dp = scaleOf(t.world(), *b);
                Rect r = t.world().ui().rectOf(*b);
                const std::string name = b->name() + " in " + where;
                // Tested before the inset below, so the shadow has to be on the screen too. Half a
                // pixel is allowed for rounding.
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x + 0.5f && r.y + r.height <= screen.y + 0.5f) << name;
                // The drawn button stands inside its shadow.
                if (const auto* art = b->component<kit::ControlArt>()) {
                    // With a shadow of 4 at scale 1.5 the inset is 6 px a side: 300 x 90 becomes
                    // 288 x 78.
                    const float inset = art->shadow * dp;
                    r = {r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
                }
                // The shorter side is divided back into layout units, so 78 px at scale 1.5 counts
                // as 52 and passes.
                EXPECT_GE(std::min(r.width, r.height) / dp, 48 - 1e-3) << name;
                std::vector<Text*> labels;
                texts(*b, labels);
                for (const Text* label : labels) {
                    const float px = static_cast<float>(label->fontSize) * dp;
                    // The label is taken as one line with 12 units free on each side: "Play" at
                    // size 20 and scale 1 needs 51 + 24 = 75 px.
                    EXPECT_LE(textWidthEm(label->text) * px + 2 * 12 * dp, r.width) << "\"" << label->text << "\" on " << name;
                    // A line is 1.2 em high with 4 units free above and below, so size 20 needs 32
                    // px.
                    EXPECT_LE(1.2f * px + 2 * 4 * dp, r.height) << "\"" << label->text << "\" on " << name;
                }
                // Compares with the buttons before this one, so each pair is tested once. Touching
                // edges count as apart, and shadows may overlap.
                for (const Rect& o : drawn) {
                    const bool apart = r.x + r.width <= o.x || o.x + o.width <= r.x || r.y + r.height <= o.y || o.y + o.height <= r.y;
                    EXPECT_TRUE(apart) << name << " overlaps another button";
                }
                drawn.push_back(r);
            }
        }
    }
}
