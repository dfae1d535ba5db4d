// The physics layer as the game uses it: bodies fall and rest, forces push,
// ray casts pick the right collider, triggers and contacts report once, hinges
// spring back and the player's controller walks. One frame = one 0.02 s step.

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "tests/support.h"

using namespace engine;
using tests::WorldTest;

namespace {

constexpr float kStep = 0.02f;

// Writes every physics notification it gets as "enter Other", "exit Other", "hit Other".
class ContactLog : public Component {
public:
    std::vector<std::string> events;
    bool removeOtherOnEnter = false;
    Collision last;

    static void bind(ClassBuilder<ContactLog>& b) { b.field("removeOtherOnEnter", &ContactLog::removeOtherOnEnter); }
    void onTriggerEnter(Collider& other) override {
        events.push_back("enter " + other.object().name());
        if (removeOtherOnEnter) world().destroyNow(&other.object());
    }
    void onTriggerExit(Collider& other) override { events.push_back("exit " + other.object().name()); }
    void onCollisionEnter(const Collision& c) override {
        events.push_back("hit " + c.object->name());
        last = c;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() { registry().add<ContactLog>("ContactLog"); }

    World& w() { return t.world(); }
    void steps(int n) { t.step(n, kStep); }

    SceneObject* box(const std::string& name, glm::vec3 position, glm::vec3 size, SceneObject* parent = nullptr) {
        SceneObject* o = w().createObject(name, parent);
        o->setPosition(position);
        o->addComponent<BoxCollider>()->size = size;
        return o;
    }
    Rigidbody* body(SceneObject* o) { return o->addComponent<Rigidbody>(); }

    WorldTest t;
};

}  // namespace

TEST_F(PhysicsTest, SceneBodiesFallFreelyThenRestOnTheFloor) {
    ASSERT_TRUE(w().loadSceneNow("PhysicsDrop"));
    SceneObject* crate = w().findPath("Crate");
    SceneObject* ball = w().findPath("Ball");
    ASSERT_NE(crate->component<Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(crate->component<Rigidbody>()->mass, 2);

    // Free fall over 0.5 s: a precision mismatch with the Bullet build would be far off.
    steps(25);
    EXPECT_NEAR(crate->position().y, 5 - 0.5f * 9.81f * 0.25f, 0.06f);
    EXPECT_NEAR(crate->component<Rigidbody>()->velocity().y, -9.81f * 0.5f, 0.01f);

    steps(150);
    EXPECT_NEAR(crate->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(crate->position().x, 0, 1e-3f);
    EXPECT_NEAR(ball->position().y, 0.5f, 0.02f) << "the object's scale doubles the sphere";
    EXPECT_LT(glm::length(crate->component<Rigidbody>()->velocity()), 0.05f);
}

TEST_F(PhysicsTest, SameSceneSameSteps) {
    auto run = [](glm::vec3& crate, glm::quat& ball) {
        WorldTest world;
        ASSERT_TRUE(world.world().loadSceneNow("PhysicsDrop"));
        world.world().findPath("Crate")->component<Rigidbody>()->setAngularVelocity({3, 1, 2});
        world.step(100, kStep);
        crate = world.world().findPath("Crate")->position();
        ball = world.world().findPath("Ball")->rotation();
    };
    glm::vec3 crateA, crateB;
    glm::quat ballA, ballB;
    run(crateA, ballA);
    run(crateB, ballB);
    EXPECT_EQ(crateA, crateB);
    EXPECT_EQ(ballA, ballB);
}

TEST_F(PhysicsTest, NothingMovesAtTimeScaleZero) {
    ASSERT_TRUE(w().loadSceneNow("PhysicsDrop"));
    steps(10);
    const glm::vec3 crate = w().findPath("Crate")->position();
    w().time().timeScale = 0;
    steps(50);
    EXPECT_EQ(w().findPath("Crate")->position(), crate);
    w().time().timeScale = 1;
    steps(1);
    EXPECT_LT(w().findPath("Crate")->position().y, crate.y);
}

TEST_F(PhysicsTest, KinematicSwitchFreezesThenReleases) {
    box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject* crate = box("Crate", {0, 5, 0}, {1, 1, 1});
    Rigidbody* rb = body(crate);
    steps(15);
    rb->setKinematic(true);
    const float held = crate->position().y;
    steps(25);
    EXPECT_EQ(crate->position().y, held);
    EXPECT_EQ(rb->velocity(), glm::vec3(0));

    // Moved by code while kinematic: physics follows the object.
    crate->setPosition({2, held, 0});
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(raycast(w(), {2, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.rigidbody, rb);

    rb->setKinematic(false);
    steps(10);
    EXPECT_LT(crate->position().y, held - 0.1f) << "released, it falls again from rest";
    EXPECT_NEAR(rb->velocity().y, -9.81f * 10 * kStep, 0.05f);
    steps(150);
    EXPECT_NEAR(crate->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(crate->position().x, 2, 1e-3f);
}

TEST_F(PhysicsTest, ForcesActOverTheStepAlongTheBodysOwnAxes) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 expected;  // velocity after 0.5 s of a 10 N relative forward push on 1 kg
    };
    for (const Case& c : {Case{{0, 90, 0}, {5, 0, 0}}, Case{{0, 0, 0}, {0, 0, 5}}, Case{{-90, 0, 0}, {0, 5, 0}}}) {
        SceneObject* o = box("Pushed", {0, 0, 0}, {1, 1, 1});
        o->setEulerAngles(c.euler);
        Rigidbody* rb = body(o);
        rb->useGravity = false;
        for (int i = 0; i < 25; ++i) {
            rb->addRelativeForce({0, 0, 10});
            steps(1);
        }
        EXPECT_NEAR(glm::length(rb->velocity() - c.expected), 0, 1e-3f) << c.euler.x << " " << c.euler.y;
        w().destroyNow(o);
    }
    // A force is spread over one step: 10 N on 1 kg for 0.02 s adds 0.2 m/s.
    SceneObject* o = box("Once", {0, 0, 0}, {1, 1, 1});
    Rigidbody* rb = body(o);
    rb->useGravity = false;
    rb->addForce({10, 0, 0});
    steps(5);
    EXPECT_NEAR(rb->velocity().x, 0.2f, 1e-4f);
}

TEST_F(PhysicsTest, RaycastPicksTheNearestColliderItMayHit) {
    // Along +z from the origin: an ignored box, a trigger, a disabled box, a body, a wall.
    box("Ignored", {0, 0, 2}, {1, 1, 1})->setLayer(kIgnoreRaycastLayer);
    SceneObject* trigger = box("Trigger", {0, 0, 4}, {1, 1, 1});
    trigger->component<BoxCollider>()->isTrigger = true;
    SceneObject* disabled = box("Disabled", {0, 0, 6}, {1, 1, 1});
    SceneObject* crate = box("Crate", {0, 0, 8}, {1, 1, 1});
    crate->setLayer(5);
    body(crate)->useGravity = false;
    box("Wall", {0, 0, 10}, {4, 4, 1});
    steps(1);
    disabled->component<BoxCollider>()->setEnabled(false);

    struct Case {
        bool hitTriggers;
        bool enableDisabled;
        int mask;
        float maxDistance;
        const char* expected;  // nullptr: no hit
        float distance;
    };
    const Case cases[] = {
        {true, false, kAllLayers, 100, "Trigger", 3.5f},
        {false, false, kAllLayers, 100, "Crate", 7.5f},
        {false, true, kAllLayers, 100, "Disabled", 5.5f},
        {false, false, ~(1 << 5), 100, "Wall", 9.5f},
        {true, false, kAllLayers, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        physics(w()).setQueriesHitTriggers(c.hitTriggers);
        disabled->component<BoxCollider>()->setEnabled(c.enableDisabled);
        RaycastHit hit;
        const bool found = raycast(w(), {0, 0, 0}, {0, 0, 2}, c.maxDistance, hit, c.mask);
        SCOPED_TRACE(c.expected ? c.expected : "none");
        ASSERT_EQ(found, c.expected != nullptr);
        if (!found) continue;
        EXPECT_EQ(hit.object->name(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 0.01f);
        EXPECT_NEAR(hit.point.z, c.distance, 0.01f);
        EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
        EXPECT_EQ(hit.collider, hit.object->component<Collider>());
        EXPECT_EQ(hit.rigidbody, hit.object->component<Rigidbody>());
    }

    physics(w()).setQueriesHitTriggers(true);
    disabled->component<BoxCollider>()->setEnabled(false);
    std::vector<std::string> names;
    for (const RaycastHit& h : raycastAll(w(), {0, 0, 0}, {0, 0, 1}, 100)) names.push_back(h.object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Trigger", "Crate", "Wall"}));

    // A tap through the main camera lands on what the ray hits.
    SceneObject* eye = w().createObject("Eye");
    eye->setTag("MainCamera");
    eye->addComponent<Camera>();
    eye->setPosition({0, 0, -1});
    EXPECT_EQ(w().pick(glm::vec2(w().screenSize()) * 0.5f), trigger);
}

TEST_F(PhysicsTest, TriggerReportsEntryOnceAndExitToBothSides) {
    SceneObject* zone = box("Zone", {0, 2, 0}, {2, 1, 2});
    zone->component<BoxCollider>()->isTrigger = true;
    auto* zoneLog = zone->addComponent<ContactLog>();
    // The falling body's collider sits on a child: both the child and the body hear of it.
    SceneObject* rock = w().createObject("Rock");
    rock->setPosition({0, 4, 0});
    body(rock);
    auto* rockLog = rock->addComponent<ContactLog>();
    SceneObject* shell = w().createObject("Shell", rock);
    shell->addComponent<SphereCollider>()->radius = 0.25f;
    auto* shellLog = shell->addComponent<ContactLog>();

    using V = std::vector<std::string>;
    for (int i = 0; i < 200 && zoneLog->events.empty(); ++i) steps(1);
    EXPECT_EQ(zoneLog->events, (V{"enter Shell"}));
    steps(3);
    EXPECT_EQ(zoneLog->events, (V{"enter Shell"})) << "once while overlapping";
    EXPECT_EQ(rockLog->events, (V{"enter Zone"}));
    EXPECT_EQ(shellLog->events, (V{"enter Zone"}));
    steps(50);
    EXPECT_EQ(zoneLog->events, (V{"enter Shell", "exit Shell"}));
    EXPECT_EQ(shellLog->events, (V{"enter Zone", "exit Zone"}));
    EXPECT_LT(rock->position().y, 1);
}

TEST_F(PhysicsTest, CollisionReportsEntryOnceWithTheImpact) {
    SceneObject* floor = box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    auto* floorLog = floor->addComponent<ContactLog>();
    SceneObject* crate = box("Crate", {0, 2, 0}, {1, 1, 1});
    body(crate);
    auto* crateLog = crate->addComponent<ContactLog>();
    steps(150);
    EXPECT_EQ(crateLog->events, (std::vector<std::string>{"hit Floor"}));
    EXPECT_EQ(floorLog->events, (std::vector<std::string>{"hit Crate"}));
    EXPECT_EQ(crateLog->last.collider, floor->component<Collider>());
    EXPECT_EQ(crateLog->last.rigidbody, nullptr);
    EXPECT_NEAR(crateLog->last.normal.y, 1, 1e-3f);
    EXPECT_NEAR(crateLog->last.point.y, 0, 0.05f);
    // Fallen 1.5 m: about 5.4 m/s, the floor coming up at it as seen from the crate.
    EXPECT_NEAR(crateLog->last.relativeVelocity.y, 5.4f, 0.3f);
    EXPECT_EQ(floorLog->last.rigidbody, crate->component<Rigidbody>());
    EXPECT_NEAR(floorLog->last.normal.y, -1, 1e-3f);
}

TEST_F(PhysicsTest, RemovingAnObjectMidOverlapIsSafe) {
    SceneObject* zone = box("Zone", {0, 1, 0}, {4, 2, 4});
    zone->component<BoxCollider>()->isTrigger = true;
    auto* zoneLog = zone->addComponent<ContactLog>();
    zoneLog->removeOtherOnEnter = true;
    // The first crate is removed by the zone inside its own entry callback,
    // before the crate's own log hears of the zone.
    SceneObject* first = box("First", {0, 3, 0}, {1, 1, 1});
    body(first);
    first->addComponent<ContactLog>();
    ObjectRef firstRef(first);
    steps(60);
    EXPECT_FALSE(firstRef);
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter First"}));

    // The second rests inside the zone and is removed from outside.
    zoneLog->removeOtherOnEnter = false;
    box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject* second = box("Second", {1, 0.5f, 0}, {1, 1, 1});
    body(second);
    steps(5);
    EXPECT_EQ(zoneLog->events.back(), "enter Second");
    w().destroyNow(second);
    steps(10);
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter First", "enter Second"})) << "no exit from the removed";
}

TEST_F(PhysicsTest, HingeSpringTurnsToItsTargetAndBack) {
    SceneObject* door = w().createObject("Door");
    door->setPosition({0, 1, 0});
    door->addComponent<BoxCollider>();
    door->component<BoxCollider>()->size = {1, 2, 0.1f};
    door->component<BoxCollider>()->center = {0.5f, 0, 0};
    body(door)->useGravity = false;
    auto* hinge = door->addComponent<HingeJoint>();
    hinge->axis = {0, 1, 0};
    hinge->useSpring = true;
    hinge->spring = 20;
    hinge->damper = 2;
    hinge->targetPosition = 45;

    steps(250);
    EXPECT_NEAR(hinge->angle(), 45, 2);
    EXPECT_NEAR(door->eulerAngles().y, 45, 2) << "a positive angle turns about +axis";
    EXPECT_NEAR(glm::length(door->position() - glm::vec3(0, 1, 0)), 0, 0.01f) << "it turns about the anchor";

    hinge->targetPosition = 0;
    steps(250);
    EXPECT_NEAR(hinge->angle(), 0, 2);

    // Knocked open, it swings back. The hinge turns the spin about the door's
    // centre into a slower one about the anchor.
    door->component<Rigidbody>()->setAngularVelocity({0, 12, 0});
    steps(5);
    EXPECT_GT(hinge->angle(), 8);
    steps(250);
    EXPECT_NEAR(hinge->angle(), 0, 2);
}

TEST_F(PhysicsTest, CharacterWalksClimbsAStepStopsAtAWallAndStaysGrounded) {
    box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    box("Step", {0, 0.1f, 5}, {4, 0.2f, 6});     // top at 0.2, from z = 2
    box("Wall", {0, 1, 6}, {4, 2, 1});           // face at z = 5.5
    SceneObject* player = w().createObject("Player");
    player->setPosition({0, 1.02f, 0});
    auto* cc = player->addComponent<CharacterController>();

    float fall = 0;
    bool everAirborne = false;
    for (int i = 0; i < 200; ++i) {
        fall = cc->isGrounded() ? 0.5f : fall + 9.81f * kStep;
        cc->move(glm::vec3(0, -fall * kStep, 4 * kStep));
        if (i > 5 && !cc->isGrounded()) everAirborne = true;
        steps(1);
    }
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_FALSE(everAirborne);
    EXPECT_NEAR(player->position().y, 1.2f, 0.03f) << "stands on the step";
    EXPECT_LE(player->position().z, 5.0f);
    EXPECT_GT(player->position().z, 4.9f) << "stops at the wall";
    EXPECT_NEAR(player->position().x, 0, 1e-3f);
    EXPECT_NEAR(cc->velocity().z, 0, 0.01f) << "blocked";

    // Standing still reads as grounded too.
    cc->move(glm::vec3(0));
    EXPECT_TRUE(cc->isGrounded());
}

TEST_F(PhysicsTest, QueriesAndBodiesFollowEveryMove) {
    // A fast body under a turned, scaled parent: right after each step a ray
    // finds it where its object says it is, and nothing where it was.
    SceneObject* rig = w().createObject("Rig");
    rig->setEulerAngles({0, 90, 0});
    rig->setLocalScale({2, 2, 2});
    SceneObject* dart = box("Dart", {0, 0, 0}, {0.25f, 0.25f, 0.25f}, rig);
    Rigidbody* rb = body(dart);
    rb->useGravity = false;
    rb->setVelocity({50, 0, 0});  // a metre a step
    for (int i = 1; i <= 3; ++i) {
        steps(1);
        SCOPED_TRACE(i);
        EXPECT_NEAR(dart->position().x, static_cast<float>(i), 1e-3f);
        RaycastHit hit;
        ASSERT_TRUE(raycast(w(), dart->position() + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit));
        EXPECT_EQ(hit.object, dart);
        EXPECT_NEAR(hit.point.y, 0.25f, 0.01f) << "the parent's scale doubles the box";
        EXPECT_FALSE(raycast(w(), dart->position() + glm::vec3(-1, 5, 0), {0, -1, 0}, 10, hit));
    }

    // A resting box struck by a fast one leaps away within the step, far from
    // where its own flight would have taken it: a ray finds it there at once.
    SceneObject* target = box("Target", {2, 0, 20}, {0.5f, 1, 0.5f});
    SceneObject* striker = box("Striker", {0, 0, 20}, {0.5f, 0.5f, 0.5f});
    for (SceneObject* o : {target, striker}) body(o)->useGravity = false;
    striker->component<Rigidbody>()->mass = 10;
    striker->component<Rigidbody>()->setVelocity({30, 0, 0});
    bool struck = false;
    for (int i = 1; i <= 8; ++i) {
        steps(1);
        SCOPED_TRACE(i);
        RaycastHit hit;
        ASSERT_TRUE(raycast(w(), target->position() + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit));
        EXPECT_EQ(hit.object, target);
        struck = struck || target->position().x > 2.5f;
    }
    EXPECT_TRUE(struck);

    // Bodies and static colliders under a parent moved by code follow it; a
    // parent set to where it already is wakes nothing.
    SceneObject* shelf = w().createObject("Shelf");
    shelf->setPosition({0, 0, 10});
    SceneObject* cup = box("Cup", {0, 0, 10}, {0.5f, 0.5f, 0.5f}, shelf);
    Rigidbody* cupBody = body(cup);
    cupBody->useGravity = false;
    SceneObject* post = box("Post", {2, 0, 10}, {0.5f, 0.5f, 0.5f}, shelf);
    steps(1);
    cupBody->sleep();
    shelf->setPosition({0, 0, 10});
    steps(1);
    EXPECT_TRUE(cupBody->isSleeping());
    shelf->setPosition({0, 0, 13});
    steps(1);
    EXPECT_FALSE(cupBody->isSleeping());
    EXPECT_NEAR(cup->position().z, 13, 1e-3f);
    for (SceneObject* o : {cup, post}) {
        RaycastHit hit;
        ASSERT_TRUE(raycast(w(), o->position() + glm::vec3(0, 5, 0), {0, -1, 0}, 10, hit)) << o->name();
        EXPECT_EQ(hit.object, o);
    }
}
