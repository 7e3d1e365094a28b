/*
 * Pins the exact text that BrevantoFormat gives for money, percentages, IBANs and dates, mostly
 * through tables of input and expected output. The expected texts are Dutch by default: a comma
 * before decimals, dots between thousands and Amsterdam's clock. Moments come from parseMoment, so
 * the date tests rest on that parser as well. The last test calls two formatters from several
 * threads at once.
 */
#include <QString>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

namespace F = BrevantoFormat;
// Euro texts hold a no-break space after the sign. The tables are typed with plain spaces, which
// are replaced by this one before comparing.
const QString nbsp = QString(QChar(0x00A0));

// value() throws on text that does not parse, so a mistyped literal fails the test.
TimePoint moment(const char* iso) { return parseMoment(iso).value(); }

TEST(FormatTest, EuroAmountsFromCents) {
    struct Row {
        std::int64_t cents;
        const char* euro;
        const char* compact;
        const char* quantity;
    };
    // Compact amounts round half away from zero: 250 gives 3, -250 gives -3 and 249 gives 2.
    // Quantities read the same number as hundredths and drop trailing zeros, so 250 becomes 2,5
    // and 100 becomes 1. The smallest int64 has no positive counterpart, so code that negates
    // before formatting would overflow on it.
    const Row rows[] = {
        {0, "€ 0,00", "€ 0", "0"},
        {123456, "€ 1.234,56", "€ 1.235", "1.234,56"},
        {-250, "€ -2,50", "€ -3", "-2,5"},
        {250, "€ 2,50", "€ 3", "2,5"},
        {249, "€ 2,49", "€ 2", "2,49"},
        {150, "€ 1,50", "€ 2", "1,5"},
        {100, "€ 1,00", "€ 1", "1"},
        {5, "€ 0,05", "€ 0", "0,05"},
        {100000000, "€ 1.000.000,00", "€ 1.000.000", "1.000.000"},
        // Beyond the exact range of a double: still exact to the cent.
        {900719925474099399, "€ 9.007.199.254.740.993,99", "€ 9.007.199.254.740.994", "9.007.199.254.740.993,99"},
        {std::numeric_limits<std::int64_t>::min(), "€ -92.233.720.368.547.758,08", "€ -92.233.720.368.547.758",
         "-92.233.720.368.547.758,08"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cents);
        EXPECT_EQ(F::euro(row.cents), QString::fromUtf8(row.euro).replace(u' ', nbsp));
        EXPECT_EQ(F::euroCompact(row.cents), QString::fromUtf8(row.compact).replace(u' ', nbsp));
        EXPECT_EQ(F::quantity(row.cents), QString::fromUtf8(row.quantity));
    }
}

TEST(FormatTest, Percentages) {
    struct Row {
        double value;
        const char* text;
    };
    // One decimal, left out when it is zero. 12.25 rounds away from zero to 12,3, and -0.04 rounds
    // to zero and loses its minus. 1e19 lies beyond a signed 64-bit integer, so the value cannot
    // pass through one.
    const Row rows[] = {
        {12.0, "12%"},    {-3.0, "-3%"},    {12.34, "12,3%"}, {12.25, "12,3%"}, {0.04, "0%"},
        {-0.04, "0%"},    {99.95, "100%"},  {21, "21%"},      {-12.25, "-12,3%"},
        {1e19, "10000000000000000000%"}, {-1e19, "-10000000000000000000%"},
    };
    for (const auto& row : rows) EXPECT_EQ(F::percentage(row.value), QString::fromUtf8(row.text)) << row.value;
    EXPECT_EQ(F::percentage(std::numeric_limits<double>::infinity()), QString::fromUtf8("∞%"));
    EXPECT_EQ(F::percentage(-std::numeric_limits<double>::infinity()), QString::fromUtf8("-∞%"));
    EXPECT_TRUE(F::percentage(std::nan("")).endsWith(u'%'));
}

TEST(FormatTest, IbanInGroupsOfFour) {
    struct Row {
        QString in;
        QString out;
    };
    // Plain spaces are removed before grouping, so "nl9 1ab" becomes NL91 AB. A tab or no-break
    // space stays and counts as one of the four characters. No space follows the last group.
    const Row rows[] = {
        {"nl91 abna 0417164300", "NL91 ABNA 0417 1643 00"},
        {"NL91ABNA0417164300", "NL91 ABNA 0417 1643 00"},
        {"  nl9 1ab  ", "NL91 AB"},
        {"abcdef", "ABCD EF"},
        {"", ""},
        {"    ", ""},
        {"ab\tcd" + nbsp + "e", "AB\tC D" + nbsp + "E"},
    };
    for (const auto& row : rows) EXPECT_EQ(F::iban(row.in), row.out) << row.in.toStdString();
}

