// The plain parts of the controls: the month grid's days, title and weekday
// row, and the avatar's seed, initials and colour.
#include <QLocale>

#include <gtest/gtest.h>

#include "Support/Calendar.hpp"
#include "support/Days.hpp"
#include "UI/Avatar.hpp"
#include "UI/CalendarGridModel.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto::ui {
namespace {

using namespace std::chrono;

CalendarDay dayOf(TimePoint t) { return amsterdamDay(t); }

TEST(CalendarGridModel, EveryMonthShowsSixMondayFirstWeeksAtAmsterdamMidnight) {
    // Two years of months, across both daylight-saving changes.
    for (int y = 2025; y <= 2026; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            const auto weeks = CalendarGridModel::weeks(amsterdamMidnight(y, m, 15) + hours(13));
            ASSERT_EQ(weeks.size(), 6u);
            const CalendarDay first = dayOf(weeks[0][0]);
            EXPECT_EQ(weekday(sys_days(first)), Monday) << y << "-" << m;
            CalendarDay expected = first;
            for (const auto& week : weeks) {
                for (TimePoint t : week) {
                    EXPECT_EQ(dayOf(t), expected);
                    EXPECT_EQ(amsterdamTimeOfDay(t).hours().count(), 0);
                    EXPECT_EQ(amsterdamTimeOfDay(t).minutes().count(), 0);
                    expected = addDays(expected, 1);
                }
            }
            // The 1st lies in the first row, Monday on or before it.
            const int lead = daysBetween(first, CalendarDay{year(y), month(m), day(1)});
            EXPECT_GE(lead, 0);
            EXPECT_LE(lead, 6);
        }
    }
}

TEST(CalendarGridModel, RowsStartOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        int y;
        unsigned m;
        CalendarDay firstCell;
        CalendarDay lastCell;
    };
    const Case cases[] = {
        // 1 September 2025 is a Monday: the grid starts with the 1st.
        {2025, 9, CalendarDay{year(2025), month(9), day(1)}, CalendarDay{year(2025), month(10), day(12)}},
        // 1 March 2026 is a Sunday: six days of February before it.
        {2026, 3, CalendarDay{year(2026), month(2), day(23)}, CalendarDay{year(2026), month(4), day(5)}},
        // February 2027 has 28 days from a Monday: 14 days of March follow.
        {2027, 2, CalendarDay{year(2027), month(2), day(1)}, CalendarDay{year(2027), month(3), day(14)}},
    };
    for (const Case& c : cases) {
        const auto weeks = CalendarGridModel::weeks(amsterdamMidnight(c.y, c.m, 10));
        EXPECT_EQ(dayOf(weeks[0][0]), c.firstCell);
        EXPECT_EQ(dayOf(weeks[5][6]), c.lastCell);
    }
    const auto feb = CalendarGridModel::weeks(amsterdamMidnight(2027, 2, 10));
    EXPECT_EQ(dayOf(feb[4][0]), (CalendarDay{year(2027), month(3), day(1)}));
}

TEST(CalendarGridModel, DaysAreAmsterdamDaysOnAComputerElsewhere) {
    // 23:30 UTC on 5 March 2026 is already 6 March in Amsterdam (the suite
    // itself runs in New York).
    const TimePoint lateEvening = sys_days(CalendarDay{year(2026), month(3), day(5)}) + hours(23) + minutes(30);
    EXPECT_TRUE(CalendarGridModel::sameDay(lateEvening, amsterdamMidnight(2026, 3, 6)));
    EXPECT_FALSE(CalendarGridModel::sameDay(lateEvening, amsterdamMidnight(2026, 3, 5)));
    // 31 March 23:30 UTC is 1 April in Amsterdam (summer time).
    const TimePoint endOfMarch = sys_days(CalendarDay{year(2026), month(3), day(31)}) + hours(22) + minutes(30);
    EXPECT_TRUE(CalendarGridModel::sameMonth(endOfMarch, amsterdamMidnight(2026, 4, 1)));
    EXPECT_EQ(CalendarGridModel::monthTitle(endOfMarch, QLocale(QLocale::Dutch, QLocale::Netherlands)),
              QStringLiteral("April 2026"));
}

