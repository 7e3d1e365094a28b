#pragma once
// How VAT applies to an invoice or to one of its lines.
#include <array>

#include "Domain/RawValue.hpp"

namespace brevanto {

enum class VatTreatment {
    nl21,     // "nl_21", 21 %
    nl9,      // "nl_9", 9 %
    nl0,      // "nl_0", 0 %
    verlegd,  // "verlegd", reverse charge, 0 %
};

template <>
struct RawValues<VatTreatment> {
    static constexpr std::array<RawCase<VatTreatment>, 4> cases{{
        {VatTreatment::nl21, "nl_21"},
        {VatTreatment::nl9, "nl_9"},
        {VatTreatment::nl0, "nl_0"},
        {VatTreatment::verlegd, "verlegd"},
    }};
};

// The VAT rate of a treatment in whole per cent.
constexpr int ratePercent(VatTreatment treatment) {
    switch (treatment) {
        case VatTreatment::nl21: return 21;
        case VatTreatment::nl9: return 9;
        case VatTreatment::nl0:
        case VatTreatment::verlegd: return 0;
    }
    return 0;
}

}  // namespace brevanto
