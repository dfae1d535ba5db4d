// On-screen controls: the joystick, the touch pad and the fire button under
// several fingers at once, lost touches and the numbers they report.

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kit/controls/controls.h"
#include "tests/support.h"

using namespace engine;
using kit::ControlButton;
using kit::TouchPad;
using kit::VirtualJoystick;
using tests::journal;
using tests::Probe;

namespace {

using T = InputEvent::Type;
// Positions are screen pixels with y growing downwards, while the controls report y upwards; the
// expected values below have their y sign turned for that reason.
InputEvent down(int id, glm::vec2 p) { return {T::FingerDown, {}, id, p}; }
InputEvent move(int id, glm::vec2 p) { return {T::FingerMove, {}, id, p}; }
InputEvent up(int id, glm::vec2 p) { return {T::FingerUp, {}, id, p}; }
InputEvent cancel(int id, glm::vec2 p) { return {T::FingerCancel, {}, id, p}; }
// Carries no finger id: it ends every touch at once.
const InputEvent focusLost{T::FocusLost, {}, 0, {}};

// Screen points of the Controls scene on its 1280 x 720 screen (canvas scale 1).
constexpr glm::vec2 stickCentre{140, 580};
constexpr glm::vec2 padPoint{900, 300};
constexpr glm::vec2 firePoint{1140, 580};
// Used both as a place to press without hitting anything and as a place to drag a finger to.
constexpr glm::vec2 nowhere{300, 300};  // left half, above the stick: no control

std::string text(glm::vec2 v) { return formatFloat(v.x) + " " + formatFloat(v.y); }

// Every test gets a fresh world with the Controls scene, and counters fed by the controls' own
// events. The fire button reports through the Probe on "Target": its counter counts taps, and its
// argument grows by 1 for a press and by 10 for a release.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT, because the lookups below would dereference null if the scene did not load.
        ASSERT_TRUE(t.world().loadSceneNow("Controls"));
        // One step before the lookups and before thumbHome is measured, so the rest position is
        // taken from a scene that has already run a frame.
        t.step();
        stick = t.world().findPath("Canvas/Joystick")->component<VirtualJoystick>();
        pad = t.world().findPath("Canvas/Pad")->component<TouchPad>();
        fire = t.world().findPath("Canvas/Fire")->component<ControlButton>();
        target = t.world().findPath("Target")->component<Probe>();
        stick->onDrag.addListener([this] { ++stickDrags; });
        stick->onRelease.addListener([this] { ++stickReleases; });
        pad->onDrag.addListener([this] { ++padDrags; });
        pad->onRelease.addListener([this] { ++padReleases; });
        thumbHome = thumbCentre();
    }
    // Everything passed in one call happens in the same frame, in the given order. Events that
    // must be seen in separate frames need separate calls, and an empty list is a frame without
    // input.
    void send(const std::vector<InputEvent>& events) {
        for (const InputEvent& e : events) t.world().queueEvent(e);
        t.step();
    }
    // Measured in screen pixels, so it can be compared directly with finger positions at any
    // canvas scale.
    glm::vec2 thumbCentre() { return t.world().ui().rectOf(*t.world().findPath("Canvas/Joystick/Thumb")).center(); }
    // Clears only the counts. The journal is kept, and so is the state of the controls, so a case
    // must lift its fingers before the next one starts.
    void resetCounts() {
        stickDrags = stickReleases = padDrags = padReleases = 0;
        target->counter = target->argument = 0;
    }

    // Before the world: listeners may still run while it tears down.
    int stickDrags = 0, stickReleases = 0, padDrags = 0, padReleases = 0;
    tests::WorldTest t;
    VirtualJoystick* stick = nullptr;
    TouchPad* pad = nullptr;
    ControlButton* fire = nullptr;
    Probe* target = nullptr;
    glm::vec2 thumbHome{0};
};

// Compares each axis on its own, with room for rounding in the divisions by a radius or a screen
// size.
void expectVec(glm::vec2 actual, glm::vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

}  // namespace

