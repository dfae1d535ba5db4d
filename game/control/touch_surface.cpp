/*
 * Holds the state of the on-screen controls and carries out the shots. The sticks write their
 * values into xValue, yValue, xLook and yLook, and onUpdate passes the movement pair on to the
 * player's InputControl. Button handlers set flags; the jump, reload and weapon change presses are
 * cleared again by short routines. A shot and the aim query share castShot, so both judge the same
 * ray from the muzzle. Running out of shots and hitting the hostage both end in LevelFail.
 */
#include <limits>

#include "engine/animation/animation.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "game/base/fade.h"
#include "game/base/progress.h"
#include "game/control/control.h"
#include "game/level/level.h"

namespace game {

using namespace engine;

// The shot report, the failure cause and the flag for the one-time warning are not bound here, so
// they are not reachable by name through this builder.
void FPSPlayerController::bind(ClassBuilder<FPSPlayerController>& b) {
    b.field("xValue", &FPSPlayerController::xValue)
        .field("yValue", &FPSPlayerController::yValue)
        .field("xLook", &FPSPlayerController::xLook)
        .field("yLook", &FPSPlayerController::yLook)
        .field("player", &FPSPlayerController::player)
        .field("fpsWeaponContainer", &FPSPlayerController::fpsWeaponContainer)
        .field("weaponActive", &FPSPlayerController::weaponActive)
        .field("fireHold", &FPSPlayerController::fireHold)
        .field("jumpHold", &FPSPlayerController::jumpHold)
        .field("jumpPress", &FPSPlayerController::jumpPress)
        .field("reloadPress", &FPSPlayerController::reloadPress)
        .field("changeWeapon", &FPSPlayerController::changeWeapon)
        .field("actionPress", &FPSPlayerController::actionPress)
        .field("sprintHold", &FPSPlayerController::sprintHold)
        .field("Ammo", &FPSPlayerController::Ammo)
        .field("Ammo_txt", &FPSPlayerController::Ammo_txt)
        .operation("OnPointerDownShootButton", &FPSPlayerController::OnPointerDownShootButton)
        .operation("OnPointerUpShootButton", &FPSPlayerController::OnPointerUpShootButton)
        .operation("OnPointerDownJumpButton", &FPSPlayerController::OnPointerDownJumpButton)
        .operation("OnPointerUpJumpButton", &FPSPlayerController::OnPointerUpJumpButton)
        .operation("JumpButtonPressed", &FPSPlayerController::JumpButtonPressed)
        .operation("OnPointerDownSprintButton", &FPSPlayerController::OnPointerDownSprintButton)
        .operation("OnPointerUpSprintButton", &FPSPlayerController::OnPointerUpSprintButton)
        .operation("ReloadButtonPressed", &FPSPlayerController::ReloadButtonPressed)
        .operation("ChangeWeaponPressed", &FPSPlayerController::ChangeWeaponPressed)
        .operation("OnPointerDownActionButton", &FPSPlayerController::OnPointerDownActionButton)
        .operation("OnPointerUpActionButton", &FPSPlayerController::OnPointerUpActionButton)
        .operation("ZoomInAndOut", &FPSPlayerController::ZoomInAndOut)
        .routine("Equip", &FPSPlayerController::Equip)
        .routine("MakeJumpFalse", &FPSPlayerController::MakeJumpFalse)
        .routine("MakeReloadFalse", &FPSPlayerController::MakeReloadFalse)
        .routine("MakeChangeWeaponFalse", &FPSPlayerController::MakeChangeWeaponFalse)
        .routine("LevelFail", &FPSPlayerController::LevelFail);
}

void FPSPlayerController::onStarted() {
    startRoutine(Equip());
    // The shots come from the preferences under the key of the level that will be played, so the
    // level has to be resolved first.
    Ammo = world().prefs().getInt(ammoKey(levelToPlay(world().prefs(), levelCount(world().dataDir()))));
    if (Text* t = Ammo_txt.get()) t->text = std::to_string(Ammo);
}

// weaponActive is looked up again in each frame, so it follows a change of the container's
// children. If no child matches, the last muzzle found stays in place.
void FPSPlayerController::onUpdate() {
    JoystickControl();
    // The last child named muzle_flash is the muzzle, active or not.
    if (SceneObject* container = fpsWeaponContainer.get())
        for (SceneObject* child : container->children())
            if (child->name() == "muzle_flash") weaponActive = child;
    if (Text* t = Ammo_txt.get()) t->text = std::to_string(Ammo);
}

// Turns the analogue stick into on/off directions: xValue -0.4 sets leftHold and clears rightHold.
// The two axes are independent, so a diagonal sets one flag of each pair. An axis at exactly 0
// writes neither of its flags.
void FPSPlayerController::JoystickControl() {
    SceneObject* p = player.get();
    InputControl* record = p ? p->component<InputControl>() : nullptr;
    if (!record) return;
    if (xValue < 0) {
        record->leftHold = true;
        record->rightHold = false;
    }
    if (xValue > 0) {
        record->rightHold = true;
        record->leftHold = false;
    }
    if (yValue > 0) {
        record->forwardHold = true;
        record->backHold = false;
    }
    if (yValue < 0) {
        record->backHold = true;
        record->forwardHold = false;
    }
}

void FPSPlayerController::OnPointerDownShootButton() {
    if (Ammo == 0) {
        // The first cause of failure is kept: a hostage hit with the last shot is still the cause
        // after a further press with no shots left.
        if (m_failure == SurfaceFailure::None) m_failure = SurfaceFailure::OutOfShots;
        startRoutine(LevelFail());
        return;
    }
    // The shot is spent before the muzzle is checked, so a press without a muzzle also costs one.
    // With Ammo 1 this press brings it to 0, and the next one takes the failure branch above.
    --Ammo;
    fireHold = true;
    if (!weaponActive.get()) return;
    // The report starts as a miss without a target, so the early return after a failed cast leaves
    // a valid result. On a miss, point and normal keep their values from an earlier hit; read them
    // only when the outcome is not Miss.
    ++m_lastShot.serial;
    m_lastShot.outcome = ShotReport::Outcome::Miss;
    m_lastShot.target = {};
    RaycastHit hit;
    if (!castShot(hit)) return;
    SceneObject* o = hit.object;
    const ObjectRef target(o);
    m_lastShot.outcome = ShotReport::Outcome::Surface;
    m_lastShot.point = hit.point;
    m_lastShot.normal = hit.normal;
    if (o->tag() == "Pickup") {
        if (auto* d = o->component<destruction>()) {
            // This only marks the target as hit; the counters of the level are not touched here.
            d->Hit = true;
            m_lastShot.outcome = ShotReport::Outcome::Target;
            m_lastShot.target = target;
            log::info("Bottle Hit");
        } else if (!m_reportedTargetWithoutBreak) {
            log::warning("\"" + o->path() + "\" is tagged Pickup but cannot break");
            m_reportedTargetWithoutBreak = true;
        }
    }
    // This test comes last and overwrites the outcome set above, so a hit on the hostage is
    // reported as Hostage whatever its tag. aim gets the same answer by testing the name first.
    if (target && target->name() == "Man") {
        // A body that is no longer kinematic is moved by the physics, so the melon is free to
        // fall.
        if (SceneObject* melon = world().find("Watermelon"))
            if (auto* body = melon->component<Rigidbody>()) body->setKinematic(false);
        if (SceneObject* man = world().find("Man"))
            if (auto* animation = man->component<Animation>()) animation->crossFade("Death", 0.2f);
        m_lastShot.outcome = ShotReport::Outcome::Hostage;
        m_lastShot.target = target;
        if (m_failure == SurfaceFailure::None) m_failure = SurfaceFailure::HostageHit;
        startRoutine(LevelFail());
    }
}

// Without a muzzle nothing is cast and the result is false, the same as for a ray that meets
// nothing. Callers may use hit only after true.
bool FPSPlayerController::castShot(RaycastHit& hit) {
    SceneObject* muzzle = weaponActive.get();
    if (!muzzle) return false;
    // An endless ray from the muzzle; the nearest hit stops it.
    return raycast(world(), muzzle->position(), muzzle->forward() * 200.0f, std::numeric_limits<float>::infinity(), hit);
}

ShotReport::Outcome FPSPlayerController::aim() {
    glm::vec3 point{0};
    return aim(point);
}

// Tells what a shot fired now would hit, without spending Ammo or changing the last report. On a
// miss, point lies 200 units ahead of the muzzle; without a muzzle it is left as the caller passed
// it.
ShotReport::Outcome FPSPlayerController::aim(glm::vec3& point) {
    using O = ShotReport::Outcome;
    RaycastHit hit;
    if (!castShot(hit)) {
        if (const SceneObject* muzzle = weaponActive.get()) point = muzzle->position() + muzzle->forward() * 200.0f;
        return O::Miss;
    }
    point = hit.point;
    const SceneObject* o = hit.object;
    if (o->name() == "Man") return O::Hostage;
    if (o->tag() == "Pickup" && o->component<destruction>()) return O::Target;
    return O::Surface;
}

// The flag stays up for 0.2 s instead of being cleared at once, so code that polls it in its own
// update can see the press.
void FPSPlayerController::JumpButtonPressed() {
    jumpPress = true;
    startRoutine(MakeJumpFalse());
}

void FPSPlayerController::ReloadButtonPressed() {
    reloadPress = true;
    startRoutine(MakeReloadFalse());
}

void FPSPlayerController::ChangeWeaponPressed() {
    log::info("Changing Weapon");
    changeWeapon = true;
    startRoutine(MakeChangeWeaponFalse());
}

void FPSPlayerController::ZoomInAndOut() {
    SceneObject* p = player.get();
    kit::Sights* sights = p ? p->component<kit::Sights>() : nullptr;
    if (!sights) return;
    // Only these two values are switched; any other field of view is left alone. The exact
    // comparison works because 75 and 40 have exact float representations.
    if (sights->defaultFov == 75) {
        sights->defaultFov = 40;
    } else if (sights->defaultFov == 40) {
        sights->defaultFov = 75;
    }
}

// Goes through the same path as the button, so changeWeapon is raised about 2 s after the start
// and drops 0.2 s later.
Routine FPSPlayerController::Equip() {
    co_await waitSeconds(2);
    ChangeWeaponPressed();
}

Routine FPSPlayerController::MakeJumpFalse() {
    co_await waitSeconds(0.2);
    jumpPress = false;
}

Routine FPSPlayerController::MakeReloadFalse() {
    co_await waitSeconds(0.2);
    reloadPress = false;
}

Routine FPSPlayerController::MakeChangeWeaponFalse() {
    co_await waitSeconds(0.2);
    changeWeapon = false;
}

// Does not look at the cause again: once started, it leads to the fade whatever happens to Ammo in
// the 3 s between.
Routine FPSPlayerController::LevelFail() {
    co_await waitSeconds(3);
    SceneFade::Fade(world(), "LevelFailed", kBlack, 3);
}

}  // namespace game
