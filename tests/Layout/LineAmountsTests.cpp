// Line amounts, VAT treatments and VAT groups computed by the layout engine.
#include <gtest/gtest.h>

#include "Layout/LineAmounts.hpp"
#include "Support/Checked.hpp"

namespace brevanto {
namespace {

// Quantity and hours are in hundredths and prices in cents: 150 at 1999 means 1.5 × 19.99.
// `storedNet` serves as the stored net and gross amount and matters for lines with neither
// quantity nor hours.
InvoiceLineItem line(std::optional<std::int64_t> quantity, std::optional<std::int64_t> hours,
                     std::optional<std::int64_t> price, std::int64_t storedNet = 0,
                     std::optional<std::string> treatment = std::nullopt) {
    // The same 21 goes into each line, whatever its treatment. The expected VAT follows the
    // treatment, so this number must not influence it.
    return InvoiceLineItem("l", 0, "Werk", quantity, std::nullopt, hours, price, std::nullopt, 21,
                           std::move(treatment), storedNet, 0, storedNet, std::nullopt);
}

TEST(LineAmounts, Table) {
    struct Case {
        const char* what;
        InvoiceLineItem line;
        LayoutVatTreatment invoice;
        LineAmounts expected;
    };
    // Expected values are net, VAT and gross. Half a cent goes up: 1.5 × 1999 = 2998.5 becomes
    // 2999, and 21 % of that, 629.79, becomes 630. For the credit line, 21 % of −1250 is −262.5,
    // and up means −262, so the gross is −1512.
    const std::vector<Case> cases{
        {"half cent rounds up", line(150, std::nullopt, 1999), LayoutVatTreatment::nl21, {2999, 630, 3629}},
        {"reverse charge", line(100, std::nullopt, 1250), LayoutVatTreatment::verlegd, {1250, 0, 1250}},
        {"credit line rounds toward plus infinity", line(-100, std::nullopt, 1250), LayoutVatTreatment::nl21,
         {-1250, -262, -1512}},
        {"hours", line(std::nullopt, 250, 8000), LayoutVatTreatment::nl21, {20000, 4200, 24200}},
        {"quantity wins over hours", line(300, 500, 1000), LayoutVatTreatment::nl0, {3000, 0, 3000}},
        {"fixed keeps its stored amount", line(std::nullopt, std::nullopt, 999, 4321), LayoutVatTreatment::nl9,
         {4321, 389, 4710}},
        {"no price", line(300, std::nullopt, std::nullopt), LayoutVatTreatment::nl21, {0, 0, 0}},
        {"override in other case counts as 21", line(100, std::nullopt, 1000, 0, "NL_21"), LayoutVatTreatment::nl0,
         {1000, 210, 1210}},
        {"override nl_0 on a 21 % invoice", line(100, std::nullopt, 1000, 0, "nl_0"), LayoutVatTreatment::nl21,
         {1000, 0, 1000}},
        {"exempt", line(100, std::nullopt, 1000), LayoutVatTreatment::exempt, {1000, 0, 1000}},
    };
    for (const auto& c : cases) EXPECT_EQ(lineAmounts(c.line, c.invoice), c.expected) << c.what;
}

// Keys are matched with their exact case. An unknown or absent key counts as 21 %.
TEST(LineAmounts, TreatmentKeys) {
    EXPECT_EQ(vatTreatmentFromKey(std::string("nl_9")), LayoutVatTreatment::nl9);
    EXPECT_EQ(vatTreatmentFromKey(std::string("exempt")), LayoutVatTreatment::exempt);
    EXPECT_EQ(vatTreatmentFromKey(std::string("verlegd")), LayoutVatTreatment::verlegd);
    EXPECT_EQ(vatTreatmentFromKey(std::string("Verlegd")), LayoutVatTreatment::nl21);
    EXPECT_EQ(vatTreatmentFromKey(std::nullopt), LayoutVatTreatment::nl21);
}

// The lines are deliberately not in the expected order: "nl_0" comes last here but third in the
// result. Lines without a treatment of their own take that of the invoice.
TEST(LineAmounts, GroupsSumPerLineRoundedVatInRateOrder) {
    std::vector<InvoiceLineItem> lines{line(100, std::nullopt, 1999), line(100, std::nullopt, 1999, 0, "nl_9"),
                                       line(100, std::nullopt, 1999), line(100, std::nullopt, 500, 0, "verlegd"),
                                       line(100, std::nullopt, 500, 0, "exempt"), line(100, std::nullopt, 500, 0, "nl_0")};
    auto groups = vatGroups(lines, LayoutVatTreatment::nl21);
    ASSERT_EQ(groups.size(), 5u);
    std::vector<std::string> keys;
    for (const auto& [key, _] : groups) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"nl_21", "nl_9", "nl_0", "verlegd", "exempt"}));
    // 21 % of 1999 is 419.79, rounded to 420 on each of two lines: 840. Rounding the sum of 3998
    // would also give 840, so the case of two halves below is needed to tell the methods apart.
    EXPECT_EQ(groups[0].second, (VatGroup{3998, 840}));
    EXPECT_EQ(groups[1].second, (VatGroup{1999, 180}));
    std::vector<InvoiceLineItem> halves{line(100, std::nullopt, 250), line(100, std::nullopt, 250)};
    // 21 % of 250 is 52.5, rounded to 53 on each line: 106, where the sum of 500 would give 105.
    EXPECT_EQ(vatGroups(halves, LayoutVatTreatment::nl21)[0].second, (VatGroup{500, 106}));
    EXPECT_TRUE(vatGroups({}, LayoutVatTreatment::nl21).empty());
}

TEST(LineAmounts, AmountsBeyondSixtyFourBitsAreReportedNotWrapped) {
    // The quantity is in hundredths, so at 100 cents the net is INT64_MAX itself. Adding 21 % to
    // it can't fit in 64 bits, however wide the intermediate product is.
    EXPECT_THROW(lineAmounts(line(INT64_MAX, std::nullopt, 100), LayoutVatTreatment::nl21), ArithmeticOverflowError);
}

}  // namespace
}  // namespace brevanto
