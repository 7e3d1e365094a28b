/*
 * Checks the rules that score an extracted invoice: whether lines and VAT fit the total, whether
 * date, currency and sender are plausible, and how this becomes a confidence. The single checks
 * are tested first on small hand-built invoices. After them come businessValidationScore, which
 * divides the sum of its parts by seven, and calculateConfidence, which mixes that score with a
 * confidence given by the caller.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Intelligence/ExtractionScoring.hpp"

namespace brevanto {
namespace {

using namespace ExtractionScoring;
using Line = ExtractedInvoiceData::LineItem;
using Vat = ExtractedInvoiceData::VatItem;

// The total is in cents but line and VAT amounts are in euros, so 12100 goes with 100.00 + 21.00.
ExtractedInvoiceData withAmounts(std::optional<std::int64_t> totalCents, std::vector<double> lines,
                                 std::vector<Vat> vat) {
    ExtractedInvoiceData data;
    data.totalAmountCents = totalCents;
    for (double amount : lines) data.lines.push_back(Line{"regel", std::nullopt, std::nullopt, amount});
    data.vatBreakdown = std::move(vat);
    return data;
}

TEST(ExtractionScoring, LinesTotalAndVatConsistency) {
    struct Case {
        const char* name;
        ExtractedInvoiceData data;
        double linesTotal;
        double vat;
    };
    // Lines pass when their sum matches the total with or without VAT, within one per cent but at
    // least one euro: 1000.00 allows 991.00 and not 989.00, while 50.00 allows 49.00. VAT is
    // checked per rate against the sum of the lines, or against total minus VAT if there are none:
    // 50.00 - 4.13 = 45.87, of which 9% is 4.13. Two rates on 50.00 each therefore get 0.7, as 9%
    // of 100.00 is 9.00 and not 4.50.
    const Case cases[] = {
        {"net line plus VAT", withAmounts(12100, {100.00}, {{21, 21.00}}), 1.0, 1.0},
        {"gross line", withAmounts(12100, {121.00}, {{21, 21.00}}), 1.0, 0.7},
        {"nothing to check", withAmounts(5000, {}, {}), 0.6, 0.8},
        {"implied net", withAmounts(5000, {}, {{9, 4.13}}), 1.0, 1.0},
        {"no total", withAmounts(std::nullopt, {50}, {}), 0.0, 0.8},
        {"zero total", withAmounts(0, {}, {}), 0.0, 0.8},
        {"within one per cent", withAmounts(100000, {991.00}, {}), 1.0, 0.8},
        {"beyond one per cent", withAmounts(100000, {989.00}, {}), 0.0, 0.8},
        {"at least one euro", withAmounts(5000, {49.00}, {}), 1.0, 0.8},
        {"just over one euro", withAmounts(5000, {48.99}, {}), 0.0, 0.8},
        {"unknown rate", withAmounts(5000, {}, {{6, 3.00}}), 1.0, 0.4},
        {"unknown rate outweighs wrong amount", withAmounts(12100, {100.00}, {{6, 50.0}, {21, 0.0}}), 0.0, 0.4},
        {"zero rate is not checked", withAmounts(5000, {50.00}, {{0, 7.77}}), 1.0, 1.0},
        {"negative zero rate", withAmounts(5000, {50.00}, {{-0.0, 1.0}}), 1.0, 1.0},
        {"two rates against all lines", withAmounts(11500, {50.00, 50.00}, {{9, 4.50}, {21, 10.50}}), 1.0, 0.7},
        {"VAT tolerance of ten cents", withAmounts(130, {1.00}, {{21, 0.30}}), 1.0, 1.0},
        {"VAT just beyond ten cents", withAmounts(130, {1.00}, {{21, 0.32}}), 1.0, 0.7},
        {"lines off and no VAT", withAmounts(5000, {10.00}, {}), 0.0, 0.8},
        {"lines with VAT still off", withAmounts(5000, {10.00}, {{21, 2.10}}), 0.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesTotalConsistency(c.data, TotalAmountSource::extracted), c.linesTotal) << c.name;
        EXPECT_EQ(vatConsistency(c.data), c.vat) << c.name;
    }
}

TEST(ExtractionScoring, DerivedTotalScoresSixTenthsWhateverTheLines) {
    const auto data = withAmounts(5000, {10.00}, {{21, 99}});
    EXPECT_EQ(linesTotalConsistency(data, TotalAmountSource::derivedFromLines), 0.6);
    // A missing total gives 0.0 even when marked as derived, so that check outranks the fixed 0.6.
    EXPECT_EQ(linesTotalConsistency(withAmounts(std::nullopt, {10}, {}), TotalAmountSource::derivedFromLines), 0.0);
}

TEST(ExtractionScoring, InvoiceDates) {
    // Day, month and year are checked on their own and not against the calendar, so 31-02-2026
    // passes. Years run from 2000 to 2099.
    const std::pair<const char*, bool> cases[] = {
        {"15-03-2026", true},  {"31-02-2026", true},  {"01-01-2000", true},  {"31-12-2099", true},
        {"+1-+3-2026", true},  {"2026-03-15", false}, {"15-3-2026", false},  {"15/03/2026", false},
        {"00-03-2026", false}, {"15-13-2026", false}, {"15-03-1999", false}, {"15-03-2100", false},
        {"1--03-2026", true} /* an empty piece uses no split */, {"15-03-20a6", false}, {"15-03-2026 ", false}, {"", false},
        {"1\u03015-03-2026", false},  // ten characters, but not digits
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidInvoiceDate(std::string(text)), valid) << text;
    EXPECT_FALSE(isValidInvoiceDate(std::nullopt));
}

