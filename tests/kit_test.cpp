// The character kit: walking, weapons, the use ray, health and death, sights,
// head bob and world recentring, driven through the action record.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/control/control.h"
#include "game/level/level.h"
#include "kit/character/character.h"
#include "tests/support.h"

using namespace engine;

namespace {

// The action record as the game fills it, set by hand here.
class Actions : public Component, public kit::ActionRecord {
public:
    // Nothing is exposed by name here, because the tests set the inherited record's fields
    // straight through their Actions pointer.
    static void bind(ClassBuilder<Actions>&) {}
};

// The view the weapons kick: adds up what it is given.
class Recoil : public Component, public kit::LookRecoil {
public:
    // x is a signed sum, so kicks to opposite sides cancel out over several shots; kicks counts
    // the calls whatever their size.
    float x = 0, y = 0;
    int kicks = 0;
    static void bind(ClassBuilder<Recoil>&) {}
    void addRecoil(float dx, float dy) override {
        x += dx;
        y += dy;
        ++kicks;
    }
};

// The camera placement the head bob writes into.
class Rig : public Component, public kit::CameraRig {
public:
    static void bind(ClassBuilder<Rig>&) {}
};

// Something that can be used: notes the messages it gets, in order.
class Usable : public Component {
public:
    std::vector<std::string> got;
    // The names registered here are the same strings the methods note in got, so a test can
    // compare messages sent with messages received.
    static void bind(ClassBuilder<Usable>& b) {
        b.operation("PickUpItem", &Usable::PickUpItem).operation("ActivateObject", &Usable::ActivateObject);
    }
    void PickUpItem() { got.push_back("PickUpItem"); }
    void ActivateObject() { got.push_back("ActivateObject"); }
};

// Has to run before any addComponent of these types. It runs again for every KitWorld, so a test
// that loops over cases registers the same four names repeatedly and depends on the registry
// accepting that.
void registerKitTestComponents() {
    registry().add<Actions>("KitTestActions");
    registry().add<Recoil>("KitTestRecoil");
    registry().add<Rig>("KitTestRig");
    registry().add<Usable>("KitTestUsable");
}

// at is the middle of the box and size its full extent: the floor at y = -0.5 with a thickness of
// 1 has its top at y = 0.
SceneObject* box(World& w, const std::string& name, glm::vec3 at, glm::vec3 size) {
    SceneObject* o = w.createObject(name);
    o->setPosition(at);
    o->addComponent<BoxCollider>()->size = size;
    return o;
}

// A floor, and a player standing on it with the record, the capsule and the kit;
// the view ("View", turned by the look) and the camera ("Eye") hang under the player.
struct KitWorld : tests::WorldTest {
    // The order matters: the component types are registered first, and each parent is created
    // before the objects that hang under it.
    KitWorld() : WorldTest(GAME_SOURCE_DATA_DIR) {
        registerKitTestComponents();
        World& w = world();
        box(w, "Floor", {0, -0.5f, 0}, {60, 1, 60});
        player = w.createObject("Player");
        player->setTag("Player");
        // Half the capsule's height of 2 is 1, so the feet start 0.02 above the floor. Tests that
        // measure movement call settle() first, so that this small drop is not counted.
        player->setPosition({0, 1.02f, 0});
        actions = player->addComponent<Actions>();
        controller = player->addComponent<CharacterController>();
        walker = player->addComponent<kit::Walker>();
        character = player->addComponent<kit::PlayerCharacter>();
        sights = player->addComponent<kit::Sights>();
        bob = player->addComponent<kit::HeadBob>();
        view = w.createObject("View", player);
        // This puts the view at about y = 1.6 once the player stands, which is the height at which
        // the use tests place their targets.
        view->setLocalPosition({0, 0.6f, 0});
        recoil = view->addComponent<Recoil>();
        eye = w.createObject("Eye", view);
        eye->setTag("MainCamera");
        camera = eye->addComponent<Camera>();
        camera->fieldOfView = 60;
        rig = eye->addComponent<Rig>();
    }

