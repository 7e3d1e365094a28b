#pragma once
// How the team pane reads the server's member and invitation records: the
// two readings of a role text (a comma list for the rows, a substring test
// for the member page), who may be edited, when an invitation may be sent,
// the rows' second lines and the Dutch text of a failed action.
#include <QString>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "APIClient/TeamModels.hpp"

namespace brevanto::team {

// The roles an administrator can give, in order (never "owner").
std::vector<std::pair<std::string, std::string>> assignableRoles();

// The list reading: the first code (by precedence) equal to a trimmed comma
// piece, or the text unchanged.
std::string listPrimaryRole(const std::string& roleText);
std::string listRoleLabel(const std::string& roleText);
// The substring reading of the member page: the first code the text contains.
std::string substringPrimaryRole(const std::string& roleText);
std::string substringRoleLabel(const std::string& roleText);

// An administrator, a member whose role text is not exactly "owner", and not the caller.
bool canEdit(const NativeTeamMember& member, const std::optional<NativeTeam>& team);
// First and last name not blank and an "@" in the e-mail address, after trimming.
bool canSendInvite(bool inviting, const QString& firstName, const QString& lastName, const QString& email);

QString displayName(const NativeTeamMember& member);
// "—" when absent; the organisation's date when it reads as a moment; else the text.
QString lastActiveText(const NativeTeamMember& member, const std::optional<std::string>& dateFormat);
std::optional<QString> memberSubtitle(const NativeTeamMember& member, bool compact, const QString& lastActive);
// The role label, then " · Verstuurd op " and the sending date when known.
QString inviteSubtitle(const NativeTeamInvite& invite, const std::optional<std::string>& dateFormat);

// The sentence for a failed action of the team list (the integrations' texts).
QString listActionErrorMessage(const std::exception_ptr& error);
// The same for the member page, with its own rate-limit sentence.
QString memberActionErrorMessage(const std::exception_ptr& error);

// The browser of a session's user agent ("Chrome", "Edge", ..., "Onbekend apparaat").
QString deviceLabel(const std::optional<std::string>& userAgent);

}  // namespace brevanto::team
