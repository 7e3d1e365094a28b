#pragma once

// The days off of a recurring invoice schedule
// ("api/native/v1/schedules/<id>/days-off"): days its automatic invoicing leaves out.

#include <string>
#include <string_view>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// Identified by id; every member is required text.
struct NativeDayOff {
    std::string id{};
    std::string scheduleId{};
    std::string date{};  // "yyyy-MM-dd"
    std::string type{};  // "vakantie", "ziek", "vrij" or another code
    std::string createdAt{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }
    // "Vakantie" for "vakantie", "Ziekteverzuim" for "ziek", "Vrij" for any other type.
    [[nodiscard]] std::string_view typeLabel() const noexcept;

    static const CodingFields<NativeDayOff>& codingFields();
    friend bool operator==(const NativeDayOff&, const NativeDayOff&) = default;
};

}  // namespace brevanto
