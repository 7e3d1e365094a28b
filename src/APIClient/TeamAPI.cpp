// The team member calls (TeamAPI).
#include "APIClient/PathSegment.hpp"
#include "APIClient/TeamAPI.hpp"
#include "APIClient/TeamModels.hpp"

namespace brevanto {

namespace {
// Each path in this namespace's calls grows from this prefix, so changing it moves the invitation
// routes along with the member routes.
constexpr std::string_view kMembers = "api/native/v1/members";

// The id is encoded as a single path segment, while the suffix is appended as it stands so that
// its slashes still separate segments. A caller that puts another id into the suffix must encode
// that id first, as revokeMemberSession does. For the id "u1" and the suffix "/name" the result is
// "api/native/v1/members/u1/name".
std::string memberPath(const std::string& userId, std::string_view suffix = {}) {
    return std::string(kMembers) + "/" + PathSegment::encode(userId) + std::string(suffix);
}

// The fixed "invites" segment keeps invitation ids apart from user ids, which memberPath places
// directly after the prefix.
std::string invitePath(const std::string& inviteId, std::string_view suffix = {}) {
    return std::string(kMembers) + "/invites/" + PathSegment::encode(inviteId) + std::string(suffix);
}

// The pairs refer to the caller's strings instead of holding their own, so pass std::string
// variables that outlive the call. A literal given as a value could leave a reference to a
// temporary that is already gone.
JSONValue textObject(std::initializer_list<std::pair<std::string_view, const std::string&>> entries) {
    JSONValue::Object object;
    for (const auto& [key, value] : entries) object.emplace(std::string(key), value);
    return JSONValue(std::move(object));
}
}  // namespace

NativeTeam TeamAPI::fetchTeam(std::stop_token stop) const {
    return client_->get<NativeTeam>(client_->makeRequest("GET", kMembers), true, stop);
}

// The unnamed SessionWork argument is not read here; it makes the caller hold such a value before
// it can start a call that changes something. The two fetch calls do without it.
void TeamAPI::inviteMember(SessionWork, const std::string& email, const std::string& role, const std::string& firstName,
                           const std::string& lastName, std::stop_token stop) const {
    // An empty name still goes out under its key, because textObject leaves no entry out.
    const auto body = textObject({{"email", email}, {"role", role}, {"firstName", firstName}, {"lastName", lastName}});
    client_->performWithoutResult(client_->makeJSONRequest("POST", std::string(kMembers) + "/invite", body), stop);
}

NativeMemberDetail TeamAPI::fetchMemberDetail(const std::string& userId, std::stop_token stop) const {
    return client_->get<NativeMemberDetail>(client_->makeRequest("GET", memberPath(userId)), true, stop);
}

// The name has a route of its own below the member, whereas updateMemberRole patches the member
// path itself.
void TeamAPI::renameMember(SessionWork, const std::string& userId, const std::string& name, std::stop_token stop) const {
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", memberPath(userId, "/name"), textObject({{"name", name}})), stop);
}

void TeamAPI::resetMemberPassword(SessionWork, const std::string& userId, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("POST", memberPath(userId, "/reset-password")), stop);
}

void TeamAPI::revokeMemberSessions(SessionWork, const std::string& userId, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("POST", memberPath(userId, "/revoke-sessions")), stop);
}

void TeamAPI::revokeMemberSession(SessionWork, const std::string& userId, const std::string& sessionId, std::stop_token stop) const {
    // The session id is encoded here because memberPath does not encode its suffix. The joined
    // suffix is a temporary that lives until the end of this statement, by which time memberPath
    // has built its own string from it.
    const auto path = memberPath(userId, "/sessions/" + PathSegment::encode(sessionId) + "/revoke");
    client_->performWithoutResult(client_->makeRequest("POST", path), stop);
}

void TeamAPI::updateMemberRole(SessionWork, const std::string& userId, const std::string& role, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeJSONRequest("PATCH", memberPath(userId), textObject({{"role", role}})),
                                  stop);
}

// Shares its path with fetchMemberDetail and updateMemberRole; the HTTP method alone makes it a
// removal.
void TeamAPI::removeMember(SessionWork, const std::string& userId, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", memberPath(userId)), stop);
}

void TeamAPI::resendMemberInvite(SessionWork, const std::string& inviteId, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("POST", invitePath(inviteId, "/resend")), stop);
}

// Takes the invitation's id, not a user id; the resend call differs by its method and the
// "/resend" suffix.
void TeamAPI::revokeMemberInvite(SessionWork, const std::string& inviteId, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", invitePath(inviteId)), stop);
}

}  // namespace brevanto
