/*
 * Runs the weapon side of the player each frame: which weapon is out, when it fires or reloads,
 * and how the camera zooms and the weapon dips. The manager finds the ActionRecord, answers a
 * change of weapon first and then passes the record to the active weapon, which turns button
 * levels into shots and timers on game time. In the late update the sights ease the field of view
 * and dip that same weapon. Weapon and Sights both move the weapon's local position, each adding
 * only the change in an offset it remembers, so neither overwrites the other.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "kit/character/character.h"

namespace kit {

using namespace engine;

namespace {

// Game time accumulates frame deltas; a deadline a rounding error away counts as reached.
constexpr double kTimeSlack = 1e-6;

// Depth first: a child's whole subtree is searched before its next sibling, and the first match
// wins. The root's own name is not tested.
SceneObject* findBelow(const SceneObject& root, std::string_view name) {
    for (SceneObject* child : root.children()) {
        if (child->name() == name) return child;
        if (SceneObject* found = findBelow(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Weapon

void Weapon::bind(ClassBuilder<Weapon>& b) {
    b.field("fireRate", &Weapon::fireRate)
        .field("recoilUp", &Weapon::recoilUp)
        .field("recoilSide", &Weapon::recoilSide)
        .field("reloadTime", &Weapon::reloadTime)
        .field("flashTime", &Weapon::flashTime)
        .field("shotSound", &Weapon::shotSound)
        .field("kickClip", &Weapon::kickClip)
        .field("takeUpTime", &Weapon::takeUpTime)
        .field("takeUpDrop", &Weapon::takeUpDrop)
        .field("kickBack", &Weapon::kickBack)
        .field("kickTime", &Weapon::kickTime)
        .field("shotsFired", &Weapon::shotsFired)
        .field("reloading", &Weapon::reloading)
        .operation("fire", &Weapon::fire)
        .operation("reload", &Weapon::reload);
}

SceneObject* Weapon::muzzleFlash() const { return findBelow(object(), "muzle_flash"); }

void Weapon::operate(const ActionRecord& actions) {
    const double now = world().time().time;
    if (SceneObject* flash = muzzleFlash(); flash && flash->activeSelf() && now >= m_flashOff - kTimeSlack)
        flash->setActive(false);
    // Expiry is checked before the trigger, so a shot can leave in the very frame the reload ends.
    if (reloading && now >= m_reloadEnd - kTimeSlack) reloading = false;
    animate(now);

    // Acts on the rising edge only, and before the trigger: with both pressed in one frame the
    // reload starts and the shot waits for it.
    if (actions.reloadPress && !m_reloadWas) reload();
    m_reloadWas = actions.reloadPress;
    // Every press gets its shot, however quick the taps; a held trigger fires at the rate.
    if (actions.fireHold && !m_fireWas) m_pending = true;
    m_fireWas = actions.fireHold;
    // Both button states are already recorded here, so edges are not missed while reloading. A
    // press made meanwhile stays pending and fires once the reload is over, even if the trigger
    // was released.
    if (reloading) return;
    if (m_pending || (actions.fireHold && now >= m_nextShot - kTimeSlack)) fire();
}

void Weapon::fire() {
    const double now = world().time().time;
    m_pending = false;
    // At a fireRate of 4 a held trigger repeats after 0.25 s. A rate of 0 or less sets a deadline
    // that is never reached: each press still fires, but holding does not repeat.
    m_nextShot = fireRate > 0 ? now + 1.0 / fireRate : std::numeric_limits<double>::infinity();
    ++shotsFired;
    m_shotAt = now;

    if (SceneObject* flash = muzzleFlash()) {
        flash->setActive(true);
        m_flashOff = now + std::max(0.0f, flashTime);
    }
    if (!shotSound.path.empty()) {
        auto* source = object().component<AudioSource>();
        if (!source) source = object().addComponent<AudioSource>();
        source->playOneShot(shotSound);
    }

    if (SceneObject* view = lookView(world())) {
        // The range below needs its lower bound first, so a negative setting counts by its size
        // and a non-finite one gives no sideways kick.
        const float side = std::isfinite(recoilSide) ? std::abs(recoilSide) : 0.0f;
        view->component<LookRecoil>()->addRecoil(world().randomRange(-side, side), recoilUp);
    }
    const Camera* camera = Camera::main(world());
    if (!camera) return;
    SceneObject& eye = camera->object();
    // A camera without the kick clip is told once, not on every shot.
    if (auto* animation = eye.component<Animation>(); animation && !kickClip.empty() && animation->handle() != m_kickless)
        if (!animation->play(kickClip)) m_kickless = animation->handle();
}

void Weapon::reload() {
    // A second call must not push the end of the running reload further away.
    if (reloading) return;
    reloading = true;
    m_reloadEnd = world().time().time + std::max(0.0f, reloadTime);
}

void Weapon::animate(double now) {
    // Cubic ease-out, clamped to 0..1: half the time gives 1 - 0.125 = 0.875 of the way. With a
    // takeUpDrop of 0.12 the weapon is then only 0.015 below its place.
    auto eased = [](double t) { return static_cast<float>(t <= 0 ? 0 : t >= 1 ? 1 : 1 - (1 - t) * (1 - t) * (1 - t)); };
    const float rise = takeUpTime > 0 ? eased((now - m_takenUpAt) / takeUpTime) : 1.0f;
    const float settle = kickTime > 0 ? eased((now - m_shotAt) / kickTime) : 1.0f;
    glm::vec3 offset{0, -takeUpDrop * (1 - rise), -kickBack * (1 - settle)};
    // A non-finite offset added to the position could never be subtracted out again.
    if (!std::isfinite(offset.y) || !std::isfinite(offset.z)) offset = glm::vec3(0);
    object().setLocalPosition(object().localPosition() + offset - m_offset);
    m_offset = offset;
}

void Weapon::onEnabled() {
    m_takenUpAt = world().time().time;
    // A shot time far in the past makes the kick count as settled, so a shot from before the
    // weapon was put away leaves no trace.
    m_shotAt = -1e9;
}

void Weapon::onDisabled() {
    // Back to its place, so the next take-up starts from there.
    object().setLocalPosition(object().localPosition() - m_offset);
    // The offset has just been taken out of the position; left set, the next animate() would
    // subtract it a second time.
    m_offset = glm::vec3(0);
    if (SceneObject* flash = muzzleFlash()) flash->setActive(false);
    // Putting the weapon away abandons its reload and any unanswered press.
    reloading = false;
    m_pending = false;
}

// ---------------------------------------------------------------------------
// WeaponManager

void WeaponManager::bind(ClassBuilder<WeaponManager>& b) {
    b.field("weaponContainer", &WeaponManager::weaponContainer)
        .field("playerObj", &WeaponManager::playerObj)
        .field("currentWeapon", &WeaponManager::currentWeapon)
        .operation("selectNext", &WeaponManager::selectNext);
}

std::vector<Weapon*> WeaponManager::weapons() const {
    std::vector<Weapon*> out;
    // A container that was set but no longer resolves gives an empty list; only an unset one falls
    // back to this object.
    const SceneObject* container = weaponContainer.handle ? weaponContainer.get() : &object();
    if (!container) return out;
    // Direct children only. Those without a Weapon are skipped, so currentWeapon indexes this
    // filtered list, not the child list.
    for (const SceneObject* child : container->children())
        if (auto* weapon = child->component<Weapon>()) out.push_back(weapon);
    return out;
}

Weapon* WeaponManager::activeWeapon() const {
    const std::vector<Weapon*> all = weapons();
    // The list is rebuilt on every call and may have shrunk since the index was stored.
    if (currentWeapon < 0 || currentWeapon >= static_cast<int>(all.size())) return nullptr;
    Weapon* weapon = all[static_cast<std::size_t>(currentWeapon)];
    return weapon->object().activeInHierarchy() ? weapon : nullptr;
}

void WeaponManager::selectNext() {
    const std::vector<Weapon*> all = weapons();
    if (all.empty()) return;
    const int count = static_cast<int>(all.size());
    // With three weapons, index 2 wraps to 0; -1 or an index past the end also starts at 0.
    const int next = currentWeapon < 0 || currentWeapon >= count ? 0 : (currentWeapon + 1) % count;
    // Put away first, so that only one weapon is ever out.
    for (int i = 0; i < count; ++i)
        if (i != next) all[static_cast<std::size_t>(i)]->object().setActive(false);
    all[static_cast<std::size_t>(next)]->object().setActive(true);
    currentWeapon = next;
    log::info("weapon taken up: " + all[static_cast<std::size_t>(next)]->object().name());
}

void WeaponManager::onStarted() {
    const std::vector<Weapon*> all = weapons();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->object().activeSelf()) {
            currentWeapon = static_cast<int>(i);
            break;
        }
}

void WeaponManager::onUpdate() {
    if (!(world().time().deltaTime > 0)) return;
    const ActionRecord* actions = nullptr;
    // A playerObj that is set but gone leaves the manager idle rather than searching for another
    // record.
    if (playerObj.handle) {
        if (const SceneObject* player = playerObj.get()) actions = player->component<ActionRecord>();
    } else {
        actions = actionsFor(object());
    }
    if (!actions) return;
    // The game holds the pulse for a while: only its rising edge counts.
    if (actions->selectNextPress && !m_nextWas) selectNext();
    m_nextWas = actions->selectNextPress;
    if (Weapon* weapon = activeWeapon()) weapon->operate(*actions);
}

// ---------------------------------------------------------------------------
// Sights

void Sights::bind(ClassBuilder<Sights>& b) {
    b.field("defaultFov", &Sights::defaultFov)
        .field("walkStrafeRoll", &Sights::walkStrafeRoll)
        .field("sprintStrafeRoll", &Sights::sprintStrafeRoll)
        .field("landingOffset", &Sights::landingOffset)
        .field("zoomFov", &Sights::zoomFov)
        .field("fovSpeed", &Sights::fovSpeed);
}

void Sights::onStarted() {
    if (std::isfinite(defaultFov) && defaultFov > 0) m_normalFov = defaultFov;
}

float Sights::zoomScale() const {
    const Camera* camera = Camera::main(world());
    if (!camera) return 1;
    const float scale = camera->fieldOfView / m_normalFov;
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

float Sights::pictureScale() const {
    const Camera* camera = Camera::main(world());
    // zoomScale() is also exactly 1 for an unusable field of view, so both scales fall back
    // together.
    if (!camera || zoomScale() == 1.0f) return 1;
    const float scale = std::tan(glm::radians(camera->fieldOfView) / 2) / std::tan(glm::radians(m_normalFov) / 2);
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

void Sights::onLateUpdate() {
    const float dt = world().time().deltaTime;
    if (!(dt > 0)) return;

    const auto* character = object().component<PlayerCharacter>();
    const float target = character && character->zoomed ? zoomFov : defaultFov;
    if (Camera* camera = Camera::main(world()); camera && std::isfinite(target) && std::isfinite(fovSpeed)) {
        // At 60 frames per second a fovSpeed of 8 closes 0.133 of the gap: from 75 towards 40 the
        // first frame reaches about 70.3. The clamp keeps a long frame from overshooting.
        const float step = std::clamp(fovSpeed * dt, 0.0f, 1.0f);
        camera->fieldOfView += (target - camera->fieldOfView) * step;
        // Easing alone only approaches the target; the snap lets the field of view reach it
        // exactly.
        if (std::abs(target - camera->fieldOfView) < 1e-4f) camera->fieldOfView = target;
    }

    // The dip is applied as a change of offset, so that whatever else places the weapon keeps working.
    const WeaponManager* manager = object().component<WeaponManager>();
    if (!manager) manager = world().findComponent<WeaponManager>();
    const Weapon* weapon = manager ? manager->activeWeapon() : nullptr;
    SceneObject* dipped = weapon ? &weapon->object() : nullptr;
    // A weapon no longer active gives back the dip it carries, or it would keep it for good.
    if (SceneObject* previous = m_dipped.get(); previous && previous != dipped)
        previous->setLocalPosition(previous->localPosition() - glm::vec3(0, m_applied, 0));
    // A newly dipped weapon carries nothing yet. This also covers a previous weapon that no longer
    // exists.
    if (m_dipped.get() != dipped) m_applied = 0;
    m_dipped = dipped;
    if (!dipped) return;
    const float offset = std::isfinite(landingOffset) ? std::clamp(landingOffset, -1.0f, 1.0f) : 0.0f;
    // Going from -0.05 to -0.02 raises the weapon by 0.03.
    dipped->setLocalPosition(dipped->localPosition() + glm::vec3(0, offset - m_applied, 0));
    m_applied = offset;
}

}  // namespace kit