// Each control follows the finger that went down on it and no other, so what happens to one finger
// must not disturb the values of the others.
TEST_F(ControlsTest, FingersOnTheStickThePadAndTheButtonAtOnce) {
    const glm::vec2 c = stickCentre, p = padPoint;
    // One frame: the events to send, then the stick's axis and the pad's vector right after it.
    // The axis is measured from the stick's centre and persists, while the drag is only the
    // movement since the pad finger's previous position.
    struct Step {
        std::vector<InputEvent> events;
        glm::vec2 axis;
        glm::vec2 drag;
    };
    // The counts are totals over the whole case. A press on the stick already counts as a drag, a
    // press on the pad does not: in "the stick lifts first" the stick has 2 drags, from its press
    // and one move, and the pad 2 from two moves.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int stickDrags, stickReleases, padDrags, padReleases;
        int taps, pressReleaseSum;  // press adds 1, release 10
    };
    // With a radius of 60, a move of (30, -30) gives the axis (0.5, 0.5). The pad going from (20,
    // -10) to (25, -5) moved (5, 5) down the screen, so its vector is (5, -5). In the empty frame
    // the stick keeps its axis. A cancelled touch or lost focus releases a control just as a lift
    // does, but the button then counts no tap: 11 with 0 taps. Later moves and lifts of such a
    // finger are ignored, so the release counts stay at 1.
    const Case cases[] = {
        {"the stick lifts first",
         {{{down(1, c)}, {0, 0}, {0, 0}},
          {{down(2, p)}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(30, -30)), move(2, p + glm::vec2(20, -10))}, {0.5f, 0.5f}, {20, 10}},
          {{up(1, c + glm::vec2(30, -30)), move(2, p + glm::vec2(25, -5))}, {0, 0}, {5, -5}},
          {{up(2, p + glm::vec2(25, -5))}, {0, 0}, {0, 0}}},
         2, 1, 2, 1, 0, 0},
        {"the pad lifts first",
         {{{down(1, c), down(2, p)}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(-60, 0)), move(2, p + glm::vec2(-8, 4))}, {-1, 0}, {-8, -4}},
          {{up(2, p + glm::vec2(-8, 4)), move(1, c + glm::vec2(0, 60))}, {0, -1}, {0, 0}},
          {{}, {0, -1}, {0, 0}},
          {{up(1, c + glm::vec2(0, 60))}, {0, 0}, {0, 0}}},
         3, 1, 1, 1, 0, 0},
        {"a third finger taps the button while walking and looking",
         {{{down(1, c), down(2, p)}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(0, -45)), down(3, firePoint)}, {0, 0.75f}, {0, 0}},
          {{move(2, p + glm::vec2(10, 0)), up(3, firePoint)}, {0, 0.75f}, {10, 0}},
          {{up(1, c), up(2, p)}, {0, 0}, {0, 0}}},
         2, 1, 1, 1, 1, 11},
        {"a cancelled touch mid-drag",
         {{{down(1, c), down(2, p)}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(30, 0)), move(2, p + glm::vec2(0, 12))}, {0.5f, 0}, {0, -12}},
          {{cancel(1, c + glm::vec2(30, 0)), move(2, p + glm::vec2(0, 24))}, {0, 0}, {0, -12}},
          {{move(1, c + glm::vec2(60, 0)), cancel(2, p + glm::vec2(0, 24))}, {0, 0}, {0, 0}},
          {{up(1, c), up(2, p)}, {0, 0}, {0, 0}}},
         2, 1, 2, 1, 0, 0},
        {"focus lost while walking, looking and firing",
         {{{down(1, c), down(2, p), down(3, firePoint)}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(0, 30)), move(2, p + glm::vec2(6, 0))}, {0, -0.5f}, {6, 0}},
          {{focusLost}, {0, 0}, {0, 0}},
          {{move(1, c + glm::vec2(0, 60)), move(2, p + glm::vec2(30, 0))}, {0, 0}, {0, 0}},
          {{up(1, c), up(2, p), up(3, firePoint)}, {0, 0}, {0, 0}}},
         2, 1, 1, 1, 0, 11},
        {"a second finger on the held stick is ignored",
         {{{down(1, c)}, {0, 0}, {0, 0}},
          {{down(4, c + glm::vec2(30, 0))}, {0, 0}, {0, 0}},
          {{move(4, c + glm::vec2(60, 0)), move(1, c + glm::vec2(0, -30))}, {0, 0.5f}, {0, 0}},
          {{up(4, c + glm::vec2(60, 0))}, {0, 0.5f}, {0, 0}},
          {{up(1, c)}, {0, 0}, {0, 0}}},
         2, 1, 0, 0, 0, 0},
    };
    // All cases run in the same world, so each also checks that the one before it left nothing
    // behind.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCounts();
        for (std::size_t i = 0; i < k.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            send(k.steps[i].events);
            expectVec(stick->axis(), k.steps[i].axis, "stick axis");
            expectVec(pad->dragVector(), k.steps[i].drag, "pad vector");
        }
        EXPECT_EQ(stickDrags, k.stickDrags);
        EXPECT_EQ(stickReleases, k.stickReleases);
        EXPECT_EQ(padDrags, k.padDrags);
        EXPECT_EQ(padReleases, k.padReleases);
        EXPECT_EQ(target->counter, k.taps);
        EXPECT_EQ(target->argument, k.pressReleaseSum);
        // A finger still attached here would make a control ignore the next case's fingers.
        EXPECT_FALSE(stick->held() || pad->held() || fire->held());
        EXPECT_EQ(thumbCentre(), thumbHome) << "the thumb is back in the middle";
    }
}

