// Sliding doors in a world: proximity, the slide and its wait, the triggers
// that open doors, and a scene change in mid-slide.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/audio/audio.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "game/mechanisms/door.h"
#include "tests/support.h"

using namespace engine;
using game::Door;
using game::OTween;

namespace {

// A door of translate 2, ease time 1 and linear ease that waits waitTime.
Door* door(World& w, const std::string& name, glm::vec3 position, float waitTime = 2) {
    // The fields are filled in after addComponent, which works because the door does not start
    // until the world is next stepped. The world owns the object; the returned pointer is valid
    // until the scene goes.
    SceneObject* o = w.createObject(name);
    o->setPosition(position);
    o->addComponent<AudioSource>()->clip = AssetRef{"audio/door.ogg"};
    auto* d = o->addComponent<Door>();
    d->translateValue = 2;
    d->easeTime = 1;
    d->ease = game::EaseType::Linear;
    d->waitTime = waitTime;
    return d;
}

// A body that triggers see; named as the doors look for the player.
SceneObject* mover(World& w, glm::vec3 position, const std::string& tag = "Player") {
    SceneObject* p = w.createObject("!!!FPS Player");
    p->setTag(tag);
    p->setPosition(position);
    // Kinematic, so the body stays exactly where setPosition puts it instead of falling or being
    // pushed.
    p->addComponent<Rigidbody>()->setKinematic(true);
    p->addComponent<SphereCollider>()->radius = 0.4f;
    return p;
}

// A trigger box two units wide, reaching one unit from its centre on each side. It stands at its
// parent's origin, or the world's, until a test moves it.
SceneObject* trigger(World& w, const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* o = w.createObject(name, parent);
    auto* box = o->addComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = glm::vec3(2);
    return o;
}

// Counts every sound played from the door's object since the world began, so one opening and one
// closing make 2. Sources are told apart by path, so doors in one world need different names.
int soundsOf(World& w, const Door* d) {
    int n = 0;
    for (const PlayRecord& r : audio(w).played()) n += r.sourcePath == d->object().path();
    return n;
}

// How far the door has slid along x from where it stood closed.
float slid(const Door* d) { return d->object().localPosition().x - d->StartlocalPos.x; }

// The tween list is static and shared by all objects, so it is filtered by target here.
int tweensOn(const Door* d) {
    int n = 0;
    for (const OTween* tween : OTween::tweens()) n += tween->target.get() == &d->object();
    return n;
}

}  // namespace

TEST(Doors, OpenOnlyWhenThePlayerIsStrictlyWithinThreeUnits) {
    struct Case {
        float distance;
        bool opens;
    };
    for (const Case c : {Case{3.0f, false}, Case{2.99f, true}}) {
        tests::WorldTest t;
        Door* d = door(t.world(), "Door", {0, 0, 0});
        mover(t.world(), {0, 0, c.distance});
        // 0.6 s of a slide at 2 units a second: about -1.2 less the starting frame, well past the
        // -0.5 tested below. Opening moves the door towards negative x.
        t.step(30, 0.02f);
        EXPECT_EQ(d->doorOpen, c.opens) << c.distance;
        EXPECT_EQ(slid(d) < -0.5f, c.opens) << c.distance;
        EXPECT_EQ(soundsOf(t.world(), d), c.opens ? 1 : 0) << c.distance;
    }
}

TEST(Doors, WhilePausedTheSlideFinishesButTheWaitStandsStill) {
    tests::WorldTest t;
    World& w = t.world();
    Door* d = door(w, "Door", {0, 0, 0});
    SceneObject* p = mover(w, {0, 0, 2});
    t.step(1, 0.02f);  // the door starts and opens
    ASSERT_TRUE(d->doorOpen);
    w.time().timeScale = 0;
    // One frame to start plus 25 of 0.02 s is half the ease time, so the door is halfway to -2
    // although the time scale is 0.
    t.step(26, 0.02f);  // the tween starts on the next frame, then half a second
    EXPECT_NEAR(slid(d), -1, 1e-4);
    t.step(26, 0.02f);
    EXPECT_FLOAT_EQ(slid(d), -2);
    EXPECT_FLOAT_EQ(d->endlocalPos.x, -2);
    // Out of reach, so that nearness cannot open the door again once it closes.
    p->setPosition({0, 0, 10});
    // Five seconds is well over the 2 s wait; a wait running on unscaled time would have closed
    // the door by now.
    t.run(5, 0.02f);
    EXPECT_TRUE(d->doorOpen) << "the open door's wait is game time";
    EXPECT_FLOAT_EQ(slid(d), -2);
    w.time().timeScale = 1;
    // The full 2 s wait and one frame more, since none of it ran down during the pause.
    t.run(2.02, 0.02f);
    EXPECT_FALSE(d->doorOpen) << "closing";
    EXPECT_EQ(soundsOf(w, d), 2);
    t.run(1.02, 0.02f);
    EXPECT_NEAR(slid(d), 0, 1e-4);
    // A finished tween must leave the shared list and also take its component off the door.
    EXPECT_EQ(tweensOn(d), 0);
    EXPECT_EQ(d->object().component<OTween>(), nullptr);
}

