// Canvas layout, finger routing to buttons and the immediate-mode overlay.

#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "engine/render/render.h"
#include "tests/support.h"

using namespace engine;
using tests::Probe;

namespace {

// The empty second field is the key name, which only key events fill in.
InputEvent finger(InputEvent::Type type, int id, glm::vec2 p) { return {type, {}, id, p}; }

class UiTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without the scene.
    // The Probe on Target is where the scene's buttons report: clicks go to counter, presses and
    // releases to argument.
    void SetUp() override {
        ASSERT_TRUE(t.world().loadSceneNow("Ui"));
        t.step();
        target = t.world().findPath("Target")->component<Probe>();
    }
    // One call is one frame: events in the same list arrive together, and a sequence over several
    // frames needs several calls.
    void send(std::vector<InputEvent> events) {
        for (auto& e : events) t.world().queueEvent(e);
        t.step();
    }
    tests::WorldTest t;
    Probe* target = nullptr;
};

}  // namespace

TEST_F(UiTest, RectanglesScaleFromTheReferenceResolutionToTheScreen) {
    const Rect ping = t.world().ui().rectOf(*t.world().findPath("Canvas/Panel/Ping"));
    EXPECT_EQ(ping, (Rect{20, 600, 200, 100}));  // 640x360 reference on 1280x720: twice the size
    EXPECT_EQ(t.world().ui().rectOf(*t.world().findPath("Canvas/Panel/Ping/Label")), ping);
    // No step follows, so the rectangle must be worked out from the current screen size and not
    // kept from the last frame. At 640x360 the factor is 1 and the reference numbers come back
    // unchanged.
    t.world().setScreenSize({640, 360});
    EXPECT_EQ(t.world().ui().rectOf(*t.world().findPath("Canvas/Panel/Ping")), (Rect{10, 300, 100, 50}));
    EXPECT_EQ(t.world().ui().rectOf(*t.world().findPath("Target")), Rect{}) << "not on a canvas";
}

// Runs touch sequences frame by frame and compares two tallies. A sum of 11 is one press and one
// release; 1 would mean a button left pressed, and 22 a button pressed and released twice.
TEST_F(UiTest, FingerSequencesOnButtons) {
    const glm::vec2 ping{120, 650};
    const glm::vec2 off{640, 360};  // on the panel, away from every button
    using T = InputEvent::Type;
    struct Case {
        const char* what;
        std::vector<std::vector<InputEvent>> frames;
        int clicks;
        int pressReleaseSum;  // press adds 1, release adds 10
    };
    // A press is always matched by a release, but a click also needs the finger to lift on the
    // button where it went down; cancelling or losing focus releases without a click. With two
    // fingers each lift clicks, giving 2, while the button counts as pressed once, from the first
    // finger down to the last one up, so the sum stays 11.
    const Case cases[] = {
        {"tap", {{finger(T::FingerDown, 1, ping)}, {finger(T::FingerUp, 1, ping)}}, 1, 11},
        {"down and up in one frame", {{finger(T::FingerDown, 1, ping), finger(T::FingerUp, 1, ping)}}, 1, 11},
        {"slide off before lifting", {{finger(T::FingerDown, 1, ping)}, {finger(T::FingerMove, 1, off)}, {finger(T::FingerUp, 1, off)}}, 0, 11},
        {"cancelled touch", {{finger(T::FingerDown, 1, ping)}, {finger(T::FingerCancel, 1, ping)}}, 0, 11},
        {"focus lost while held", {{finger(T::FingerDown, 1, ping)}, {{T::FocusLost, {}, 0, {}}}, {finger(T::FingerUp, 1, ping)}}, 0, 11},
        {"down elsewhere, lift on the button", {{finger(T::FingerDown, 1, off)}, {finger(T::FingerUp, 1, ping)}}, 0, 0},
        {"two fingers, first lifts first", {{finger(T::FingerDown, 1, ping)}, {finger(T::FingerDown, 2, ping)},
                                            {finger(T::FingerUp, 1, ping)}, {finger(T::FingerUp, 2, ping)}}, 2, 11},
    };
    for (const Case& c : cases) {
        // Only the tallies are reset. The world and the finger number carry over, so a case that
        // left its finger held would spoil the next one.
        target->counter = 0;
        target->argument = 0;
        for (const auto& frame : c.frames) send(frame);
        EXPECT_EQ(target->counter, c.clicks) << c.what;
        EXPECT_EQ(target->argument, c.pressReleaseSum) << c.what;
    }
}

