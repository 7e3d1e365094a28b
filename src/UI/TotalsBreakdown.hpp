#pragma once
// The money summary of a set of invoice lines: subtotal excluding VAT, one row
// per VAT treatment in use and the total including VAT. Plain values, computed
// with the domain's line rules (each line's VAT rounded on its own).
#include <cstdint>
#include <string_view>
#include <vector>

#include "Domain/Money.hpp"
#include "Domain/VatTreatment.hpp"

namespace brevanto::ui {

// "BTW 21%", "BTW 9%", "BTW 0%", "BTW verlegd".
std::string_view nlLabel(VatTreatment treatment);

struct TotalsBreakdown {
    struct VatRow {
        VatTreatment treatment = VatTreatment::nl21;
        std::int64_t exclCents = 0;
        std::int64_t vatCents = 0;

        bool operator==(const VatRow&) const = default;
    };

    std::int64_t subtotalCents = 0;
    std::vector<VatRow> vatRows;  // in treatment order nl21, nl9, nl0, verlegd
    std::int64_t totalCents = 0;

    bool operator==(const TotalsBreakdown&) const = default;

    // Lines grouped by their effective treatment; a treatment no line uses has
    // no row. Throws ArithmeticOverflowError when a sum leaves 64 bits.
    static TotalsBreakdown from(const std::vector<CalcLine>& lines, VatTreatment invoiceVatTreatment);
};

}  // namespace brevanto::ui
