#pragma once

// The members of the organisation with the open invitations
// ("api/native/v1/members") and one member's detail with sessions and activity.
// Moments stay the text the server sent.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/TeamRoles.hpp"

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One member; identified by userId.
struct NativeTeamMember {
    std::string userId{};
    std::string name{};
    std::string email{};
    std::string role{};
    std::optional<std::string> image{};
    std::optional<std::string> createdAt{};
    std::optional<std::string> lastActive{};

    [[nodiscard]] const std::string& identity() const noexcept { return userId; }

    static const CodingFields<NativeTeamMember>& codingFields();
    friend bool operator==(const NativeTeamMember&, const NativeTeamMember&) = default;
};

// An open invitation; identified by id.
struct NativeTeamInvite {
    std::string id{};
    std::string email{};
    std::optional<std::string> role{};  // shown as "member" when absent
    std::optional<std::string> createdAt{};
    std::string expiresAt{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }
    // The role the pane shows: the offered role, or "member" when there is none.
    [[nodiscard]] std::string_view shownRole() const noexcept;

    static const CodingFields<NativeTeamInvite>& codingFields();
    friend bool operator==(const NativeTeamInvite&, const NativeTeamInvite&) = default;
};

struct NativeTeam {
    std::vector<NativeTeamMember> members{};
    std::vector<NativeTeamInvite> invites{};
    std::string callerUserId{};
    std::optional<std::string> callerRole{};
    bool callerIsAdmin = false;

    static const CodingFields<NativeTeam>& codingFields();
    friend bool operator==(const NativeTeam&, const NativeTeam&) = default;
};

// One active sign-in session of a member; identified by id.
struct NativeMemberSession {
    std::string id{};
    std::optional<std::string> ipAddress{};
    std::optional<std::string> userAgent{};
    std::string createdAt{};
    std::string expiresAt{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeMemberSession>& codingFields();
    friend bool operator==(const NativeMemberSession&, const NativeMemberSession&) = default;
};

// One entry of a member's activity; identified by id.
struct NativeMemberActivity {
    std::string id{};
    std::string timestamp{};
    std::string action{};
    std::string entityType{};
    std::string entityId{};
    std::optional<std::string> ipAddress{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeMemberActivity>& codingFields();
    friend bool operator==(const NativeMemberActivity&, const NativeMemberActivity&) = default;
};

struct NativeMemberDetail {
    // Unlike NativeTeamMember, every member of the profile is required.
    struct Profile {
        std::string userId{};
        std::string name{};
        std::string email{};
        std::string role{};
        std::string createdAt{};

        static const CodingFields<Profile>& codingFields();
        friend bool operator==(const Profile&, const Profile&) = default;
    };

    Profile profile{};
    std::vector<NativeMemberSession> sessions{};
    std::vector<NativeMemberActivity> activity{};

    static const CodingFields<NativeMemberDetail>& codingFields();
    friend bool operator==(const NativeMemberDetail&, const NativeMemberDetail&) = default;
};

// The role codes and their labels: Domain/TeamRoles.hpp.

namespace TeamTexts {
inline constexpr std::string_view membersTitle = "Teamleden";
inline constexpr std::string_view invitesTitle = "Uitstaande uitnodigingen";
inline constexpr std::string_view inviteSentPrefix = " · Verstuurd op ";
inline constexpr std::string_view adminActionsTitle = "Beheerdersacties";
inline constexpr std::string_view memberSinceLabel = "Lid sinds";
inline constexpr std::string_view sessionsTitle = "Actieve sessies";
inline constexpr std::string_view noSessions = "Geen actieve sessies";
inline constexpr std::string_view activityTitle = "Activiteitslog";
inline constexpr std::string_view noActivity = "Geen activiteit gevonden";
inline constexpr std::string_view signedInPrefix = " — Aangemeld op ";
inline constexpr std::string_view unknownAddress = "onbekend";
inline constexpr std::string_view unknownDevice = "Onbekend apparaat";
inline constexpr std::string_view loadFailed = "Laden is niet gelukt. Controleer je verbinding.";
}  // namespace TeamTexts

}  // namespace brevanto
