#include <gtest/gtest.h>

#include "Support/Calendar.hpp"

using namespace brevanto;
using namespace std::chrono;

TEST(Calendar, ParsesOnlyStrictDays) {
    struct Case { const char* text; bool ok; };
    for (auto c : {Case{"2026-02-28", true}, Case{"2024-02-29", true}, Case{"2025-02-29", false},
                   Case{"2026-1-05", false}, Case{"2026-01-05T00:00", false}, Case{"20260105", false},
                   Case{"2026-13-01", false}, Case{" 2026-01-05", false}, Case{"", false}}) {
        EXPECT_EQ(parseDay(c.text).has_value(), c.ok) << c.text;
    }
    EXPECT_EQ(formatDay(*parseDay("0999-07-04")), "0999-07-04");
}

TEST(Calendar, AmsterdamDayIgnoresDeviceZone) {
    // 23:30 UTC on 31 December is already New Year's Day in Amsterdam (UTC+1),
    // and 22:30 UTC on 30 June is past midnight there in summer (UTC+2).
    EXPECT_EQ(amsterdamDayString(*parseMoment("2025-12-31T23:30:00Z")), "2026-01-01");
    EXPECT_EQ(amsterdamDayString(*parseMoment("2026-06-30T22:30:00Z")), "2026-07-01");
    EXPECT_EQ(amsterdamDayString(*parseMoment("2026-06-30T21:59:59Z")), "2026-06-30");
    EXPECT_EQ(formatMoment(startOfAmsterdamDay(*parseDay("2026-03-29"))), "2026-03-28T23:00:00.000Z");
    EXPECT_EQ(formatMoment(startOfAmsterdamDay(*parseDay("2026-03-30"))), "2026-03-29T22:00:00.000Z");
}

TEST(Calendar, MomentsRoundTripWithMilliseconds) {
    auto t = parseMoment("2026-03-29T01:05:09.250Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(formatMoment(*t), "2026-03-29T01:05:09.250Z");
    EXPECT_EQ(formatMoment(*parseMoment("2026-03-29T03:05:09+02:00")), "2026-03-29T01:05:09.000Z");
    EXPECT_EQ(formatMoment(*parseMoment("2026-03-29T01:05:09.1234567Z")), "2026-03-29T01:05:09.123Z");
    for (const char* bad : {"2026-03-29", "2026-03-29T01:05:09", "2026-03-29T25:00:00Z", "2026-03-29T01:05:09Zjunk"})
        EXPECT_FALSE(parseMoment(bad)) << bad;
}

TEST(Calendar, DayArithmetic) {
    EXPECT_EQ(formatDay(addDays(*parseDay("2026-03-28"), 2)), "2026-03-30");
    EXPECT_EQ(formatDay(addMonthsClamped(*parseDay("2026-01-31"), 1)), "2026-02-28");
    EXPECT_EQ(daysBetween(*parseDay("2026-12-31"), *parseDay("2027-01-02")), 2);
}
