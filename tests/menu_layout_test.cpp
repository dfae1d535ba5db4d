// The menus on every screen shape and at every text size: each button a finger
// wide and inside the screen, its text clear of its edges, and no two buttons
// of one panel overlapping.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/ui/ui.h"
#include "game/shell/main_menu.h"
#include "game/shell/pause_menu.h"
#include "game/base/player_settings.h"
#include "game/shell/popup.h"
#include "game/shell/settings_panel.h"
#include "kit/controls/control_art.h"
#include "tests/support.h"

using namespace engine;

namespace {

// A null open means that the panel already shows once the scene has loaded. Otherwise open is
// called after the scene's first two frames and has to leave root active, which the test asserts.
struct Panel {
    const char* scene;
    const char* root;  // the panel whose buttons show together
    std::function<void(World&)> open;
};

// The path must exist and the object must carry a T, since both results are dereferenced without a
// check.
template <class T>
T& the(World& w, const char* path) {
    return *w.findPath(path)->component<T>();
}

// The three entries with the same popup root differ in what they open there. Each entry is tested
// in a world of its own, so one popup never lies over another.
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
    // An estimate on the wide side, so that text which fits by it also fits when drawn. "Play 2"
    // comes to 0.75 + 3 * 0.6 + 0.35 + 0.75 = 3.65 em.
    float em = 0;
    for (char c : s) {
        // The first byte of such a character goes on to the last case below, so the whole
        // character counts once, as 0.75 em.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character ("×", "–")
        em += c == ' ' ? 0.35f : (c >= 'a' && c <= 'z') ? 0.6f : 0.75f;
    }
    return em;
}

// Screen pixels per canvas unit of the element's canvas: how large a finger is.
float unitOf(World& w, const SceneObject& o) {
    // The walk starts at the element itself, so the nearest canvas decides; with none above it a
    // unit is one pixel.
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const auto* c = p->component<Canvas>()) return c->scaleFactor(w.screenSize());
    return 1;
}

// Screen pixels per canvas unit at the element, grown by the text size: what its text and art are drawn at.
float scaleOf(World& w, const SceneObject& o) { return w.ui().scaleOf(o); }

// std::to_string writes six decimals, so the first four characters turn "1.000000" into "1.00".
std::string sizeName(float textScale) { return " at text size " + std::to_string(textScale).substr(0, 4); }

// An inactive object hides its whole subtree, so the descent stops there. Checking activeSelf is
// enough because the caller has made sure that the root is active in the hierarchy.
void collect(SceneObject& o, std::vector<SceneObject*>& buttons) {
    if (!o.activeSelf()) return;
    if (o.component<Button>()) buttons.push_back(&o);
    for (SceneObject* c : o.children()) collect(*c, buttons);
}

// The same descent as collect, for labels; a label with empty text has no ink to measure and is
// left out.
void texts(SceneObject& o, std::vector<Text*>& out) {
    if (!o.activeSelf()) return;
    if (auto* t = o.component<Text>(); t && !t->text.empty()) out.push_back(t);
    for (SceneObject* c : o.children()) texts(*c, out);
}

}  // namespace