    // Two weapons under a container on the view, each with a hidden muzzle flash.
    void arm() {
        // Optional, because many tests need no weapons. Call it once, before the first step, and
        // before weapon(), flash() or manager are used.
        World& w = world();
        SceneObject* container = w.createObject("Weapons", view);
        for (const char* name : {"Pistol", "Rifle"}) {
            SceneObject* o = w.createObject(name, container);
            o->setLocalPosition({0.2f, -0.2f, 0.4f});
            o->addComponent<kit::Weapon>();
            // The inner createObject returns the barrel, which becomes the flash's parent;
            // setActive(false) applies to the flash alone.
            w.createObject("muzle_flash", w.createObject("Barrel", o))->setActive(false);
            // Both weapons start put away, so that an active one can only be the result of a
            // select pulse.
            o->setActive(false);
        }
        manager = player->addComponent<kit::WeaponManager>();
        manager->weaponContainer = container;
    }
    // at() throws for an index outside the manager's list, so a missing weapon ends the test with
    // an error instead of reading past the end. The manager itself is null until arm() has run.
    kit::Weapon* weapon(int i) const { return manager->weapons().at(static_cast<std::size_t>(i)); }
    SceneObject* flash(int i) const { return weapon(i)->muzzleFlash(); }
    // Counts over everything the world has played so far, so the result is a running total: tests
    // compare it with the sum of all shots fired up to that point.
    int shots() {
        int n = 0;
        for (const PlayRecord& r : audio(world()).played()) n += r.clip == "audio/shot.ogg";
        return n;
    }
    // Stands the player on the floor first.
    void settle() { run(0.5); }

    // These pointers own nothing; the objects and components belong to the world. Once a test
    // destroys an object, as one does with eye, the pointers to it and to its components (camera
    // and rig here) must not be used again.
    SceneObject* player;
    Actions* actions;
    CharacterController* controller;
    kit::Walker* walker;
    kit::PlayerCharacter* character;
    kit::Sights* sights;
    kit::HeadBob* bob;
    SceneObject* view;
    Recoil* recoil;
    SceneObject* eye;
    Camera* camera;
    Rig* rig;
    kit::WeaponManager* manager = nullptr;
};

// Drops the height, so the y of the result is the world's z. Expected values written as a vec2
// follow the same convention.
glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

}  // namespace

TEST(KitWalker, WalksAlongTheViewsYawAndSprintsFaster) {
    struct Case {
        float yaw, moveX, moveY;
        bool sprint;
        glm::vec2 expected;  // metres over one second, x and z
    };
    // Walking covers 4 m in the second and sprinting 7. A yaw of 90 turns forward from +z to +x,
    // and the step to the right from +x to -z. The last two cases hold sprint while moving
    // sideways or backwards and still expect 4.
    for (const Case& c : {Case{0, 0, 1, false, {0, 4}}, Case{0, 0, 1, true, {0, 7}}, Case{90, 0, 1, false, {4, 0}},
                          Case{0, 1, 0, false, {4, 0}}, Case{90, 1, 0, true, {0, -4}}, Case{0, 0, -1, true, {0, -4}}}) {
        // A new world for each case, so that no speed, lean or position carries over from the one
        // before.
        KitWorld t;
        t.view->setLocalEulerAngles({20, c.yaw, 0});  // the pitch of the view does not matter
        t.settle();
        const glm::vec3 start = t.player->position();
        t.actions->moveX = c.moveX;
        t.actions->moveY = c.moveY;
        t.actions->sprintHold = c.sprint;
        t.run(1);
        const glm::vec2 moved = flat(t.player->position() - start);
        EXPECT_NEAR(moved.x, c.expected.x, 0.1f) << c.yaw << " " << c.moveX << " " << c.moveY << " " << c.sprint;
        EXPECT_NEAR(moved.y, c.expected.y, 0.1f) << c.yaw << " " << c.moveX << " " << c.moveY << " " << c.sprint;
        EXPECT_EQ(t.walker->sprintActive, c.sprint && c.moveY > 0) << "sprinting is forward only";
        EXPECT_FLOAT_EQ(t.walker->inputX, c.moveX);
        EXPECT_TRUE(t.controller->isGrounded());
        EXPECT_NEAR(t.player->position().y, start.y, 0.02f);
    }
}

