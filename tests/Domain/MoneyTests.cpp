/*
 * Checks the cent arithmetic from the bottom up: rounding a double, the totals of one line, the
 * sums per VAT treatment and the VAT contained in a gross amount. Quantities are in hundredths and
 * prices in cents, so a line is quantity times price divided by 100. Each line is rounded first
 * and the groups add up rounded values, which is why sums can differ from VAT taken over the
 * total. A result or intermediate product beyond 64 bits must surface as ArithmeticOverflowError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "Domain/Money.hpp"

namespace brevanto {
namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// std::round would take -2.5 to -3, away from zero; here it has to become -2.
TEST(RoundHalfUp, HalvesRoundTowardsPlusInfinity) {
    struct Case {
        double value;
        std::int64_t expected;
    };
    for (const Case c : {Case{2.5, 3}, {-0.5, 0}, {-1.5, -1}, {-2.5, -2}, {0.5, 1}, {0.49, 0}, {-0.51, -1},
                         {1.0, 1}, {-1.0, -1}, {0.0, 0}, {-0.0, 0}, {12824.999, 12825}}) {
        EXPECT_EQ(roundHalfUp(c.value), c.expected) << c.value;
    }
}

TEST(RoundHalfUp, OutOfRangeOrNotFiniteThrows) {
    EXPECT_THROW(roundHalfUp(9223372036854775808.0), ArithmeticOverflowError);  // 2^63
    // Clearly below -2^63, because doubles there are 2048 apart and -2^63 - 1 would turn into
    // -2^63, which is accepted.
    EXPECT_THROW(roundHalfUp(-9300000000000000000.0), ArithmeticOverflowError);
    EXPECT_THROW(roundHalfUp(std::numeric_limits<double>::infinity()), ArithmeticOverflowError);
    EXPECT_THROW(roundHalfUp(std::numeric_limits<double>::quiet_NaN()), ArithmeticOverflowError);
    EXPECT_EQ(roundHalfUp(-9223372036854775808.0), kMin);  // -2^63 itself fits
}

// Shorthand for an hours line: q in hundredths of an hour, p in cents per hour, and no fixed
// amount.
CalcLine hours(std::int64_t q, std::int64_t p, std::optional<VatTreatment> override = std::nullopt) {
    return CalcLine{LineMode::hoursRate, q, p, std::nullopt, override};
}

TEST(CalcLineTotals, Table) {
    struct Case {
        const char* name;
        CalcLine line;
        VatTreatment invoice;
        LineTotals expected;
    };
    // First row: 150 x 8550 / 100 = 12825 excluding VAT, 21% of it is 2693.25 and rounds to 2693,
    // together 15518. The stray 999 in some rows shows that the fixed amount is not read in the
    // other modes, and a missing quantity, price or amount gives zeros instead of an error.
    const Case cases[] = {
        {"1.5 h at 85.50", hours(150, 8550), VatTreatment::nl21, {12825, 2693, 15518}},
        {"0.5 cent rounds up", hours(1, 50), VatTreatment::nl21, {1, 0, 1}},
        {"-0.5 cent rounds up to 0", hours(-1, 50), VatTreatment::nl21, {0, 0, 0}},
        {"-1.5 cents rounds to -1", hours(-3, 50), VatTreatment::nl0, {-1, 0, -1}},
        {"qty price", CalcLine{LineMode::qtyPrice, 300, 1000, 999, std::nullopt}, VatTreatment::nl9, {3000, 270, 3270}},
        {"VAT of 3 cents", CalcLine{LineMode::fixed, std::nullopt, std::nullopt, 3, std::nullopt}, VatTreatment::nl21, {3, 1, 4}},
        {"VAT of 1 cent", CalcLine{LineMode::fixed, std::nullopt, std::nullopt, 1, std::nullopt}, VatTreatment::nl21, {1, 0, 1}},
        {"VAT of 50 cents", CalcLine{LineMode::fixed, std::nullopt, std::nullopt, 50, std::nullopt}, VatTreatment::nl21, {50, 11, 61}},
        {"negative fixed, VAT -10.5 rounds to -10", CalcLine{LineMode::fixed, std::nullopt, std::nullopt, -50, std::nullopt}, VatTreatment::nl21, {-50, -10, -60}},
        {"fixed ignores quantity and price", CalcLine{LineMode::fixed, 100, 100, std::nullopt, std::nullopt}, VatTreatment::nl21, {0, 0, 0}},
        {"hours without quantity", CalcLine{LineMode::hoursRate, std::nullopt, 8550, 999, std::nullopt}, VatTreatment::nl21, {0, 0, 0}},
        {"hours without price", CalcLine{LineMode::hoursRate, 150, std::nullopt, std::nullopt, std::nullopt}, VatTreatment::nl21, {0, 0, 0}},
        {"override nl0 on nl21 invoice", hours(100, 1000, VatTreatment::nl0), VatTreatment::nl21, {1000, 0, 1000}},
        {"override nl21 on verlegd invoice", hours(100, 1000, VatTreatment::nl21), VatTreatment::verlegd, {1000, 210, 1210}},
        {"verlegd has no VAT", hours(100, 1000), VatTreatment::verlegd, {1000, 0, 1000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line.totals(c.invoice), c.expected) << c.name;
    }
}

// The limit applies to the product before it is divided by 100: kMax / 2 times 3 is too large,
// although the final amount would fit.
TEST(CalcLineTotals, OverflowThrowsInsteadOfWrapping) {
    // quantity x price does not fit
    EXPECT_THROW(hours(kMax / 2, 3).totals(VatTreatment::nl0), ArithmeticOverflowError);
    // excl x rate does not fit
    const CalcLine big{LineMode::fixed, std::nullopt, std::nullopt, kMax / 10, std::nullopt};
    EXPECT_THROW(big.totals(VatTreatment::nl21), ArithmeticOverflowError);
    EXPECT_NO_THROW(big.totals(VatTreatment::nl0));
    // excl + VAT does not fit although each part does
    const CalcLine nearMax{LineMode::fixed, std::nullopt, std::nullopt, kMax - 1, std::nullopt};
    EXPECT_EQ(nearMax.totals(VatTreatment::nl0).inclCents, kMax - 1);
    // Each line fits on its own; adding the two inside the group is what throws.
    EXPECT_THROW(VatGroupTotals::byTreatment({nearMax, nearMax}, VatTreatment::nl0), ArithmeticOverflowError);
}

TEST(VatGroupTotals, GroupsByEffectiveTreatmentRoundingEachLine) {
    EXPECT_TRUE(VatGroupTotals::byTreatment({}, VatTreatment::nl21).empty());

    const auto tiny = hours(1, 50);
    const auto threeTiny = VatGroupTotals::byTreatment({tiny, tiny, tiny}, VatTreatment::nl21);
    ASSERT_EQ(threeTiny.size(), 1u);
    // Each line has 0.21 cent VAT, rounded to 0. On the sum it would be 0.63, rounded to 1.
    EXPECT_EQ(threeTiny.at(VatTreatment::nl21), (VatGroupTotals{3, 0}));  // not round(3 * 0.21) on the sum

    const auto mixed = groupLinesByVat(
        {hours(150, 8550), hours(100, 1000, VatTreatment::nl9), hours(200, 1000), hours(0, 0, VatTreatment::verlegd)},
        VatTreatment::nl21);
    ASSERT_EQ(mixed.size(), 3u);
    // The first and third line have no override and share the invoice's treatment: 2000 at 21%
    // adds 420.
    EXPECT_EQ(mixed.at(VatTreatment::nl21), (VatGroupTotals{12825 + 2000, 2693 + 420}));
    EXPECT_EQ(mixed.at(VatTreatment::nl9), (VatGroupTotals{1000, 90}));
    EXPECT_EQ(mixed.at(VatTreatment::verlegd), (VatGroupTotals{0, 0}));  // zero lines still make an entry
    EXPECT_FALSE(mixed.contains(VatTreatment::nl0));
}

TEST(BtwCalc, VatPartOfGrossAmount) {
    struct Case {
        std::int64_t gross, rate, expected;
    };
    // The part is gross x rate / (100 + rate): 100 x 21 / 121 = 17.36, so 17.
    for (const Case c : {Case{121, 21, 21}, {100, 21, 17}, {100, 9, 8}, {100, 0, 0}, {-121, 21, -21}, {0, 21, 0}}) {
        EXPECT_EQ(BtwCalc::vatPart(c.gross, c.rate), c.expected) << c.gross << " at " << c.rate;
    }
    EXPECT_THROW(BtwCalc::vatPart(kMax, 21), ArithmeticOverflowError);
    // A rate of -100 makes the divisor 100 + rate zero.
    EXPECT_THROW(BtwCalc::vatPart(100, -100), std::invalid_argument);
}

}  // namespace
}  // namespace brevanto