// One world serves all the screen shapes of a panel at one text size. The shape is changed while
// the panel is open, so this also checks that the layout follows a resize without a reload.
TEST(MenuLayout, EveryButtonIsAFingerWideOnScreenWithItsTextClearOfItsEdges) {
    for (const float textScale : game::PlayerSettings::kTextScales)
    for (const Panel& panel : kPanels) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setInt("levelSelected", 1);
        // The text size is set before the load, so the scene comes up with it.
        t.prefs().setFloat(game::kTextScaleKey, textScale);
        ASSERT_TRUE(t.world().loadSceneNow(panel.scene));
        t.step(2);
        if (panel.open) panel.open(t.world());
        // Wide 16:9, the squarer 4:3, the longer 13:6 and an upright 9:16.
        for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(960, 720), glm::ivec2(1560, 720), glm::ivec2(720, 1280)}) {
            t.world().setScreenSize(screen);
            // The new size is given a frame before any rectangle is read.
            t.step();
            const std::string where = std::string(panel.root) + " of " + panel.scene + " at " + std::to_string(screen.x) + "x" +
                                      std::to_string(screen.y) + sizeName(textScale);
            SceneObject* root = t.world().findPath(panel.root);
            ASSERT_NE(root, nullptr) << where;
            // With an inactive root, collect would still find buttons that are not on show.
            ASSERT_TRUE(root->activeInHierarchy()) << where;
            std::vector<SceneObject*> buttons;
            collect(*root, buttons);
            ASSERT_FALSE(buttons.empty()) << where;
            std::vector<Rect> drawn;
            for (SceneObject* b : buttons) {
                // Two scales are needed. A finger does not grow with the text, so the least button
                // size is measured in unit, while shadows, text and paddings do grow and are
                // measured in dp.
                const float unit = unitOf(t.world(), *b);
                const float dp = scaleOf(t.world(), *b);
                Rect r = t.world().ui().rectOf(*b);
                const std::string name = b->name() + " in " + where;
                // The half pixel at the right and bottom allows for rounding. This check uses the
                // full rectangle, shadow included, before it is cut down below.
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.x + 0.5f && r.y + r.height <= screen.y + 0.5f) << name;
                // The drawn button stands inside its shadow.
                if (const auto* art = b->component<kit::ControlArt>()) {
                    // The shadow takes room on both sides: 4 units at a scale of 1.5 are 6 px an
                    // edge, so a rectangle 200 px wide leaves a button of 188 px.
                    const float inset = art->shadow * dp;
                    r = {r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
                }
                // The shorter side decides. At 1.5 px a unit the button must be at least 72 px
                // both ways; the small slack is for float rounding.
                EXPECT_GE(std::min(r.width, r.height) / unit, 48 - 1e-3) << name;
                std::vector<Text*> labels;
                texts(*b, labels);
                for (const Text* label : labels) {
                    const float px = static_cast<float>(label->fontSize) * scaleOf(t.world(), label->object());
                    // On a landscape screen of the common shape every label grows to the size chosen.
                    if (screen == glm::ivec2(1280, 720)) {
                        EXPECT_NEAR(px / unit, static_cast<float>(label->fontSize) * textScale, 0.01f) << "\"" << label->text << "\" on " << name;
                    }
                    // The label needs 12 units free on either side and, with a line taken as 1.2
                    // em high, 4 above and below. At a scale of 1, "Play" in size 20 is 2.55 * 20
                    // = 51 px wide and needs a button of 75 px.
                    EXPECT_LE(textWidthEm(label->text) * px + 2 * 12 * dp, r.width) << "\"" << label->text << "\" on " << name;
                    EXPECT_LE(1.2f * px + 2 * 4 * dp, r.height) << "\"" << label->text << "\" on " << name;
                }
                // Each button is compared with those before it, so every pair is checked once.
                // Shadows are already cut off, so they may overlap, and buttons may touch edge to
                // edge.
                for (const Rect& o : drawn) {
                    const bool apart = r.x + r.width <= o.x || o.x + o.width <= r.x || r.y + r.height <= o.y || o.y + o.height <= r.y;
                    EXPECT_TRUE(apart) << name << " overlaps another button";
                }
                drawn.push_back(r);
            }
        }
    }
}

namespace {

// A gap along one axis is enough. Half a pixel of overlap is forgiven: a box ending at 100 is
// apart from one starting at 99.6, but not from one starting at 99.4.
bool apart(const Rect& a, const Rect& b) {
    return a.x + a.width <= b.x + 0.5f || b.x + b.width <= a.x + 0.5f || a.y + a.height <= b.y + 0.5f || b.y + b.height <= a.y + 0.5f;
}

// Each edge of the inner box may stick out by up to half a pixel.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

// Where a line of text stands in its element, as wide as it is estimated to be.
Rect inkOf(World& w, const Text& t) {
    const Rect r = w.ui().rectOf(t.object());
    const float px = static_cast<float>(t.fontSize) * scaleOf(w, t.object());
    const float width = textWidthEm(t.text) * px;
    // The height is capped at the element's own, so checking this ink against its element judges
    // the width alone. The width is not capped: centred text of 120 px in an element of 100 px
    // starts 10 px left of it and fails there.
    const float height = std::min(r.height, 1.2f * px);
    const float x = t.alignment == Text::Align::Left    ? r.x
                    : t.alignment == Text::Align::Right ? r.x + r.width - width
                                                        : r.x + (r.width - width) / 2;
    return {x, r.y + (r.height - height) / 2, width, height};
}

}  // namespace