TEST(Doors, APlayerInTheDoorwayOpensItAgainWhileItCloses) {
    tests::WorldTest t;
    World& w = t.world();
    Door* d = door(w, "Door", {0, 0, 0}, 1);
    mover(w, {0, 0, 1});
    // 55 frames: one to open, one to start the tween and 50 to slide, leaving the door at rest
    // early in its 1 s wait.
    t.run(1.1, 0.02f);
    ASSERT_FLOAT_EQ(slid(d), -2);
    // Steps to the exact frame the closing sound plays, so the next step can show the reopening.
    // The limit of 100 frames, 2 s, makes a door that never closes fail instead of hanging the
    // test.
    for (int frame = 0; frame < 100 && soundsOf(w, d) < 2; ++frame) t.step(1, 0.02f);
    ASSERT_EQ(soundsOf(w, d), 2) << "the closing slide starts after the wait";
    EXPECT_FALSE(d->doorOpen);
    t.step(1, 0.02f);
    EXPECT_TRUE(d->doorOpen);
    EXPECT_EQ(tweensOn(d), 2) << "the new opening runs beside the closing";
    EXPECT_EQ(soundsOf(w, d), 3);
    // 52 frames cover the start and the 50 frame slide of the new opening, and with it the closing
    // that began earlier.
    t.run(1.04, 0.02f);
    EXPECT_EQ(tweensOn(d), 0);
    EXPECT_TRUE(d->doorOpen);
    // Both tweens move the same door, so the one that finishes last decides where it rests. An
    // opening that added its translate to the current position would end near -4 instead.
    EXPECT_NEAR(slid(d), -2, 1e-4) << "the later opening wins and ends open";
    EXPECT_FLOAT_EQ(d->endlocalPos.x, d->object().localPosition().x);
}

TEST(Doors, ADoorManagerOpensEachDoorItHoldsWithItsOwnSound) {
    struct Case {
        bool first, second;
    };
    // The first case leaves door1 empty: the manager must skip it and still open door2.
    for (const Case c : {Case{false, true}, Case{true, true}}) {
        tests::WorldTest t;
        World& w = t.world();
        // Both doors stand 10 units to the side, beyond the 3 unit reach, so nearness plays no
        // part.
        Door* one = door(w, "One", {10, 0, 0});
        Door* two = door(w, "Two", {-10, 0, 0});
        auto* manager = trigger(w, "Manager")->addComponent<game::DoorManager>();
        if (c.first) manager->door1 = one;
        if (c.second) manager->door2 = two;
        SceneObject* crate = mover(w, {0, 0, 5}, "Untagged");  // anything opens them
        crate->setName("Crate");
        // The crate starts outside the trigger and is moved in after two frames, so that there is
        // an entry for the trigger to report.
        t.step(2, 0.02f);
        crate->setPosition({0, 0, 0});
        t.step(30, 0.02f);
        EXPECT_EQ(slid(one) < -0.5f, c.first);
        EXPECT_EQ(soundsOf(w, one), c.first ? 1 : 0);
        // door2 is set in both cases, so this is expected outright rather than compared with the
        // case.
        EXPECT_LT(slid(two), -0.5f);
        EXPECT_EQ(soundsOf(w, two), 1);
        EXPECT_FALSE(two->doorOpen) << "opened from outside: the proximity flag stays clear";
    }
}

TEST(Doors, DoorOpenLogicOpensItsDoorOnlyForThePlayer) {
    for (const std::string tag : {"Untagged", "Player"}) {
        tests::WorldTest t;
        World& w = t.world();
        Door* d = door(w, "Door", {0, 0, 0});
        d->doorOpen = true;  // whatever the flag holds
        // The sensor sits two levels below the door, as Door, Frame, Sensor. No door is assigned
        // to the logic here, so the hierarchy is its link to the one it opens.
        SceneObject* sensor = trigger(w, "Sensor", trigger(w, "Frame", &d->object()));
        sensor->addComponent<game::DoorOpenLogic>();
        sensor->setPosition({0, 0, 8});
        SceneObject* body = mover(w, {0, 0, 14}, tag);
        body->setName("Visitor");  // far from the door: only the trigger can open it
        t.step(2, 0.02f);
        // Into the sensor but still 8 units from the door, so its own 3 unit check cannot be what
        // opens it.
        body->setPosition({0, 0, 8});
        t.step(30, 0.02f);
        const bool opens = tag == "Player";
        EXPECT_EQ(slid(d) < -0.5f, opens) << tag;
        EXPECT_EQ(soundsOf(w, d), opens ? 1 : 0) << tag;
    }
}

