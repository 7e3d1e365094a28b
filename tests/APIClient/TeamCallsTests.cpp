// The team member calls on the wire and their status rules.
#include <gtest/gtest.h>

#include "APIClient/TeamAPI.hpp"
#include "APIClient/TeamModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Drives the team member calls through the shared fixture, first for what they send and then for
// how they read a refusal. Both tests are tables: a row pairs a small lambda making one call with
// the method, path and body it should produce, or with a canned reply and the outcome it should
// give. The calls that change something take sessionWork(), while the two fetches do not.
class TeamCallsTest : public FeatureCallTest {};

// Expected bodies list their keys alphabetically, the order in which nlohmann::json writes a
// default object. std::nullopt means that no body is sent at all, which differs from an empty
// object. The session id "s/2" must arrive as "s%2F2", since a bare slash would split it into two
// path segments.
TEST_F(TeamCallsTest, CallsOnTheWire) {
    const std::string m = "/api/native/v1/members";
    const auto done = status(204);
    expectWire({
        {"team", [](const SyncAPIClient& c) { c.team().fetchTeam(); }, "GET", m, std::nullopt},
        {"invite with empty names", [](const SyncAPIClient& c) { c.team().inviteMember(sessionWork(), "a@b.nl", "member", "", ""); },
         "POST", m + "/invite", R"({"email":"a@b.nl","firstName":"","lastName":"","role":"member"})", done},
        {"detail", [](const SyncAPIClient& c) { c.team().fetchMemberDetail("u-1"); }, "GET", m + "/u-1", std::nullopt},
        {"rename", [](const SyncAPIClient& c) { c.team().renameMember(sessionWork(), "u-1", "An de Vries"); }, "PATCH",
         m + "/u-1/name", R"({"name":"An de Vries"})", done},
        {"reset password: no body", [](const SyncAPIClient& c) { c.team().resetMemberPassword(sessionWork(), "u-1"); }, "POST",
         m + "/u-1/reset-password", std::nullopt, done},
        {"end all sessions: no body", [](const SyncAPIClient& c) { c.team().revokeMemberSessions(sessionWork(), "u-1"); }, "POST",
         m + "/u-1/revoke-sessions", std::nullopt, done},
        {"end one session: no body", [](const SyncAPIClient& c) { c.team().revokeMemberSession(sessionWork(), "u-1", "s/2"); }, "POST",
         m + "/u-1/sessions/s%2F2/revoke", std::nullopt, done},
        {"role", [](const SyncAPIClient& c) { c.team().updateMemberRole(sessionWork(), "u-1", "finance"); }, "PATCH", m + "/u-1",
         R"({"role":"finance"})", done},
        {"remove", [](const SyncAPIClient& c) { c.team().removeMember(sessionWork(), "u-1"); }, "DELETE", m + "/u-1", std::nullopt,
         done},
        {"resend invitation: no body", [](const SyncAPIClient& c) { c.team().resendMemberInvite(sessionWork(), "i-1"); }, "POST",
         m + "/invites/i-1/resend", std::nullopt, done},
        {"revoke invitation", [](const SyncAPIClient& c) { c.team().revokeMemberInvite(sessionWork(), "i-1"); }, "DELETE",
         m + "/invites/i-1", std::nullopt, done},
    });
}

// The same status means different things per call. A 403 on the fetch is forbidden, but on a
// removal it becomes a conflict carrying the server's own sentence. A 404 without text on a
// session call becomes a conflict with a fixed Dutch sentence.
TEST_F(TeamCallsTest, StatusesMapByEachCallsOwnRule) {
    const std::string m = "/api/native/v1/members";
    const auto team = [](const SyncAPIClient& c) { c.team().fetchTeam(); };
    const auto detail = [](const SyncAPIClient& c) { c.team().fetchMemberDetail("u-1"); };
    // Its result does not depend on the reply body: a 200 holding HTML still counts as success, so
    // nothing may try to decode it.
    const auto remove = [](const SyncAPIClient& c) { c.team().removeMember(sessionWork(), "u-1"); };
    const auto session = [](const SyncAPIClient& c) { c.team().revokeMemberSession(sessionWork(), "u-1", "s-1"); };
    expectOutcomes({
        {"remove 403 is conflict", remove, "DELETE", m + "/u-1", refusal(403, "De eigenaar kan niet weg."),
         APIError::conflict("De eigenaar kan niet weg.")},
        {"team 403 is forbidden", team, "GET", m, refusal(403, "x"), APIError::forbidden()},
        {"detail 404 is notFound", detail, "GET", m + "/u-1", status(404), APIError::notFound()},
        {"session 404 is conflict", session, "POST", m + "/u-1/sessions/s-1/revoke", status(404),
         APIError::conflict("De actie kon niet worden uitgevoerd.")},
        {"remove succeeds whatever the body", remove, "DELETE", m + "/u-1", status(200, "<html/>"), Succeeds{}},
    });
}

}  // namespace
}  // namespace brevanto::testing