TEST(CalendarGridModel, MonthShiftsClampTheDayAndCrossYears) {
    const TimePoint jan31 = amsterdamMidnight(2026, 1, 31);
    EXPECT_EQ(dayOf(CalendarGridModel::shiftMonth(jan31, 1)), (CalendarDay{year(2026), month(2), day(28)}));
    const TimePoint jan = amsterdamMidnight(2026, 1, 15);
    EXPECT_EQ(dayOf(CalendarGridModel::shiftMonth(CalendarGridModel::shiftMonth(jan, -1), -1)),
              (CalendarDay{year(2025), month(11), day(15)}));
    EXPECT_EQ(dayOf(CalendarGridModel::shiftMonth(amsterdamMidnight(2025, 12, 3), 1)),
              (CalendarDay{year(2026), month(1), day(3)}));
}

TEST(CalendarGridModel, DutchTitleAndWeekdayRow) {
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    EXPECT_EQ(CalendarGridModel::monthTitle(amsterdamMidnight(2026, 3, 5), dutch), QStringLiteral("Maart 2026"));
    const QStringList days = CalendarGridModel::weekdaySymbols(dutch);
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), QStringLiteral("M"));  // maandag
    EXPECT_EQ(days.at(4), QStringLiteral("V"));    // vrijdag
    EXPECT_EQ(CalendarGridModel::weekdaySymbols(QLocale(QLocale::English)).first(), QStringLiteral("M"));
}

TEST(AvatarText, InitialsComeFromTheFirstTwoWords) {
    struct Case {
        QString name;
        std::optional<QString> email;
        QString initials;
    };
    const Case cases[] = {
        {QStringLiteral("anna de vries"), std::nullopt, QStringLiteral("AD")},
        {QStringLiteral("  Piet   Jansen  "), std::nullopt, QStringLiteral("PJ")},
        {QStringLiteral("Cher"), std::nullopt, QStringLiteral("C")},
        {QStringLiteral("\u00e9mile zola"), std::nullopt, QStringLiteral("\u00c9Z")},
        {QStringLiteral("\U0001F600 Smiley"), std::nullopt, QStringLiteral("\U0001F600S")},
        // e followed by a combining acute accent stays one character.
        {QStringLiteral("e\u0301va"), std::nullopt, QStringLiteral("E\u0301")},
        {QStringLiteral("   "), QStringLiteral("  jan@example.nl "), QStringLiteral("JA")},
        {QString(), QStringLiteral("\tq"), QStringLiteral("Q")},
        {QString(), QStringLiteral("   "), QStringLiteral("?")},
        {QString(), std::nullopt, QStringLiteral("?")},
    };
    for (const Case& c : cases) EXPECT_EQ(Avatar::initials(c.name, c.email), c.initials) << c.name.toStdString();
}

TEST(AvatarText, SeedPrefersTheTrimmedAddress) {
    EXPECT_EQ(Avatar::seed(QStringLiteral("Anna"), QStringLiteral(" Anna@Example.nl\t")),
              QStringLiteral("Anna@Example.nl"));
    EXPECT_EQ(Avatar::seed(QStringLiteral("\u00a0Anna "), QStringLiteral("   ")), QStringLiteral("Anna"));
    // A line break is not trimmed.
    EXPECT_EQ(Avatar::seed(QStringLiteral("Anna\n"), std::nullopt), QStringLiteral("Anna\n"));
    EXPECT_EQ(Avatar::seed(QString(), std::nullopt), QStringLiteral("?"));
    // No name and no address: teal.
    EXPECT_EQ(avatarTone(Avatar::seed(QString(), std::nullopt)), AvatarTone::teal);
}

}  // namespace
}  // namespace brevanto::ui