TEST_F(UiTest, AChildGraphicPassesTheFingerToItsButtonAndNonTargetsAreTransparent) {
    const Rect cover = t.world().ui().rectOf(*t.world().findPath("Canvas/Panel/Cover"));
    // The topmost graphic under the finger is the child, which is no button itself. The click
    // counted below shows that the touch was handed on to the button it belongs to.
    EXPECT_EQ(t.world().ui().hitTest(cover.center()), t.world().findPath("Canvas/Panel/Cover/Blocker"));
    send({finger(InputEvent::Type::FingerDown, 3, cover.center())});
    send({finger(InputEvent::Type::FingerUp, 3, cover.center())});
    EXPECT_EQ(target->counter, 1);
    // The Ping label is text without raycast target: the finger reaches the button's image.
    EXPECT_EQ(t.world().ui().hitTest({120, 650}), t.world().findPath("Canvas/Panel/Ping"));
    // The earlier tap already brought the counter to 1, so a count of 2 afterwards would mean the
    // disabled button still reacts.
    t.world().findPath("Canvas/Panel/Ping")->component<Button>()->interactable = false;
    send({finger(InputEvent::Type::FingerDown, 4, {120, 650})});
    send({finger(InputEvent::Type::FingerUp, 4, {120, 650})});
    EXPECT_EQ(target->counter, 1) << "a button that is not interactable ignores fingers";
}

namespace {

// Draws a tinted 1 x 1 texture over the screen and a button, like a fade and a demo menu.
class Painter : public Component {
public:
    float alpha = 1;
    int clicks = 0;
    static void bind(ClassBuilder<Painter>& b) { b.field("alpha", &Painter::alpha); }
    void onGui(Gui& gui) override {
        // The tint is state shared by everything drawn after it. It is put back before the button,
        // which would otherwise take on the fade's alpha.
        const Color c = gui.color;
        gui.color = {c.r, c.g, c.b, alpha};
        gui.drawTexture({0, 0, 1280, 720}, *Texture::solid({0, 0, 0, 0.5f}));
        gui.color = c;
        if (gui.button({0, 0, 100, 30}, "Start")) ++clicks;
    }
};

}  // namespace

TEST(Overlay, RecordsWhatItWouldDrawAndRunsButtonsOnFingerPasses) {
    // Painter is local to these tests, so the shared registration at start-up does not cover it;
    // it has to be registered before a component of this type is added.
    registry().add<Painter>("Painter");
    tests::WorldTest t;
    auto* p = t.world().createObject("Painter")->addComponent<Painter>();
    t.step();
    // Two entries, the texture and the button: the list holds what was drawn even though no window
    // shows it.
    ASSERT_EQ(t.world().gui().lastFrame().size(), 2u);
    EXPECT_FLOAT_EQ(t.world().gui().coverage(), 0.5f) << "texture alpha times tint alpha";
    p->alpha = 3;
    // Coverage describes the last frame drawn, so each change of alpha needs a step before it can
    // be read.
    t.step();
    EXPECT_FLOAT_EQ(t.world().gui().coverage(), 0.5f) << "a tint above 1 is taken as 1";
    p->alpha = -1;
    t.step();
    EXPECT_FLOAT_EQ(t.world().gui().coverage(), 0.0f) << "and below 0 as 0";
    // The middle of the 100 x 30 button. Down and up come in separate frames, and the two together
    // must give exactly one click.
    t.world().queueEvent({InputEvent::Type::FingerDown, {}, 0, {50, 15}});
    t.step();
    t.world().queueEvent({InputEvent::Type::FingerUp, {}, 0, {50, 15}});
    t.step();
    EXPECT_EQ(p->clicks, 1);
    t.world().destroyNow(&p->object());
    // The list is built anew each frame, so one step without the Painter leaves it empty.
    t.step();
    EXPECT_TRUE(t.world().gui().lastFrame().empty());
}

