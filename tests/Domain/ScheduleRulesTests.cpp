// The schedule rules as plain functions: next invoice dates, the preview,
// the sample variables and their substitution, days-off grouping and the day
// texts, and the forms' decimal texts. Calendar days are Amsterdam days, so
// every table gives the same answers in any machine zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "Domain/ScheduleRules.hpp"

namespace brevanto {
namespace {

CalendarDay day(int y, unsigned m, unsigned d) { return CalendarDay{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}; }
// A moment given as Amsterdam wall-clock time.
TimePoint at(int y, unsigned m, unsigned d, int hour = 12, int minute = 0) {
    // Hours are counted from Amsterdam midnight. That equals the wall clock except after the
    // switch on a clock-change day, so don't use it for such a day.
    return startOfAmsterdamDay(day(y, m, d)) + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// Runs `body` with the process zone set to each of the zones in turn.
void inZones(const std::function<void()>& body) {
    // Copied before the first setenv, which may invalidate the pointer; afterwards saved only
    // tells whether TZ was set.
    const char* saved = std::getenv("TZ");
    const std::string restore = saved ? saved : "";
    // Kiritimati is 14 hours ahead of UTC and New York behind it, so code that used the machine's
    // zone would land on another date in one of them for the moments used here.
    for (const char* zone : {"Europe/Amsterdam", "America/New_York", "UTC", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        tzset();
        SCOPED_TRACE(zone);
        body();
    }
    // Runs also after a failed ASSERT in the body, which only returns from the body. An exception
    // would skip it, so the body must not throw.
    if (saved) setenv("TZ", restore.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(ScheduleRulesTest, NextInvoiceDates) {
    struct Case {
        TimePoint now;
        const char* frequency;
        std::int64_t billingDay;
        std::optional<CalendarDay> next;
    };
    // Today still counts when it is the billing day. A day beyond the month's end moves to its
    // last day, and 0 asks for that last day: February 2026 gives 28. Quarterly on 15 May goes to
    // 1 July, and half-yearly on 2 July to 1 January because 1 July has passed. A negative day
    // gives no date, and an unknown frequency is handled as monthly.
    const std::vector<Case> cases{
        {at(2026, 3, 15, 0, 5), "monthly", 15, day(2026, 3, 15)},
        {at(2026, 3, 16), "monthly", 15, day(2026, 4, 15)},
        {at(2026, 2, 10), "monthly", 31, day(2026, 2, 28)},
        {at(2026, 2, 10), "monthly", 0, day(2026, 2, 28)},
        {at(2028, 2, 10), "monthly", 30, day(2028, 2, 29)},
        {at(2026, 5, 15), "quarterly", 1, day(2026, 7, 1)},
        {at(2026, 7, 2), "half_yearly", 1, day(2027, 1, 1)},
        {at(2026, 5, 15), "yearly", 0, day(2027, 1, 31)},
        {at(2026, 1, 31, 23, 30), "yearly", 0, day(2026, 1, 31)},
        {at(2026, 5, 15), "yearly", -1, std::nullopt},
        {at(2026, 5, 15), "elke_dag", 20, day(2026, 5, 20)},
    };
    inZones([&] {
        for (const Case& c : cases)
            EXPECT_EQ(nextScheduleInvoiceDate(c.now, c.frequency, c.billingDay), c.next) << c.frequency << " " << c.billingDay;
    });
    EXPECT_EQ(scheduleFrequencyLabel("yearly"), "Per jaar");
    EXPECT_EQ(scheduleFrequencyLabel("four_weekly"), "4-wekelijks");
    EXPECT_EQ(scheduleFrequencyLabel("elke_dag"), "elke_dag");
    // Month 13 doesn't exist; the answer is 28 rather than an error.
    EXPECT_EQ(scheduleDaysInMonth(2026, 13), 28);
}

TEST(ScheduleRulesTest, PreviewTexts) {
    const TimePoint thursday = at(2026, 3, 5, 0, 30);  // still 4 March in UTC
    struct Case {
        std::optional<CalendarDay> start;
        const char* frequency;
        std::int64_t billingDay;
        const char* time;
        std::string text;
    };
    // For the weekly kinds day 1 is Monday. The first date lies a full period after the start and
    // then on the next Monday: 5 March plus 7 days is the 12th, so 16 March; plus 14 is the 19th,
    // so 23 March; plus 28 is 2 April, so 6 April. The time is pasted in unread, as "" and "9u"
    // show, and a negative billing day leaves the whole text empty.
    const std::vector<Case> cases{
        {{}, "weekly", 1, "09:00", "Volgende facturen: 16 maart, 23 maart om 09:00"},
        {day(2026, 3, 5), "weekly", 1, "09:00", "Eerste factuur: 16 maart (periode 5 maart \u2013 16 maart) om 09:00"},
        {day(2026, 3, 5), "biweekly", 1, "09:00", "Eerste factuur: 23 maart (periode 5 maart \u2013 23 maart) om 09:00"},
        {day(2026, 3, 5), "four_weekly", 1, "", "Eerste factuur: 6 april (periode 5 maart \u2013 6 april) om "},
        {day(2026, 1, 31), "monthly", 31, "09:00", "Eerste factuur: 28 februari (periode 31 januari \u2013 28 februari) om 09:00"},
        {day(2028, 1, 31), "monthly", 31, "09:00", "Eerste factuur: 29 februari (periode 31 januari \u2013 29 februari) om 09:00"},
        {day(2026, 12, 10), "monthly", 0, "9u", "Eerste factuur: 31 januari (periode 10 december \u2013 31 januari) om 9u"},
        {{}, "monthly", 20, "09:00", "Volgende facturen: 20 april, 20 mei om 09:00"},
        {{}, "monthly", -3, "09:00", ""},
    };
    inZones([&] {
        for (const Case& c : cases)
            EXPECT_EQ(schedulePreviewText(c.start, thursday, c.frequency, c.billingDay, c.time), c.text);
    });
}

TEST(ScheduleRulesTest, SampleVariablesAndTheirSubstitution) {
    inZones([] {
        const auto march = sampleScheduleTemplateVars(at(2026, 3, 16), "Uw klant", "weekly", true);
        EXPECT_EQ(substituteScheduleVariables("Werkzaamheden {maandnaam} {jaar} voor {klantnaam}", march),
                  "Werkzaamheden Maart 2026 voor Uw klant");
        EXPECT_EQ(substituteScheduleVariables("{klantnaam} -- week {weeknummer}", march), "Uw klant -- week 12");
        // Without the flag the week number is empty but still known, so the placeholder disappears
        // and the space before it stays.
        const auto noWeek = sampleScheduleTemplateVars(at(2026, 3, 16), "Uw klant", "weekly", false);
        EXPECT_EQ(substituteScheduleVariables("{klantnaam} -- week {weeknummer}", noWeek), "Uw klant -- week ");
        EXPECT_EQ(sampleScheduleTemplateVars(at(2026, 2, 1), "", "monthly", false).maand, "02");
        EXPECT_EQ(sampleScheduleTemplateVars(at(2026, 10, 1), "", "monthly", false).kwartaal, "Q4");

        // 1 January 2027 is in ISO week 53 (of 2026); the period keeps the calendar year.
        const auto newYear = sampleScheduleTemplateVars(at(2027, 1, 1, 0, 30), "", "weekly", true);
        EXPECT_EQ(newYear.weeknummer, "53");
        EXPECT_EQ(newYear.periode, "Week 53, 2027");
        EXPECT_EQ(sampleScheduleTemplateVars(at(2027, 1, 1), "", "monthly", true).periode, "Januari 2027");
    });
    EXPECT_EQ(isoWeekNumber(day(2027, 1, 4)), 1);

    // Later variables in a value are replaced too; earlier ones stay literal.
    const auto named = sampleScheduleTemplateVars(at(2026, 3, 16), "{jaar} {factuurnummer}", "monthly", false);
    // The variables are replaced one after another over the whole text. {jaar} has had its turn
    // when the name brings it in, {factuurnummer} has not.
    EXPECT_EQ(substituteScheduleVariables("{klantnaam}", named), "{jaar} BRV-2026-0042");
    // Only the exact {jaar} is replaced, which leaves the outer braces. Another letter case, an
    // unknown name and a lone brace stay as typed.
    EXPECT_EQ(substituteScheduleVariables("{{jaar}} {Jaar} {onbekend} {", named), "{2026} {Jaar} {onbekend} {");
    EXPECT_EQ(substituteScheduleVariables("", named), "");
}

TEST(ScheduleRulesTest, DaysOffGroupOverWeekendsAndSplitAtTypesGapsAndHolidays) {
    // Builds a day in September 2026. The day needs two digits, because the parsed date is used
    // without a check.
    auto item = [](const char* id, unsigned d, const char* type = "vrij") {
        return DayOffItem{id, *parseScheduleDate("2026-09-" + std::string(d < 10 ? "0" : "") + std::to_string(d)), type};
    };
    using Ids = std::vector<std::vector<std::string>>;
    auto ids = [](const std::vector<DayOffGroup>& groups) {
        Ids out;
        for (const auto& g : groups) out.push_back(g.ids);
        return out;
    };
    struct Case {
        std::vector<DayOffItem> items;
        std::map<std::string, std::string> holidays;
        Ids groups;
    };
    // Input order doesn't matter, the first row is unsorted. A day joins the group when it is the
    // next working day after the last one: Monday 14 follows Friday 11, Tuesday 15 does not.
    // Saturday and Sunday split because the next working day after Saturday is Monday, which then
    // joins Sunday. Two items on the same date, another type or a holiday also start a new group.
    const std::vector<Case> cases{
        {{item("fri", 11), item("thu", 10), item("mon", 14), item("tue", 15)}, {}, {{"thu", "fri", "mon", "tue"}}},
        {{item("thu", 10), item("fri", 11), item("mon", 14, "ziek")}, {}, {{"thu", "fri"}, {"mon"}}},
        {{item("fri", 11), item("tue", 15)}, {}, {{"fri"}, {"tue"}}},
        {{item("sat", 12), item("sun", 13), item("mon", 14)}, {}, {{"sat"}, {"sun", "mon"}}},
        {{item("a", 14), item("b", 14)}, {}, {{"a"}, {"b"}}},
        {{item("fri", 11), item("mon", 14)}, {{"2026-09-11", "Feestdag"}}, {{"fri"}, {"mon"}}},
        {{}, {}, {}},
    };
    inZones([&] {
        for (const Case& c : cases) EXPECT_EQ(ids(groupDaysOff(c.items, c.holidays)), c.groups);
    });
    const auto holiday = groupDaysOff({item("fri", 11)}, {{"2026-09-11", "Feestdag"}});
    ASSERT_EQ(holiday.size(), 1u);
    EXPECT_EQ(holiday[0].holidayName, "Feestdag");
    const auto run = groupDaysOff({item("thu", 10), item("fri", 11), item("mon", 14)}, {});
    EXPECT_EQ(run[0].from, item("thu", 10).date);
    EXPECT_EQ(run[0].to, item("mon", 14).date);
    // A group is identified by its first day's id, so adding an earlier day changes the identity.
    EXPECT_EQ(run[0].identity(), "thu");
    EXPECT_FALSE(run[0].holidayName);
}

TEST(ScheduleRulesTest, DayTextsReadKeyExpandAndWriteAmsterdamDays) {
    inZones([] {
        // Past midnight in Amsterdam, still the day before in UTC: every step takes 5 March.
        const TimePoint earlyMorning = at(2026, 3, 5, 0, 30);
        // The text carries the Amsterdam date with a fixed midnight and Z; it is a date label, not
        // the moment, which is 23:30Z on 4 March.
        EXPECT_EQ(scheduleStartDateText(earlyMorning), "2026-03-05T00:00:00Z");
        EXPECT_EQ(scheduleDateKey(earlyMorning), "2026-03-05");
        EXPECT_EQ(scheduleStartDateText(day(2026, 5, 4)), "2026-05-04T00:00:00Z");

        for (const char* text : {"2026-05-04T00:00:00.000Z", "2026-05-04T00:00:00Z", "2026-05-04", "2026-05-04 extra"})
            EXPECT_EQ(parseScheduleDate(text), std::chrono::sys_days{day(2026, 5, 4)}) << text;
        EXPECT_EQ(parseScheduleDate("04-05-2026"), std::nullopt);
        EXPECT_EQ(parseScheduleDate(""), std::nullopt);

        // Inside a range the weekend is left out, here the 12th and 13th.
        EXPECT_EQ(expandDayOffRange(at(2026, 9, 11), at(2026, 9, 15)),
                  (std::vector<CalendarDay>{day(2026, 9, 11), day(2026, 9, 14), day(2026, 9, 15)}));
        // A range of one day is kept even on a Saturday, with or without an end.
        EXPECT_EQ(expandDayOffRange(at(2026, 9, 12), at(2026, 9, 12, 18)), std::vector<CalendarDay>{day(2026, 9, 12)});
        EXPECT_EQ(expandDayOffRange(at(2026, 9, 12), std::nullopt), std::vector<CalendarDay>{day(2026, 9, 12)});
        EXPECT_TRUE(expandDayOffRange(at(2026, 9, 15), at(2026, 9, 11)).empty());
        // 25 October has 25 hours. Steps of 24 hours from Friday 23:30 would reach Sunday 22:30
        // and then pass Monday 00:15, losing the Monday, so the range has to go by calendar day.
        EXPECT_EQ(expandDayOffRange(at(2026, 10, 23, 23, 30), at(2026, 10, 26, 0, 15)),
                  (std::vector<CalendarDay>{day(2026, 10, 23), day(2026, 10, 26)}))
            << "over the autumn clock change";
    });
}

TEST(ScheduleRulesTest, DecimalTextsOfTheForms) {
    struct Case {
        const char* text;
        std::int64_t hundredths;
    };
    // The comma is the decimal sign and dots before it group thousands, but 95.5 is read with a
    // decimal point. Halves round away from zero, so -0,125 gives -13. Refused texts give 0, the
    // same as a typed zero; that covers exponents and amounts above 999.999.999,99.
    for (const Case& c : {Case{"95", 9500}, Case{"95,5", 9550}, Case{"95.5", 9550}, Case{"0,125", 13},
                          Case{"-0,125", -13}, Case{"0,004", 0}, Case{"-5", -500}, Case{"", 0}, Case{" 95", 9500},
                          Case{"95 ", 9500}, Case{"1.234,56", 123456}, Case{"1,234.56", 0}, Case{"€95", 9500},
                          Case{"1e2", 0}, Case{"1e30", 0}, Case{"1e400", 0}, Case{"1e", 0}, Case{".", 0},
                          Case{",5", 50}, Case{"999.999.999,99", 99999999999}, Case{"1000000000", 0}})
        EXPECT_EQ(parseScheduleHundredths(c.text), c.hundredths) << c.text;
    struct Back {
        std::int64_t hundredths;
        const char* text;
    };
    // In Dutch notation, as the other fields show amounts; read back unchanged.
    for (const Back& b : {Back{9500, "95"}, Back{9550, "95,5"}, Back{10250, "102,5"}, Back{905, "9,05"},
                          Back{1, "0,01"}, Back{0, "0"}, Back{-50, "-0,5"}, Back{-300, "-3"},
                          Back{123456, "1234,56"}}) {
        EXPECT_EQ(scheduleHundredthsText(b.hundredths), b.text) << b.hundredths;
        EXPECT_EQ(parseScheduleHundredths(scheduleHundredthsText(b.hundredths)), b.hundredths) << b.hundredths;
    }

    // Switching the billing mode converts between an hourly and a day rate of eight hours.
    EXPECT_EQ(scheduleRateTextForBillingMode("95", "days_per_week"), "760");
    EXPECT_EQ(scheduleRateTextForBillingMode("760", "hours_per_week"), "95");
    EXPECT_EQ(scheduleRateTextForBillingMode("87,50", "days_per_week"), "700");
    // The call doesn't say which unit the rate is in, so its size decides: 95 becomes 95 x 8 = 760
    // for days, while 600 is taken for a day rate and left alone.
    EXPECT_EQ(scheduleRateTextForBillingMode("600", "days_per_week"), "600") << "already a day rate";
    EXPECT_EQ(scheduleRateTextForBillingMode("95", "hours_per_week"), "95") << "already an hourly rate";
    EXPECT_EQ(scheduleRateTextForBillingMode("abc", "days_per_week"), "abc");
    // A refused rate is left as typed, whatever its size; the largest one converts exactly.
    EXPECT_EQ(scheduleRateTextForBillingMode("1e30", "hours_per_week"), "1e30");
    EXPECT_EQ(scheduleRateTextForBillingMode("1e30", "days_per_week"), "1e30");
    EXPECT_EQ(scheduleRateTextForBillingMode("99999999999999999999", "hours_per_week"), "99999999999999999999");
    // 99999999992 hundredths divided by 8 is 12499999999 with nothing left over, close to the
    // highest rate accepted.
    EXPECT_EQ(scheduleRateTextForBillingMode("999999999,92", "hours_per_week"), "124999999,99");
}

}  // namespace
}  // namespace brevanto