// For each text size, scene and screen shape the settings list is scrolled from top to bottom. At
// every stop the rows in view, their sliders at both ends and the lines of text are measured, and
// at the end each row must have been seen.
TEST(MenuLayout, TheSettingsRowsStandApartWithRoundHandlesOnTheirValuesOverAnOpaqueCard) {
    const Panel opened[] = {
        {"MainMenu", "Settings/Panel", [](World& w) { the<game::SettingsPanel>(w, "Settings").Open(); }},
        {"MainGame", "Settings/Panel", [](World& w) {
             // In a level the settings are opened on top of the pause panel, so pausing comes
             // first; the check on the pause card below relies on it.
             the<game::MainGameUIManager>(w, "MainGameUI").pauseClicked();
             the<game::SettingsPanel>(w, "Settings").Open();
         }},
    };
    for (const float textScale : game::PlayerSettings::kTextScales)
    for (const Panel& panel : opened) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        t.prefs().setInt("levelSelected", 1);
        t.prefs().setFloat(game::kTextScaleKey, textScale);
        ASSERT_TRUE(t.world().loadSceneNow(panel.scene));
        t.step(2);
        panel.open(t.world());
        for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(960, 720), glm::ivec2(1560, 720), glm::ivec2(720, 1280)}) {
            t.world().setScreenSize(screen);
            t.step();
            const std::string where = std::string(panel.scene) + " at " + std::to_string(screen.x) + "x" + std::to_string(screen.y) + sizeName(textScale);
            auto& settings = the<game::SettingsPanel>(t.world(), "Settings");
            SceneObject* card = t.world().findPath("Settings/Panel/Card");
            ASSERT_NE(card, nullptr) << where;
            const float dp = scaleOf(t.world(), *card);
            const auto* art = card->component<kit::ControlArt>();
            ASSERT_NE(art, nullptr);
            Rect body = t.world().ui().rectOf(*card);
            // From here on body is the card without its shadow, the part that has to hold the rows
            // and cover what lies below.
            body = {body.x + art->shadow * dp, body.y + art->shadow * dp, body.width - 2 * art->shadow * dp, body.height - 2 * art->shadow * dp};
            EXPECT_TRUE(inside(body, {0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)})) << "the card on " << where;
            // Nothing of the screen below reads through: an opaque card over a backdrop that leaves at most a trace.
            EXPECT_GE(t.world().findPath("Settings/Panel")->component<Image>()->color.a, 0.92f) << where;
            EXPECT_EQ(art->fill.a, 1.0f) << where;
            EXPECT_EQ(art->gradient.a, 1.0f) << where;
            // Only found where the scene has a pause panel. Its whole rectangle must lie within
            // the settings card, so that no edge of it shows around the card.
            if (SceneObject* pause = t.world().findPath("LevelMenu/PausePanel/Card")) {
                EXPECT_TRUE(pause->activeInHierarchy()) << where;
                EXPECT_TRUE(inside(t.world().ui().rectOf(*pause), body)) << "the pause panel's card is hidden under the settings on " << where;
            }

            std::vector<SceneObject*> allRows;
            // Rows are told by their names, which must end in "Row" with something before it; the
            // card's other children are passed over.
            for (SceneObject* c : card->children())
                if (c->name().size() > 3 && c->name().ends_with("Row")) allRows.push_back(c);
            // A setting added or taken away changes this number. The next check holds the
            // component's own list to the same rows.
            EXPECT_EQ(allRows.size(), 14u) << where;
            EXPECT_EQ(settings.rows.size(), allRows.size()) << where;
            // Lines that do not fit scroll into view, a line for each half line's drag up on the card's title.
            std::set<const SceneObject*> seen;
            const glm::vec2 grip = t.world().ui().rectOf(*t.world().findPath("Settings/Panel/Card/Title")).center();
            // One pass for each line, and each pass ends with a drag that moves the list on by
            // one. The first line shown stops rising once the last line is in view: with 7 lines
            // and 5 shown it goes 0, 1, 2 and then stays at 2.
            for (int scrolled = 0; scrolled < settings.lineCount(); ++scrolled) {
            EXPECT_EQ(settings.firstLine, std::min(scrolled, settings.lineCount() - settings.linesShown())) << where;
            std::vector<SceneObject*> rows;
            for (SceneObject* row : allRows)
                if (row->activeSelf()) rows.push_back(row);
            // The rows in view: those on the lines shown, in every column (the list runs down each column in turn).
            int inView = 0;
            for (int k = 0; k < static_cast<int>(allRows.size()); ++k)
                inView += k % settings.lineCount() >= settings.firstLine && k % settings.lineCount() < settings.firstLine + settings.linesShown();
            EXPECT_EQ(static_cast<int>(rows.size()), inView) << where;
            // A set, because a row stays in view over several passes and must count once.
            seen.insert(rows.begin(), rows.end());
            std::vector<Rect> rowRects;
            for (SceneObject* row : rows) {
                const Rect r = t.world().ui().rectOf(*row);
                EXPECT_TRUE(inside(r, body)) << row->name() << " in the card on " << where;
                for (const Rect& o : rowRects) EXPECT_TRUE(apart(r, o)) << row->name() << " overlaps another row on " << where;
                rowRects.push_back(r);
                // A row without a slider has had its checks by now and is skipped.
                SceneObject* sliderObject = t.world().findPath("Settings/Panel/Card/" + row->name() + "/Slider");
                if (!sliderObject) continue;
                auto* slider = sliderObject->component<game::SettingsSlider>();
                ASSERT_NE(slider, nullptr) << row->name();
                ASSERT_TRUE(slider->knob && slider->valueText) << row->name() << " shows a handle and its value";
                // Kept so that the value can be put back after the slider has been moved to both
                // ends.
                const float was = slider->value;
                // The two ends are where a handle would stick out of its slider, if anywhere.
                for (float value : {slider->minValue, slider->maxValue}) {
                    slider->setValue(value);
                    t.step();
                    // The boxes must nest: the handle in the slider's rectangle, and that in the
                    // row's.
                    const Rect hit = t.world().ui().rectOf(*sliderObject);
                    const Rect knob = t.world().ui().rectOf(*t.world().findPath("Settings/Panel/Card/" + row->name() + "/Slider/Track/Handle/Knob"));
                    const std::string name = row->name() + " at " + std::to_string(value) + " on " + where;
                    // A handle of the row's own size: it grows with the text.
                    const float rowDp = scaleOf(t.world(), *row);
                    // Measured at the row's own scale, which includes the text size, so the 36 to
                    // 44 units hold at every text size.
                    EXPECT_GE(knob.width / rowDp, 36 - 1e-3) << name;
                    EXPECT_LE(knob.width / rowDp, 44 + 1e-3) << name;
                    EXPECT_NEAR(knob.width, knob.height, 0.5f) << "a round handle: " << name;
                    EXPECT_TRUE(inside(knob, hit)) << "the handle stays on its slider: " << name;
                    EXPECT_TRUE(inside(hit, r)) << name;
                    EXPECT_FALSE(slider->valueText->text.empty()) << name;
                }
                slider->setValue(was);
            }
            // A frame for the values just put back, so that the texts measured next belong to
            // them.
            t.step();
            // Captions, values and labels each fit on one line and none runs into another.
            std::vector<Text*> lines;
            texts(*card, lines);
            std::vector<std::pair<Rect, std::string>> inks;
            for (const Text* line : lines) {
                if (line->object().name() == "TitleShadow") continue;
                // The ink is held to its own element, to the card and to each line before it. Two
                // elements may overlap as long as the words in them do not.
                const Rect ink = inkOf(t.world(), *line);
                const Rect r = t.world().ui().rectOf(line->object());
                EXPECT_TRUE(inside(ink, r)) << "\"" << line->text << "\" fits its line on " << where;
                EXPECT_TRUE(inside(ink, body)) << "\"" << line->text << "\" on " << where;
                for (const auto& [other, text] : inks)
                    EXPECT_TRUE(apart(ink, other)) << "\"" << line->text << "\" runs into \"" << text << "\" on " << where;
                inks.emplace_back(ink, line->text);
            }
            // The height of a line with its gap, in screen pixels. A row of 48 and a gap of 8 at
            // text size 1 and 1.5 px a unit make 84 px. Dragging 0.6 of that, about 50 px, is past
            // one half line but short of two, so the list moves by exactly one line.
            const float pitch = (settings.rowSize.y + settings.rowGap.y) * textScale * unitOf(t.world(), *card);
            // Down, move and up each get a frame of their own. The finger moves to a smaller y,
            // which is up the screen, and that brings later lines into view.
            t.world().queueEvent({InputEvent::Type::FingerDown, {}, 5, grip});
            t.step();
            t.world().queueEvent({InputEvent::Type::FingerMove, {}, 5, grip - glm::vec2(0, pitch * 0.6f)});
            t.step();
            t.world().queueEvent({InputEvent::Type::FingerUp, {}, 5, grip - glm::vec2(0, pitch * 0.6f)});
            t.step();
            }
            EXPECT_EQ(seen.size(), allRows.size()) << "every row comes into view on " << where;
            // At the normal text size on this screen the list must not need scrolling at all.
            if (screen == glm::ivec2(1280, 720) && textScale == 1.0f) {
                EXPECT_EQ(settings.linesShown(), settings.lineCount()) << "all at once on " << where;
            }
            // Back to the top for the next screen.
            settings.Open();
            t.step();
        }
    }
}