TEST(Input, NamedButtonsAndAxesFromTheSettingsAndUndefinedNamesAreErrors) {
    tests::WorldTest t;
    World& w = t.world();
    // Queued events take effect in the next step, so both keys count as pressed in the same frame.
    w.queueEvent({InputEvent::Type::KeyDown, "space", 0, {}});
    w.queueEvent({InputEvent::Type::KeyDown, "d", 0, {}});
    t.step();
    EXPECT_TRUE(w.input().button("Jump"));
    EXPECT_TRUE(w.input().buttonDown("Jump"));
    EXPECT_FLOAT_EQ(w.input().axis("Horizontal"), 1);
    // With no new events the key is still held: button stays true, while buttonDown was true only
    // in the frame of the press.
    t.step();
    EXPECT_TRUE(w.input().button("Jump"));
    EXPECT_FALSE(w.input().buttonDown("Jump"));
    w.queueEvent({InputEvent::Type::KeyUp, "space", 0, {}});
    w.queueEvent({InputEvent::Type::KeyDown, "escape", 0, {}});
    t.step();
    EXPECT_TRUE(w.input().buttonUp("Jump"));
    EXPECT_TRUE(w.input().backPressed());
    // Sets the axis without a key, and a value between the ends comes through as it is, not
    // rounded to a full -1.
    w.input().holdAxis("Vertical", -0.5f);
    t.step();
    EXPECT_FLOAT_EQ(w.input().axis("Vertical"), -0.5f);

    // Empties the log so the line count at the end covers only these three queries. They use two
    // undefined names, one of them twice, and must leave two lines; the answers are plain false
    // and 0.
    log::clear();
    EXPECT_FALSE(w.input().button("Fire Mode"));
    EXPECT_FALSE(w.input().button("Fire Mode"));
    EXPECT_EQ(w.input().axis("Mouse Sideways"), 0);
    EXPECT_TRUE(log::contains("input button \"Fire Mode\" is not defined in the input settings"));
    EXPECT_TRUE(log::contains("input axis \"Mouse Sideways\" is not defined"));
    EXPECT_EQ(log::lines().size(), 2u) << "each undefined name is reported once";
}

// The scale is the screen's shorter side over the reference's shorter side, 720: a 2340x1080
// screen gives 1080 / 720 = 1.5 either way up. Going by width alone, a 720x1280 screen would get
// about 0.56 instead of 1. The canvas needs no world for this.
TEST(CanvasScale, MatchingTheShorterSideKeepsUnitsTheSameSizeWhenTheScreenTurns) {
    Canvas canvas;
    canvas.referenceResolution = {1280, 720};
    canvas.matchShorterSide = true;
    struct Case {
        glm::ivec2 screen;
        float scale;
    };
    for (const Case& c : {Case{{1280, 720}, 1}, Case{{720, 1280}, 1}, Case{{1560, 720}, 1}, Case{{2340, 1080}, 1.5f},
                          Case{{1080, 2340}, 1.5f}, Case{{960, 400}, 400 / 720.0f}})
        EXPECT_FLOAT_EQ(canvas.scaleFactor(c.screen), c.scale) << c.screen.x << "x" << c.screen.y;
}

