#pragma once
// The roles a member of an organisation can have, with the Dutch labels every
// screen shows for them (team list, role picker, organisation switcher).
#include <array>
#include <string_view>
#include <vector>

namespace brevanto {

// The role codes of "role" and "callerRole", in order, with their labels.
namespace TeamRoles {

struct Role {
    std::string_view code;
    std::string_view label;
};

inline constexpr std::array<Role, 6> all{{
    {"owner", "Eigenaar"},
    {"admin", "Beheerder"},
    {"finance", "Financiën"},
    {"accountant", "Accountant"},
    {"member", "Medewerker"},
    {"viewer", "Alleen lezen"},
}};

inline constexpr std::string_view owner = "owner";
// An invitation without a role is shown with this one.
inline constexpr std::string_view defaultInviteRole = "member";

// The label of a known role code; any other code as it comes.
[[nodiscard]] std::string_view label(std::string_view code) noexcept;
// The roles the role picker offers: every role but "owner", in order.
[[nodiscard]] std::vector<Role> pickable();

}  // namespace TeamRoles

}  // namespace brevanto
