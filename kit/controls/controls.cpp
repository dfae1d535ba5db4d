#include "kit/controls/controls.h"

#include <cmath>

#include "engine/ui/ui.h"
#include "kit/controls/control_art.h"

namespace kit {

using engine::PointerEvent;

namespace {

bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Canvas units to screen pixels for the canvas above element; 1 off a canvas.
float canvasScale(const engine::SceneObject& element) {
    const float scale = element.world().ui().scaleOf(element);
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

}  // namespace

float dpToPixels(const engine::World& world, float dp) { return dp * world.pixelsPerDp(); }

void registerControls() {
    ENGINE_REGISTER(VirtualJoystick);
    ENGINE_REGISTER(TouchPad);
    ENGINE_REGISTER(ControlButton);
    ENGINE_REGISTER(ControlArt);
}

// ---------------------------------------------------------------------------
// VirtualJoystick

void VirtualJoystick::onPointerDown(const PointerEvent& e) {
    if (m_finger) return;
    m_finger = e.finger;
    const glm::vec2 rest = home();
    // The rest is read before the ring moves. Without snapping, or with a non-finite position, the
    // centre is the rest itself and the ring's offset below is zero.
    m_centre = snapsToFinger && finite(e.position) ? e.position : rest;
    moveRing((m_centre - rest) / canvasScale(object()));
    follow(e.position);
    dragged();
    onDrag.invoke();
}

void VirtualJoystick::onPointerDrag(const PointerEvent& e) {
    // An empty m_finger equals no id, so this also drops moves that arrive while the stick is
    // free.
    if (m_finger != e.finger) return;
    follow(e.position);
    dragged();
    onDrag.invoke();
}

void VirtualJoystick::onPointerUp(const PointerEvent& e) {
    if (m_finger == e.finger) letGo();
}

void VirtualJoystick::onDisabled() {
    if (m_finger) letGo();
}

void VirtualJoystick::follow(glm::vec2 position) {
    const float scale = canvasScale(object());
    // Canvas units, y down like the screen, so the thumb's offsets take it as is.
    glm::vec2 offset = (position - m_centre) / scale;
    // A bad radius or position reads as a centred stick, which also keeps the division by radius
    // below from producing infinities or NaN.
    const bool usable = std::isfinite(radius) && radius > 0 && finite(offset);
    if (!usable) offset = {0, 0};
    // Scales the whole vector, so direction survives the clamp. With radius 60 and scale 2, a
    // finger 180 px to the right gives offset 90, cut to 60, and x reads 1.
    if (const float length = glm::length(offset); usable && length > radius) offset *= radius / length;

    glm::vec2 a = usable ? offset / radius : glm::vec2(0);
    a.y = -a.y;
    if (invertX) a.x = -a.x;
    if (invertY) a.y = -a.y;
    // The dead value cuts each axis on its own without rescaling the rest: at 0.1, (0.9, 0.05)
    // becomes (0.9, 0), and 0.11 stays 0.11.
    for (int i = 0; i < 2; ++i)
        if (std::abs(a[i]) < deadValue) a[i] = 0;
    m_axis = a;

    // The thumb's offset counts from its own rest, so the ring's move is added. With scale 2 and a
    // snap 60 px right of the rest, the thumb moves 30 units before any drag.
    moveThumb(offset + (m_centre - home()) / scale);
}

glm::vec2 VirtualJoystick::home() const {
    // While the ring is moved its rest is its centre minus the move.
    const engine::SceneObject* base = ring.get();
    if (!base) return world().ui().rectOf(object()).center();
    glm::vec2 centre = world().ui().rectOf(*base).center();
    if (m_movedRing.get() == base)
        if (const auto* rect = base->component<engine::UiRect>())
            centre -= (rect->offsetMin - m_ringRestMin) * canvasScale(object());
    return centre;
}

void VirtualJoystick::moveRing(glm::vec2 offset) {
    engine::SceneObject* base = ring.get();
    auto* rect = base ? base->component<engine::UiRect>() : nullptr;
    if (!rect) return;
    // Rest offsets are captured once per touch, since later calls would read offsets that are
    // already moved. Shifting both offsets equally moves the ring without resizing it.
    if (m_movedRing.get() != base) {
        m_movedRing = base;
        m_ringRestMin = rect->offsetMin;
        m_ringRestMax = rect->offsetMax;
    }
    rect->offsetMin = m_ringRestMin + offset;
    rect->offsetMax = m_ringRestMax + offset;
}

void VirtualJoystick::moveThumb(glm::vec2 offset) {
    engine::SceneObject* knob = thumb.get();
    auto* rect = knob ? knob->component<engine::UiRect>() : nullptr;
    if (!rect) return;
    if (m_movedThumb.get() != knob) {
        // The rest offsets are taken when the thumb first moves, so a scene may place it freely.
        if (auto* old = m_movedThumb ? m_movedThumb->component<engine::UiRect>() : nullptr) {
            old->offsetMin = m_thumbRestMin;
            old->offsetMax = m_thumbRestMax;
        }
        m_movedThumb = knob;
        m_thumbRestMin = rect->offsetMin;
        m_thumbRestMax = rect->offsetMax;
    }
    rect->offsetMin = m_thumbRestMin + offset;
    rect->offsetMax = m_thumbRestMax + offset;
}

void VirtualJoystick::letGo() {
    // The finger and axes are cleared before the hooks run, so listeners see held() false and a
    // disable from inside a hook does not release a second time.
    m_finger.reset();
    m_axis = {0, 0};
    if (auto* rect = m_movedThumb ? m_movedThumb->component<engine::UiRect>() : nullptr) {
        rect->offsetMin = m_thumbRestMin;
        rect->offsetMax = m_thumbRestMax;
    }
    m_movedThumb = {};
    if (auto* rect = m_movedRing ? m_movedRing->component<engine::UiRect>() : nullptr) {
        rect->offsetMin = m_ringRestMin;
        rect->offsetMax = m_ringRestMax;
    }
    m_movedRing = {};
    released();
    onRelease.invoke();
}

// ---------------------------------------------------------------------------
// TouchPad

void TouchPad::onPointerDown(const PointerEvent& e) {
    if (m_finger) return;
    m_finger = e.finger;
    m_vector = {0, 0};
    m_dragging = false;
    m_mayTap = tapThrough && finite(e.position);
    m_pressTime = world().time().unscaledTime;
    m_pressPoint = e.position;
    m_heldBack = {0, 0};
    m_tapFinger.reset();
}

void TouchPad::onPointerDrag(const PointerEvent& e) {
    if (m_finger != e.finger) return;
    // Off the pad the finger still drags, but the vector keeps its last value.
    glm::vec2 v{0, 0};
    const bool onPad = world().ui().rectOf(object()).contains(e.position);
    if (onPad) {
        v = {e.delta.x, -e.delta.y};
        if (resolutionIndependent) {
            const glm::vec2 screen(world().screenSize());
            v.x = screen.x > 0 ? v.x / screen.x * 500 : 0;
            v.y = screen.y > 0 ? v.y / screen.y * 500 : 0;
        }
        v *= sensitivity;
        if (!horizontal || !std::isfinite(v.x)) v.x = 0;
        if (!vertical || !std::isfinite(v.y)) v.y = 0;
    }
    // A finger is allowed a little wobble before its touch counts as a drag.
    if (m_mayTap && (!tapTimeLeft() || !withinSlop(e.position))) m_mayTap = false;
    if (m_mayTap) {
        m_heldBack += v;
        m_move = {0, 0};
        return;
    }
    const glm::vec2 move = m_heldBack + v;
    m_heldBack = {0, 0};
    if (onPad) m_vector = move;
    report(move);
}

void TouchPad::onPointerUp(const PointerEvent& e) {
    if (m_finger != e.finger) return;
    // A short still touch where nothing in the world takes taps is a small drag after all.
    if (m_mayTap && tapTimeLeft() && withinSlop(e.position) && world().ui().worldTakesTapAt(m_pressPoint)) {
        // The world hears the tap on the click that follows, which a lost touch never gets.
        m_tapFinger = e.finger;
    } else {
        endTapChance();
    }
    letGo();
}

void TouchPad::onPointerClick(const PointerEvent& e) {
    if (m_tapFinger != e.finger) return;
    m_tapFinger.reset();
    world().ui().tapWorld(m_pressPoint);
}

void TouchPad::onUpdate() {
    if (m_finger && m_mayTap && !tapTimeLeft()) endTapChance();
    // Finger events arrive before the updates: no move since the last update means the finger stood still.
    if (!m_movedThisFrame) {
        m_dragging = false;
        m_vector = {0, 0};
    }
    m_movedThisFrame = false;
    afterUpdate();
}

void TouchPad::onDisabled() {
    m_movedThisFrame = false;
    m_tapFinger.reset();
    if (m_finger) letGo();
}

void TouchPad::report(glm::vec2 move) {
    m_move = move;
    m_dragging = true;
    m_movedThisFrame = true;
    dragged();
    onDrag.invoke();
}

bool TouchPad::tapTimeLeft() const { return world().time().unscaledTime - m_pressTime < kTapTime; }

bool TouchPad::withinSlop(glm::vec2 position) const {
    return glm::distance(position, m_pressPoint) <= dpToPixels(world(), kTapSlopDp);  // false for a point that is not finite
}

void TouchPad::endTapChance() {
    if (!m_mayTap) return;
    m_mayTap = false;
    // The moves held back belong to the drag the touch turned out to be.
    if (m_heldBack == glm::vec2(0)) return;
    m_vector = m_heldBack;
    m_heldBack = {0, 0};
    report(m_vector);
}

void TouchPad::letGo() {
    m_finger.reset();
    m_vector = {0, 0};
    m_dragging = false;
    m_mayTap = false;
    m_heldBack = {0, 0};
    released();
    onRelease.invoke();
}

// ---------------------------------------------------------------------------
// ControlButton

void ControlButton::bind(engine::ClassBuilder<ControlButton>& b) {
    b.field("interactable", &ControlButton::interactable)
        .field("onPress", &ControlButton::onPress)
        .field("onRelease", &ControlButton::onRelease)
        .field("onTap", &ControlButton::onTap);
}

void ControlButton::onPointerDown(const PointerEvent& e) {
    if (m_finger || !interactable) return;
    m_finger = e.finger;
    onPress.invoke();
}

void ControlButton::onPointerUp(const PointerEvent& e) {
    // The runtime follows a lift with a click only when the finger ended over the button.
    m_tapFinger.reset();
    if (m_finger != e.finger) return;
    m_finger.reset();
    // Set before onRelease, so that onDisabled, if it runs before the click arrives, can still
    // cancel the tap.
    m_tapFinger = e.finger;
    onRelease.invoke();
}

void ControlButton::onPointerClick(const PointerEvent& e) {
    if (m_tapFinger != e.finger) return;
    m_tapFinger.reset();
    // Checked again because interactable may have been switched off since the press, for instance
    // by an onRelease listener; the pending tap is used up either way.
    if (interactable) onTap.invoke();
}

void ControlButton::onDisabled() {
    m_tapFinger.reset();
    if (!m_finger) return;
    m_finger.reset();
    onRelease.invoke();
}

}  // namespace kit
