/*
 * Sums invoice lines for display from the domain's per-treatment groups, so the subtotal and total
 * always agree with the rows.
 */
#include "UI/TotalsBreakdown.hpp"

#include "Domain/RawValue.hpp"
#include "Support/Checked.hpp"

namespace brevanto::ui {

std::string_view nlLabel(VatTreatment treatment) {
    switch (treatment) {
        case VatTreatment::nl21: return "BTW 21%";
        case VatTreatment::nl9: return "BTW 9%";
        case VatTreatment::nl0: return "BTW 0%";
        case VatTreatment::verlegd: return "BTW verlegd";
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

TotalsBreakdown TotalsBreakdown::from(const std::vector<CalcLine>& lines, VatTreatment invoiceVatTreatment) {
    const auto groups = groupLinesByVat(lines, invoiceVatTreatment);
    TotalsBreakdown result;
    std::int64_t vat = 0;
    // Walking the treatments instead of the groups gives the rows the enum's order.
    for (const VatTreatment treatment : allCases<VatTreatment>()) {
        const auto found = groups.find(treatment);
        if (found == groups.end()) continue;
        result.vatRows.push_back({treatment, found->second.exclCents, found->second.vatCents});
        result.subtotalCents = checkedAdd(result.subtotalCents, found->second.exclCents);
        vat = checkedAdd(vat, found->second.vatCents);
    }
    // Groups of 10000 + 2100 and 5000 + 450 cents give 15000 + 2550 = 17550.
    result.totalCents = checkedAdd(result.subtotalCents, vat);
    return result;
}

}  // namespace brevanto::ui
