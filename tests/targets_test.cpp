// Breakable targets, pickups and hazards.

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/base/fade.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "game/mechanisms/mechanisms.h"
#include "tests/support.h"

using namespace engine;
using game::destruction;
using game::GameLogic;

namespace {

// A level controller with a counter text, and targets made in code.
struct TargetWorld : tests::WorldTest {
    // Runs over the game's own data instead of the tests' folder, because the tests need its real
    // scenes: LevelFailed as the stage and LevelComplete as the place a win leads to. The
    // controller exists before the first target is made.
    TargetWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        World& w = world();
        // Not an ASSERT, since googletest's fatal assertions return from the function and so
        // cannot be used in a constructor.
        EXPECT_TRUE(w.loadSceneNow("LevelFailed"));  // any scene of the build list will do as a stage
        SceneObject* manager = w.createObject("GameManager");
        logic = manager->addComponent<GameLogic>();
        SceneObject* canvas = w.createObject("Counter");
        counter = canvas->addComponent<Text>();
        logic->killCounter_txt = counter;
    }

    // Makes a target that breaks only when a test asks for it: AutoDestroy is off, and without
    // gravity it stays where it was put. Fields not set here keep their class defaults, and the
    // tests lean on that, for example on a break counting unless DestroyAftertime is cleared.
    destruction* target(const std::string& name, glm::vec3 at, float time = 2, int chunks = 0) {
        World& w = world();
        SceneObject* o = w.createObject(name);
        o->setTag("Pickup");
        o->setPosition(at);
        o->addComponent<MeshRenderer>()->mesh = MeshRenderer::Mesh::Bottle;
        o->addComponent<BoxCollider>();
        o->addComponent<Rigidbody>()->useGravity = false;
        std::vector<ObjectRef> pieces;
        for (int i = 0; i < chunks; ++i) {
            SceneObject* piece = w.createObject(name + "Piece" + std::to_string(i), o);
            // Pieces stay inactive until the break turns them on, so before it they neither show
            // nor collide.
            piece->setActive(false);
            piece->addComponent<BoxCollider>()->size = glm::vec3(0.1f);
            piece->addComponent<Rigidbody>()->useGravity = false;
            pieces.push_back(piece);
        }
        auto* d = o->addComponent<destruction>();
        // Set while no frame has run since the component was added; callers step the world only
        // after this returns, so the first frame already sees these values.
        d->AutoDestroy = false;
        d->time = time;
        d->Chunks = pieces;
        return d;
    }

    int loadsOf(const std::string& scene) {
        int n = 0;
        // Compares the whole line and adds the bool as 0 or 1, so a scene whose name merely begins
        // the same way is not counted.
        for (const std::string& line : log::lines()) n += line == "scene loaded: " + scene;
        return n;
    }

    // Both belong to the world. The tests read them only while the stage scene is active, not
    // after the result scene has loaded.
    GameLogic* logic = nullptr;
    Text* counter = nullptr;
};

}  // namespace

