// Device information: the local date and time, its text form in each
// regional pattern, and the language names.

#include <gtest/gtest.h>

#include "engine/device/device.h"

using namespace engine;

TEST(Device, DatesRoundTripThroughSeconds) {
    // The edges of the calendar: the first day of year 1, the epoch, the last second of a leap
    // day, and 1 March 2100, which follows 28 February because 2100 is not a leap year.
    for (const LocalDateTime t : {LocalDateTime{1, 1, 1, 0, 0, 0}, LocalDateTime{1970, 1, 1, 0, 0, 0},
                                  LocalDateTime{2024, 2, 29, 23, 59, 59}, LocalDateTime{2100, 3, 1, 12, 30, 5}})
        EXPECT_EQ(LocalDateTime::fromSeconds(t.toSeconds()), t) << formatIsoDate(t);
    // 2026 has no 29 February, so 23:00 on the 28th is one hour short of March.
    EXPECT_EQ(LocalDateTime({2026, 3, 1, 0, 0, 0}).toSeconds() - LocalDateTime({2026, 2, 28, 23, 0, 0}).toSeconds(), 3600);
    EXPECT_EQ(formatIsoDate({2026, 3, 9, 1, 2, 3}), "2026-03-09");
}

TEST(Device, LocalTextInEachRegionalPattern) {
    const LocalDateTime evening{2026, 12, 3, 19, 5, 9};
    const LocalDateTime midnight{2026, 1, 15, 0, 0, 0};
    struct Case {
        const char* locale;
        const char* evening;
        const char* midnight;
    } cases[] = {
        {"en_US.UTF-8", "12/3/2026 7:05:09 PM", "1/15/2026 12:00:00 AM"},
        {"en_GB.UTF-8", "03/12/2026 19:05:09", "15/01/2026 00:00:00"},
        {"de_DE.UTF-8", "03.12.2026 19:05:09", "15.01.2026 00:00:00"},
        {"ja_JP.UTF-8", "2026/12/03 19:05:09", "2026/01/15 0:00:00"},
        {"C", "12/03/2026 19:05:09", "01/15/2026 00:00:00"},
    };
    // Each text is checked in both directions. The evening, 3 December, shows the order of day and
    // month; midnight shows the hour's form: 12 with AM in en_US, a single 0 in ja_JP and 00 in
    // the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string pattern = dateTimePatternFor(c.locale);
        EXPECT_EQ(formatDateTime(evening, pattern), c.evening);
        EXPECT_EQ(formatDateTime(midnight, pattern), c.midnight);
        EXPECT_EQ(parseDateTime(c.evening, pattern), evening);
        EXPECT_EQ(parseDateTime(c.midnight, pattern), midnight);
    }
}

TEST(Device, TextThatIsNoDateIsRefused) {
    const std::string us = dateTimePatternFor("en_US");
    // Besides the empty and the meaningless text, each entry breaks one rule: another region's
    // form, 30 February, month 13, hour 13 beside PM, text after the end, minute 60.
    for (const char* bad : {"", "garbage", "03.12.2026 19:05:09", "2/30/2026 1:00:00 PM", "13/1/2026 1:00:00 PM",
                            "1/1/2026 13:00:00 PM", "1/1/2026 1:00:00 PM trailing", "1/1/2026 1:60:00 PM"})
        EXPECT_FALSE(parseDateTime(bad, us)) << bad;
}

TEST(Device, LanguageNames) {
    struct Case {
        const char* locale;
        const char* name;
    } cases[] = {{"de_DE.UTF-8", "German"}, {"en_US", "English"}, {"pt_BR", "Portuguese"},
                 {"zh_TW.UTF-8", "ChineseTraditional"}, {"zh_CN", "ChineseSimplified"}, {"C", "Unknown"}};
    // The encoding suffix makes no difference, but for Chinese the region does: TW gives the
    // traditional name, CN the simplified one.
    for (const Case& c : cases) EXPECT_EQ(languageNameFor(c.locale), c.name) << c.locale;
}

TEST(Device, TheHostAnswersFromTheMachineAndItsSettings) {
    HostDevice host("com.example.game", "Game");
    EXPECT_EQ(host.packageId(), "com.example.game");
    EXPECT_EQ(host.productName(), "Game");
    EXPECT_EQ(host.deviceId().size(), 16u);
    // A device made with another package and product name has the same id, so the id does not
    // depend on either.
    EXPECT_EQ(host.deviceId(), HostDevice("x", "y").deviceId()) << "stable";
    EXPECT_FALSE(host.model().empty());
    EXPECT_EQ(host.operatingSystem().rfind("Linux", 0), 0u);
    const auto now = host.now();
    // The current time has no fixed text to expect, so only the round trip is checked.
    EXPECT_EQ(host.parseLocal(host.formatLocal(now)), now);
}
