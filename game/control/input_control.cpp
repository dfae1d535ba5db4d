/*
 * Gathers the player's input into one record per frame, from two sources: the engine's named
 * buttons and axes, and the FPSPlayerController on "GameManager". Most values are simply
 * overwritten each frame, but the look drag is emptied out of the controller as it is read, and
 * the direction pad remembers its last side to tell a new press from a hold. Without the
 * controller nothing is updated, not even the values that come from plain buttons.
 */
#include <cmath>

#include "engine/log/log.h"
#include "game/base/player_settings.h"
#include "game/control/control.h"

namespace game {

using namespace engine;

void InputControl::bind(ClassBuilder<InputControl>& b) {
    b.field("fireHold", &InputControl::fireHold)
        .field("reloadPress", &InputControl::reloadPress)
        .field("fireModePress", &InputControl::fireModePress)
        .field("jumpHold", &InputControl::jumpHold)
        .field("jumpPress", &InputControl::jumpPress)
        .field("crouchHold", &InputControl::crouchHold)
        .field("proneHold", &InputControl::proneHold)
        .field("sprintHold", &InputControl::sprintHold)
        .field("zoomHold", &InputControl::zoomHold)
        .field("leanLeftHold", &InputControl::leanLeftHold)
        .field("leanRightHold", &InputControl::leanRightHold)
        .field("useHold", &InputControl::useHold)
        .field("holsterPress", &InputControl::holsterPress)
        .field("dropPress", &InputControl::dropPress)
        .field("bulletTimePress", &InputControl::bulletTimePress)
        .field("moveHold", &InputControl::moveHold)
        .field("movePress", &InputControl::movePress)
        .field("throwHold", &InputControl::throwHold)
        .field("helpPress", &InputControl::helpPress)
        .field("pausePress", &InputControl::pausePress)
        .field("restartHold", &InputControl::restartHold)
        .field("exitHold", &InputControl::exitHold)
        .field("selectNextPress", &InputControl::selectNextPress)
        .field("selectPrevPress", &InputControl::selectPrevPress)
        .field("selectWeap1Press", &InputControl::selectWeap1Press)
        .field("selectWeap2Press", &InputControl::selectWeap2Press)
        .field("selectWeap3Press", &InputControl::selectWeap3Press)
        .field("selectWeap4Press", &InputControl::selectWeap4Press)
        .field("selectWeap5Press", &InputControl::selectWeap5Press)
        .field("selectWeap6Press", &InputControl::selectWeap6Press)
        .field("selectWeap7Press", &InputControl::selectWeap7Press)
        .field("selectWeap8Press", &InputControl::selectWeap8Press)
        .field("selectWeap9Press", &InputControl::selectWeap9Press)
        .field("selectWeap0Press", &InputControl::selectWeap0Press)
        .field("mouseWheel", &InputControl::mouseWheel)
        .field("leftHold", &InputControl::leftHold)
        .field("rightHold", &InputControl::rightHold)
        .field("forwardHold", &InputControl::forwardHold)
        .field("backHold", &InputControl::backHold)
        .field("deadzone", &InputControl::deadzone)
        .field("lookInput", &InputControl::lookInput)
        .field("moveX", &InputControl::moveX)
        .field("moveY", &InputControl::moveY)
        .field("lookX", &InputControl::lookX)
        .field("lookY", &InputControl::lookY)
        .field("xboxDpadLeftHold", &InputControl::xboxDpadLeftHold)
        .field("xboxDpadRightHold", &InputControl::xboxDpadRightHold)
        .field("xboxDpadUpHold", &InputControl::xboxDpadUpHold)
        .field("xboxDpadDownHold", &InputControl::xboxDpadDownHold)
        .field("xboxDpadLeftPress", &InputControl::xboxDpadLeftPress)
        .field("xboxDpadRightPress", &InputControl::xboxDpadRightPress)
        .field("xboxDpadUpPress", &InputControl::xboxDpadUpPress)
        .field("xboxDpadDownPress", &InputControl::xboxDpadDownPress)
        .field("xbdpLstate", &InputControl::xbdpLstate)
        .field("xbdpRstate", &InputControl::xbdpRstate)
        .field("xbdpUstate", &InputControl::xbdpUstate)
        .field("xbdpDstate", &InputControl::xbdpDstate)
        .field("xValue", &InputControl::xValue)
        .field("yValue", &InputControl::yValue);
}

namespace {

// One axis of the direction pad: the press is true only in the first frame of a hold.
void dpad(float d, bool& posHold, bool& negHold, bool& posPress, bool& negPress, bool& posState, bool& negState) {
    // The state flag carries over from the previous frame and is read before it is set. For
    // readings of 1, 1, 0, 1 the hold is true, true, false, true and the press true, false, false,
    // true.
    if (d > 0) {
        posHold = true;
        negHold = false;
        // Clearing the other side's state lets a jump straight from one side to the other, with no
        // centred frame between, count as a new press.
        negState = false;
        negPress = false;
        posPress = !posState;
        posState = true;
    } else if (d < 0) {
        negHold = true;
        posHold = false;
        posState = false;
        posPress = false;
        negPress = !negState;
        negState = true;
    } else {
        // Centred, which also arms both sides for their next press.
        posHold = negHold = posPress = negPress = posState = negState = false;
    }
}

}  // namespace

// Looks the controller up anew each frame, so one that appears later is picked up without a
// restart.
void InputControl::onUpdate() {
    SceneObject* manager = world().find("GameManager");
    FPSPlayerController* surface = manager ? manager->component<FPSPlayerController>() : nullptr;
    if (!surface) {
        // Warned of once per component: the flag is never cleared, or the log would gain a line
        // every frame.
        if (!m_reportedMissing) log::warning("InputControl: no FPSPlayerController on \"GameManager\"; the record stays as it is");
        m_reportedMissing = true;
        return;
    }
    const Input& in = world().input();

    leftHold = in.button("Left");
    rightHold = in.button("Right");
    forwardHold = in.button("Forward");
    backHold = in.button("Back");
    // Opposite keys held together cancel to 0. These two values come from the keys alone and a
    // diagonal is not shortened; moveX and moveY below carry the controller's own movement.
    xValue = leftHold && !rightHold ? -1.0f : rightHold && !leftHold ? 1.0f : 0.0f;
    yValue = forwardHold && !backHold ? 1.0f : backHold && !forwardHold ? -1.0f : 0.0f;

    const glm::vec2 stick{in.axis("Joystick Look X"), in.axis("Joystick Look Y")};
    const float m = glm::length(stick);
    // The direction is kept and the length is stretched to start from 0 at the edge of the dead
    // zone, so looking does not begin with a jump. With a dead zone of 0.2, a push of 0.6 gives
    // 0.4 / 0.8 = 0.5.
    lookInput = m < deadzone ? glm::vec2(0) : stick / m * ((m - deadzone) / (1 - deadzone));

    moveX = surface->xValue;
    moveY = surface->yValue;
    // The drag is taken, not copied: a move counts in exactly one frame.
    const glm::vec2 drag{surface->xLook, surface->yLook};
    // Must follow the copy above. Left in place, the same drag would turn the view again in the
    // next frame.
    surface->xLook = surface->yLook = 0;
    const PlayerSettings settings = world().hasPrefs() ? PlayerSettings::load(world().prefs()) : PlayerSettings{};
    // Degrees per dp divided by pixels per dp gives degrees per pixel, so the same finger travel
    // turns the view equally on screens of different density. At 3 pixels per dp, a drag of 30
    // pixels counts as 10 dp.
    float perPixel = kDegreesPerDp / world().pixelsPerDp() * settings.lookSensitivity;
    // Through the sights a degree covers more of the screen: the picture keeps pace with the finger.
    if (const auto* sights = object().component<kit::Sights>()) perPixel *= sights->zoomScale();
    // The order of the conditions matters for cost: the aiming test runs only when there is a drag
    // to slow and the setting is on. The factor is applied on top of the sensitivity and the
    // sights' scale.
    if (drag != glm::vec2(0) && settings.aimFriction && surface->aim() == ShotReport::Outcome::Target) perPixel *= kAimFriction;
    lookX = drag.x * perPixel;
    lookY = drag.y * perPixel;
    fireHold = surface->fireHold;

    // The positive direction goes first in each group of arguments: right for X, and up for Y in
    // the call below. Swapping a pair would reverse the pad.
    dpad(in.axis("Xbox Dpad X"), xboxDpadRightHold, xboxDpadLeftHold, xboxDpadRightPress, xboxDpadLeftPress, xbdpRstate,
         xbdpLstate);
    dpad(in.axis("Xbox Dpad Y"), xboxDpadUpHold, xboxDpadDownHold, xboxDpadUpPress, xboxDpadDownPress, xbdpUstate,
         xbdpDstate);
    mouseWheel = in.axis("Mouse Scroll Wheel");

    // Reload, jump and sprint are read from the controller, not from the buttons: DesktopKeys
    // passes those keys on to it, so keys and on-screen buttons meet there.
    reloadPress = surface->reloadPress;
    // Where buttons are read directly, buttonDown fills the Press fields, true in the frame the
    // button goes down, and button fills the Hold fields, true for as long as it is held.
    fireModePress = in.buttonDown("Fire Mode");
    jumpHold = surface->jumpHold;
    jumpPress = surface->jumpPress;
    crouchHold = in.button("Crouch");
    proneHold = in.button("Prone");
    sprintHold = surface->sprintHold;
    leanLeftHold = in.button("Lean Left");
    leanRightHold = in.button("Lean Right");
    useHold = surface->actionPress;
    holsterPress = in.buttonDown("Holster Weapon");
    dropPress = in.buttonDown("Drop Weapon");
    bulletTimePress = in.buttonDown("Bullet Time");
    moveHold = in.button("Move Object");
    movePress = in.buttonDown("Move Object");
    throwHold = in.button("Throw Object");
    helpPress = in.buttonDown("Help");
    pausePress = in.buttonDown("Pause");
    restartHold = in.button("Restart");
    exitHold = in.button("Exit");
    selectNextPress = surface->changeWeapon;
    selectPrevPress = in.buttonDown("Select Previous Weapon");
    // Ordered so that index i belongs to the button numbered i + 1: index 0 reads "Select Weapon
    // 1" and index 8 "Select Weapon 9". Weapon 0 falls outside that rule and is read on its own.
    bool* const weapons[] = {&selectWeap1Press, &selectWeap2Press, &selectWeap3Press, &selectWeap4Press, &selectWeap5Press,
                             &selectWeap6Press, &selectWeap7Press, &selectWeap8Press, &selectWeap9Press};
    for (int i = 0; i < 9; ++i) *weapons[i] = in.buttonDown("Select Weapon " + std::to_string(i + 1));
    selectWeap0Press = in.buttonDown("Select Weapon 0");
}

}  // namespace game