// Follows one clock in 0.02 s frames: the flags are set at about 0.02, 1.06 and 5.10 s. The first
// two targets reach their removal steps while the count is still 2 of 3, so only the last one may
// start the fade.
TEST(Targets, ThreeTargetsBrokenAtZeroOneAndFiveSecondsWinAtSevenAndAHalf) {
    TargetWorld t;
    destruction* a = t.target("A", {0, 0, 5});
    destruction* b = t.target("B", {2, 0, 5});
    destruction* c = t.target("C", {4, 0, 5});
    // The total is known only after the targets have had a frame, so each target test steps once
    // before it breaks a target or reads the count.
    t.step(1, 0.02f);
    EXPECT_EQ(t.counter->text, "0/3");
    // A hit breaks the target on its next frame; the counter shows it on the frame after.
    a->Hit = true;
    t.step(2, 0.02f);
    EXPECT_EQ(t.counter->text, "1/3");
    EXPECT_FALSE(a->Hit);
    t.run(1, 0.02f);
    b->Hit = true;
    t.step(2, 0.02f);
    EXPECT_EQ(t.counter->text, "2/3");
    t.run(4, 0.02f);
    c->Hit = true;
    t.step(2, 0.02f);
    EXPECT_EQ(t.counter->text, "3/3");
    EXPECT_EQ(t.world().findPath("A"), nullptr) << "removed 1 s after its removal step";
    EXPECT_EQ(t.world().findPath("Fader"), nullptr) << "the earlier removal steps found unequal counts";
    // C broke in the first of the two frames above, so 0.02 s have passed since. These 120 frames
    // bring that to 2.42 s, just short of the 2.5 s delay, and the 8 frames of the next run bring
    // it to 2.58 s, just past it. Changing the frame length or either duration moves this narrow
    // window.
    t.run(2.4, 0.02f);
    EXPECT_EQ(t.world().findPath("Fader"), nullptr);
    t.run(0.16, 0.02f);
    ASSERT_NE(t.world().findPath("Fader"), nullptr) << "the fade begins 2.5 s after the last break";
    EXPECT_EQ(t.world().findPath("Fader")->component<game::Fader>()->fadeScene, "LevelComplete");
    // One second has to cover both the fade and the scene load that follows it; until then the
    // active scene is still LevelFailed.
    t.run(1, 0.02f);
    EXPECT_EQ(t.world().activeScene(), "LevelComplete");
    // The messages are matched letter for letter, including capitals and outer spaces, so
    // rewording them in the game fails here.
    EXPECT_TRUE(log::contains("Bottle Destroy"));
    EXPECT_TRUE(log::contains(" thing HIt "));
}

// All three flags are set between the same two frames, so the three removal steps coincide and
// each finds the count complete. Only one of them may lead to a scene load.
TEST(Targets, SimultaneousLastBreaksLoadTheResultSceneOnce) {
    TargetWorld t;
    std::vector<destruction*> targets;
    for (int i = 0; i < 3; ++i) targets.push_back(t.target("T" + std::to_string(i), {float(i), 0, 5}));
    t.step(1, 0.02f);
    for (destruction* d : targets) d->Hit = true;
    t.run(4, 0.02f);
    EXPECT_EQ(t.world().activeScene(), "LevelComplete");
    // Two more seconds give a second, late load the time to show up in the log before the lines
    // are counted.
    t.run(2, 0.02f);
    EXPECT_EQ(t.loadsOf("LevelComplete"), 1);
}

TEST(Targets, ABreakTurnsTheTargetOffAndPushesPiecesInTheirOwnFrames) {
    TargetWorld t;
    destruction* d = t.target("Bottle", {0, 0, 5}, 2, 1);
    SceneObject* piece = d->Chunks[0].get();
    // The target itself is not turned, so this local angle is also the world angle. Without the
    // turn the piece's own -z and the world's -z would be the same, and the test could not tell
    // which one the force follows.
    piece->setLocalEulerAngles({0, 90, 0});  // local -z is world -x
    t.step(1, 0.02f);
    // Called directly instead of through Hit, so that the immediate effects can be checked before
    // a frame runs. The push on the pieces is looked for only after the next two steps.
    d->Crushing();
    EXPECT_FALSE(d->object().component<MeshRenderer>()->enabled());
    EXPECT_FALSE(d->object().component<Collider>()->enabled());
    EXPECT_TRUE(d->object().component<Rigidbody>()->isKinematic);
    EXPECT_TRUE(piece->activeSelf());
    t.step(2, 0.02f);
    const glm::vec3 v = piece->component<Rigidbody>()->velocity();
    // Fatal, because normalising a zero velocity below would divide by zero. The 0.99 is a cosine
    // and allows about 8 degrees of deviation.
    ASSERT_GT(glm::length(v), 0.1f);
    EXPECT_GT(glm::dot(glm::normalize(v), glm::vec3(-1, 0, 0)), 0.99f) << "the force acts along the piece's own -z";
    // Only the presence of spin is checked, not its direction or amount.
    EXPECT_GT(glm::length(piece->component<Rigidbody>()->angularVelocity()), 0.0f);
}