// A press and a release come exactly once for each touch, while a tap also needs the owning finger
// to be lifted over the button. Sliding off does not release the button, and coming back does not
// press it again.
TEST_F(ControlsTest, TheButtonActsOncePerTouchAndTapsOnlyWhenLiftedOverIt) {
    // The off point lies on the pad on purpose: a finger that slides there must stay with the
    // button, which the padDrags check below confirms.
    const glm::vec2 f = firePoint, off{1000, 300};  // off: on the pad, away from the button
    // Running totals after the frame, not the change in it.
    struct Step {
        std::vector<InputEvent> events;
        int pressReleaseSum;  // press adds 1, release 10
        int taps;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Read the sum as presses plus ten times releases: 1 is held, 11 is one full touch, 22 is two.
    // In "a tap after a cancelled touch" the sum ends at 22 but only the second touch taps, so
    // taps is 1. With two fingers only the first one counts: when it lifts the sum goes to 11, and
    // lifting the other one changes nothing.
    const Case cases[] = {
        {"tap", {{{down(1, f)}, 1, 0}, {{up(1, f)}, 11, 1}}},
        {"down and up in one frame", {{{down(1, f), up(1, f)}, 11, 1}}},
        {"slide off and lift elsewhere", {{{down(1, f)}, 1, 0}, {{move(1, off)}, 1, 0}, {{up(1, off)}, 11, 0}}},
        {"slide off and back before lifting",
         {{{down(1, f)}, 1, 0}, {{move(1, off)}, 1, 0}, {{move(1, f)}, 1, 0}, {{up(1, f)}, 11, 1}}},
        {"a second finger lands, the first lifts first",
         {{{down(1, f)}, 1, 0}, {{down(2, f)}, 1, 0}, {{up(1, f)}, 11, 1}, {{up(2, f)}, 11, 1}}},
        {"a second finger lands and lifts first",
         {{{down(1, f)}, 1, 0}, {{down(2, f)}, 1, 0}, {{up(2, f)}, 1, 0}, {{up(1, f)}, 11, 1}}},
        {"cancelled", {{{down(1, f)}, 1, 0}, {{cancel(1, f)}, 11, 0}}},
        {"a tap after a cancelled touch", {{{down(1, f)}, 1, 0}, {{cancel(1, f)}, 11, 0}, {{down(1, f), up(1, f)}, 22, 1}}},
        {"down elsewhere, lifted over the button", {{{down(1, nowhere)}, 0, 0}, {{move(1, f)}, 0, 0}, {{up(1, f)}, 0, 0}}},
    };
    // The running sums begin at 0 for each case because the counts are reset first.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCounts();
        for (std::size_t i = 0; i < k.steps.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            send(k.steps[i].events);
            EXPECT_EQ(target->argument, k.steps[i].pressReleaseSum);
            EXPECT_EQ(target->counter, k.steps[i].taps);
        }
        EXPECT_FALSE(fire->held());
        EXPECT_EQ(padDrags, 0) << "a finger that went down on the button never reaches the pad";
    }

    resetCounts();
    // Set last and not restored, since the next test gets its own world.
    fire->interactable = false;
    send({down(1, f)});
    send({up(1, f)});
    EXPECT_EQ(target->argument + target->counter, 0) << "a button that is not interactable ignores fingers";
}

