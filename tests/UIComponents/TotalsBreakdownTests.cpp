// The totals card's figures follow the domain's line rules: each line's VAT is
// rounded on its own before it is summed, rows come in treatment order.
#include <gtest/gtest.h>

#include <limits>

#include "UI/TotalsBreakdown.hpp"

namespace brevanto::ui {
namespace {

// Feeds hand-calculated invoice lines to TotalsBreakdown::from and compares the subtotal, the VAT
// rows and the total, all in whole cents. The helper makes a line with a fixed amount; its
// optional treatment overrides the invoice's, which is the second argument of from. Most tests
// compare the whole breakdown, so an unexpected extra row fails them too.
CalcLine fixedLine(std::int64_t cents, std::optional<VatTreatment> override = std::nullopt) {
    return CalcLine{LineMode::fixed, std::nullopt, std::nullopt, cents, override};
}

using Row = TotalsBreakdown::VatRow;

TEST(TotalsBreakdown, NoLinesGiveZerosAndNoRows) {
    EXPECT_EQ(TotalsBreakdown::from({}, VatTreatment::nl21), (TotalsBreakdown{0, {}, 0}));
}

TEST(TotalsBreakdown, VatIsRoundedPerLineBeforeSumming) {
    // 10.02 * 21 % = 2.1042 rounds to 2.10 per line; rounding the sum would give 4.21.
    const auto totals = TotalsBreakdown::from({fixedLine(1002), fixedLine(1002)}, VatTreatment::nl21);
    EXPECT_EQ(totals, (TotalsBreakdown{2004, {Row{VatTreatment::nl21, 2004, 420}}, 2424}));
}

TEST(TotalsBreakdown, RowsFollowTreatmentOrderWhateverTheLineOrder) {
    const auto totals = TotalsBreakdown::from(
        {fixedLine(10000, VatTreatment::verlegd), fixedLine(5000, VatTreatment::nl9), fixedLine(2000)},
        VatTreatment::nl21);
    // Fatal, because the checks below index three rows.
    ASSERT_EQ(totals.vatRows.size(), 3u);
    EXPECT_EQ(totals.vatRows[0], (Row{VatTreatment::nl21, 2000, 420}));
    EXPECT_EQ(totals.vatRows[1], (Row{VatTreatment::nl9, 5000, 450}));
    // The verlegd row lists its base amount with no VAT, so the total is 17000 + 420 + 450 =
    // 17870.
    EXPECT_EQ(totals.vatRows[2], (Row{VatTreatment::verlegd, 10000, 0}));
    EXPECT_EQ(totals.subtotalCents, 17000);
    EXPECT_EQ(totals.totalCents, 17870);
}

TEST(TotalsBreakdown, OverrideOfZeroBesidesInvoiceTreatmentAndZeroAmountLinesKeepTheirRow) {
    // The quantity is in hundredths of an hour: 150 * 9500 / 100 = 14250 cents. The VAT of 21 % is
    // 2992.5, and the half cent rounds up to 2993.
    const CalcLine hours{LineMode::hoursRate, 150, 9500, std::nullopt, std::nullopt};  // 1,5 h x 95,00
    const auto totals = TotalsBreakdown::from({hours, fixedLine(0, VatTreatment::nl0)}, VatTreatment::nl21);
    // The zero amount still gets its row, since rows depend on the treatments in use and not on
    // the sums.
    EXPECT_EQ(totals.vatRows, (std::vector<Row>{{VatTreatment::nl21, 14250, 2993}, {VatTreatment::nl0, 0, 0}}));
    EXPECT_EQ(totals.totalCents, 14250 + 2993);
}

TEST(TotalsBreakdown, CreditLinesMakeEveryFigureNegative) {
    const auto totals = TotalsBreakdown::from({fixedLine(-1002), fixedLine(-1002)}, VatTreatment::nl21);
    // -210.42 rounds half up to -210 per line.
    EXPECT_EQ(totals, (TotalsBreakdown{-2004, {Row{VatTreatment::nl21, -2004, -420}}, -2424}));
}

TEST(TotalsBreakdown, SumsOutsideSixtyFourBitsAreReportedNotWrapped) {
    // This is 2^62. One such line fits, but two add up to 2^63, one more than the largest value;
    // the 0 % treatment adds no VAT, so the sum of the amounts alone overflows.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    EXPECT_THROW(TotalsBreakdown::from({fixedLine(huge, VatTreatment::nl0), fixedLine(huge, VatTreatment::nl0)},
                                       VatTreatment::nl0),
                 ArithmeticOverflowError);
}

TEST(TotalsBreakdown, TreatmentLabels) {
    EXPECT_EQ(nlLabel(VatTreatment::nl21), "BTW 21%");
    EXPECT_EQ(nlLabel(VatTreatment::nl9), "BTW 9%");
    EXPECT_EQ(nlLabel(VatTreatment::nl0), "BTW 0%");
    EXPECT_EQ(nlLabel(VatTreatment::verlegd), "BTW verlegd");
}

}  // namespace
}  // namespace brevanto::ui