// Three targets each take another route: a shot before a scheduled self-break, a tap, and a break
// that does not count. All three are in the total but only two can be counted, so the count stops
// at 2 of 3 and the win is never reached.
TEST(Targets, BreakOnceDecisionsTapsAndTargetsThatDoNotCount) {
    TargetWorld t;
    destruction* selfBreaking = t.target("Self", {0, 0, 5});
    selfBreaking->AutoDestroy = true;
    selfBreaking->AutoDestTime = 1;
    destruction* tapped = t.target("Tapped", {2, 0, 5});
    tapped->BreakByClick = true;
    destruction* uncounted = t.target("Uncounted", {4, 0, 5});
    uncounted->DestroyAftertime = false;
    t.step(1, 0.02f);
    EXPECT_EQ(t.logic->BottlesToDestroy, 3);

    selfBreaking->Hit = true;  // shot before its self-break
    t.step(1, 0.02f);
    t.run(1.5, 0.02f);        // the scheduled self-break finds it broken
    EXPECT_EQ(t.logic->BottleDestroyed, 1) << "a target breaks and counts at most once";

    // Both taps come without a frame between them. The first breaks the target, counts it at once
    // and clears BreakByClick; the second must change nothing, so the count goes from 1 to 2 and
    // not to 3.
    tapped->onTap();
    tapped->onTap();
    EXPECT_EQ(t.logic->BottleDestroyed, 2);
    EXPECT_FALSE(tapped->BreakByClick);

    uncounted->Hit = true;
    t.step(1, 0.02f);
    EXPECT_TRUE(uncounted->broken());
    EXPECT_EQ(t.logic->BottleDestroyed, 2) << "without DestroyAftertime a break does not count";
    // Longer than a counted target with the same time of 2 s lasts: that one goes 1 s after its
    // removal step. Finding this one afterwards means it was not merely late.
    t.run(5, 0.02f);
    EXPECT_NE(t.world().findPath("Uncounted"), nullptr) << "and the target stays";
    EXPECT_EQ(t.world().activeScene(), "LevelFailed") << "such a level cannot be won through its targets";
}

// With no chunks asked for, the Chunks list is empty; the break has to get through that and still
// hide the target and count it.
TEST(Targets, ATargetWithoutPiecesVanishesAndCounts) {
    TargetWorld t;
    destruction* d = t.target("Bare", {0, 0, 5});
    t.step(1, 0.02f);
    d->Hit = true;
    t.step(2, 0.02f);
    EXPECT_EQ(t.counter->text, "1/1");
    EXPECT_FALSE(d->object().component<MeshRenderer>()->enabled());
}

namespace {

struct PickupWorld : tests::WorldTest {
    // Ends with one frame, so that the components have been stepped once before a test calls
    // PickUpItem directly.
    PickupWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        World& w = world();
        player = w.createObject("!!!FPS Player");
        player->setTag("Player");
        character = player->addComponent<kit::PlayerCharacter>();
        SceneObject* cam = w.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addComponent<Camera>();
        cam->addComponent<game::CameraKick>()->playerObj = player;
        SceneObject* o = w.createObject("Medkit");
        o->setTag("Usable");
        // Away from the origin, so the position recorded with the sound shows that it was played
        // at the medkit.
        o->setPosition({1, 0, 2});
        pickup = o->addComponent<game::HealthPickup>();
        // The two clips differ, which lets a test tell from the played sound alone whether the
        // pickup healed or was refused.
        pickup->pickupSound = AssetRef{"audio/pickup.ogg"};
        pickup->fullSound = AssetRef{"audio/full.ogg"};
        step(1, 0.02f);
    }
    // Plain pointers to things the world owns. Once a used pickup has been removed, pickup must
    // not be touched again.
    SceneObject* player;
    kit::PlayerCharacter* character;
    game::HealthPickup* pickup;
};

}  // namespace

