#pragma once
// The amounts the layout engine prints, computed from the lines it is given:
// one line's amount excluding VAT, its VAT and the sum, and the lines summed
// per VAT treatment. Whole cents; every division by 100 rounds half up
// (floor(x + 0.5)); VAT is rounded per line and then summed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Layout/InvoiceDocument.hpp"

namespace brevanto {

enum class LayoutVatTreatment { nl21, nl9, nl0, verlegd, exempt };

template <>
struct RawValues<LayoutVatTreatment> {
    static constexpr std::array<RawCase<LayoutVatTreatment>, 5> cases{{
        {LayoutVatTreatment::nl21, "nl_21"},
        {LayoutVatTreatment::nl9, "nl_9"},
        {LayoutVatTreatment::nl0, "nl_0"},
        {LayoutVatTreatment::verlegd, "verlegd"},
        {LayoutVatTreatment::exempt, "exempt"},
    }};
};

// 21, 9, or 0 for the other treatments.
int ratePercent(LayoutVatTreatment treatment);

// The exact key's treatment; no key, or any other text, gives nl21.
LayoutVatTreatment vatTreatmentFromKey(const std::optional<std::string>& key);

struct LineAmounts {
    std::int64_t exclCents = 0;
    std::int64_t vatCents = 0;
    std::int64_t inclCents = 0;
    friend bool operator==(const LineAmounts&, const LineAmounts&) = default;
};

struct VatGroup {
    std::int64_t exclCents = 0;
    std::int64_t vatCents = 0;
    friend bool operator==(const VatGroup&, const VatGroup&) = default;
};

// A line priced by the hour (hours set), by quantity (quantity set) or fixed
// (its stored subtotal). Throws ArithmeticOverflowError when an amount leaves
// the 64-bit range.
LineAmounts lineAmounts(const InvoiceLineItem& line, LayoutVatTreatment invoiceTreatment);

// One (treatment key, sums) pair per treatment that occurs, in the order
// 21 %, 9 %, 0 %, reverse charge, exempt (the order of LayoutVatTreatment).
std::vector<std::pair<std::string, VatGroup>> vatGroups(const std::vector<InvoiceLineItem>& lines,
                                                        LayoutVatTreatment invoiceTreatment);

}  // namespace brevanto