TEST(Doors, ASceneChangeInMidSlideLeavesNoTweenToTouch) {
    tests::WorldTest t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("DoorLab")) << (engine::log::lines().empty() ? "" : engine::log::lines().back());
    t.step(20, 0.02f);
    Door* d = w.findPath("Door")->component<Door>();
    ASSERT_TRUE(d->doorOpen);
    // The ids are copied as strings because the tweens themselves go with the scene; d is not used
    // after the change either.
    std::vector<std::string> ids;
    for (const OTween* tween : OTween::tweens()) ids.push_back(tween->id);
    ASSERT_EQ(ids.size(), 1u);
    // Unlike loadSceneNow, this is given a frame to take effect, so the change falls between two
    // steps of a running slide.
    ASSERT_TRUE(w.loadScene("Other"));
    t.step(1, 0.02f);
    EXPECT_TRUE(OTween::tweens().empty());
    SceneObject* stranger = w.createObject("Stranger");
    // An id whose tween is gone, and below it an object that never had one, must both be accepted
    // without effect.
    for (const std::string& id : ids) OTween::UpdateEndValue(id, 5.0f);
    OTween::StopTween(*stranger);
    t.step(60, 0.02f);
    EXPECT_TRUE(OTween::tweens().empty());
}

TEST(DoorInLevel, SlidesOneUnitInHalfASecondTwoInOneAndComesBackAfterItsWait) {
    // The door in the left wall of level 15's corridor: translate 2, ease time
    // 1, linear, a wait of 3 s. The player walks up the corridor until it
    // opens, then backs off out of its reach.
    const std::string door = "Levels/Level15/DoorwayLeft/Door";
    // The first 30 frames are not printed, so index 0 in the lists below is the first frame with
    // the key held.
    std::string script = "set prefs levelSelected int 15\nframes 30\nkey down w\n";
    // In frames of 0.02 s: 2.6 s walking up, 0.9 s backing off, 8 s in all.
    const int forward = 130, back = 45, frames = 400;
    for (int i = 0; i < frames; ++i) {
        if (i == forward) script += "key up w\nkey down s\n";
        if (i == forward + back) script += "key up s\n";
        // One frame, then one line for the flag and one for the position, so the same index in
        // both lists means the same frame.
        script += "frames 1\nprint field " + door + " Door doorOpen\nprint position " + door + "\n";
    }
    // The fixed step is what lets the checks below turn frame counts into seconds.
    const auto r = tests::runGame("--scene MainGame --fixed-dt 0.02 --data-dir " + tests::tempDir(), script);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::vector<bool> open;
    std::vector<glm::vec3> at;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("field " + door + " Door doorOpen = ", 0) == 0) open.push_back(line.ends_with("true"));
        glm::vec3 p;
        if (line.rfind("position " + door + " = ", 0) == 0 &&
            std::sscanf(line.c_str() + line.find('('), "(%f, %f, %f)", &p.x, &p.y, &p.z) == 3)
            at.push_back(p);
    }
    // A single missing line would shift every later index, so the counts are settled before any
    // frame is looked up.
    ASSERT_EQ(open.size(), static_cast<std::size_t>(frames));
    ASSERT_EQ(at.size(), open.size());
    // If the door never opens this is 400 and fails the second check; above 0 also means that
    // at[0] shows the door shut, which slid relies on.
    const auto opened = std::find(open.begin(), open.end(), true) - open.begin();
    ASSERT_GT(opened, 0) << "the player came within 3 units while walking up";
    ASSERT_LT(opened, forward);
    // How far the door stands from where it was shut; positions print to six
    // significant digits, so a hundredth is the resolution here.
    const auto slid = [&](std::ptrdiff_t frame) { return glm::distance(at[static_cast<std::size_t>(frame)], at[0]); };
    // The slide starts on the frame after the door opens.
    EXPECT_NEAR(slid(opened + 1 + 25), 1, 0.01) << "half a second in";
    EXPECT_NEAR(slid(opened + 1 + 50), 2, 0.01) << "one second in";
    const auto closing = std::find(open.begin() + opened, open.end(), false) - open.begin();
    // Keeps closing + 51, the last frame looked up, inside the list. A door opened by frame 129
    // ends its slide at 180 and closes about 150 frames later, near 330, below the limit of 348.
    ASSERT_LT(closing, frames - 52) << "the door closes within the run";
    // The slide ends at opened + 51. Opened at 80, it ends at 131, and closing at 281 gives 150
    // frames, 3 s; the tolerance allows two frames either way.
    EXPECT_NEAR((closing - (opened + 51)) * 0.02, 3, 0.05) << "after its wait";
    EXPECT_NEAR(slid(closing + 1 + 25), 1, 0.01);
    EXPECT_NEAR(slid(closing + 1 + 50), 0, 0.01) << "shut again one second later";
    EXPECT_FALSE(open.back()) << "the player stepped back out of reach";
}