TEST(KitWalker, StopsAtAWall) {
    KitWorld t;
    box(t.world(), "Wall", {0, 1, 6}, {10, 2, 1});  // face at z = 5.5
    t.settle();
    t.actions->moveY = 1;
    // Three seconds at 4 m/s would cover 12 m, so the player spends about half of the run pushing
    // against the wall. The band from 4.9 to 5.0 therefore also rules out creeping into it or
    // bouncing back.
    t.run(3);
    EXPECT_LE(t.player->position().z, 5.0f) << "the capsule's radius short of the face";
    EXPECT_GT(t.player->position().z, 4.9f);
    EXPECT_NEAR(t.player->position().x, 0, 1e-3f);
}

TEST(KitWalker, JumpsLandsAndMeasuresTheFall) {
    KitWorld t;
    t.settle();
    const float ground = t.player->position().y;
    EXPECT_FALSE(t.walker->jumping);
    EXPECT_EQ(t.walker->fallingDistance, 0);

    t.actions->jumpPress = true;  // the game's pulse lasts 0.2 s
    float top = ground;
    float deepestFall = 0;
    bool jumpingInTheAir = true;
    // 90 frames are 1.5 s, enough for the whole arc: with g = 9.81 a rise of 1.27 m means a start
    // at about 5 m/s and about one second in the air. The press ends at frame 12, which is 0.2 s
    // at 60 frames a second.
    for (int i = 0; i < 90; ++i) {
        if (i == 12) t.actions->jumpPress = false;
        t.step();
        top = std::max(top, t.player->position().y);
        // The largest value has to be caught on the way, because the walker sets the distance back
        // to 0 on landing.
        deepestFall = std::max(deepestFall, t.walker->fallingDistance);
        // Frames on the ground are left out, since the loop also covers the time after landing,
        // when the flag is expected to drop.
        if (!t.controller->isGrounded()) jumpingInTheAir = jumpingInTheAir && t.walker->jumping;
    }
    // v² / 2g = 1.27, and a little more from the frame steps.
    EXPECT_NEAR(top - ground, 1.3f, 0.05f);
    EXPECT_NEAR(deepestFall, top - ground, 0.03f) << "measured from the top of the arc";
    EXPECT_TRUE(jumpingInTheAir);
    t.run(1);
    EXPECT_FALSE(t.walker->jumping) << "landed";
    EXPECT_EQ(t.walker->fallingDistance, 0);
    EXPECT_NEAR(t.player->position().y, ground, 0.02f);
    t.run(1);
    EXPECT_NEAR(t.player->position().y, ground, 0.02f) << "one jump per press";

    t.actions->jumpHold = true;
    t.run(0.1);
    EXPECT_TRUE(t.walker->jumping) << "holding the button jumps too";
}

TEST(KitWalker, LeansAndCrouches) {
    struct Case {
        bool left, right;
        float amount;
    };
    // Left is -1 and right is 1; holding both cancels out to 0. At 4 a second, 0.1 s gives 0.4 and
    // the full lean is reached after 0.25 s, well inside the further 0.5 s.
    for (const Case& c : {Case{true, false, -1}, Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        KitWorld t;
        t.settle();
        t.actions->leanLeftHold = c.left;
        t.actions->leanRightHold = c.right;
        t.run(0.1);
        // Only the size is compared here; the side is checked once the lean is complete.
        EXPECT_NEAR(std::abs(t.walker->leanAmt), std::abs(c.amount) * 0.4f, 0.02f) << "eases in at 4 a second";
        t.run(0.5);
        EXPECT_FLOAT_EQ(t.walker->leanAmt, c.amount);
        EXPECT_FLOAT_EQ(t.walker->leanPos, c.amount * t.walker->leanDistance);
        t.actions->leanLeftHold = t.actions->leanRightHold = false;
        t.run(0.5);
        // Compared exactly, so the easing has to end on 0 and not merely come close to it.
        EXPECT_EQ(t.walker->leanAmt, 0);
        EXPECT_EQ(t.walker->leanPos, 0);
    }

    KitWorld t;
    t.settle();
    const float standing = t.player->position().y;
    t.actions->crouchHold = true;
    t.run(1);
    EXPECT_TRUE(t.walker->crouched);
    EXPECT_FLOAT_EQ(t.controller->height, t.walker->crouchHeight);
    // The position is the capsule's middle, so with the feet on the floor it sinks by half of the
    // height lost: going from 2 to 1.2, for example, would lower it by 0.4.
    EXPECT_NEAR(t.player->position().y, standing - (2 - t.walker->crouchHeight) / 2, 0.03f) << "settled lower";
    t.actions->crouchHold = false;
    t.run(1);
    EXPECT_FALSE(t.walker->crouched);
    EXPECT_FLOAT_EQ(t.controller->height, 2);
    EXPECT_NEAR(t.player->position().y, standing, 0.03f);
}

TEST(KitWalker, WithoutACapsuleItLeavesItsStateAlone) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    registerKitTestComponents();
    SceneObject* player = t.world().createObject("Player");
    auto* actions = player->addComponent<Actions>();
    auto* walker = player->addComponent<kit::Walker>();
    actions->moveY = 1;
    actions->leanLeftHold = true;
    // Values other than zero, so that a walker which reset or eased its state without a capsule
    // would be noticed. The held left lean would pull leanPos away from 0.3.
    walker->fallingDistance = 1;
    walker->leanPos = 0.3f;
    t.run(0.5);
    EXPECT_EQ(player->position(), glm::vec3(0));
    EXPECT_EQ(walker->fallingDistance, 1);
    EXPECT_EQ(walker->leanPos, 0.3f);
}

