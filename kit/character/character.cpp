/*
 * Handles the player's health, death, zoom and use action, and moves the whole world back when an
 * object strays too far from the origin. PlayerCharacter reads the ActionRecord on its own object,
 * each frame for zoom and each fixed step for use. Fatal damage leads through applyDamage to die,
 * which starts the reload routine while onGui darkens the screen over the same time. The free
 * functions search up the parent chain or, like raycastPast, let a ray ignore an object's own
 * hierarchy.
 */
#include "kit/character/character.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"

namespace kit {

using namespace engine;

namespace {

// The ancestor counts as being within itself, and a null object is within nothing.
bool isWithin(const SceneObject* object, const SceneObject& ancestor) {
    for (; object; object = object->parent())
        if (object == &ancestor) return true;
    return false;
}

}  // namespace

// Finds the nearest object with a LookRecoil, starting at the main camera and going up; null
// without a camera or such an object.
SceneObject* lookView(World& world) {
    const Camera* camera = Camera::main(world);
    for (SceneObject* o = camera ? &camera->object() : nullptr; o; o = o->parent())
        if (o->component<LookRecoil>()) return o;
    return nullptr;
}

// A record on the object or its ancestors wins over the one on the tagged player; the result is
// null when neither exists, so callers must check.
ActionRecord* actionsFor(const SceneObject& from) {
    for (const SceneObject* o = &from; o; o = o->parent())
        if (auto* record = o->component<ActionRecord>()) return record;
    const SceneObject* player = from.world().findWithTag("Player");
    return player ? player->component<ActionRecord>() : nullptr;
}

bool raycastPast(World& world, glm::vec3 origin, glm::vec3 direction, float maxDistance, const SceneObject& ignored,
                 RaycastHit& hit) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    // On a false return hit is left untouched.
    if (!(maxDistance > 0) || !(glm::length(direction) > 0)) return false;
    for (const RaycastHit& h : raycastAll(world, origin, direction, maxDistance)) {
        if (isWithin(h.object, ignored)) continue;
        hit = h;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// PlayerCharacter

void PlayerCharacter::bind(ClassBuilder<PlayerCharacter>& b) {
    b.field("hitPoints", &PlayerCharacter::hitPoints_)
        .field("maximumHitPoints", &PlayerCharacter::maximumHitPoints_)
        .field("zoomed", &PlayerCharacter::zoomed)
        .field("dead", &PlayerCharacter::dead)
        .field("useRange", &PlayerCharacter::useRange)
        .field("deathFadeTime", &PlayerCharacter::deathFadeTime);
}

void PlayerCharacter::applyDamage(float amount) {
    // Refuses NaN as well as zero and negative amounts, so damage cannot heal. With 30 points
    // left, a hit of 45 gives -15, which is set to 0 before die runs.
    if (dead || !(amount > 0)) return;
    hitPoints_ -= amount;
    if (hitPoints_ <= 0) {
        hitPoints_ = 0;
        die();
    }
}

void PlayerCharacter::heal(float amount) {
    if (dead || !(amount > 0)) return;
    hitPoints_ = std::min(maximumHitPoints_, hitPoints_ + amount);
}

void PlayerCharacter::die() {
    // Guards with m_dying, not with the bound field dead, so that the fade starts and the reload
    // is scheduled only once.
    if (m_dying) return;
    m_dying = true;
    dead = true;
    m_deathTime = world().time().time;
    log::info("player died");
    startRoutine(reloadAfterFade());
}

Routine PlayerCharacter::reloadAfterFade() {
    co_await waitSeconds(std::max(0.0f, deathFadeTime));
    world().loadScene(world().activeScene());
}

void PlayerCharacter::onGui(Gui& gui) {
    if (!m_dying) return;
    const double elapsed = world().time().time - m_deathTime;
    // Two seconds of fade give an alpha of 0.25 after half a second; a fade time of zero or less
    // goes straight to black and avoids the division.
    const float alpha = deathFadeTime > 0 ? std::clamp(static_cast<float>(elapsed / deathFadeTime), 0.0f, 1.0f) : 1.0f;
    static const Texture black{1, 1, {Color{0, 0, 0, 1}}, {}};
    const Color tint = gui.color;
    gui.color = {tint.r, tint.g, tint.b, alpha};
    const glm::ivec2 screen = world().screenSize();
    gui.drawTexture({0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)}, black);
    // Puts back the colour so that later drawing with this gui is not tinted by the fade.
    gui.color = tint;
}

void PlayerCharacter::onUpdate() {
    const ActionRecord* actions = object().component<ActionRecord>();
    if (!actions || !(world().time().deltaTime > 0)) return;
    // Edges only, so that a zoom set by other code stands until the button says otherwise.
    if (actions->zoomHold != m_zoomWas) zoomed = actions->zoomHold;
    m_zoomWas = actions->zoomHold;
}

void PlayerCharacter::onFixedUpdate() {
    const ActionRecord* actions = object().component<ActionRecord>();
    if (!actions || !actions->useHold) {
        m_useSpent = false;
        return;
    }
    // One press gives at most one successful use, but a failed attempt is repeated each fixed
    // step, so holding the button while turning towards an object still works.
    if (!m_useSpent && !dead) m_useSpent = use();
}

bool PlayerCharacter::use() {
    const Camera* camera = Camera::main(world());
    if (!camera) return false;
    const SceneObject& eye = camera->object();
    RaycastHit hit;
    if (!raycastPast(world(), eye.position(), eye.forward(), useRange, object(), hit)) return false;
    // Only the first thing hit outside the player's own hierarchy counts, so an untagged wall in
    // front blocks a usable object behind it.
    if (!hit.object || hit.object->tag() != "Usable") return false;
    const ObjectRef target(hit.object);
    target->sendMessageUpwards("PickUpItem");
    // The pickup may have removed itself.
    if (SceneObject* o = target.get(); o && o->alive()) o->sendMessageUpwards("ActivateObject");
    return true;
}

// ---------------------------------------------------------------------------
// WorldRecentering

void WorldRecentering::bind(ClassBuilder<WorldRecentering>& b) {
    b.field("lastShiftTime", &WorldRecentering::lastShiftTime)
        .field("removeTemplateRoot", &WorldRecentering::removeTemplateRoot)
        .field("recenterDistance", &WorldRecentering::recenterDistance)
        .operation("recenter", &WorldRecentering::recenter);
}

void WorldRecentering::onStarted() {
    if (removeTemplateRoot && object().parent()) object().setParent(nullptr);
}

void WorldRecentering::onUpdate() {
    if (!(world().time().deltaTime > 0)) return;
    const glm::vec3 p = object().position();
    // An infinite position would pass the distance test and shift every root by an infinite
    // amount.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    if (glm::length(p) > recenterDistance) recenter();
}

void WorldRecentering::recenter() {
    // Taken before the loop, because moving this object's own root changes its position. At (1200,
    // 0, -500) the shift is (-1200, 0, 500), and a root at (1210, 0, -500) lands on (10, 0, 0).
    // Distances between objects stay the same, but world positions stored elsewhere are not
    // adjusted here.
    const glm::vec3 shift = -object().position();
    const std::vector<SceneObject*> roots = world().roots();
    for (SceneObject* root : roots) root->setPosition(root->position() + shift);
    lastShiftTime = static_cast<float>(world().time().time);
    log::info("world recentred by (" + std::to_string(shift.x) + ", " + std::to_string(shift.y) + ", " +
              std::to_string(shift.z) + ")");
}

// ---------------------------------------------------------------------------

void registerCharacter() {
    ENGINE_REGISTER(PlayerCharacter);
    ENGINE_REGISTER(Walker);
    ENGINE_REGISTER(HeadBob);
    ENGINE_REGISTER(Sights);
    ENGINE_REGISTER(WorldRecentering);
    ENGINE_REGISTER(Weapon);
    ENGINE_REGISTER(WeaponManager);
}

}  // namespace kit
