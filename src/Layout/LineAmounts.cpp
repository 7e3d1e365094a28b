/*
 * Turns invoice lines into whole-cent amounts for the layout and sums them per VAT treatment.
 * lineAmounts and vatGroups both settle a line's treatment first, the line's own override before
 * the invoice's, and then run the same line arithmetic, so a line and its share in a group total
 * agree. The groups are keyed by the treatment enum, whose declaration order becomes the output
 * order.
 */
#include "Layout/LineAmounts.hpp"

#include <map>

#include "Domain/Money.hpp"

namespace brevanto {

int ratePercent(LayoutVatTreatment treatment) {
    // The domain's rates; "exempt", which only documents carry, has no VAT.
    const std::optional<VatTreatment> domain = fromRaw<VatTreatment>(raw(treatment));
    return domain ? ratePercent(*domain) : 0;
}

LayoutVatTreatment vatTreatmentFromKey(const std::optional<std::string>& key) {
    if (!key) return LayoutVatTreatment::nl21;
    return fromRaw<LayoutVatTreatment>(*key).value_or(LayoutVatTreatment::nl21);
}

namespace {

LayoutVatTreatment lineTreatment(const InvoiceLineItem& line, LayoutVatTreatment invoiceTreatment) {
    // An override with an unknown key yields nl21, not the invoice's treatment.
    return line.vatTreatmentOverride ? vatTreatmentFromKey(line.vatTreatmentOverride) : invoiceTreatment;
}

// The domain's line arithmetic under the layout's rule for choosing the mode.
LineAmounts computeLine(const InvoiceLineItem& line, LayoutVatTreatment treatment) {
    std::int64_t excl;
    if (!line.hoursHundredths && !line.quantityHundredths) {
        excl = line.subtotalExVatCents;
    } else {
        CalcLine calc;
        calc.lineMode = LineMode::qtyPrice;
        // Quantity wins when a line carries both quantity and hours; a missing unit price counts
        // as 0 cents.
        calc.quantityHundredths = line.quantityHundredths ? line.quantityHundredths : line.hoursHundredths;
        calc.unitPriceCents = line.unitPriceCents.value_or(0);
        excl = calc.exclCents();
    }
    // VAT is taken from the amount in whole cents: 1050 cents at 21 % is 220.5, so 221 VAT and
    // 1271 in total.
    const std::int64_t vat = vatCentsOf(excl, ratePercent(treatment));
    return LineAmounts{excl, vat, checkedAdd(excl, vat)};
}

}  // namespace

LineAmounts lineAmounts(const InvoiceLineItem& line, LayoutVatTreatment invoiceTreatment) {
    return computeLine(line, lineTreatment(line, invoiceTreatment));
}

std::vector<std::pair<std::string, VatGroup>> vatGroups(const std::vector<InvoiceLineItem>& lines,
                                                        LayoutVatTreatment invoiceTreatment) {
    // In the order of the treatments: 21 %, 9 %, 0 %, reverse charge, exempt.
    std::map<LayoutVatTreatment, VatGroup> groups;
    for (const auto& line : lines) {
        auto treatment = lineTreatment(line, invoiceTreatment);
        auto amounts = computeLine(line, treatment);
        // The first line of a treatment creates its group with zero sums.
        auto& group = groups[treatment];
        group.exclCents = checkedAdd(group.exclCents, amounts.exclCents);
        group.vatCents = checkedAdd(group.vatCents, amounts.vatCents);
    }
    std::vector<std::pair<std::string, VatGroup>> ordered;
    ordered.reserve(groups.size());
    for (const auto& [treatment, sums] : groups) ordered.emplace_back(std::string(raw(treatment)), sums);
    return ordered;
}

}  // namespace brevanto
