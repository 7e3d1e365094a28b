#pragma once
// How an invoice line's amount is formed.
#include <array>

#include "Domain/RawValue.hpp"

namespace brevanto {

enum class LineMode {
    hoursRate,  // "hours_rate": hours times an hourly rate
    qtyPrice,   // "qty_price": quantity times a unit price
    fixed,      // "fixed": a fixed amount
};

template <>
struct RawValues<LineMode> {
    static constexpr std::array<RawCase<LineMode>, 3> cases{{
        {LineMode::hoursRate, "hours_rate"},
        {LineMode::qtyPrice, "qty_price"},
        {LineMode::fixed, "fixed"},
    }};
};

}  // namespace brevanto