TEST(KitWeapon, TakesUpTheNextWeaponOncePerPulse) {
    KitWorld t;
    t.arm();
    t.step();
    EXPECT_EQ(t.manager->activeWeapon(), nullptr) << "nothing in hand before the first pulse";
    // One row for each pulse, pistol first and rifle second; the third row shows the selection
    // wrapping round to the first weapon.
    const std::vector<std::vector<bool>> expected = {{true, false}, {false, true}, {true, false}};
    for (const std::vector<bool>& want : expected) {
        t.actions->selectNextPress = true;
        t.run(0.6);  // held far longer than the game's 0.2 s pulse
        t.actions->selectNextPress = false;
        // One step with the button up lets the manager see the release; without it the next press
        // would look like the same one still held.
        t.step();
        EXPECT_EQ(t.weapon(0)->object().activeSelf(), want[0]);
        EXPECT_EQ(t.weapon(1)->object().activeSelf(), want[1]);
        EXPECT_EQ(t.manager->activeWeapon(), t.weapon(want[0] ? 0 : 1));
    }
}

TEST(KitWeapon, AShotFlashesSoundsKicksTheViewAndTheCamera) {
    KitWorld t;
    t.arm();
    auto* animation = t.eye->addComponent<Animation>();
    animation->clips = {AssetRef{"animations/camera_kick.json"}};
    auto* kick = t.eye->addComponent<game::CameraKick>();  // no player: it only holds the kick fields
    t.actions->selectNextPress = true;
    t.step();
    t.actions->selectNextPress = false;
    t.step();
    kit::Weapon* pistol = t.weapon(0);
    // Fatal on purpose: the checks below read the pistol's fields and would mean nothing with
    // another weapon in hand, or none.
    ASSERT_EQ(t.manager->activeWeapon(), pistol);

    t.actions->fireHold = true;
    t.step();
    // Released after a single frame, so that exactly one shot is due and the sums in recoil are
    // those of that shot.
    t.actions->fireHold = false;
    EXPECT_TRUE(t.flash(0)->activeSelf());
    EXPECT_EQ(t.shots(), 1);
    EXPECT_EQ(audio(t.world()).played().back().sourcePath, "Player/View/Weapons/Pistol");
    EXPECT_EQ(t.recoil->kicks, 1);
    EXPECT_FLOAT_EQ(t.recoil->y, pistol->recoilUp);
    // The upward kick is exact, but the sideways one may fall to either side, so only its limit is
    // checked.
    EXPECT_LE(std::abs(t.recoil->x), pistol->recoilSide);
    EXPECT_TRUE(animation->isPlaying("Kick"));
    EXPECT_LT(kick->CameraPitchAmt, 0) << "the clip drives the camera kick's fields";

    // At 60 frames a second 0.05 s is three frames: two frames after the shot (0.033 s) the flash
    // still shows, and four frames after it (0.067 s) it is gone.
    t.step(2);
    EXPECT_TRUE(t.flash(0)->activeSelf());
    t.step(2);
    EXPECT_FALSE(t.flash(0)->activeSelf()) << "shown for 0.05 s";
    t.run(0.3);
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_EQ(kick->CameraPitchAmt, 0);
    EXPECT_EQ(t.shots(), 1);
}