// Each entry brings its scene to a state with as much on show as possible and names what to
// measure. Elements are checked against each other first, then each line of text against its
// element, the screen, the other lines and the elements.
TEST(MenuLayout, TheStarsTheirTotalsAndNewBestStandClearOfEverythingElseOnEveryScreen) {
    struct Screen {
        const char* scene;
        std::function<void(tests::WorldTest&)> open;
        // Elements drawn apart from each other, and lines of text whose ink must stay apart from them and fit their element.
        std::vector<std::string> elements, lines;
    };
    // Unlocks all twenty levels with three stars each, so that every star and number of the level
    // grid has its place filled.
    auto allWon = [](Prefs& p) {
        p.setInt("settingsDone17", 2000);
        for (int level = 1; level <= 20; ++level) {
            p.setInt("level" + std::to_string(level) + "Locked", 0);
            p.setInt("level" + std::to_string(level) + "Stars", 3);
        }
    };
    // The stars are listed but not the level buttons that hold them, since a star would overlap
    // its own button. That makes 60 stars and Back as elements, and 20 numbers with the title and
    // the total as lines.
    std::vector<std::string> grid, gridLines = {"Canvas/SelectLevel/Title", "Canvas/SelectLevel/Won"};
    for (int level = 1; level <= 20; ++level) {
        const std::string button = "Canvas/SelectLevel/Grid/Level" + std::to_string(level);
        for (int k = 1; k <= 3; ++k) grid.push_back(button + "/Stars/Star" + std::to_string(k));
        gridLines.push_back(button + "/Number");
    }
    grid.push_back("Canvas/SelectLevel/Back");
    const Screen screens[] = {
        {"LevelComplete",
         [](tests::WorldTest& t) {
             // The widest figures: level 14, 12 of 20 shots, 55 s left; three stars and two new bests.
             t.prefs().setInt("levelSelected", 14);
             // The results are written before the load, so the scene comes up with these figures.
             t.prefs().setInt("resultShotsUsed", 12);
             t.prefs().setInt("resultShotsBudget", 20);
             t.prefs().setInt("resultSecondsLeft", 55);
             ASSERT_TRUE(t.world().loadSceneNow("LevelComplete"));
             t.run(1.5);
         },
         {"Canvas/Stars/Star1", "Canvas/Stars/Star2", "Canvas/Stars/Star3", "Canvas/Stats/ShotsBest", "Canvas/Stats/SecondsBest", "Canvas/Next",
          "Canvas/Replay", "Canvas/Menu", "Canvas/MoreApps"},
         {"Canvas/Title", "Canvas/Level", "Canvas/Stats/ShotsCaption", "Canvas/Stats/Shots", "Canvas/Stats/SecondsCaption", "Canvas/Stats/Seconds",
          "Canvas/Stats/ShotsBest/Label", "Canvas/Stats/SecondsBest/Label"}},
        {"MainMenu",
         [&](tests::WorldTest& t) {
             allWon(t.prefs());
             ASSERT_TRUE(t.world().loadSceneNow("MainMenu"));
             t.step(2);
         },
         {"Canvas/MainMenu/Stars", "Canvas/MainMenu/Settings", "Canvas/MainMenu/Art", "Canvas/MainMenu/Play", "Canvas/MainMenu/MoreGames",
          "Canvas/MainMenu/RateUs", "Canvas/MainMenu/Privacy"},
         {"Canvas/MainMenu/Title", "Canvas/MainMenu/Stars/Label"}},
        {"MainMenu",
         [&](tests::WorldTest& t) {
             allWon(t.prefs());
             ASSERT_TRUE(t.world().loadSceneNow("MainMenu"));
             t.step(2);
             // The grid is reached from the main menu, and two more frames pass before it is
             // measured.
             the<game::MainMenuUIManager>(t.world(), "MenuManager").PlayPressed();
             t.step(2);
         },
         grid, gridLines},
    };
    for (const float textScale : game::PlayerSettings::kTextScales)
    for (const Screen& s : screens) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        // This has to come before open, which loads the scene.
        t.prefs().setFloat(game::kTextScaleKey, textScale);
        s.open(t);
        for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(960, 720), glm::ivec2(1560, 720), glm::ivec2(720, 1280)}) {
            t.world().setScreenSize(screen);
            t.step();
            const std::string where = std::string(s.scene) + " at " + std::to_string(screen.x) + "x" + std::to_string(screen.y) + sizeName(textScale);
            const Rect whole{0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
            std::vector<std::pair<Rect, std::string>> drawn;
            // The elements go first, because the lines below are compared with the finished list
            // of them.
            for (const std::string& path : s.elements) {
                SceneObject* o = t.world().findPath(path);
                ASSERT_NE(o, nullptr) << path;
                EXPECT_TRUE(o->activeInHierarchy()) << path << " on " << where;
                Rect r = t.world().ui().rectOf(*o);
                // Only the drawn part counts: neighbours may overlap with their shadows, and a
                // shadow may pass the edge of the screen.
                if (const auto* art = o->component<kit::ControlArt>()) {
                    const float inset = art->shadow * scaleOf(t.world(), *o);
                    r = {r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
                }
                EXPECT_TRUE(inside(r, whole)) << path << " on " << where;
                for (const auto& [other, name] : drawn) EXPECT_TRUE(apart(r, other)) << path << " overlaps " << name << " on " << where;
                drawn.emplace_back(r, path);
            }
            std::vector<std::pair<Rect, std::string>> inks;
            for (const std::string& path : s.lines) {
                SceneObject* o = t.world().findPath(path);
                ASSERT_NE(o, nullptr) << path;
                const Text* text = o->component<Text>();
                ASSERT_NE(text, nullptr) << path;
                const Rect ink = inkOf(t.world(), *text);
                // inkOf does not limit the width, so text too long for its element fails here.
                EXPECT_TRUE(inside(ink, t.world().ui().rectOf(*o))) << "\"" << text->text << "\" fits " << path << " on " << where;
                EXPECT_TRUE(inside(ink, whole)) << path << " on " << where;
                for (const auto& [other, name] : inks) EXPECT_TRUE(apart(ink, other)) << path << " runs into " << name << " on " << where;
                // A label inside an element stands apart from the others only.
                for (const auto& [other, name] : drawn) {
                    // The slash makes this a test for a true descendant.
                    // "Canvas/MainMenu/Stars/Label" may lie on "Canvas/MainMenu/Stars", while a
                    // level's number is no child of its stars and has to keep clear of them.
                    EXPECT_TRUE(path.starts_with(name + "/") || apart(ink, other)) << path << " runs into " << name << " on " << where;
                }
                inks.emplace_back(ink, path);
            }
        }
    }
}
