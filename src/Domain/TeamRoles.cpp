/*
 * Looks up role labels and filters the role table for the picker.
 */
#include "Domain/TeamRoles.hpp"

namespace brevanto {

namespace TeamRoles {

std::string_view label(std::string_view code) noexcept {
    for (const auto& role : all) {
        if (role.code == code) return role.label;
    }
    // This view points into the caller's text and lives no longer than that.
    return code;
}

std::vector<Role> pickable() {
    std::vector<Role> out;
    for (const auto& role : all) {
        if (role.code != owner) out.push_back(role);
    }
    return out;
}

}  // namespace TeamRoles

}  // namespace brevanto