TEST(KitWeapon, FiresAtItsRateEveryPressAndNotWhileReloading) {
    KitWorld t;
    t.arm();
    t.actions->selectNextPress = true;
    t.step();
    t.actions->selectNextPress = false;

    // Held for a second at 4 a second: at 0, 0.25, 0.5 and 0.75.
    t.actions->fireHold = true;
    // Stops just short of a full second, because a fifth shot would be due at 1.0.
    t.run(0.99);
    t.actions->fireHold = false;
    EXPECT_EQ(t.shots(), 4);
    EXPECT_EQ(t.weapon(0)->shotsFired, 4);

    // Taps quicker than the rate each get their shot.
    t.run(0.5);
    // One tap takes four frames, about 0.067 s, far less than the 0.25 s between shots of a held
    // trigger. Five taps on top of the four earlier shots make 9.
    for (int i = 0; i < 5; ++i) {
        t.actions->fireHold = true;
        t.step(2);
        t.actions->fireHold = false;
        t.step(2);
    }
    EXPECT_EQ(t.shots(), 9);

    t.actions->reloadPress = true;  // a 0.2 s pulse
    t.step();
    EXPECT_TRUE(t.weapon(0)->reloading);
    t.actions->fireHold = true;
    t.run(0.5);
    EXPECT_EQ(t.shots(), 9) << "busy reloading";
    t.actions->reloadPress = false;
    // Fire stays held to the end, about 1.07 s after the reload began. Exactly one more shot also
    // bounds the reload's length: had it ended more than 0.25 s earlier, the held trigger would
    // have fired a second time.
    t.run(0.55);
    EXPECT_FALSE(t.weapon(0)->reloading);
    EXPECT_EQ(t.shots(), 10) << "the press made during the reload fires at its end";
    EXPECT_EQ(t.recoil->kicks, 10);
}

TEST(KitUse, SendsPickUpThenActivateOncePerPressToAUsableInReach) {
    struct Case {
        const char* what;
        float distance;
        bool tagged;
        bool reached;
    };
    // The reach lies between 2 and 3 metres. The last case is near enough but has no tag, so
    // distance alone does not make a thing usable.
    for (const Case& c : {Case{"in reach", 2, true, true}, Case{"out of reach", 3, true, false},
                          Case{"not usable", 2, false, false}}) {
        KitWorld t;
        SceneObject* holder = t.world().createObject("Medkit");
        auto* whole = holder->addComponent<Usable>();
        SceneObject* part = t.world().createObject("Case", holder);
        // The box is 0.5 deep, so adding half of that puts its near face, not its middle, at the
        // distance under test.
        part->setPosition({0, 1.6f, c.distance + 0.25f});
        part->addComponent<BoxCollider>()->size = glm::vec3(0.5f);
        if (c.tagged) part->setTag("Usable");
        // Both the tagged part and its untagged parent carry a Usable, which shows that the
        // messages also climb to the holder.
        auto* item = part->addComponent<Usable>();
        t.settle();

        t.actions->useHold = true;
        t.run(0.5);
        const std::vector<std::string> once = {"PickUpItem", "ActivateObject"};
        const std::vector<std::string> none;
        EXPECT_EQ(item->got, c.reached ? once : none) << c.what;
        EXPECT_EQ(whole->got, item->got) << c.what << ": sent upwards";

        t.actions->useHold = false;
        // The release has to be seen before the next press counts; the second press then brings
        // the total from two messages to four.
        t.step(2);
        t.actions->useHold = true;
        t.step(2);
        EXPECT_EQ(item->got.size(), c.reached ? 4u : 0u) << c.what << ": a new press uses again";
    }
}