TEST(ExtractionScoring, Currencies) {
    const std::pair<const char*, bool> cases[] = {
        {"EUR", true}, {"eur", true}, {"Zar", true}, {" EUR", false}, {"EUR ", false},
        {"XYZ", false}, {"", false}, {"\u017Fek", true},  // long s upper-cases to S
    };
    for (const auto& [text, known] : cases) EXPECT_EQ(isKnownCurrency(text), known) << text;
}

// This record still scores 1.1 of the 7 parts, so tests measure a change against its score and not
// against zero.
ExtractedInvoiceData emptyExtraction() {
    ExtractedInvoiceData data;
    data.isInvoice = false;
    data.currency = "XXX";
    return data;
}

TEST(ExtractionScoring, SenderIsTrimmedOfSpacesButNotLineBreaks) {
    const std::pair<std::optional<std::string>, double> cases[] = {
        {std::nullopt, 0.0}, {"", 0.0}, {"   ", 0.0}, {"\t\u00A0\u3000", 0.0}, {"\n", 1.0}, {" Jansen ", 1.0},
    };
    const double baseline = businessValidationScore(emptyExtraction());
    for (const auto& [sender, component] : cases) {
        auto data = emptyExtraction();
        data.senderCompany = sender;
        EXPECT_DOUBLE_EQ(businessValidationScore(data) - baseline, component / 7.0) << sender.value_or("(absent)");
    }
}

TEST(ExtractionScoring, ScoreAndConfidence) {
    const auto empty = emptyExtraction();
    EXPECT_DOUBLE_EQ(businessValidationScore(empty), (0.3 + 0.8) / 7);
    // The given confidence weighs 0.4 and the score 0.6. With a score of 1.1 / 7, about 0.157,
    // that is 0.4 * 0.9 + 0.6 * 0.157 = 0.454.
    EXPECT_NEAR(calculateConfidence(0.9, empty), 0.4542857, 1e-7);
    EXPECT_NEAR(calculateConfidence(0.5, empty), 0.2942857, 1e-7);

    ExtractedInvoiceData full = withAmounts(12100, {100.00}, {{21, 21.00}});
    full.isInvoice = true;
    full.senderCompany = "Fietsenmaker Jansen";
    full.invoiceDate = "15-03-2026";
    full.currency = "EUR";
    EXPECT_EQ(businessValidationScore(full), 1.0);
    EXPECT_DOUBLE_EQ(calculateConfidence(0.9, full), 0.96);
    // The result is held between 0 and 1: 0.4 * 1.5 + 0.6 would be 1.2, and 0.4 * -5 pulls the
    // next one below zero.
    EXPECT_EQ(calculateConfidence(1.5, full), 1.0);
    EXPECT_EQ(calculateConfidence(-5, empty), 0.0);

    // The total component wants more than zero cents.
    auto negative = empty;
    negative.totalAmountCents = -100;
    EXPECT_DOUBLE_EQ(businessValidationScore(negative), businessValidationScore(empty));
}

}  // namespace
}  // namespace brevanto