TEST(FormatTest, WireDatesParseWithAndWithoutFractions) {
    EXPECT_EQ(F::parseWireDate("2026-03-29T01:05:09.250Z"), moment("2026-03-29T01:05:09.250Z"));
    EXPECT_EQ(F::parseWireDate("2026-03-29T03:05:09+02:00"), moment("2026-03-29T01:05:09Z"));
    // A day without a time is not a wire date.
    EXPECT_EQ(F::parseWireDate("2026-03-29"), std::nullopt);
    EXPECT_EQ(F::parseWireDate(""), std::nullopt);
    EXPECT_EQ(F::parseWireDate("gisteren"), std::nullopt);
}

// The suite runs in New York; these are Amsterdam's days and hours.
// A calendar date is its first ten characters, with or without a time after them.
TEST(FormatTest, ACalendarDateIsReadByItsFirstTenCharacters) {
    using ui::BrevantoFormat::calendarDate;
    EXPECT_EQ(calendarDate("2025-03-02"), QStringLiteral("2 mrt 2025"));
    // No time zone is applied: this moment is already 5 March in Amsterdam, yet the written day
    // stays.
    EXPECT_EQ(calendarDate("2025-03-04T23:30:00Z"), QStringLiteral("4 mrt 2025"));
    EXPECT_EQ(calendarDate("2025-12-31T00:00:00.000+01:00"), QStringLiteral("31 dec 2025"));
    for (const char* unreadable : {"", "2025-3-2", "gisteren", "2025-02-30", "2025-03"})
        EXPECT_EQ(calendarDate(unreadable), std::nullopt) << unreadable;
}

TEST(FormatTest, DatesAndTimesAreAmsterdams) {
    const TimePoint lateEvening = moment("2026-12-16T23:30:00Z");  // 00:30 on the 17th in Amsterdam
    EXPECT_EQ(F::shortDate(lateEvening), "17 dec 2026");
    EXPECT_EQ(F::shortTime(lateEvening), "00:30");
    EXPECT_EQ(F::shortTime(moment("2026-07-01T12:05:00Z")), "14:05");  // summer time
    EXPECT_EQ(F::dateText(lateEvening, "EEEE d MMMM"), "donderdag 17 december");
    struct Row {
        std::optional<std::string_view> code;
        const char* text;
    };
    // Codes match by exact case: EN-US falls back to the same form as no code.
    const Row rows[] = {
        {std::nullopt, "17-12-2026"}, {"nl", "17-12-2026"},   {"en-us", "12/17/2026"},
        {"en-gb", "17/12/2026"},      {"iso", "2026-12-17"},  {"EN-US", "17-12-2026"},
    };
    for (const auto& row : rows) EXPECT_EQ(F::date(lateEvening, row.code), row.text) << row.code.value_or("none");
}

TEST(FormatTest, DisplayDateOfMomentsDaysAndOtherText) {
    struct Row {
        const char* in;
        const char* out;
    };
    // A full moment moves to Amsterdam's day, so the 16th becomes the 17th. A readable date in
    // front is enough, whatever follows it. Other text is cut to its first ten characters, as in
    // "onleesbare", and the impossible 30 February comes back as typed.
    const Row rows[] = {
        {"2026-12-16T23:30:00.000Z", "17 dec 2026"},
        {"2026-03-05", "5 mrt 2026"},
        {"2026-03-05 is de dag", "5 mrt 2026"},
        {"05-03-2026", "05-03-2026"},
        {"", ""},
        {"onleesbare datumtekst", "onleesbare"},
        {"2026-02-30", "2026-02-30"},
    };
    for (const auto& row : rows) EXPECT_EQ(F::displayDate(row.in), QString::fromUtf8(row.out)) << row.in;
}

TEST(FormatTest, FormattersRunOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Shared by the four workers, hence atomic; they only count, and the check follows once they
    // are done.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (F::euro(123456) != QString::fromUtf8("€\u00A01.234,56")) ++wrong;
                if (F::shortTime(moment("2026-07-01T12:05:00Z")) != "14:05") ++wrong;
            }
        });
    }
    // Joining comes before the count is read, and destroying a thread that is still joinable would
    // end the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace brevanto::ui
