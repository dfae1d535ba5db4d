// The rating prompt: when it asks, and what it stores, over a table of
// stored states, scenes and clock readings.

#include <gtest/gtest.h>

#include "game/promotion/rating_manager.h"
#include "tests/promotion_support.h"

using namespace engine;

namespace {

/// Stands in for the pop-up service: counts the rating questions.
class RatingPopupProbe : public Component {
public:
    // Static, so a test can read the count without finding the component in a scene. It outlives
    // each world, which is why RatingWorld sets it back to zero.
    static inline int asked = 0;
    static void bind(ClassBuilder<RatingPopupProbe>& b) { b.operation("showRatingPopup", &RatingPopupProbe::showRatingPopup); }
    void showRatingPopup() { ++asked; }
};

struct RatingWorld : tests::WorldTest {
    FakeDevice* phone;
    RatingWorld() {
        registry().add<RatingPopupProbe>("RatingPopupProbe");
        RatingPopupProbe::asked = 0;
        // Not owned: the world holds the device, so the pointer is good only as long as this
        // fixture.
        phone = &tests::installDevice(world());
    }
    // Negative offsets give past times. The text comes from the same formatLocal call that the
    // expectations use, so stored and expected dates can be compared as strings.
    std::string at(std::int64_t secondsFromNow) const {
        return phone->formatLocal(LocalDateTime::fromSeconds(phone->clock.toSeconds() + secondsFromNow));
    }
};

constexpr std::int64_t kMin = 60;

}  // namespace

// The menu rows fit a rule that looks only at the minutes within the hour: 62 min counts as 2 and
// is refused, 65 counts as 5 and asks, and 2 days 10 min counts as 10. Result screens ask whatever
// the elapsed time, unless neverRate is set or the stored date cannot be read.
TEST(Rating, AsksWhenItShould) {
    // Absent leaves both keys unset, as on a first run; Garbage sets the first-run flag but stores
    // a date text that the prompt is expected not to parse.
    enum class Old { Absent, Stored, Garbage };
    struct Case {
        const char* name;
        const char* scene;
        int neverRate;
        Old old;
        std::int64_t ago;  // seconds between the stored time and now
        bool asks;
    } cases[] = {
        {"never rate, result screen", "RateComplete", 1, Old::Stored, 10 * kMin, false},
        {"first run, menu", "RateMenu", 0, Old::Absent, 0, false},
        {"first run, level complete", "RateComplete", 0, Old::Absent, 0, true},
        {"level complete just after a question", "RateComplete", 0, Old::Stored, 0, true},
        {"level failed just after a question", "RateFailed", 0, Old::Stored, 1, true},
        {"menu 4 min after", "RateMenu", 0, Old::Stored, 4 * kMin, false},
        {"menu 7 min after", "RateMenu", 0, Old::Stored, 7 * kMin, true},
        {"menu 62 min after", "RateMenu", 0, Old::Stored, 62 * kMin, false},
        {"menu 65 min after", "RateMenu", 0, Old::Stored, 65 * kMin, true},
        {"menu 2 days 10 min after", "RateMenu", 0, Old::Stored, 2 * 1440 * kMin + 10 * kMin, true},
        {"clock set back 7 min", "RateMenu", 0, Old::Stored, -7 * kMin, false},
        {"other scene 7 min after", "RateOther", 0, Old::Stored, 7 * kMin, false},
        {"unreadable date, result screen", "RateComplete", 0, Old::Garbage, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RatingWorld t;
        Prefs& p = t.prefs();
        if (c.neverRate) p.setInt("NeverRate", c.neverRate);
        std::string stored;
        if (c.old != Old::Absent) {
            // The sign is flipped because ago counts backwards: 7 min ago becomes an offset of
            // -420 s, and the clock set back by 7 min becomes a stored time 420 s ahead.
            stored = c.old == Old::Garbage ? "23.12.2026 19:55:23" : t.at(-c.ago);
            p.setInt("GettingFirstInstance", 1);
            p.setString("oldDateTime", stored);
        }
        // Saving the setup clears the dirty flag, so later dirty() checks reflect only what the
        // scene wrote.
        p.save();
        ASSERT_TRUE(t.world().loadSceneNow(c.scene));
        t.step();
        EXPECT_EQ(RatingPopupProbe::asked, c.asks ? 1 : 0);
        const std::string now = t.phone->formatLocal(t.phone->clock);
        // Tested first because this row also has a stored date, and here the preferences must stay
        // clean as well as unchanged.
        if (c.neverRate) {
            EXPECT_EQ(p.getString("oldDateTime"), stored) << "nothing touched";
            EXPECT_FALSE(p.dirty());
        } else if (c.asks) {
            EXPECT_EQ(p.getString("oldDateTime"), now);
        } else if (c.old == Old::Absent) {
            // A first visit to the menu records the current time without asking, which starts the
            // waiting period.
            EXPECT_EQ(p.getString("oldDateTime"), now);
            EXPECT_EQ(p.getInt("GettingFirstInstance"), 1);
            EXPECT_FALSE(p.dirty()) << "the first-run time is saved at once";
        } else {
            // A refusal leaves the old date alone, even an unreadable one, so the wait is not
            // restarted.
            EXPECT_EQ(p.getString("oldDateTime"), stored);
        }
    }
}

TEST(Rating, TheQuestionTimeWaitsForTheNextSave) {
    RatingWorld t;
    t.prefs().setInt("GettingFirstInstance", 1);
    // Seven minutes back is one of the table's menu cases that asks.
    t.prefs().setString("oldDateTime", t.at(-7 * kMin));
    t.prefs().save();
    ASSERT_TRUE(t.world().loadSceneNow("RateMenu"));
    t.step();
    EXPECT_EQ(RatingPopupProbe::asked, 1);
    // Unlike the first-run time, the time of a question is set but left unsaved, so the
    // preferences are still dirty.
    EXPECT_TRUE(t.prefs().dirty());
}

TEST(Rating, EveryStartOfAResultScreenAsksAgain) {
    RatingWorld t;
    // The first three are result screens and ask once each, even the very first with no stored
    // date; the menu that follows soon after adds nothing, which makes 3.
    for (const char* scene : {"RateComplete", "RateFailed", "RateComplete", "RateMenu"}) {
        ASSERT_TRUE(t.world().loadScene(scene));
        t.step(2);
        t.phone->advance(30);
    }
    EXPECT_EQ(RatingPopupProbe::asked, 3);
}
