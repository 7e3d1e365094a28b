/*
 * Turns member, invitation and session data into the texts and yes/no answers of the team screens.
 * The functions keep no state and need no order of calls; they work from their arguments and the
 * TeamRoles table. A role text is first narrowed to one code, by comma pieces or by substring, and
 * labelOf then looks up the label for that code. Date texts of members and invitations both pass
 * through orgDateOrText, so they fall back in the same way.
 */
#include "Screens/Team/TeamRules.hpp"

#include "App/ActionErrorMessage.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Domain/TeamRoles.hpp"
#include "Domain/TextTrim.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::team {

std::vector<std::pair<std::string, std::string>> assignableRoles() {
    std::vector<std::pair<std::string, std::string>> roles;
    for (const auto& role : TeamRoles::pickable()) roles.emplace_back(role.code, role.label);
    return roles;
}

namespace {

std::string labelOf(const std::string& code) { return std::string(TeamRoles::label(code)); }

}  // namespace

std::string listPrimaryRole(const std::string& roleText) {
    std::vector<std::string_view> pieces;
    std::string_view rest(roleText);
    while (true) {
        const auto comma = rest.find(',');
        // At the last piece comma is npos, and substr then takes everything that is left. "a, b"
        // gives "a" and " b", and the second is trimmed before the comparison.
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) pieces.push_back(trimmedSpaces(piece));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // The table is the outer loop, so its order decides which role wins, not the order in the
    // text.
    for (const auto& role : TeamRoles::all) {
        for (std::string_view piece : pieces) {
            if (piece == role.code) return std::string(role.code);
        }
    }
    return roleText;
}

std::string listRoleLabel(const std::string& roleText) { return labelOf(listPrimaryRole(roleText)); }

std::string substringPrimaryRole(const std::string& roleText) {
    // A code inside a longer word counts here too, while listPrimaryRole wants a whole piece, so
    // the two can differ for one text.
    for (const auto& role : TeamRoles::all) {
        if (roleText.find(role.code) != std::string::npos) return std::string(role.code);
    }
    return roleText;
}

std::string substringRoleLabel(const std::string& roleText) { return labelOf(substringPrimaryRole(roleText)); }

bool canEdit(const NativeTeamMember& member, const std::optional<NativeTeam>& team) {
    // The test on team comes first because the later ones dereference it; without a team nobody
    // can be edited.
    return team && team->callerIsAdmin && member.role != "owner" && member.userId != team->callerUserId;
}

bool canSendInvite(bool inviting, const QString& firstName, const QString& lastName, const QString& email) {
    if (inviting) return false;
    return !isBlank(firstName.toStdString()) && !isBlank(lastName.toStdString()) &&
           trimSpaces(email.toStdString()).find('@') != std::string::npos;
}

QString displayName(const NativeTeamMember& member) {
    return QString::fromStdString(member.name.empty() ? member.email : member.name);
}

namespace {

QString orgDateOrText(const std::string& text, const std::optional<std::string>& dateFormat) {
    // Text that does not parse as a date is shown as it came, not dropped.
    if (const auto moment = ui::BrevantoFormat::parseWireDate(text)) {
        return ui::BrevantoFormat::date(*moment, dateFormat ? std::optional<std::string_view>(*dateFormat) : std::nullopt);
    }
    return QString::fromStdString(text);
}

}  // namespace

QString lastActiveText(const NativeTeamMember& member, const std::optional<std::string>& dateFormat) {
    if (!member.lastActive) return QStringLiteral("\u2014");
    return orgDateOrText(*member.lastActive, dateFormat);
}

// Without a name, displayName already shows the e-mail address, so this line leaves it out and may
// be absent altogether.
std::optional<QString> memberSubtitle(const NativeTeamMember& member, bool compact, const QString& lastActive) {
    if (!member.name.empty()) {
        const QString email = QString::fromStdString(member.email);
        return compact ? email + QStringLiteral(" \u00B7 ") + lastActive : email;
    }
    if (compact) return lastActive;
    return std::nullopt;
}

QString inviteSubtitle(const NativeTeamInvite& invite, const std::optional<std::string>& dateFormat) {
    // An invitation without a role is labelled with the default invite role.
    QString text = QString::fromStdString(listRoleLabel(invite.role.value_or(std::string(TeamRoles::defaultInviteRole))));
    if (invite.createdAt) text += QStringLiteral(" \u00B7 Verstuurd op ") + orgDateOrText(*invite.createdAt, dateFormat);
    return text;
}

QString listActionErrorMessage(const std::exception_ptr& error) {
    return actionErrorMessage(error, QStringLiteral("Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw."));
}

QString memberActionErrorMessage(const std::exception_ptr& error) {
    return actionErrorMessage(error, QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw."));
}

QString deviceLabel(const std::optional<std::string>& userAgent) {
    if (!userAgent) return QStringLiteral("Onbekend apparaat");
    const auto has = [&](const char* part) { return userAgent->find(part) != std::string::npos; };
    // The order and the exclusions matter because browsers name each other: an Edge text holds
    // "Chrome", "Safari" and "Edg", so it must fail the Chrome and Safari tests to reach its own.
    if (has("Chrome") && !has("Edg")) return QStringLiteral("Chrome");
    if (has("Firefox")) return QStringLiteral("Firefox");
    if (has("Safari") && !has("Chrome")) return QStringLiteral("Safari");
    if (has("Edg")) return QStringLiteral("Edge");
    if (has("Opera") || has("OPR")) return QStringLiteral("Opera");
    return QStringLiteral("Browser");
}

}  // namespace brevanto::team
