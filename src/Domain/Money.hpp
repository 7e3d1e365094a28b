#pragma once
// Integer-cent money and VAT arithmetic of invoice lines.
//
// Money is std::int64_t euro cents, quantities are hundredths (150 = 1.50) and
// rates are whole per cent. Every product, sum and rounded result is checked:
// a value outside the signed 64-bit range throws ArithmeticOverflowError and is
// never returned wrapped or truncated.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Domain/LineMode.hpp"
#include "Domain/VatTreatment.hpp"
#include "Support/Checked.hpp"

namespace brevanto {

// The one rounding rule: floor(value + 0.5). Halves round towards plus
// infinity, negative ones too: 2.5 -> 3, -0.5 -> 0, -1.5 -> -1.
// Throws ArithmeticOverflowError when the result is not finite or leaves the
// 64-bit range.
std::int64_t roundHalfUp(double value);

// The VAT of one line's amount excluding VAT at a rate in whole percents,
// rounded on this line alone: the one rule for a line's VAT.
std::int64_t vatCentsOf(std::int64_t exclCents, int ratePercent);

struct LineTotals {
    std::int64_t exclCents = 0;
    std::int64_t vatCents = 0;
    std::int64_t inclCents = 0;

    bool operator==(const LineTotals&) const = default;
};

struct CalcLine {
    LineMode lineMode = LineMode::fixed;
    std::optional<std::int64_t> quantityHundredths;
    std::optional<std::int64_t> unitPriceCents;
    std::optional<std::int64_t> amountCents;  // used by fixed lines
    std::optional<VatTreatment> vatTreatmentOverride;  // absent: the invoice's treatment

    bool operator==(const CalcLine&) const = default;

    // The line's own treatment when it has one, otherwise the invoice's.
    VatTreatment effectiveTreatment(VatTreatment invoiceVatTreatment) const;
    // The amount excluding VAT, rounded to whole cents.
    std::int64_t exclCents() const;
    // Excl, VAT (rounded on this line alone) and incl of the line.
    LineTotals totals(VatTreatment invoiceVatTreatment) const;
};

struct VatGroupTotals {
    std::int64_t exclCents = 0;
    std::int64_t vatCents = 0;

    bool operator==(const VatGroupTotals&) const = default;

    // Lines grouped by effective treatment, each line's VAT rounded on its own
    // before it is added. Only treatments that occur have an entry.
    static std::map<VatTreatment, VatGroupTotals> byTreatment(const std::vector<CalcLine>& lines,
                                                              VatTreatment invoiceVatTreatment);
};

// The name the totals card uses for VatGroupTotals::byTreatment.
inline std::map<VatTreatment, VatGroupTotals> groupLinesByVat(const std::vector<CalcLine>& lines,
                                                              VatTreatment invoiceVatTreatment) {
    return VatGroupTotals::byTreatment(lines, invoiceVatTreatment);
}

struct BtwCalc {
    // The VAT contained in a VAT-inclusive amount: gross * rate / (100 + rate),
    // rounded half up. Throws ArithmeticOverflowError on overflow and
    // std::invalid_argument for a rate of -100 (no such amount exists).
    static std::int64_t vatPart(std::int64_t grossCents, std::int64_t ratePercent);
};

}  // namespace brevanto
