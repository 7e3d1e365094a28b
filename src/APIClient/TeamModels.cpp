/*
 * Maps the team records to and from their JSON keys, and picks the role text to show for an
 * invitation. Each record supplies one table that ties a data member to its key and marks it
 * required or optional, in step with whether the member is a std::optional. The team and member
 * detail records contain lists of other records, which have tables of their own here. The tables
 * are built on first use and shared from then on, and nothing changes them afterwards.
 */
#include "APIClient/TeamModels.hpp"

namespace brevanto {

// The data member is a template argument, so renaming it without updating the table stops the
// build. The key is plain text that the compiler cannot check, and a change to it changes the JSON
// format.
const CodingFields<NativeTeamMember>& NativeTeamMember::codingFields() {
    // A function-local static is initialised once, even when several threads arrive together, so
    // the returned reference stays valid for later callers.
    static const CodingFields<NativeTeamMember> fields{
        field::required<&NativeTeamMember::userId>("userId"),
        field::required<&NativeTeamMember::name>("name"),
        field::required<&NativeTeamMember::email>("email"),
        field::required<&NativeTeamMember::role>("role"),
        field::optional<&NativeTeamMember::image>("image"),
        field::optional<&NativeTeamMember::createdAt>("createdAt"),
        field::optional<&NativeTeamMember::lastActive>("lastActive"),
    };
    return fields;
}

// The role may be absent, and shownRole covers that case; the expiry is required although the
// creation moment is not.
const CodingFields<NativeTeamInvite>& NativeTeamInvite::codingFields() {
    static const CodingFields<NativeTeamInvite> fields{
        field::required<&NativeTeamInvite::id>("id"),
        field::required<&NativeTeamInvite::email>("email"),
        field::optional<&NativeTeamInvite::role>("role"),
        field::optional<&NativeTeamInvite::createdAt>("createdAt"),
        field::required<&NativeTeamInvite::expiresAt>("expiresAt"),
    };
    return fields;
}

// The caller's role is optional while callerIsAdmin is required, so code that needs a definite
// answer can read the flag.
const CodingFields<NativeTeam>& NativeTeam::codingFields() {
    static const CodingFields<NativeTeam> fields{
        field::required<&NativeTeam::members>("members"),
        field::required<&NativeTeam::invites>("invites"),
        field::required<&NativeTeam::callerUserId>("callerUserId"),
        field::optional<&NativeTeam::callerRole>("callerRole"),
        field::required<&NativeTeam::callerIsAdmin>("callerIsAdmin"),
    };
    return fields;
}

const CodingFields<NativeMemberSession>& NativeMemberSession::codingFields() {
    static const CodingFields<NativeMemberSession> fields{
        field::required<&NativeMemberSession::id>("id"),
        field::optional<&NativeMemberSession::ipAddress>("ipAddress"),
        field::optional<&NativeMemberSession::userAgent>("userAgent"),
        field::required<&NativeMemberSession::createdAt>("createdAt"),
        field::required<&NativeMemberSession::expiresAt>("expiresAt"),
    };
    return fields;
}

const CodingFields<NativeMemberActivity>& NativeMemberActivity::codingFields() {
    static const CodingFields<NativeMemberActivity> fields{
        field::required<&NativeMemberActivity::id>("id"),
        field::required<&NativeMemberActivity::timestamp>("timestamp"),
        field::required<&NativeMemberActivity::action>("action"),
        field::required<&NativeMemberActivity::entityType>("entityType"),
        field::required<&NativeMemberActivity::entityId>("entityId"),
        field::optional<&NativeMemberActivity::ipAddress>("ipAddress"),
    };
    return fields;
}

// Here createdAt is required, unlike in NativeTeamMember, so the two tables cannot be swapped even
// though their keys overlap.
const CodingFields<NativeMemberDetail::Profile>& NativeMemberDetail::Profile::codingFields() {
    static const CodingFields<NativeMemberDetail::Profile> fields{
        field::required<&NativeMemberDetail::Profile::userId>("userId"),
        field::required<&NativeMemberDetail::Profile::name>("name"),
        field::required<&NativeMemberDetail::Profile::email>("email"),
        field::required<&NativeMemberDetail::Profile::role>("role"),
        field::required<&NativeMemberDetail::Profile::createdAt>("createdAt"),
    };
    return fields;
}

const CodingFields<NativeMemberDetail>& NativeMemberDetail::codingFields() {
    static const CodingFields<NativeMemberDetail> fields{
        field::required<&NativeMemberDetail::profile>("profile"),
        field::required<&NativeMemberDetail::sessions>("sessions"),
        field::required<&NativeMemberDetail::activity>("activity"),
    };
    return fields;
}


// The view points into this record's own role when there is one, so it must not outlive the record
// or a change to that role. Only an absent role gives the default: a role of "admin" is returned
// as "admin", and a present but empty role stays empty.
std::string_view NativeTeamInvite::shownRole() const noexcept {
    return role ? std::string_view(*role) : TeamRoles::defaultInviteRole;
}



}  // namespace brevanto