TEST(KitUse, AHealthPickupInFrontHeals) {
    KitWorld t;
    SceneObject* medkit = box(t.world(), "Medkit", {0, 1.6f, 1.5f}, glm::vec3(0.5f));
    medkit->setTag("Usable");
    auto* pickup = medkit->addComponent<game::HealthPickup>();
    pickup->playerObj = t.player;
    // Low enough that the gain of 25 stays clear of the cap at 100, which would otherwise hide the
    // real amount.
    t.character->hitPoints_ = 40;
    t.settle();
    t.actions->useHold = true;
    t.step(2);
    EXPECT_FLOAT_EQ(t.character->hitPoints(), 65);
    // The pickup is looked for only after two more frames, which leaves time for its removal to
    // take effect.
    t.step(2);
    EXPECT_FALSE(t.world().find("Medkit")) << "used up";
}

TEST(KitPlayer, HealingIsCappedAndNonsenseIgnored) {
    struct Case {
        float hp, amount, after;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases are a plain gain, a gain cut at 100, a negative amount and NaN. NaN compares false
    // with everything, so a check such as amount < 0 would not catch it, and adding it would turn
    // the hit points into NaN.
    for (const Case& c : {Case{50, 30, 80}, Case{90, 30, 100}, Case{50, -10, 50}, Case{50, nan, 50}}) {
        // Made without an object or a world, so heal() must work from the component's own fields
        // alone.
        kit::PlayerCharacter p;
        p.hitPoints_ = c.hp;
        p.heal(c.amount);
        EXPECT_FLOAT_EQ(p.hitPoints(), c.after) << c.hp << " + " << c.amount;
    }
}

TEST(KitPlayer, DamageToZeroKillsFadesAndReloadsTheScene) {
    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    // Death loads the active scene again, so a scene has to be loaded first. The player is created
    // after that, because it must belong to the world that the reload clears.
    ASSERT_TRUE(t.world().loadSceneNow("LevelFailed"));
    SceneObject* player = t.world().createObject("Player");
    auto* character = player->addComponent<kit::PlayerCharacter>();
    // Turns false once the object is gone. It is the only way to ask after the player later, as
    // the plain pointers no longer point to anything after the reload.
    const ObjectRef alive(player);
    auto loads = [] {
        int n = 0;
        for (const std::string& line : log::lines()) n += line.find("scene loaded: LevelFailed") != std::string::npos;
        return n;
    };
    // The log already holds the load made above and perhaps those of earlier tests, so the checks
    // compare with this count and not with zero.
    const int before = loads();

    character->applyDamage(60);
    EXPECT_FLOAT_EQ(character->hitPoints(), 40);
    EXPECT_FALSE(character->dead);
    // 40 - 100 would be -60; the hit points stop at 0, and reaching 0 is what kills.
    character->applyDamage(100);
    EXPECT_EQ(character->hitPoints(), 0);
    EXPECT_TRUE(character->dead);
    character->applyDamage(10);
    character->heal(50);
    EXPECT_EQ(character->hitPoints(), 0) << "the dead stay dead";

    // The fade takes about 1.5 s, so 0.75 s is half of it. The next checks stand at 1.35 s, just
    // before the reload, and at 1.55 s, just after it.
    t.run(0.75);
    EXPECT_NEAR(t.world().gui().coverage(), 0.5f, 0.05f) << "half way to black";
    t.run(0.6);
    EXPECT_TRUE(alive);
    EXPECT_EQ(loads(), before);
    t.run(0.2);
    EXPECT_FALSE(alive) << "the scene was loaded again";
    EXPECT_EQ(loads(), before + 1);
    EXPECT_EQ(t.world().activeScene(), "LevelFailed");
    // Time enough for another fade and load, to show that one death reloads the scene once.
    t.run(2);
    EXPECT_EQ(loads(), before + 1);
}

TEST(KitSights, EaseTheFieldOfViewAfterAZoomToggleAndDipTheWeapon) {
    KitWorld t;
    t.arm();
    auto* surface = t.world().createObject("GameManager")->addComponent<game::FPSPlayerController>();
    surface->player = t.player;
    // The camera starts at 60, so the easing to 75 needs time to finish before the zoom is
    // measured from a steady value.
    t.run(2);
    EXPECT_NEAR(t.camera->fieldOfView, 75, 0.01f);

    surface->ZoomInAndOut();
    t.run(0.1);
    // Each frame closes 8/60 of the gap that is left. After six frames 0.424 of the 35 degrees
    // remain, so the view has narrowed by about 20.2 to 54.8.
    EXPECT_NEAR(t.camera->fieldOfView, 75 - 35 * (1 - std::pow(1 - 8.0f / 60, 6.0f)), 0.05f) << "8 a second";
    t.run(1.9);
    EXPECT_NEAR(t.camera->fieldOfView, 40, 0.01f);
    EXPECT_FALSE(t.character->zoomed) << "the game never raises zoomHold";

    t.actions->selectNextPress = true;
    t.step();
    // While the weapon is still rising its height changes by itself, which would spoil the resting
    // position read next.
    t.run(t.weapon(0)->takeUpTime + 0.1);  // risen into place
    const glm::vec3 rest = t.weapon(0)->object().localPosition();
    // The dip is applied to the resting height afresh each frame. If it piled up, the final 0
    // would leave the weapon 0.04 too low instead of back at rest.
    for (float dip : {-0.03f, -0.01f, 0.0f}) {
        t.sights->landingOffset = dip;
        t.step();
        EXPECT_NEAR(t.weapon(0)->object().localPosition().y, rest.y + dip, 1e-6f);
        EXPECT_EQ(t.weapon(0)->object().localPosition().x, rest.x);
    }
}

TEST(KitSights, TheZoomScalesFollowTheCamerasFieldOfViewAgainstTheOneTheSightsStartedWith) {
    KitWorld t;
    auto* surface = t.world().createObject("GameManager")->addComponent<game::FPSPlayerController>();
    surface->player = t.player;
    t.run(2);
    EXPECT_FLOAT_EQ(t.sights->normalFov(), 75);
    EXPECT_FLOAT_EQ(t.sights->zoomScale(), 1);
    surface->ZoomInAndOut();
    t.run(0.1);
    EXPECT_NEAR(t.sights->zoomScale(), t.camera->fieldOfView / 75, 1e-6f) << "follows the camera as it eases";
    EXPECT_LT(t.sights->zoomScale(), 1);
    t.run(2);
    EXPECT_FLOAT_EQ(t.sights->normalFov(), 75) << "the zoom does not move the unzoomed field of view";
    EXPECT_NEAR(t.sights->zoomScale(), 40.0f / 75, 1e-6f);
    // The picture's size goes with the tangent of half the angle, hence 20 and 37.5 degrees. The
    // result is about 0.474, while the plain ratio of the angles is 0.533.
    EXPECT_NEAR(t.sights->pictureScale(), std::tan(glm::radians(20.0f)) / std::tan(glm::radians(37.5f)), 1e-5f);

    for (float nonsense : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // No step follows, so the scales must read the camera at the moment of the call. The
        // fallback of 1 avoids a zero, negative or NaN scale.
        t.camera->fieldOfView = nonsense;
        EXPECT_EQ(t.sights->zoomScale(), 1) << nonsense;
        EXPECT_EQ(t.sights->pictureScale(), 1) << nonsense;
    }
    t.world().destroyNow(t.eye);
    EXPECT_EQ(t.sights->zoomScale(), 1) << "no camera";
    EXPECT_EQ(t.sights->pictureScale(), 1) << "no camera";
}

TEST(KitHeadBob, BobsWhileWalkingAndRestsWhenStill) {
    KitWorld t;
    t.settle();
    EXPECT_EQ(t.rig->dampOriginY, 0);
    t.actions->moveY = 1;
    float highest = 0, widest = 0, roll = 0;
    // The bob swings through zero, so a single frame says little; the peaks are gathered over two
    // seconds and compared with the set amounts.
    for (int i = 0; i < 120; ++i) {
        t.step();
        highest = std::max(highest, std::abs(t.rig->dampOriginY));
        widest = std::max(widest, std::abs(t.rig->dampOriginX));
        roll = std::max(roll, std::abs(t.rig->bobAngles.z));
    }
    EXPECT_NEAR(highest, t.bob->bobAmount, 0.005f);
    EXPECT_NEAR(widest, t.bob->swayAmount, 0.005f);
    EXPECT_NEAR(roll, t.bob->angleAmount.z, 0.02f);
    EXPECT_NEAR(t.bob->intensity, 1, 0.01f) << "walking speed";

    t.actions->sprintHold = true;
    t.run(1);
    // Sprinting at 7 against walking at 4 gives 1.75, so the intensity is not capped at 1.
    EXPECT_NEAR(t.bob->intensity, 7.0f / 4, 0.01f) << "scaled by speed";

    t.actions->moveY = 0;
    t.actions->sprintHold = false;
    t.run(0.6);
    // Exact zeros: the bob has to come fully to rest, not fade towards it for ever.
    EXPECT_EQ(t.bob->intensity, 0);
    EXPECT_EQ(t.rig->dampOriginX, 0);
    EXPECT_EQ(t.rig->dampOriginY, 0);
    EXPECT_EQ(t.rig->bobAngles, glm::vec3(0));
}

TEST(KitRecentering, ShiftsEveryRootWhenThePlayerWandersFar) {
    for (float x : {1500.0f, 2500.0f}) {
        tests::WorldTest t(GAME_SOURCE_DATA_DIR);
        World& w = t.world();
        SceneObject* level = w.createObject("Level");
        level->setPosition({x + 10, 0, 5});
        SceneObject* player = w.createObject("Player");
        player->setPosition({x, 1, 0});
        SceneObject* held = w.createObject("Held", player);
        held->setLocalPosition({0, 0.5f, 0});
        auto* recentering = player->addComponent<kit::WorldRecentering>();
        t.run(0.5);
        // The limit is read from the component, so the two distances only need to lie on either
        // side of it.
        if (x < recentering->recenterDistance) {
            EXPECT_EQ(player->position(), glm::vec3(x, 1, 0));
            EXPECT_EQ(recentering->lastShiftTime, 0);
        } else {
            EXPECT_EQ(player->position(), glm::vec3(0));
            // The player's whole position, (2500, 1, 0), is taken from each root, height included:
            // (2510, 0, 5) becomes (10, -1, 5). The held object moves with its parent and must not
            // be shifted a second time.
            EXPECT_EQ(level->position(), glm::vec3(10, -1, 5));
            EXPECT_EQ(held->position(), glm::vec3(0, 0.5f, 0));
            EXPECT_FLOAT_EQ(recentering->lastShiftTime, 1.0f / 60) << "the first frame's game time";
        }
    }

    tests::WorldTest t(GAME_SOURCE_DATA_DIR);
    SceneObject* root = t.world().createObject("Template");
    root->setPosition({1, 2, 3});
    SceneObject* player = t.world().createObject("Player", root);
    player->setLocalPosition({1, 0, 0});
    player->addComponent<kit::WorldRecentering>()->removeTemplateRoot = true;
    t.step();
    EXPECT_EQ(player->parent(), nullptr);
    // Leaving the parent keeps the place in the world: (1, 2, 3) plus the local (1, 0, 0).
    EXPECT_EQ(player->position(), glm::vec3(2, 2, 3));
}

TEST(KitPause, NothingMovesAtTimeScaleZero) {
    KitWorld t;
    t.arm();
    t.actions->selectNextPress = true;
    t.settle();
    t.actions->moveY = 1;
    t.actions->leanRightHold = true;
    // A target away from the camera's 60 keeps the field of view changing when time stops, so a
    // value that still eased during the pause would show.
    t.sights->defaultFov = 40;
    t.run(0.3);
    t.world().time().timeScale = 0;
    const glm::vec3 at = t.player->position();
    const float lean = t.walker->leanAmt, fov = t.camera->fieldOfView, bobY = t.rig->dampOriginY;
    const int shots = t.shots();
    t.actions->fireHold = true;
    t.actions->jumpPress = true;
    // The button is let go for a second and then pressed again, all while paused: a complete new
    // pulse that must not change the weapon.
    t.actions->selectNextPress = false;
    t.run(1);
    t.actions->selectNextPress = true;
    t.run(1);
    EXPECT_EQ(t.player->position(), at);
    EXPECT_EQ(t.walker->leanAmt, lean);
    EXPECT_EQ(t.camera->fieldOfView, fov);
    EXPECT_EQ(t.rig->dampOriginY, bobY);
    EXPECT_EQ(t.shots(), shots);
    EXPECT_EQ(t.manager->activeWeapon(), t.weapon(0));

    t.world().time().timeScale = 1;
    // Forward and fire are still held from before, so the first live frame moves the player on and
    // fires the one shot that waited.
    t.step();
    EXPECT_GT(t.player->position().z, at.z);
    EXPECT_EQ(t.shots(), shots + 1);
}
