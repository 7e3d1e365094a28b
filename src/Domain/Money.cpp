/*
 * Works out line amounts, VAT and group totals in integer cents. A line first yields its amount
 * excluding VAT, VAT is taken from that already rounded amount, and both are then summed. Products
 * and sums go through the checked helpers, and fractions pass through a double into roundHalfUp,
 * which guards the way back to an integer.
 */
#include "Domain/Money.hpp"

#include <cmath>
#include <stdexcept>

namespace brevanto {

namespace {

// 2^63 as a double; every double below it in magnitude (and -2^63 itself) fits.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

std::int64_t vatCentsOf(std::int64_t exclCents, int ratePercent) {
    return roundHalfUp(static_cast<double>(checkedMul(exclCents, std::int64_t{ratePercent})) / 100.0);
}

std::int64_t roundHalfUp(double value) {
    const double rounded = std::floor(value + 0.5);
    // The test must precede the cast, because converting NaN or an out-of-range double to an
    // integer is undefined. The upper bound is exclusive since 2^63 itself does not fit.
    if (!std::isfinite(rounded) || rounded < -kTwoTo63 || rounded >= kTwoTo63) {
        throw ArithmeticOverflowError();
    }
    return static_cast<std::int64_t>(rounded);
}

VatTreatment CalcLine::effectiveTreatment(VatTreatment invoiceVatTreatment) const {
    return vatTreatmentOverride.value_or(invoiceVatTreatment);
}

std::int64_t CalcLine::exclCents() const {
    if (lineMode == LineMode::fixed) return amountCents.value_or(0);
    // Hundredths times cents gives hundredths of a cent: 150 * 8500 = 1275000, so 12750 cents. An
    // absent factor counts as 0.
    const std::int64_t product = checkedMul(quantityHundredths.value_or(0), unitPriceCents.value_or(0));
    return roundHalfUp(static_cast<double>(product) / 100.0);
}

LineTotals CalcLine::totals(VatTreatment invoiceVatTreatment) const {
    const std::int64_t excl = exclCents();
    const std::int64_t vat = vatCentsOf(excl, ratePercent(effectiveTreatment(invoiceVatTreatment)));
    return LineTotals{excl, vat, checkedAdd(excl, vat)};
}

std::map<VatTreatment, VatGroupTotals> VatGroupTotals::byTreatment(const std::vector<CalcLine>& lines,
                                                                   VatTreatment invoiceVatTreatment) {
    std::map<VatTreatment, VatGroupTotals> groups;
    for (const CalcLine& line : lines) {
        const VatTreatment treatment = line.effectiveTreatment(invoiceVatTreatment);
        const std::int64_t excl = line.exclCents();
        const std::int64_t vat = vatCentsOf(excl, ratePercent(treatment));
        // A new entry starts at zero. Two lines of 1050 at 21 % add 221 each, 442 together, where
        // their sum of 2100 would give 441.
        VatGroupTotals& group = groups[treatment];
        group.exclCents = checkedAdd(group.exclCents, excl);
        group.vatCents = checkedAdd(group.vatCents, vat);
    }
    return groups;
}

std::int64_t BtwCalc::vatPart(std::int64_t grossCents, std::int64_t ratePercent) {
    const std::int64_t divisor = checkedAdd(100, ratePercent);
    if (divisor == 0) throw std::invalid_argument("BtwCalc::vatPart: a rate of -100 % has no VAT part");
    const std::int64_t product = checkedMul(grossCents, ratePercent);
    return roundHalfUp(static_cast<double>(product) / static_cast<double>(divisor));
}

}  // namespace brevanto
