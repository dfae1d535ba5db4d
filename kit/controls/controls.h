#pragma once
// On-screen touch controls: a virtual joystick for walking, a touch pad for
// looking and a button for firing, each a UI element under a Canvas.
//
// Each control belongs to the first finger that goes down on it until that
// finger lifts; other fingers landing on it meanwhile are ignored, so one
// thumb walks while another looks and a third taps a button. A lost touch
// (cancel, focus loss) or a control switched off while held lets go exactly
// as a lifted finger does: values back to rest, release hooks called.
//
// A game may subclass VirtualJoystick or TouchPad to hear the hooks; it
// registers the subclass with the base's fields:
//
//   class Walker : public kit::VirtualJoystick {
//   public:
//       static void bind(engine::ClassBuilder<Walker>& b) { bindFields(b); }
//       void dragged() override { ... axis() ... }
//   };

#include <optional>

#include "engine/registry/registry.h"
#include "engine/scene/component.h"
#include "engine/ui/ui.h"

namespace kit {

/// Registers VirtualJoystick, TouchPad and ControlButton; call once at start-up.
void registerControls();

/// Screen pixels for a length of dp density-independent pixels on world's
/// screen, at the world's pixels per dp.
float dpToPixels(const engine::World& world, float dp);

/// A stick: the finger's offset from the centre (of the ring, else of the
/// element), clamped to a radius, gives two axes. The thumb graphic, resting
/// at that centre, follows the finger within the radius. The element itself
/// is the zone that takes the finger, and may be larger than the ring.
class VirtualJoystick : public engine::Component {
public:
    engine::ObjectRef thumb;     // knob object; its UiRect offsets move with the finger
    engine::ObjectRef ring;      // base graphic, whose centre is the stick's rest; moves under the finger when snapping
    float radius = 60;           // canvas units the thumb may travel from the centre
    float deadValue = 0.1f;      // an axis whose magnitude is below this reads 0
    bool invertX = false;
    bool invertY = false;
    bool snapsToFinger = false;  // the press point becomes the centre: a press reads 0
    engine::Event onDrag;        // after the axes are updated, on the press and every move
    engine::Event onRelease;     // after the axes are back at 0

    /// The axes, each about -1..1: x right positive, y up (forward) positive; 0 at rest.
    glm::vec2 axis() const { return m_axis; }
    /// True while a finger holds the stick.
    bool held() const { return m_finger.has_value(); }

    /// Called on the press and every move of the holding finger, before onDrag.
    virtual void dragged() {}
    /// Called once the stick is back at rest, before onRelease.
    virtual void released() {}

    /// Binds this class's fields on C, VirtualJoystick or a game subclass of it.
    template <class C>
    static void bindFields(engine::ClassBuilder<C>& b);
    static void bind(engine::ClassBuilder<VirtualJoystick>& b) { bindFields(b); }

    bool receivesPointer() const override { return true; }
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
    void onPointerDrag(const engine::PointerEvent& e) override;
    void onDisabled() override;

private:
    void follow(glm::vec2 position);
    void moveThumb(glm::vec2 offset);
    void moveRing(glm::vec2 offset);
    glm::vec2 home() const;
    void letGo();

    std::optional<int> m_finger;
    glm::vec2 m_axis{0};
    glm::vec2 m_centre{0};  // screen pixels, for the current touch
    engine::ObjectRef m_movedThumb;
    glm::vec2 m_thumbRestMin{0};
    glm::vec2 m_thumbRestMax{0};
    engine::ObjectRef m_movedRing;
    glm::vec2 m_ringRestMin{0};
    glm::vec2 m_ringRestMax{0};
};

/// A look pad: reports how far its finger moved since the finger's previous
/// event. It is dragging from a move until the finger lifts or stays still
/// for a whole frame; then the drag vector reads 0 again.
///
/// With tapThrough, a touch that lifts within kTapSlopDp of where it went
/// down, sooner than kTapTime after it, is also a tap on the scene object
/// under the press point (Ui::tapWorld), so a pad over the whole screen
/// still lets the player tap things in the world. While a touch may still be
/// such a tap the pad reports no move, so a tap never turns the view; once
/// the finger goes beyond the slop or the time is up, the moves held back
/// are reported at once with the current one, and the drag covers the whole
/// distance the finger travelled.
class TouchPad : public engine::Component {
public:
    static constexpr float kTapSlopDp = 10;  // dp from the press point within which a touch may be a tap
    static constexpr double kTapTime = 0.3;  // unscaled seconds; a touch held this long is no tap

