// The value tween: easing curves, messages, the class-wide list and its timing.

#include <gtest/gtest.h>

#include <set>

#include "game/mechanisms/tween.h"
#include "tests/support.h"

using namespace engine;
using game::EaseType;
using game::OTween;

namespace {

// Takes the tween's messages and writes them down in order.
class TweenListener : public Component {
public:
    // Start and end messages in the order they came. An end entry also carries the number of
    // floats received by then, so "end:1" shows that exactly one value came before it.
    std::vector<std::string> heard;
    std::vector<float> floats;
    std::vector<glm::vec2> pairs;
    std::vector<glm::vec3> triples;

    // The tween addresses its listener by these strings: ValueTo is given "Began", "Moved" or
    // "Ended" as plain text. A renamed operation must be renamed in the tests too, since a string
    // that matches nothing is not a compile error.
    static void bind(ClassBuilder<TweenListener>& b) {
        b.operation("Began", &TweenListener::Began)
            .operation("Moved", &TweenListener::Moved)
            .operation("Moved2", &TweenListener::Moved2)
            .operation("Moved3", &TweenListener::Moved3)
            .operation("Ended", &TweenListener::Ended);
    }
    void Began() { heard.push_back("start"); }
    void Moved(float f) { floats.push_back(f); }
    void Moved2(glm::vec2 v) { pairs.push_back(v); }
    void Moved3(glm::vec3 v) { triples.push_back(v); }
    // Counts only floats, so in the tests that send vectors this writes "end:0".
    void Ended() { heard.push_back("end:" + std::to_string(floats.size())); }
};

class Tween : public ::testing::Test {
protected:
    // The class must be in the registry before listener() adds it to an object. Doing it here runs
    // once before the first test of the suite, not once per test.
    static void SetUpTestSuite() { registry().add<TweenListener>("TweenListener"); }

    TweenListener* listener(const std::string& name) {
        return world().createObject(name)->addComponent<TweenListener>();
    }
    World& world() { return t.world(); }
    // Counts by address in the list that all objects share, so a test can look at one object while
    // tweens of others are running.
    static int tweensOn(const SceneObject& o) {
        int n = 0;
        for (OTween* tween : OTween::tweens()) n += tween->target.get() == &o;
        return n;
    }

    // Declared in the fixture, so each test gets its own world and the previous one is gone by
    // then. The tween list is static and does not belong to this world.
    tests::WorldTest t;
};

}  // namespace

// The curves take elapsed time, start value, end value and duration, in that order. CubicIn at
// half time gives (1/2)^3 = 0.125 of the way, so 2 + 0.125 * 4 = 2.5.
TEST(TweenCurves, FollowTheEasingEquations) {
    // From 2 to 6 over 2 s: c = 4.
    struct Case {
        const char* name;
        float (*curve)(float, float, float, float);
        float t;
        float expected;
    };
    // Bounce is checked in several of its arcs because each has its own offset: at half time it is
    // 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625. The elastic curves leave the range between
    // start and end, hence the expected 1 and 7 for a slide from 2 to 6.
    const Case cases[] = {
        {"Linear", OTween::Linear, 0.5f, 3},
        {"Linear end", OTween::Linear, 2, 6},
        {"CubicIn half", OTween::CubicIn, 1, 2 + 0.125f * 4},
        {"CubicOut half", OTween::CubicOut, 1, 2 + 0.875f * 4},
        {"BounceOut half", OTween::BounceOut, 1, 2 + 0.765625f * 4},
        {"BounceOut first arc", OTween::BounceOut, 0.5f, 2 + 7.5625f * 0.0625f * 4},
        {"BounceOut last arc", OTween::BounceOut, 1.9f, 2 + (7.5625f * (0.95f - 2.625f / 2.75f) * (0.95f - 2.625f / 2.75f) + 0.984375f) * 4},
        {"BounceIn half", OTween::BounceIn, 1, 2 + (1 - 0.765625f) * 4},
        {"BounceIn start", OTween::BounceIn, 0, 2},
        {"ElasticIn start", OTween::ElasticIn, 0, 2},
        {"ElasticIn end", OTween::ElasticIn, 2, 6},
        {"ElasticIn near the end", OTween::ElasticIn, 1.8f, 1},   // -4 * 2^-1 * sin(-7pi/6) + 2
        {"ElasticOut start", OTween::ElasticOut, 0, 2},
        {"ElasticOut end", OTween::ElasticOut, 2, 6},
        {"ElasticOut overshoots", OTween::ElasticOut, 0.2f, 7},  // 4 * 2^-1 * sin(pi/6) + 4 + 2
    };
    // A tolerance is needed because the curves work in float, and the case name tells which row
    // failed.
    for (const Case& c : cases) EXPECT_NEAR(c.curve(c.t, 2, 6, 2), c.expected, 1e-4) << c.name;
}