// The pickup is worth 25 points, as the next test shows with 50 becoming 75. From 90 that would
// make 115, so a result of 100 proves the cap.
TEST(Pickup, HealsUpToTheMaximumPlaysAndGoes) {
    PickupWorld t;
    t.character->hitPoints_ = 90;
    // Taken before the use, because the raw pointer cannot tell whether its object still exists,
    // while this reference turns false once it is gone.
    const ObjectRef medkit(&t.pickup->object());
    t.pickup->PickUpItem();
    EXPECT_FLOAT_EQ(t.character->hitPoints(), 100);
    const auto& played = audio(t.world()).played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played.back().clip, "audio/pickup.ogg");
    EXPECT_EQ(played.back().position, glm::vec3(1, 0, 2));
    EXPECT_FLOAT_EQ(played.back().volume, 0.75f);
    t.step(1, 0.02f);
    EXPECT_FALSE(medkit);
}

TEST(Pickup, AtFullHealthOnlyTheFullSoundAndWithoutRemoveOnUseAgainAndAgain) {
    PickupWorld t;
    t.pickup->PickUpItem();
    EXPECT_FLOAT_EQ(t.character->hitPoints(), 100);
    ASSERT_EQ(audio(t.world()).played().size(), 1u);
    EXPECT_EQ(audio(t.world()).played().back().clip, "audio/full.ogg");
    // removeOnUse still has its default here, which removed the medkit in the test above. A
    // refused pickup has to survive this frame all the same.
    t.step(1, 0.02f);
    EXPECT_NE(t.world().findPath("Medkit"), nullptr);

    t.pickup->removeOnUse = false;
    for (int i = 0; i < 3; ++i) {
        // Put back to 50 each round, so that reaching 75 three times shows each use heals in full
        // and the pickup is not spent by the first.
        t.character->hitPoints_ = 50;
        t.pickup->PickUpItem();
        EXPECT_FLOAT_EQ(t.character->hitPoints(), 75);
    }
    t.step(1, 0.02f);
    EXPECT_NE(t.world().findPath("Medkit"), nullptr);
}

namespace {

// A kinematic player capsule that can be walked into trigger volumes.
SceneObject* makePlayer(World& w, bool withCharacter) {
    SceneObject* p = w.createObject("!!!FPS Player");
    p->setTag("Player");
    // Kinematic, so gravity and contacts do not move the body: it is where setPosition last put
    // it.
    p->addComponent<Rigidbody>()->setKinematic(true);
    p->addComponent<CapsuleCollider>();
    if (withCharacter) p->addComponent<kit::PlayerCharacter>();
    // Well outside the crusher's trigger, which reaches from -1 to 1 along z, so the test decides
    // when the first entry happens.
    p->setPosition({0, 1, -10});
    return p;
}

}  // namespace

TEST(Hazards, TheCrusherCrushesOnceAndOnlyAPlayerWithTheKit) {
    for (bool withCharacter : {true, false}) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        World& w = t.world();
        SceneObject* crusher = w.createObject("Elevator");
        crusher->setPosition({0, 1, 0});
        auto* box = crusher->addComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {2, 2, 2};
        auto* hazard = crusher->addComponent<game::ElevatorCrushCollider>();
        hazard->squishSnd = AssetRef{"audio/crush.ogg"};
        SceneObject* player = makePlayer(w, withCharacter);
        t.step(2, 0.02f);
        // Each pass walks in and out again. The three frames at each place let physics notice the
        // change, and leaving makes the second arrival a new entry instead of a longer stay.
        for (int pass = 0; pass < 2; ++pass) {
            player->setPosition({0, 1, 0});
            t.step(3, 0.02f);
            player->setPosition({0, 1, -10});
            t.step(3, 0.02f);
        }
        if (withCharacter) {
            EXPECT_TRUE(hazard->fxPlayed);
            EXPECT_TRUE(player->component<kit::PlayerCharacter>()->dead);
            int crushes = 0;
            // Counted by clip, so other sounds played along the way do not disturb the result.
            for (const PlayRecord& r : audio(w).played()) crushes += r.clip == "audio/crush.ogg";
            EXPECT_EQ(crushes, 1) << "a second entry does nothing";
        } else {
            EXPECT_FALSE(hazard->fxPlayed) << "a Player without the kit neither dies nor spends the hazard";
        }
    }
}