namespace {

// Four canvases as the game has them: the play's controls, a menu and a dialog
// that hold panels, and an ad layer above everything.
struct Stack : tests::WorldTest {
    Stack() {
        canvas("Hud", 0, false);
        canvas("Menu", 10, true);
        canvas("Dialog", 100, true);
        canvas("Ads", 1000, false);
        // Almost invisible, but it fills the screen and takes fingers, so it is what a touch meets
        // while no panel is open.
        element("Hud", "Look", {1, 1, 1, 0.01f}, true);
        element("Menu", "Pause", {1, 0, 0, 0.62f}, false);
        element("Dialog", "Box", {0, 0, 1, 0.62f}, false);
        // On a 1280x720 screen this covers x 512 to 768 and y 648 to 720. It contains the point
        // (640, 700) but not the middle of the screen, so the banner never hides which panel is on
        // top there.
        element("Ads", "Banner", {0, 1, 0, 1}, true, {{0.4f, 0.9f}, {0.6f, 1}});
        step();
    }
    void canvas(const std::string& name, int order, bool panels) {
        auto* c = world().createObject(name)->addComponent<Canvas>();
        c->sortOrder = order;
        // Marks the canvas as one whose place follows the order of opening. Hud and Ads go without
        // it and keep their places at the back and the front.
        c->panels = panels;
    }
    void element(const std::string& canvasName, const std::string& name, Color color, bool shown,
                 std::pair<glm::vec2, glm::vec2> anchors = {{0, 0}, {1, 1}}) {
        SceneObject* o = world().createObject(name, world().find(canvasName));
        auto* rect = o->addComponent<UiRect>();
        rect->anchorMin = anchors.first;
        rect->anchorMax = anchors.second;
        // With zero offsets the edges lie exactly on the anchors, so the default anchors fill the
        // whole canvas.
        rect->offsetMin = rect->offsetMax = {0, 0};
        o->addComponent<Image>()->color = color;
        o->setActive(shown);
    }
    void show(const std::string& path, bool shown) {
        world().findPath(path)->setActive(shown);
        // Each change gets a frame of its own, which leaves no doubt about which panel was opened
        // first.
        step();
    }
    std::string order() {
        std::string out;
        for (const CanvasLayer& layer : world().ui().canvases()) out += (out.empty() ? "" : " ") + layer.object->name();
        return out;
    }
    // The drawn opacity of the element of this colour, or -1 when it is not drawn.
    float drawnAlpha(Color color) {
        // Exact comparison works because the colours are plain zeros and ones and each element has
        // its own. Alpha is left out, being the value that is looked for.
        for (const UiDraw& d : gatherUi(world()))
            if (d.color.r == color.r && d.color.g == color.g && d.color.b == color.b) return d.color.a;
        return -1;
    }
};

const Color kPause{1, 0, 0, 1}, kBox{0, 0, 1, 1};

}  // namespace

// The panel opened last comes to the front, draws with kCoverAlpha while another is open beneath
// it, and takes the touch. The lower one keeps its own 0.62. Opening Box and then Pause puts Menu,
// with sort order 10, in front of Dialog with 100; closing Box again restores the usual order and
// Pause's own opacity.
TEST(PanelStack, APanelOpenedLaterDrawsAndTakesFingersAboveOnesOpenedBeforeWhateverTheirCanvas) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> steps;  // element shown or hidden, in order
        std::string order;                                // canvases back to front
        std::string hit;                                  // what a finger mid-screen meets
        float pauseAlpha, boxAlpha;                       // as drawn; -1: not drawn
    };
    const Case cases[] = {
        {"nothing open", {}, "Hud Menu Dialog Ads", "Look", -1, -1},
        {"one panel keeps its backdrop", {{"Menu/Pause", true}}, "Hud Menu Dialog Ads", "Pause", 0.62f, -1},
        {"a dialog over the menu", {{"Menu/Pause", true}, {"Dialog/Box", true}}, "Hud Menu Dialog Ads", "Box", 0.62f,
         Canvas::kCoverAlpha},
        {"the menu over a dialog, above its higher sort order",
         {{"Dialog/Box", true}, {"Menu/Pause", true}},
         "Hud Dialog Menu Ads",
         "Pause",
         Canvas::kCoverAlpha,
         0.62f},
        {"closed and opened again goes back on top",
         {{"Menu/Pause", true}, {"Dialog/Box", true}, {"Menu/Pause", false}, {"Menu/Pause", true}},
         "Hud Dialog Menu Ads",
         "Pause",
         Canvas::kCoverAlpha,
         0.62f},
        {"alone again, the backdrop is its own", {{"Dialog/Box", true}, {"Menu/Pause", true}, {"Dialog/Box", false}},
         "Hud Menu Dialog Ads", "Pause", 0.62f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stack for each case, because the order of opening is remembered in the world and
        // would leak into the next.
        Stack t;
        for (const auto& [path, shown] : c.steps) t.show(path, shown);
        EXPECT_EQ(t.order(), c.order);
        const SceneObject* hit = t.world().ui().hitTest({640, 360});
        EXPECT_EQ(hit ? hit->name() : "", c.hit);
        EXPECT_NEAR(t.drawnAlpha(kPause), c.pauseAlpha, 1e-6);
        EXPECT_NEAR(t.drawnAlpha(kBox), c.boxAlpha, 1e-6);
        // The open panels fill the screen and so cover this point too; meeting the banner here
        // shows that the ad canvas lies above them.
        EXPECT_EQ(t.world().ui().hitTest({640, 700})->name(), "Banner") << "the ads stay above every panel";
    }
}