// The seven values are numbered from 0, so 7 is the first one outside. The result is a plain 0,
// not the start value 2. The second half shows that the same tween works again once the type is
// valid: 2 + (1 - 0.5^3) * 4 = 5.5.
TEST(TweenCurves, AnEaseTypeOutsideTheSevenGivesZero) {
    OTween tween;
    // UpdateTween takes start, end and elapsed time as arguments but reads the duration from this
    // field, so it has to be set first.
    tween.duration = 1;
    tween.easeType = static_cast<EaseType>(7);
    EXPECT_EQ(tween.UpdateTween(2, 6, 0.5f), 0);
    tween.easeType = EaseType::CubicOut;
    EXPECT_NEAR(tween.UpdateTween(2, 6, 0.5f), 5.5f, 1e-5);
}

TEST(TweenGuid, IsAFreshLowerCaseStandardGuid) {
    // 8-4-4-4-12 lower-case hexadecimal digits.
    const auto standard = [](const std::string& id) {
        if (id.size() != 36) return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23, which with
            // 32 digits makes the 36 characters checked above.
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = id[i];
            // Refuses both a missing hyphen and one in the wrong place, as the two conditions must
            // agree at each position.
            if (hyphen != (c == '-')) return false;
            if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = game::newGuid();
        EXPECT_TRUE(standard(id)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so a repeated identifier would leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST_F(Tween, AFloatRunsToItsEndValueOnceThenEndsAndIsRemoved) {
    TweenListener* l = listener("Target");
    SceneObject& o = l->object();
    const std::string id = OTween::ValueTo(o, EaseType::Linear, 0.0f, -2.0f, 1, 0, "Began", "Moved", "Ended");
    // Stops the test here if nothing was added, because back() on an empty list is undefined.
    ASSERT_EQ(tweensOn(o), 1);
    EXPECT_EQ(OTween::tweens().back()->id, id);
    t.step(1, 0.02f);  // the zero delay ends on the next frame, after its updates
    ASSERT_EQ(l->heard, std::vector<std::string>{"start"});
    EXPECT_TRUE(l->floats.empty());
    // 25 frames of 0.02 s are 0.5 s, half of the duration, so the value is 0 + 0.5 * -2 = -1.
    t.step(25, 0.02f);
    ASSERT_FALSE(l->floats.empty());
    EXPECT_NEAR(l->floats.back(), -1, 1e-4) << "half way after 0.5 s of real time";
    // Takes the total to 1.1 s, past the end, so the extra frames would also reveal a value or
    // message sent twice.
    t.step(30, 0.02f);
    const std::size_t last = l->floats.size() - 1;
    // Strict bounds: neither the start value nor the end value may appear before the last entry.
    // The first value sent is already one frame along.
    for (std::size_t i = 0; i < last; ++i) {
        EXPECT_LT(l->floats[i], 0);
        EXPECT_GT(l->floats[i], -2);
    }
    EXPECT_EQ(l->floats[last], -2.0f) << "the last value is exactly the end value";
    EXPECT_EQ(l->heard.back(), "end:" + std::to_string(last + 1)) << "the end message follows the last value";
    EXPECT_EQ(tweensOn(o), 0);
    EXPECT_EQ(o.component<OTween>(), nullptr);
}

// With no duration there is no fraction of the way to compute, so the end value must come
// directly. The first frame still only ends the delay. The empty start name means that no start
// message is wanted.
TEST_F(Tween, ZeroDurationSendsTheEndValueOnTheFirstStep) {
    TweenListener* l = listener("Target");
    OTween::ValueTo(l->object(), EaseType::CubicIn, 1.0f, 5.0f, 0, 0, "", "Moved", "Ended");
    t.step(1);
    EXPECT_TRUE(l->floats.empty());
    t.step(1);
    EXPECT_EQ(l->floats, std::vector<float>{5.0f});
    EXPECT_EQ(l->heard, std::vector<std::string>{"end:1"});
    t.step(5);
    EXPECT_EQ(l->floats.size(), 1u);
}

// Two tweens run on one object at the same time and reach different operations. After one frame
// for the delay and 25 of progress both are half way: y goes from 10 to 5 and z from 1 to 2.
TEST_F(Tween, VectorsEaseEveryComponentTheyCarry) {
    TweenListener* l = listener("Target");
    OTween::ValueTo(l->object(), EaseType::Linear, glm::vec2(0, 10), glm::vec2(4, 0), 1, 0, "", "Moved2", "Ended");
    OTween::ValueTo(l->object(), EaseType::Linear, glm::vec3(0, 0, 1), glm::vec3(2, -2, 3), 1, 0, "", "Moved3", "Ended");
    t.step(26, 0.02f);
    ASSERT_FALSE(l->pairs.empty());
    ASSERT_FALSE(l->triples.empty());
    EXPECT_NEAR(l->pairs.back().x, 2, 1e-4);
    EXPECT_NEAR(l->pairs.back().y, 5, 1e-4);
    EXPECT_NEAR(l->triples.back().x, 1, 1e-4);
    EXPECT_NEAR(l->triples.back().y, -1, 1e-4);
    EXPECT_NEAR(l->triples.back().z, 2, 1e-4);
    EXPECT_TRUE(l->floats.empty()) << "a vector tween never sends a float";
    t.step(30, 0.02f);
    // Exact comparison: like the float, a vector must finish on the end value itself and not on a
    // rounded curve result.
    EXPECT_EQ(l->pairs.back(), glm::vec2(4, 0));
    EXPECT_EQ(l->triples.back(), glm::vec3(2, -2, 3));
    EXPECT_EQ(tweensOn(l->object()), 0);
}

TEST_F(Tween, StopTweenRemovesEveryTweenOfItsObjectAndNoOther) {
    TweenListener* a = listener("A");
    TweenListener* b = listener("B");
    OTween::ValueTo(a->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0, "", "Moved", "Ended");
    // Still waiting out its 0.5 s delay when StopTween is called after 0.2 s, so both a running
    // and a waiting tween are covered.
    OTween::ValueTo(a->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0.5f, "", "Moved", "Ended");
    OTween::ValueTo(b->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0, "", "Moved", "Ended");
    t.step(10, 0.02f);
    const std::size_t heardByA = a->floats.size();
    OTween::StopTween(a->object());
    EXPECT_EQ(tweensOn(a->object()), 0);
    EXPECT_EQ(a->object().component<OTween>(), nullptr);
    EXPECT_EQ(tweensOn(b->object()), 1);
    // 1.2 s more is long enough for the delayed tween to have begun sending if it had survived,
    // and for the tween on B to finish.
    t.step(60, 0.02f);
    EXPECT_EQ(a->floats.size(), heardByA) << "nothing more, not even the delayed one";
    EXPECT_TRUE(a->heard.empty()) << "no end message";
    EXPECT_EQ(b->floats.back(), 1.0f);
    EXPECT_EQ(b->heard.size(), 1u);
}

TEST_F(Tween, UpdateEndValueRetargetsByIdentifierAndIgnoresUnknownOnes) {
    TweenListener* l = listener("Target");
    const std::string id = OTween::ValueTo(l->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0, "", "Moved", "Ended");
    t.step(1, 0.02f);
    // A well-formed identifier that belongs to no tween must leave the running one alone.
    OTween::UpdateEndValue("00000000-0000-4000-8000-000000000000", 9.0f);
    // The right identifier with a value of the wrong kind is ignored as well: half way the float
    // is still 0.5, so the end value is still 1.
    OTween::UpdateEndValue(id, std::string("not a number"));
    t.step(25, 0.02f);
    EXPECT_NEAR(l->floats.back(), 0.5f, 1e-4);
    OTween::UpdateEndValue(id, 3.0f);
    // One more frame makes 0.52 s of progress, measured from the old start to the new end: 0.52 *
    // 3 = 1.56. Updating the end does not restart the clock.
    t.step(1, 0.02f);
    EXPECT_NEAR(l->floats.back(), 1.56f, 1e-4) << "the same start, the new end: the value jumps";
    t.step(30, 0.02f);
    EXPECT_EQ(l->floats.back(), 3.0f);
}

TEST_F(Tween, ProgressRunsInRealTimeButTheDelayInGameTime) {
    TweenListener* l = listener("Target");
    OTween::ValueTo(l->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0.5f, "Began", "Moved", "Ended");
    // A time scale of 0 stops game time while real frames go on. Two seconds are four times the
    // delay, so a delay counted in real time would have ended.
    world().time().timeScale = 0;
    t.run(2, 0.02f);
    EXPECT_TRUE(l->heard.empty()) << "the start delay stands still while paused";
    world().time().timeScale = 1;
    // The whole 0.5 s delay and one frame more, so only the start message may be there.
    t.run(0.52, 0.02f);
    ASSERT_EQ(l->heard, std::vector<std::string>{"start"});
    world().time().timeScale = 0;
    t.run(1.02, 0.02f);
    EXPECT_EQ(l->floats.back(), 1.0f) << "the slide itself finishes during the pause";
    EXPECT_EQ(l->heard.back(), "end:" + std::to_string(l->floats.size()));
}

// Removal goes together with the end message: with an empty end name the tween stays in the list.
// The start name "Nobody" matches no operation, and the tween runs regardless.
TEST_F(Tween, WithoutAnEndHandlerItStaysAndRepeatsTheEndValue) {
    TweenListener* l = listener("Target");
    OTween::ValueTo(l->object(), EaseType::Linear, 0.0f, 1.0f, 0.1f, 0, "Nobody", "Moved", "");
    // One frame for the delay and five for the 0.1 s duration, so the end is reached well before
    // the count is taken.
    t.step(10, 0.02f);
    const std::size_t sent = l->floats.size();
    t.step(5, 0.02f);
    // One message per frame, each with the end value, until StopTween is called.
    EXPECT_EQ(l->floats.size(), sent + 5);
    EXPECT_EQ(l->floats.back(), 1.0f);
    EXPECT_EQ(tweensOn(l->object()), 1);
    OTween::StopTween(l->object());
    t.step(5, 0.02f);
    EXPECT_EQ(l->floats.size(), sent + 5);
}

TEST_F(Tween, ARemovedTargetTakesItsTweensOutOfTheList) {
    TweenListener* l = listener("Target");
    // Has no listener, so its "Moved" and "Ended" find no receiver. It is there to show that only
    // the tweens of the destroyed object leave the list.
    SceneObject* other = world().createObject("Other");
    const std::string id = OTween::ValueTo(l->object(), EaseType::Linear, 0.0f, 1.0f, 1, 0, "", "Moved", "Ended");
    OTween::ValueTo(*other, EaseType::Linear, 0.0f, 1.0f, 1, 0, "", "Moved", "Ended");
    t.step(10, 0.02f);
    world().destroyNow(&l->object());
    // Counts the whole static list, so a tween left over from an earlier test would show up here.
    EXPECT_EQ(OTween::tweens().size(), 1u);
    // The tween with this identifier is gone; the lookup must find nothing rather than reach a
    // destroyed component.
    OTween::UpdateEndValue(id, 5.0f);
    OTween::StopTween(*other);
    t.step(5, 0.02f);
    EXPECT_TRUE(OTween::tweens().empty());
}
