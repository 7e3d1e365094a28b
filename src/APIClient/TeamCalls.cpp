// The team member calls of SyncAPIClient.
#include "APIClient/PathSegment.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TeamModels.hpp"

namespace brevanto {

namespace {
// Kept as a string_view, so the calls that add to it first turn it into a std::string, which +
// needs to join it with a literal.
constexpr std::string_view kMembers = "api/native/v1/members";

// Encoding is applied to userId alone, so that a slash inside an id cannot add a segment while
// those in the suffix do. Without a suffix the path addresses the member itself, which is how the
// detail, role and removal calls use it.
std::string memberPath(const std::string& userId, std::string_view suffix = {}) {
    return std::string(kMembers) + "/" + PathSegment::encode(userId) + std::string(suffix);
}

// For the id "i7" and the suffix "/resend" this gives "api/native/v1/members/invites/i7/resend".
std::string invitePath(const std::string& inviteId, std::string_view suffix = {}) {
    return std::string(kMembers) + "/invites/" + PathSegment::encode(inviteId) + std::string(suffix);
}

// Builds a flat object in which each value is text. The values arrive by reference and are read
// during the loop, so they have to stay alive until this returns.
JSONValue textObject(std::initializer_list<std::pair<std::string_view, const std::string&>> entries) {
    JSONValue::Object object;
    for (const auto& [key, value] : entries) object.emplace(std::string(key), value);
    return JSONValue(std::move(object));
}
}  // namespace

NativeTeam SyncAPIClient::fetchTeam(std::stop_token stop) const {
    return get<NativeTeam>(makeRequest("GET", kMembers), true, stop);
}

// Posts to the singular "/invite", since no invitation id exists yet; the calls on an existing
// invitation go through invitePath and its plural "/invites/".
void SyncAPIClient::inviteMember(const std::string& email, const std::string& role, const std::string& firstName,
                                 const std::string& lastName, std::stop_token stop) const {
    const auto body = textObject({{"email", email}, {"role", role}, {"firstName", firstName}, {"lastName", lastName}});
    performWithoutResult(makeJSONRequest("POST", std::string(kMembers) + "/invite", body), stop);
}

NativeMemberDetail SyncAPIClient::fetchMemberDetail(const std::string& userId, std::stop_token stop) const {
    return get<NativeMemberDetail>(makeRequest("GET", memberPath(userId)), true, stop);
}

// Only the new name travels in the body; the member is identified by the path.
void SyncAPIClient::renameMember(const std::string& userId, const std::string& name, std::stop_token stop) const {
    performWithoutResult(makeJSONRequest("PATCH", memberPath(userId, "/name"), textObject({{"name", name}})), stop);
}

// Sends no body and hands nothing back, so a caller gets no new password from this call.
void SyncAPIClient::resetMemberPassword(const std::string& userId, std::stop_token stop) const {
    performWithoutResult(makeRequest("POST", memberPath(userId, "/reset-password")), stop);
}

// Names no session, so it addresses the member's sessions as a group; revokeMemberSession picks
// out one by its id.
void SyncAPIClient::revokeMemberSessions(const std::string& userId, std::stop_token stop) const {
    performWithoutResult(makeRequest("POST", memberPath(userId, "/revoke-sessions")), stop);
}

void SyncAPIClient::revokeMemberSession(const std::string& userId, const std::string& sessionId,
                                        std::stop_token stop) const {
    // Two ids end up in this path and each is encoded separately: the session id here, the user id
    // inside memberPath. For "u1" and "s2" it ends in "/u1/sessions/s2/revoke".
    const auto path = memberPath(userId, "/sessions/" + PathSegment::encode(sessionId) + "/revoke");
    performWithoutResult(makeRequest("POST", path), stop);
}

// The role is sent as the text given, with no check against the known role codes here.
void SyncAPIClient::updateMemberRole(const std::string& userId, const std::string& role, std::stop_token stop) const {
    performWithoutResult(makeJSONRequest("PATCH", memberPath(userId), textObject({{"role", role}})), stop);
}

void SyncAPIClient::removeMember(const std::string& userId, std::stop_token stop) const {
    performWithoutResult(makeRequest("DELETE", memberPath(userId)), stop);
}

void SyncAPIClient::resendMemberInvite(const std::string& inviteId, std::stop_token stop) const {
    performWithoutResult(makeRequest("POST", invitePath(inviteId, "/resend")), stop);
}

// Deletes the invitation's own path, so it works on an invitation and leaves memberPath out of it.
void SyncAPIClient::revokeMemberInvite(const std::string& inviteId, std::stop_token stop) const {
    performWithoutResult(makeRequest("DELETE", invitePath(inviteId)), stop);
}

}  // namespace brevanto
