/*
 * Binds a day off to its JSON keys and turns its type code into a Dutch label. The match is exact,
 * so "Ziek" with a capital gives "Vrij", as an unknown code does.
 */
#include "APIClient/ScheduleDayOffModels.hpp"

namespace brevanto {

const CodingFields<NativeDayOff>& NativeDayOff::codingFields() {
    static const CodingFields<NativeDayOff> fields{
        field::required<&NativeDayOff::id>("id"),
        field::required<&NativeDayOff::scheduleId>("scheduleId"),
        field::required<&NativeDayOff::date>("date"),
        field::required<&NativeDayOff::type>("type"),
        field::required<&NativeDayOff::createdAt>("createdAt"),
    };
    return fields;
}


std::string_view NativeDayOff::typeLabel() const noexcept {
    if (type == "vakantie") return "Vakantie";
    if (type == "ziek") return "Ziekteverzuim";
    return "Vrij";
}

}  // namespace brevanto