    bool horizontal = true;              // x axis enabled; off, x reads 0
    bool vertical = true;                // y axis enabled; off, y reads 0
    bool resolutionIndependent = false;  // x per screen width, y per screen height, times 500
    float sensitivity = 1;               // multiplies the drag vector
    bool tapThrough = false;             // short still touches also tap the world under them
    engine::Event onDrag;                // after the vector is updated, on every move it reports
    engine::Event onRelease;             // after the pad is back at rest

    /// The last move of the finger: screen pixels (or per 1/500 of the screen
    /// when resolution independent), x right positive, y up positive.
    glm::vec2 dragVector() const { return m_vector; }
    /// The move the pad reported last, in the units of dragVector: the latest
    /// event's alone (0 when it was off the pad), plus any moves held back while
    /// the touch might have been a tap. Summing it over the reports gives the drag distance.
    glm::vec2 lastMove() const { return m_move; }
    /// True in the frames the pad reported a move; false once the finger stays still a frame or lifts.
    bool dragging() const { return m_dragging; }
    /// True while a finger holds the pad, moving or not.
    bool held() const { return m_finger.has_value(); }

    /// Called on every move of the holding finger that the pad reports, before onDrag.
    virtual void dragged() {}
    /// Called once the pad is back at rest, before onRelease.
    virtual void released() {}
    /// Called every frame after the pad's own update (which ends a drag that stood still).
    virtual void afterUpdate() {}

    /// Binds this class's fields on C, TouchPad or a game subclass of it.
    template <class C>
    static void bindFields(engine::ClassBuilder<C>& b);
    static void bind(engine::ClassBuilder<TouchPad>& b) { bindFields(b); }

    bool receivesPointer() const override { return true; }
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
    void onPointerClick(const engine::PointerEvent& e) override;
    void onPointerDrag(const engine::PointerEvent& e) override;
    void onUpdate() override;
    void onDisabled() override;

private:
    void report(glm::vec2 move);
    bool tapTimeLeft() const;
    bool withinSlop(glm::vec2 position) const;
    void endTapChance();
    void letGo();

    std::optional<int> m_finger;
    glm::vec2 m_vector{0};
    glm::vec2 m_move{0};
    bool m_dragging = false;
    bool m_movedThisFrame = false;
    bool m_mayTap = false;           // the held touch is still short and within the slop
    double m_pressTime = 0;          // unscaled time of the press
    glm::vec2 m_pressPoint{0};       // screen pixels
    glm::vec2 m_heldBack{0};         // moves not reported while the touch may be a tap
    std::optional<int> m_tapFinger;  // the finger whose lift was a tap, awaiting its click
};

/// A fire button: one press, one release and at most one tap per touch,
/// however many fingers land on it. A finger that slides off and lifts
/// elsewhere gives the release but no tap; a lost touch gives no tap either.
class ControlButton : public engine::Component, public engine::PressLook {
public:
    bool interactable = true;  // off, new presses and taps are ignored; a held press still releases
    engine::Event onPress;
    engine::Event onRelease;
    engine::Event onTap;  // after onRelease, when the finger lifted over the button

    static void bind(engine::ClassBuilder<ControlButton>& b);
    /// True while a finger holds the button.
    bool held() const { return m_finger.has_value(); }
    bool looksPressed() const override { return held(); }
    bool looksEnabled() const override { return interactable; }

    bool receivesPointer() const override { return true; }
    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
    void onPointerClick(const engine::PointerEvent& e) override;
    void onDisabled() override;

private:
    std::optional<int> m_finger;
    std::optional<int> m_tapFinger;  // the finger that just released the button, awaiting its click
};

// ---------------------------------------------------------------------------
// Implementation details. Fields are named through C so that a subclass can
// register them; the explicit types let base members bind on C.

template <class C>
void VirtualJoystick::bindFields(engine::ClassBuilder<C>& b) {
    b.template field<engine::ObjectRef>("thumb", &C::thumb)
        .template field<engine::ObjectRef>("ring", &C::ring)
        .template field<float>("radius", &C::radius)
        .template field<float>("deadValue", &C::deadValue)
        .template field<bool>("invertX", &C::invertX)
        .template field<bool>("invertY", &C::invertY)
        .template field<bool>("snapsToFinger", &C::snapsToFinger)
        .template field<engine::Event>("onDrag", &C::onDrag)
        .template field<engine::Event>("onRelease", &C::onRelease);
}

template <class C>
void TouchPad::bindFields(engine::ClassBuilder<C>& b) {
    b.template field<bool>("horizontal", &C::horizontal)
        .template field<bool>("vertical", &C::vertical)
        .template field<bool>("resolutionIndependent", &C::resolutionIndependent)
        .template field<float>("sensitivity", &C::sensitivity)
        .template field<bool>("tapThrough", &C::tapThrough)
        .template field<engine::Event>("onDrag", &C::onDrag)
        .template field<engine::Event>("onRelease", &C::onRelease);
}

}  // namespace kit
