/*
 * Runs the breakable targets of a level and the step to the win screen. A tap, the Hit flag or a
 * timer leads to Crushing(), which swaps the whole object for its flying chunks and, with
 * DestroyAftertime set, reports to GameLogic and schedules DestructObject(). That removes the
 * object and starts win() when the level's two bottle counters agree. The two small components at
 * the end replace a tapped object and launch a body forward.
 */
#include "engine/audio/audio.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/base/fade.h"
#include "game/level/level.h"

namespace game {

using namespace engine;

void destruction::bind(ClassBuilder<destruction>& b) {
    b.field("Chunks", &destruction::Chunks)
        .field("HidingObjs", &destruction::HidingObjs)
        .field("ExplosionForce", &destruction::ExplosionForce)
        .field("ChunksRotation", &destruction::ChunksRotation)
        .field("BreakByClick", &destruction::BreakByClick)
        .field("DestroyAftertime", &destruction::DestroyAftertime)
        .field("time", &destruction::time)
        .field("FX", &destruction::FX)
        .field("AutoDestroy", &destruction::AutoDestroy)
        .field("AutoDestTime", &destruction::AutoDestTime)
        .field("Hit", &destruction::Hit)
        .operation("BulletHit", &destruction::BulletHit)
        .operation("Crushing", &destruction::Crushing)
        .operation("DestructObject", &destruction::DestructObject)
        .routine("win", &destruction::win);
}

// Looked up anew on each call; null without a GameManager object or its GameLogic, so callers test
// the result.
GameLogic* destruction::level() const {
    SceneObject* manager = world().find("GameManager");
    return manager ? manager->component<GameLogic>() : nullptr;
}

void destruction::onStarted() {
    // Each target adds itself to the total that DestructObject() later compares with, so the total
    // follows the targets that have started.
    if (GameLogic* logic = level()) logic->BottlesToDestroy += 1;
    if (AutoDestroy) invoke("Crushing", AutoDestTime);
    if (auto* sound = object().component<AudioSource>()) sound->pitch = world().randomRange(0.7f, 1.1f);
    for (const ObjectRef& o : HidingObjs)
        if (o) o->setActive(true);
}

void destruction::onUpdate() {
    if (Hit) BulletHit();
}

// Does nothing unless Hit is set first, even when called by name; onUpdate polls the flag, so
// setting it is enough to break the target.
void destruction::BulletHit() {
    if (!Hit) return;
    log::info(" thing HIt ");
    Crushing();
    Hit = false;
}

void destruction::onTap() {
    if (!BreakByClick) return;
    Crushing();
    BreakByClick = false;
}

void destruction::Crushing() {
    // Tap, hit and timer can all arrive for one target; without this guard a second one would push
    // the chunks again and report the target twice.
    if (m_broken) return;
    m_broken = true;
    for (const ObjectRef& o : HidingObjs)
        if (o) o->setActive(false);
    if (FX) FX->setActive(true);
    if (auto* sound = object().component<AudioSource>()) sound->play();
    // The object itself stays active, only unseen and untouchable, because this component still
    // has the delayed DestructObject() to run.
    if (auto* renderer = object().component<MeshRenderer>()) renderer->setEnabled(false);
    if (auto* collider = object().component<Collider>()) collider->setEnabled(false);
    if (auto* body = object().component<Rigidbody>()) body->setKinematic(true);
    for (const ObjectRef& chunk : Chunks) {
        SceneObject* piece = chunk.get();
        if (!piece) continue;
        piece->setActive(true);
        auto* body = piece->component<Rigidbody>();
        if (!body) continue;
        body->addRelativeForce({0, 0, -ExplosionForce});
        // The two torques draw separate random factors, so chunks tumble differently: with
        // ChunksRotation 10 each lies between -50 and 50.
        body->addRelativeTorque({0, 0, -ChunksRotation * world().randomRange(-5, 5)});
        body->addRelativeTorque({-ChunksRotation * world().randomRange(-5, 5), 0, 0});
    }
    if (DestroyAftertime) {
        invoke("DestructObject", time);
        if (GameLogic* logic = level()) logic->TargetBroken();
        log::info("Bottle Destroy");
    }
}

void destruction::DestructObject() {
    world().destroy(&object(), 1);
    GameLogic* logic = level();
    if (logic && logic->BottleDestroyed == logic->BottlesToDestroy) startRoutine(win());
}

Routine destruction::win() {
    co_await waitSeconds(0.5);
    // SlowMotion ends itself once a scene is pending, so the fade is held back until slowdown() is
    // 1 again. The Ref also ends the wait if the component is gone.
    const Ref<SlowMotion> slow(SlowMotion::of(world()));
    while (slow && slow->slowdown() != 1) co_await nextFrame();
    SceneFade::Fade(world(), "LevelComplete", kBlack, 3);
}

void Destructible::bind(ClassBuilder<Destructible>& b) { b.field("destroyedVersion", &Destructible::destroyedVersion); }

// With no destroyedVersion path the object just disappears; otherwise the replacement takes its
// position and rotation before it is removed.
void Destructible::onTap() {
    if (!destroyedVersion.path.empty())
        world().spawn(destroyedVersion, object().position(), object().rotation());
    world().destroy(&object());
}

void BottleInstantiate::onStarted() {
    if (auto* body = object().component<Rigidbody>()) body->setVelocity(object().forward() * 9.0f);
}

}  // namespace game