TEST(Hazards, AnEntryArmsTheOtherTriggerAndTheCrusherGetsABoxFromItsSceneFile) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    World& w = t.world();
    SceneObject* edge = w.createObject("Edge");
    auto* edgeBox = edge->addComponent<BoxCollider>();
    edgeBox->isTrigger = true;
    SceneObject* climb = w.createObject("Climb");
    // Far from Edge, so the crate never touches this box and only the entry into Edge can explain
    // its being turned on.
    climb->setPosition({20, 0, 0});
    auto* climbBox = climb->addComponent<BoxCollider>();
    climbBox->isTrigger = true;
    climbBox->setEnabled(false);
    edge->addComponent<game::EdgeClimbTriggerActivate>()->triggerToActivate = climbBox;
    SceneObject* crate = w.createObject("Crate");  // not the player: anything arms it
    crate->setPosition({0, 0, 5});
    crate->addComponent<Rigidbody>()->setKinematic(true);
    crate->addComponent<BoxCollider>()->size = glm::vec3(0.5f);
    // Shows that merely running does not arm the second trigger while the crate is still outside,
    // 5 units away.
    t.step(2, 0.02f);
    EXPECT_FALSE(climbBox->enabled());
    crate->setPosition({0, 0, 0});
    t.step(3, 0.02f);
    EXPECT_TRUE(climbBox->enabled());

    // No frame is stepped before the checks, so the trigger box has to be there by the time spawn
    // returns. The quaternion lists w first and means no rotation.
    SceneObject* spawned = w.spawn(AssetRef{"templates/crusher.json"}, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_NE(spawned, nullptr);
    auto* added = spawned->component<BoxCollider>();
    ASSERT_NE(added, nullptr) << "a crusher without a collider gets a trigger box";
    EXPECT_TRUE(added->isTrigger);
}

TEST(Hazards, ARopeHangsItsChildrenOnHingesFromAKinematicAnchor) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    World& w = t.world();
    SceneObject* rope = w.createObject("Rope");
    rope->setPosition({0, 10, 0});
    std::vector<SceneObject*> links;
    for (int i = 0; i < 3; ++i) {
        SceneObject* link = w.createObject("Link" + std::to_string(i), rope);
        // The links hang at heights 9, 8 and 7 below an anchor at 10. They get colliders only, so
        // the bodies and hinges checked later must come from the Rope.
        link->setLocalPosition({0, -1.0f * float(i + 1), 0});
        link->addComponent<CapsuleCollider>()->height = 1;
        links.push_back(link);
    }
    rope->addComponent<game::Rope>();
    SceneObject* bare = w.createObject("Bare");
    bare->addComponent<game::Rope>();
    t.step(1, 0.02f);
    auto* anchor = rope->component<Rigidbody>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_TRUE(anchor->isKinematic);
    for (std::size_t i = 0; i < links.size(); ++i) {
        auto* joint = links[i]->component<HingeJoint>();
        ASSERT_NE(joint, nullptr);
        EXPECT_TRUE(joint->useSpring);
        // Each link is tied to the one above it: Link0 to the anchor, Link1 to Link0's body and
        // Link2 to Link1's.
        EXPECT_EQ(joint->connectedBody.get(), i == 0 ? anchor : links[i - 1]->component<Rigidbody>());
        EXPECT_FALSE(links[i]->component<Rigidbody>()->isKinematic);
    }
    ASSERT_NE(bare->component<Rigidbody>(), nullptr) << "a rope without links has only its anchor";
    EXPECT_EQ(bare->component<HingeJoint>(), nullptr);
    // Link2 starts at height 7. Falling freely for 2 s under normal gravity it would drop almost
    // 20 units, so staying above 5 shows that the hinges hold.
    t.run(2, 0.02f);
    EXPECT_GT(links[2]->position().y, 5) << "the chain hangs from its anchor";
}