// The finger's offset is cut to the radius, keeping its direction, and divided by the radius with
// y turned. The dead value is then applied to each axis separately, and only to the reported axis:
// the thumb still follows the finger.
TEST_F(ControlsTest, StickClampsToItsRadiusAndReadsZeroBelowTheDeadValue) {
    struct Case {
        const char* what;
        glm::vec2 offset;  // screen pixels from the centre, y down
        float radius;
        bool invertX, invertY;
        glm::vec2 axis;
        glm::vec2 thumb;  // where the thumb ends up, pixels from its rest
    };
    // The diagonal (90, -120) is 150 long, so it shrinks by 60 / 150 = 0.4 to (36, -48), which
    // reads (0.6, 0.8). An offset of 5 gives 5 / 60 = 0.083 and reads 0, while 9 gives 0.15 and is
    // reported unchanged, not stretched as the gamepad's dead zone does. Inverting turns the axis
    // but not the thumb. A radius of zero or less must give rest, never a division by it.
    const Case cases[] = {
        {"inside the radius", {30, 0}, 60, false, false, {0.5f, 0}, {30, 0}},
        {"down the screen is back", {0, 30}, 60, false, false, {0, -0.5f}, {0, 30}},
        {"clamped along an axis", {150, 0}, 60, false, false, {1, 0}, {60, 0}},
        {"clamped along a diagonal", {90, -120}, 60, false, false, {0.6f, 0.8f}, {36, -48}},
        {"one axis below the dead value", {5, -30}, 60, false, false, {0, 0.5f}, {5, -30}},
        {"just above the dead value", {9, 0}, 60, false, false, {0.15f, 0}, {9, 0}},
        {"inverted", {30, -30}, 60, true, true, {-0.5f, -0.5f}, {30, -30}},
        {"a larger radius", {30, 0}, 120, false, false, {0.25f, 0}, {30, 0}},
        {"no radius keeps it at rest", {30, 0}, 0, false, false, {0, 0}, {0, 0}},
        {"a negative radius keeps it at rest", {30, 0}, -10, false, false, {0, 0}, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Changed only between touches, while the stick is at rest.
        stick->radius = k.radius;
        stick->invertX = k.invertX;
        stick->invertY = k.invertY;
        // The press is exactly at the centre and has a frame of its own, so the axis seen after
        // the move comes from the move alone.
        send({down(1, stickCentre)});
        expectVec(stick->axis(), {0, 0}, "on the press");
        send({move(1, stickCentre + k.offset)});
        EXPECT_TRUE(stick->held());
        expectVec(stick->axis(), k.axis, "axis");
        expectVec(thumbCentre() - thumbHome, k.thumb, "thumb");
        send({up(1, stickCentre + k.offset)});
        EXPECT_EQ(stick->axis(), glm::vec2(0));
        EXPECT_EQ(thumbCentre(), thumbHome);
    }
}

// The radius scales with the canvas while fingers arrive in screen pixels. First the scaling is
// checked with a fixed centre, then the mode in which the centre moves to wherever the finger
// lands.
TEST_F(ControlsTest, StickRadiusIsInCanvasUnitsAndMaySnapToTheFinger) {
    t.world().setScreenSize({640, 360});  // canvas scale 0.5: the radius is 30 pixels
    // At half scale the stick's centre moves to (70, 290).
    const glm::vec2 c = stickCentre * 0.5f;
    // Measured again, because thumbHome holds pixels of the 1280 x 720 screen.
    const glm::vec2 home = thumbCentre();
    send({down(1, c)});
    // 15 of 30 pixels is half. Were the radius taken as 60 screen pixels, this would read 0.25.
    send({move(1, c + glm::vec2(15, 0))});
    expectVec(stick->axis(), {0.5f, 0}, "half the radius");
    send({move(1, c + glm::vec2(0, 90))});
    expectVec(stick->axis(), {0, -1}, "clamped");
    expectVec(thumbCentre() - home, {0, 30}, "thumb at the radius");
    send({up(1, c)});

    // Back to full size before the second half, so that thumbHome and the radius of 60 pixels hold
    // again.
    t.world().setScreenSize({1280, 720});
    stick->snapsToFinger = true;
    // 40 pixels right of the centre: without the snap the press alone would already read 40 / 60 =
    // 0.67.
    const glm::vec2 press = stickCentre + glm::vec2(40, 0);
    send({down(1, press)});
    expectVec(stick->axis(), {0, 0}, "the press point is the centre");
    expectVec(thumbCentre(), press, "the thumb jumps under the finger");
    send({move(1, press + glm::vec2(30, 0))});
    expectVec(stick->axis(), {0.5f, 0}, "measured from the press");
    // 100 pixels left of the press is only 60 left of the stick's own centre. The thumb stops 60
    // from the press point, so the limit circle has moved with the centre.
    send({move(1, press + glm::vec2(-100, 0))});
    expectVec(stick->axis(), {-1, 0}, "clamped around the press");
    expectVec(thumbCentre(), press + glm::vec2(-60, 0), "thumb at the radius around the press");
    // The snap lasts for one touch: the thumb goes back to its original rest, not to the press
    // point.
    send({up(1, press)});
    EXPECT_EQ(thumbCentre(), thumbHome);
}

// The vector is the move with y turned, optionally divided by the screen's size and multiplied by
// 500, then multiplied by the sensitivity. Width and height are used separately, so the two axes
// scale differently.
TEST_F(ControlsTest, PadVectorInPixelsOrPerScreenAndWithAxesSwitchedOff) {
    struct Case {
        const char* what;
        bool resolutionIndependent, horizontal, vertical;
        float sensitivity;
        glm::ivec2 screen;
        glm::vec2 move;  // screen pixels, y down
        glm::vec2 vector;
    };
    // On 1280 x 720 a move of (10, 9) gives 10 / 1280 * 500 = 3.90625 and -9 / 720 * 500 = -6.25.
    // On 640 x 360 the same 10 pixels across give twice as much, 7.8125. A sensitivity of 0.5
    // halves 3.90625 to 1.953125.
    const Case cases[] = {
        {"screen pixels, y up", false, true, true, 1, {1280, 720}, {10, -20}, {10, 20}},
        {"per 500th of a 1280 x 720 screen", true, true, true, 1, {1280, 720}, {10, 9}, {3.90625f, -6.25f}},
        {"per 500th of a 640 x 360 screen", true, true, true, 1, {640, 360}, {10, -10}, {7.8125f, 13.888889f}},
        {"horizontal off", false, false, true, 1, {1280, 720}, {10, -20}, {0, 20}},
        {"vertical off", false, true, false, 1, {1280, 720}, {10, -20}, {10, 0}},
        {"both off", true, false, false, 1, {1280, 720}, {10, -20}, {0, 0}},
        {"sensitivity", false, true, true, 2.5f, {1280, 720}, {10, -20}, {25, 50}},
        {"sensitivity per screen", true, true, true, 0.5f, {1280, 720}, {10, 0}, {1.953125f, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pad->resolutionIndependent = k.resolutionIndependent;
        pad->horizontal = k.horizontal;
        pad->vertical = k.vertical;
        pad->sensitivity = k.sensitivity;
        t.world().setScreenSize(k.screen);
        // Looked up after the resize, since the pad's place in pixels changes with the screen.
        const glm::vec2 p = t.world().ui().rectOf(pad->object()).center();
        send({down(2, p)});
        send({move(2, p + k.move)});
        // Holds for every case, even with both axes off: dragging tells that the finger moved, not
        // that the vector is other than zero.
        EXPECT_TRUE(pad->dragging());
        expectVec(pad->dragVector(), k.vector, "vector");
        send({up(2, p + k.move)});
    }
}

// Three things are tracked apart: dragging is true only in frames with a move, the vector is
// refreshed only by moves that end on the pad, and the drag event fires for every move of the
// finger, on the pad or off it.
TEST_F(ControlsTest, PadDragsWhileTheFingerMovesAndKeepsItsVectorOffThePad) {
    const glm::vec2 p = padPoint;
    struct Step {
        const char* what;
        std::vector<InputEvent> events;
        bool dragging;
        glm::vec2 vector;
        // Total of drag events since the test began.
        int drags;
    };
    // Off the pad the vector stays at its last value, (10, 0), but the finger's position is still
    // followed: coming back from x 280 to 900 gives 620, the step from the last place outside. Two
    // moves in one frame fire two events, so the count goes from 5 to 7, while the vector shows
    // only the second move, 12 - 5 = 7.
    const Step steps[] = {
        {"pressed", {down(2, p)}, false, {0, 0}, 0},
        {"moved", {move(2, p + glm::vec2(10, 0))}, true, {10, 0}, 1},
        {"still for a frame", {}, false, {0, 0}, 1},
        {"moved again", {move(2, p + glm::vec2(20, 0))}, true, {10, 0}, 2},
        {"off the pad", {move(2, nowhere)}, true, {10, 0}, 3},
        {"moving off the pad", {move(2, nowhere + glm::vec2(-20, 0))}, true, {10, 0}, 4},
        {"back on the pad", {move(2, p)}, true, {620, 0}, 5},
        {"two moves in a frame: the last counts", {move(2, p + glm::vec2(5, 0)), move(2, p + glm::vec2(12, 0))}, true, {7, 0}, 7},
        {"lifted", {up(2, p)}, false, {0, 0}, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        send(s.events);
        EXPECT_EQ(pad->dragging(), s.dragging);
        expectVec(pad->dragVector(), s.vector, "vector");
        EXPECT_EQ(padDrags, s.drags);
    }
    EXPECT_EQ(padReleases, 1);
    EXPECT_EQ(stickDrags, 0) << "the finger belongs to the pad wherever it goes";
}

// A pad with tapThrough cannot know at the press whether the touch is a tap for the world or a
// drag. It holds the moves back until the finger has gone too far, has stayed too long or is
// lifted, and then either taps or reports the held moves as one drag.
TEST_F(ControlsTest, APadThatTapsThroughHoldsItsMovesUntilTheTouchCannotBeATap) {
    std::vector<glm::vec2> picked;
    // Stands in for the scene's picking: it notes each point asked for and always answers with
    // "Target", so any tap that gets through ends up in the journal.
    t.world().setPicker([&](glm::vec2 point) {
        picked.push_back(point);
        return t.world().findPath("Target");
    });
    // Counts over the whole journal, which is cleared once below and not by resetCounts(). An
    // expected 1 later in the test therefore means that no further tap was added.
    const auto tapped = [&] { return std::count(journal().begin(), journal().end(), "Target:tapped"); };
    const glm::vec2 p = padPoint;
    pad->tapThrough = true;

    // Within the slop and the time, nothing is reported; the lift taps under the press point.
    journal().clear();
    send({down(1, p), move(1, p + glm::vec2(6, 0))});
    // About 8.1 pixels from the press, still within the slop; the next part goes beyond it with
    // 14.
    send({move(1, p + glm::vec2(4, 7))});
    EXPECT_EQ(padDrags, 0);
    EXPECT_FALSE(pad->dragging());
    send({up(1, p + glm::vec2(4, 7))});
    EXPECT_EQ(tapped(), 1);
    ASSERT_FALSE(picked.empty());
    for (glm::vec2 at : picked) expectVec(at, p, "tapped where the finger went down");
    // The release event comes for a tap as well, even though no drag was reported before it.
    EXPECT_EQ(padReleases, 1);

    // Beyond the slop the held moves come at once with the current one, and the lift taps nothing.
    resetCounts();
    send({down(1, p), move(1, p + glm::vec2(6, 0))});
    // The 6 pixels held back are not lost and not reported separately: one event carries the full
    // 14.
    send({move(1, p + glm::vec2(14, 0))});
    EXPECT_EQ(padDrags, 1);
    expectVec(pad->lastMove(), {14, 0}, "the whole move");
    expectVec(pad->dragVector(), {14, 0}, "the whole move");
    // Only 12 pixels from the press, but once a touch has become a drag it is not held back again.
    send({move(1, p + glm::vec2(12, 0))});
    expectVec(pad->lastMove(), {-2, 0}, "then each move as it comes");
    send({up(1, p + glm::vec2(12, 0))});
    EXPECT_EQ(tapped(), 1);

    // Held for the tap time, the moves held back come in the update that ends it.
    resetCounts();
    // The send itself runs the frame in which the touch begins, so time counts from there: 17 more
    // frames at 60 a second are 0.283 s, and the 18th makes 0.3 s. No finger event arrives in that
    // frame, so the pad has to report the move from its own update.
    send({down(1, p), move(1, p + glm::vec2(0, 5))});
    t.step(17);
    EXPECT_EQ(padDrags, 0) << "0.28 s into the touch";
    t.step(1);
    EXPECT_EQ(padDrags, 1) << "0.3 s into the touch";
    expectVec(pad->lastMove(), {0, -5}, "the held move");
    send({up(1, p + glm::vec2(0, 5))});
    EXPECT_EQ(tapped(), 1) << "a long press taps nothing";

    // A lost touch taps nothing, nor does a pad that does not tap through.
    send({down(1, p)});
    send({cancel(1, p)});
    // Switched off only after the cancelled touch, and the counts are cleared afterwards, so the
    // next check sees the plain pad alone.
    pad->tapThrough = false;
    resetCounts();
    send({down(1, p), move(1, p + glm::vec2(6, 0))});
    EXPECT_EQ(padDrags, 1) << "without tapThrough every move is reported";
    send({up(1, p + glm::vec2(6, 0))});
    EXPECT_EQ(tapped(), 1);

    // Where nothing in the world takes taps, a short still touch is a small drag: its moves come at the lift.
    pad->tapThrough = true;
    // The picker now finds nothing. The touch cannot become a tap, so its held move must be
    // reported at the lift instead of being dropped.
    t.world().setPicker([&](glm::vec2) { return static_cast<SceneObject*>(nullptr); });
    resetCounts();
    send({down(1, p), move(1, p + glm::vec2(4, 0))});
    EXPECT_EQ(padDrags, 0);
    send({up(1, p + glm::vec2(4, 0))});
    EXPECT_EQ(padDrags, 1);
    expectVec(pad->lastMove(), {4, 0}, "the small move, at the lift");
    EXPECT_EQ(tapped(), 1);
}

// Deactivating must end the touches like a cancel, or the player would go on walking and firing
// after the controls are hidden.
TEST_F(ControlsTest, SwitchingOffHeldControlsLetsGoAndTheirOldFingersStayIgnored) {
    send({down(1, stickCentre), down(2, padPoint), down(3, firePoint)});
    send({move(1, stickCentre + glm::vec2(30, 0)), move(2, padPoint + glm::vec2(4, 0))});
    SceneObject* canvas = t.world().findPath("Canvas");
    // The checks below follow without a step: the controls have to let go inside this call,
    // because an inactive object gets no further update to do it in.
    canvas->setActive(false);
    EXPECT_EQ(stick->axis(), glm::vec2(0));
    EXPECT_EQ(pad->dragVector(), glm::vec2(0));
    EXPECT_EQ(thumbCentre(), thumbHome);
    EXPECT_EQ(stickReleases + padReleases, 2);
    EXPECT_EQ(target->argument, 11) << "pressed and released";
    EXPECT_EQ(target->counter, 0) << "no tap";

    canvas->setActive(true);
    // Fingers 1 to 3 are still down from before. They were let go when the canvas went off, and
    // only a new press can take hold of a control again.
    send({move(1, stickCentre + glm::vec2(60, 0)), move(2, padPoint + glm::vec2(40, 0))});
    send({up(1, stickCentre), up(2, padPoint), up(3, firePoint)});
    EXPECT_EQ(stick->axis(), glm::vec2(0));
    // Two from the stick, its press and its move, and one from the pad, whose press does not
    // count.
    EXPECT_EQ(stickDrags + padDrags, 3) << "only the press and moves before switching off";
    EXPECT_EQ(stickReleases + padReleases, 2);
    EXPECT_EQ(target->argument, 11);

    // Shows that letting go left the stick free to be taken by another finger.
    send({down(5, stickCentre)});
    send({move(5, stickCentre + glm::vec2(0, -30))});
    expectVec(stick->axis(), {0, 0.5f}, "a new finger works");
}

// Bad coordinates must neither reach the reported values nor remain in the controls' state, where
// they would spoil every later move.
TEST_F(ControlsTest, BadFingerInputLeavesTheControlsAtRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Fingers 9 and 8 never went down, so no control owns them, and a press at no number lies
    // inside no control's rectangle.
    send({move(9, stickCentre), up(9, padPoint), cancel(8, firePoint), down(7, {nan, nan}), up(7, {nan, nan})});
    EXPECT_FALSE(stick->held() || pad->held() || fire->held());

    send({down(1, stickCentre), down(2, padPoint)});
    // Both fingers are properly down here, so these moves do reach the controls, which have to
    // reject the values themselves.
    send({move(1, {nan, 0}), move(2, {nan, nan})});
    expectVec(stick->axis(), {0, 0}, "not a number");
    EXPECT_EQ(thumbCentre(), thumbHome);
    send({move(1, {inf, -inf}), move(2, padPoint)});  // the pad's step from nowhere is no number either
    expectVec(stick->axis(), {0, 0}, "infinite");
    expectVec(pad->dragVector(), {0, 0}, "pad");
    // The stick works from the finger's position and the pad from its previous one. The pad reads
    // 3 because the last frame, though it reported zero, did take padPoint as the new position.
    send({move(1, stickCentre + glm::vec2(30, 0)), move(2, padPoint + glm::vec2(3, 0))});
    expectVec(stick->axis(), {0.5f, 0}, "recovers");
    expectVec(pad->dragVector(), {3, 0}, "recovers");
    // Exactly two releases in the whole test, so the bad moves did not end the touches.
    send({up(1, stickCentre), up(2, padPoint)});
    EXPECT_EQ(stickReleases + padReleases, 2);
}

namespace {

// Game-side subclasses, as the player controller makes them.
class HeardStick : public VirtualJoystick {
public:
    // Registers the stick's inherited fields under the subclass too, so they can be found by name
    // through the registry.
    static void bind(ClassBuilder<HeardStick>& b) { bindFields(b); }
    // Writes down axis() as seen from inside the hook, which shows whether the value was already
    // updated when the hook ran.
    void dragged() override { journal().push_back("stick dragged " + text(axis())); }
    void released() override { journal().push_back("stick released " + text(axis())); }
};

class HeardPad : public TouchPad {
public:
    static void bind(ClassBuilder<HeardPad>& b) { bindFields(b); }
    void dragged() override { journal().push_back("pad dragged " + text(dragVector())); }
    void released() override { journal().push_back("pad released " + text(dragVector())); }
    // Runs in every frame, with or without input, so its entry also marks where a frame ends in
    // the journal.
    void afterUpdate() override { journal().push_back(dragging() ? "pad after dragging" : "pad after still"); }
};

}  // namespace

// For each control the order is: values updated, virtual hook called, event fired, and afterUpdate
// last. A subclass can rely on fresh values in its hook and act before outside listeners do.
TEST(Controls, GameSubclassesHearEachHookAfterTheValuesAndBeforeTheEvents) {
    // Registered before the world exists and before any component of these classes is added.
    registry().add<HeardStick>("HeardStick");
    registry().add<HeardPad>("HeardPad");
    ASSERT_NE(registry().find("HeardStick")->field("radius"), nullptr) << "the subclass has the stick's fields";
    ASSERT_NE(registry().find("HeardPad")->field("sensitivity"), nullptr);

    tests::WorldTest t;
    SceneObject* canvas = t.world().createObject("Canvas");
    canvas->addComponent<Canvas>();
    // Makes a child that fills the given part of the canvas: the anchors are fractions of it, and
    // zero offsets leave no margin.
    const auto element = [&](const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax) {
        SceneObject* o = t.world().createObject(name, canvas);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = anchorMin;
        r->anchorMax = anchorMax;
        r->offsetMin = r->offsetMax = {0, 0};
        o->addComponent<Image>();
        return o;
    };
    // The stick gets the left half and the pad the right half, so they never compete for a finger.
    auto* stick = element("Stick", {0, 0}, {0.5f, 1})->addComponent<HeardStick>();
    auto* pad = element("Pad", {0.5f, 0}, {1, 1})->addComponent<HeardPad>();
    stick->radius = 60;
    stick->onDrag.addListener([] { journal().push_back("stick onDrag"); });
    stick->onRelease.addListener([] { journal().push_back("stick onRelease"); });
    pad->onDrag.addListener([] { journal().push_back("pad onDrag"); });
    pad->onRelease.addListener([] { journal().push_back("pad onRelease"); });
    t.step();

    // The centres of the two halves on a 1280 x 720 screen.
    const glm::vec2 s{320, 360}, p{960, 360};
    // Runs one frame and returns a copy of what was heard in it, so clearing the journal for the
    // next frame does not touch an earlier result.
    const auto frame = [&](std::vector<InputEvent> events) {
        journal().clear();
        for (const InputEvent& e : events) t.world().queueEvent(e);
        t.step();
        return journal();
    };
    using Heard = std::vector<std::string>;
    // The stick is pressed 30 pixels off its centre, so the press alone is a drag of 30 / 60 =
    // 0.5. The pad's press is no drag, and only its afterUpdate is heard.
    EXPECT_EQ(frame({down(1, s + glm::vec2(30, 0)), down(2, p)}), (Heard{"stick dragged 0.5 0", "stick onDrag", "pad after still"}));
    EXPECT_EQ(frame({move(2, p + glm::vec2(10, 0))}), (Heard{"pad dragged 10 0", "pad onDrag", "pad after dragging"}));
    // The stick is still held, but without a move it reports nothing.
    EXPECT_EQ(frame({}), (Heard{"pad after still"}));
    // Both release hooks already read zero, and the two releases come in the order in which the
    // fingers were lifted.
    EXPECT_EQ(frame({up(1, s), up(2, p)}),
              (Heard{"stick released 0 0", "stick onRelease", "pad released 0 0", "pad onRelease", "pad after still"}));
}
