// The touch surface's shot test: the budget, what stops a shot and the hostage.

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "game/base/fade.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "tests/support.h"

using namespace engine;
using game::FPSPlayerController;

namespace {

// A muzzle at the origin looking down +z, and whatever the test puts in front of it.
struct ShotWorld : tests::WorldTest {
    ShotWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        World& w = world();
        EXPECT_TRUE(w.loadSceneNow("LevelFailed"));  // a stage from the build list, so that fades can run
        // Neither the weapon nor its child is moved or turned, so both keep the default transform.
        // The tests rely on this when they line targets up along x = 0, y = 0.
        weapon = w.createObject("Weapon");
        w.createObject("muzle_flash", weapon);
        SceneObject* manager = w.createObject("GameManager");
        logic = manager->addComponent<game::GameLogic>();
        surface = manager->addComponent<FPSPlayerController>();
        surface->fpsWeaponContainer = weapon;
        // Out of the line of fire, so that the level is never won by the shots.
        target("Spare", {20, 0, 5});
        step(1, 0.02f);
    }
    // Without a tag the object is a plain obstacle. Pass "Pickup" to get something tagged as
    // breakable that still has no component to break it.
    SceneObject* solid(const std::string& name, glm::vec3 at, const std::string& tag = "Untagged") {
        SceneObject* o = world().createObject(name);
        o->setPosition(at);
        o->setTag(tag);
        o->addComponent<BoxCollider>();
        return o;
    }
    // Returns the breaking component, not the scene object; tests reach the object through
    // object().
    game::destruction* target(const std::string& name, glm::vec3 at) {
        SceneObject* o = solid(name, at, "Pickup");
        auto* d = o->addComponent<game::destruction>();
        d->AutoDestroy = false;
        return d;
    }
    // Counts matching lines, not occurrences: a line that holds the text twice still adds one. The
    // match is a plain, case-sensitive substring.
    int linesWith(const std::string& text) {
        int n = 0;
        for (const std::string& l : log::lines()) n += l.find(text) != std::string::npos;
        return n;
    }
    SceneObject* weapon;
    game::GameLogic* logic;
    FPSPlayerController* surface;
};

}  // namespace

TEST(Shot, ABudgetOfThreeSpendsThreeRaysThenTheFourthPressFailsTheLevel) {
    ShotWorld t;
    t.surface->Ammo = 3;
    std::vector<game::destruction*> targets;
    // The targets stand at z = 5, 8 and 11 on the same line of fire, so each one hides the next
    // until it breaks.
    for (int i = 0; i < 3; ++i) targets.push_back(t.target("T" + std::to_string(i), {0, 0, 5.0f + 3 * i}));
    t.step(1, 0.02f);
    for (int shot = 0; shot < 3; ++shot) {
        t.surface->OnPointerDownShootButton();
        // Checked straight after the press, with no step between, so the budget must drop inside
        // the call itself: 2, 1, then 0.
        EXPECT_EQ(t.surface->Ammo, 2 - shot);
        EXPECT_TRUE(t.surface->fireHold);
        t.surface->OnPointerUpShootButton();
        t.step(2, 0.02f);  // the nearest target breaks and gets out of the way
    }
    EXPECT_EQ(t.linesWith("Bottle Hit"), 3) << "each press casts one ray";
    t.surface->OnPointerDownShootButton();
    EXPECT_EQ(t.surface->Ammo, 0);
    EXPECT_FALSE(t.surface->fireHold) << "an empty budget does not fire";
    EXPECT_EQ(t.linesWith("Bottle Hit"), 3) << "and casts nothing";
    // These two runs bracket the delay: no fade 2.9 s after the refused press, but one by 3.1 s.
    t.run(2.9, 0.02f);
    EXPECT_EQ(t.world().findPath("Fader"), nullptr);
    t.run(0.2, 0.02f);
    ASSERT_NE(t.world().findPath("Fader"), nullptr);
    EXPECT_EQ(t.world().findPath("Fader")->component<game::Fader>()->fadeScene, "LevelFailed");
}

TEST(Shot, AWallInFrontStopsItAndWithoutAMuzzleTheShotIsStillSpent) {
    ShotWorld t;
    t.surface->Ammo = 2;
    game::destruction* behind = t.target("Behind", {0, 0, 10});
    // Left untagged and halfway to the target, the wall takes the ray at z = 5 before it can reach
    // z = 10.
    t.solid("Wall", {0, 0, 5});
    t.step(1, 0.02f);
    t.surface->OnPointerDownShootButton();
    t.step(2, 0.02f);
    EXPECT_FALSE(behind->broken());
    EXPECT_EQ(t.surface->Ammo, 1);

    t.world().destroyNow(t.weapon->child("muzle_flash"));
    t.surface->weaponActive = ObjectRef();
    // With the wall gone the target stands in the open, so if it survives the next press, the
    // missing muzzle is the reason and not the obstacle.
    t.world().destroyNow(t.world().findPath("Wall"));
    t.surface->OnPointerDownShootButton();
    t.step(2, 0.02f);
    EXPECT_EQ(t.surface->Ammo, 0);
    EXPECT_FALSE(behind->broken()) << "without a muzzle nothing can be hit";
}

TEST(Shot, TheHostageAlsoTaggedPickupBreaksAndFailsAndTheMelonFalls) {
    ShotWorld t;
    // One shot leaves four in the budget, so the failure below comes from hitting the hostage and
    // not from running out.
    t.surface->Ammo = 5;
    game::destruction* man = t.target("Man", {0, 0, 5});
    man->object().addComponent<Animation>()->clips = {AssetRef{"animations/man_death.json"}};
    t.world().createObject("Body", &man->object());
    // Set 3 to the side and 2 up, away from the line of fire: the melon is released by what
    // happens to the man, not by a hit of its own.
    SceneObject* melon = t.solid("Watermelon", {3, 2, 5});
    auto* body = melon->addComponent<Rigidbody>();
    // It starts out held in place, so that the later check sees a real change of state.
    body->setKinematic(true);
    t.step(1, 0.02f);
    t.surface->OnPointerDownShootButton();
    t.step(2, 0.02f);
    EXPECT_TRUE(man->broken()) << "tagged Pickup: it breaks";
    EXPECT_FALSE(body->isKinematic) << "the melon falls under physics";
    EXPECT_TRUE(man->object().component<Animation>()->isPlaying("Death"));
    t.run(3.1, 0.02f);
    ASSERT_NE(t.world().findPath("Fader"), nullptr);
    EXPECT_EQ(t.world().findPath("Fader")->component<game::Fader>()->fadeScene, "LevelFailed");
}

TEST(Shot, APickupWithoutABreakingComponentIsSpentAndReportedOnce) {
    ShotWorld t;
    t.surface->Ammo = 3;
    // It has the tag and a collider but no destruction component.
    t.solid("Fake", {0, 0, 5}, "Pickup");
    t.step(1, 0.02f);
    // No release or step comes between these presses: each one spends a shot at once, 3 down to 0,
    // and all three meet the same object, yet the log gets a single line.
    for (int i = 0; i < 3; ++i) t.surface->OnPointerDownShootButton();
    EXPECT_EQ(t.surface->Ammo, 0);
    EXPECT_EQ(t.linesWith("is tagged Pickup but cannot break"), 1);
}
