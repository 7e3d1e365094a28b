// Amounts, rates, quantities, dates and collection costs as printed.
#include <gtest/gtest.h>

#include "Layout/Variables.hpp"
#include "PrintedTexts.hpp"

namespace brevanto {
namespace {

using printed::kEuro;
using printed::kNbsp;

// Amounts go in as whole cents, so 123456 is 1234.56. The locale decides the separators, the gap
// after the symbol and the place of the minus sign: nl-NL puts it after the symbol and its
// no-break space.
TEST(ValueFormatting, MoneyInTheLocalesCurrencyStyle) {
    EXPECT_EQ(formatMoney(123456, "nl-NL", "EUR"), kEuro + kNbsp + "1.234,56");
    EXPECT_EQ(formatMoney(-123456, "nl-NL", "EUR"), kEuro + kNbsp + "-1.234,56");
    EXPECT_EQ(formatMoney(123456, "en", "EUR"), kEuro + "1,234.56");
    EXPECT_EQ(formatMoney(100, "en", "USD"), "$1.00");
    EXPECT_EQ(formatMoney(5, "nl-NL", ""), " 0.05");  // no formatter for an empty code: code, space, amount
    EXPECT_EQ(formatEuroAmount(250, "nl-NL"), kEuro + kNbsp + "2,50");
    EXPECT_EQ(formatEuroAmount(250, "en"), formatMoney(250, "en", "EUR"));
}

TEST(ValueFormatting, RatesAndQuantities) {
    // Written as the amounts are (one money format per document), whole rates without decimals.
    EXPECT_EQ(formatRate(12500, "nl-NL", "EUR"), kEuro + kNbsp + "125");
    EXPECT_EQ(formatRate(11550, "nl-NL", "EUR"), kEuro + kNbsp + "115,50");
    // A rate with cents must give the same text as the amount, so a change to one formatter that
    // misses the other fails here.
    EXPECT_EQ(formatRate(11550, "nl-NL", "EUR"), formatMoney(11550, "nl-NL", "EUR"));
    EXPECT_EQ(formatRate(8550, "en", "EUR"), kEuro + "85.50");
    EXPECT_EQ(formatRate(8550, "en", "EUR"), formatMoney(8550, "en", "EUR"));
    // Only the decimals go from a whole rate: 1250000 cents keeps its thousands separator and
    // prints 12.500.
    EXPECT_EQ(formatRate(1250000, "nl-NL", "EUR"), kEuro + kNbsp + "12.500");
    EXPECT_EQ(formatRate(12500, "en", "USD"), "$125");
    // A missing rate and a rate of zero both print as empty text, without a symbol.
    EXPECT_EQ(formatRate(std::nullopt, "nl-NL", "EUR"), "");
    EXPECT_EQ(formatRate(0, "nl-NL", "EUR"), "");
    EXPECT_EQ(formatQuantityHundredths(250, "nl-NL"), "2,50");
    EXPECT_EQ(formatQuantityHundredths(250, "en"), "2.50");
    EXPECT_EQ(formatQuantityHundredths(800, "nl-NL"), "8");
}

TEST(ValueFormatting, DocumentDatesByFormatCode) {
    struct Case {
        const char* text;
        std::optional<std::string> code;
        const char* expected;
    };
    // Codes match by exact case, so EN-US falls back to the same day-first form as no code. A time
    // with an offset is moved to UTC before its day is taken: 23:30 at -02:00 is 01:30 on 2 June.
    // Text that is no year-first date, or a day that does not exist such as 30 February, comes
    // back as it was.
    const std::vector<Case> cases{
        {"2026-06-01", "nl", "01-06-2026"},
        {"2026-06-01", "en-us", "06/01/2026"},
        {"2026-06-01", "en-gb", "01/06/2026"},
        {"2026-06-01", "iso", "2026-06-01"},
        {"2026-06-01", "EN-US", "01-06-2026"},
        {"2026-06-01", std::nullopt, "01-06-2026"},
        {"2026-06-01T23:30:00+02:00", "iso", "2026-06-01"},
        {"2026-06-01T23:30:00-02:00", "iso", "2026-06-02"},
        {"2026-06-01T23:30:00.250Z", "iso", "2026-06-01"},
        {"2026-06-01T23:30:00", "iso", "2026-06-01"},
        {"31-12-2026", "nl", "31-12-2026"},
        {"2026-02-30", "nl", "2026-02-30"},
        {"", "nl", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDocumentDate(c.text, c.code), c.expected) << c.text;
}

TEST(ValueFormatting, LayoutDatesReadAtUTC) {
    using namespace std::chrono;
    auto moment = parseLayoutDate("2026-06-01T23:30:00+02:00");
    ASSERT_TRUE(moment);
    EXPECT_EQ(*moment, sys_days(2026y / June / 1) + 21h + 30min);
    // Without an offset the time already counts as UTC, so 23:30 stays 23:30.
    EXPECT_EQ(parseLayoutDate("2026-06-01T23:30:00"), sys_days(2026y / June / 1) + 23h + 30min);
    EXPECT_EQ(parseLayoutDate("2026-06-01"), TimePoint(sys_days(2026y / June / 1)));
    EXPECT_EQ(parseLayoutDay("2026-06-01T23:30:00"), TimePoint(sys_days(2026y / June / 1)));
    EXPECT_FALSE(parseLayoutDate(""));
    EXPECT_FALSE(parseLayoutDate("gisteren"));
    EXPECT_FALSE(parseLayoutDay("2026-13-01"));
}

TEST(ValueFormatting, StatutoryCollectionCosts) {
    // The rows follow the tiers: 15 % up to 2500 euros, 10 % over the next 2500, 5 % over the next
    // 5000, 1 % up to 200000 and 0.5 % above. For 500000 cents that is 37500 + 25000 = 62500.
    // INT64_MAX must reach the cap without a multiplication overflowing.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {0, 0},
        {-5000, 0},
        {1, 4000},            // the minimum of 40 euros
        {26666, 4000},        // 15 % is 39.999
        {26700, 4005},        // 15 %
        {26710, 4007},        // 40.065: exactly half a cent rounds up
        {250000, 37500},      // upper bound of each tier
        {500000, 62500},
        {1000000, 87500},
        {20000000, 277500},
        {20000100, 277501},   // 2775.005: half a cent again
        {100000000, 677500},  // the cap exactly
        {100000001, 677500},
        {INT64_MAX, 677500},
    };
    for (auto [cents, fee] : cases) EXPECT_EQ(statutoryCollectionCosts(cents), fee) << cents;
}

}  // namespace
}  // namespace brevanto
