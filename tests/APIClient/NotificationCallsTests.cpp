// Notifications, the push token, the audit log and a schedule's days off on
// the wire, with their status rules.
#include <gtest/gtest.h>

#include "APIClient/AuditModels.hpp"
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/NotificationAPI.hpp"
#include "APIClient/ScheduleDayOffAPI.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Checks the notification and day-off calls from two sides against a scripted server: the request
// each call puts on the wire, and what the caller gets back for a given reply. The first test
// hands expectWire rows of call, method, path, body and reply. The second scripts replies that are
// incomplete or refused and states the outcome per call, because the same status does not mean the
// same error for each of them.
class NotificationCallsTest : public FeatureCallTest {};

// Stands in for the server's stored record in the replies below, where it sits under the key
// "dayOff". Tests that read the result look for its id, "d-1".
const nlohmann::json dayOff = {{"id", "d-1"}, {"scheduleId", "s-1"}, {"date", "2026-05-05"}, {"type", "vrij"},
                               {"createdAt", "t"}};

TEST_F(NotificationCallsTest, CallsOnTheWire) {
    // A body of std::nullopt marks a request that carries none, as for GET and DELETE here; a POST
    // without fields still sends "{}". Expected keys stand in alphabetical order, not argument
    // order: the push token is passed second but written last. An empty type must travel as "" and
    // not be dropped. The 200 replies hold the fields the calls decode, such as hasMore and
    // updated.
    expectWire({
        {"first page of the log", [](const SyncAPIClient& c) { c.notifications().fetchAuditLog(50, 0); }, "GET",
         "/api/native/v1/audit-log?limit=50&offset=0", std::nullopt,
         StandInReply::json(200, {{"entries", nlohmann::json::array()}, {"hasMore", false}})},
        {"mark one read", [](const SyncAPIClient& c) { c.notifications().markNotificationsRead(sessionWork(), {"n-1"}); }, "POST",
         "/api/native/v1/notifications/mark-read", R"({"ids":["n-1"]})", StandInReply::json(200, {{"updated", 1}})},
        {"mark all read", [](const SyncAPIClient& c) { c.notifications().markAllNotificationsRead(sessionWork()); }, "POST",
         "/api/native/v1/notifications/mark-all-read", "{}", status(204)},
        {"push token outside the feature prefix",
         [](const SyncAPIClient& c) { c.notifications().registerPushToken("dev-1", "0a1b", "production"); }, "POST",
         "/api/sync/device/push-token", R"({"deviceId":"dev-1","environment":"production","token":"0a1b"})",
         status(204)},
        {"days off", [](const SyncAPIClient& c) { c.scheduleDaysOff().fetchScheduleDaysOff("s-1"); }, "GET",
         "/api/native/v1/schedules/s-1/days-off", std::nullopt,
         StandInReply::json(200, {{"daysOff", nlohmann::json::array()}})},
        {"add a day off with an empty type",
         [](const SyncAPIClient& c) { c.scheduleDaysOff().addScheduleDayOff(sessionWork(), "s-1", "2026-05-05T00:00:00Z", ""); },
         "POST", "/api/native/v1/schedules/s-1/days-off", R"({"date":"2026-05-05T00:00:00Z","type":""})",
         StandInReply::json(201, {{"dayOff", dayOff}})},
        {"remove a day off", [](const SyncAPIClient& c) { c.scheduleDaysOff().removeScheduleDayOff(sessionWork(), "s-1", "d-1"); },
         "DELETE", "/api/native/v1/schedules/s-1/days-off/d-1", std::nullopt, status(204)},
    });
}

TEST_F(NotificationCallsTest, RepliesAndStatuses) {
    // The reply wraps the record, while the call returns the record itself, so the id is read
    // without going through "dayOff".
    server.enqueue("POST", "/api/native/v1/schedules/s-1/days-off", StandInReply::json(201, {{"dayOff", dayOff}}));
    EXPECT_EQ(client().scheduleDaysOff().addScheduleDayOff(sessionWork(), "s-1", "2026-05-05T00:00:00.000Z", "vrij").id, "d-1");

    const auto log = [](const SyncAPIClient& c) { c.notifications().fetchAuditLog(50, 50); };
    const auto read = [](const SyncAPIClient& c) { c.notifications().markNotificationsRead(sessionWork(), {"n-1"}); };
    const auto add = [](const SyncAPIClient& c) { c.scheduleDaysOff().addScheduleDayOff(sessionWork(), "s-1", "2026-05-05T00:00:00Z", "ziek"); };
    const auto remove = [](const SyncAPIClient& c) { c.scheduleDaysOff().removeScheduleDayOff(sessionWork(), "s-1", "d-1"); };
    const std::string days = "/api/native/v1/schedules/s-1/days-off";
    // A 409 with the same text ends differently by call: adding a day off gives httpError(409) and
    // loses "Bestaat al.", removing one gives a conflict that keeps it. A 200 that lacks an
    // expected field is a decoding failure, not an empty result.
    expectOutcomes({
        {"a page without hasMore", log, "GET", "/api/native/v1/audit-log",
         StandInReply::json(200, {{"entries", nlohmann::json::array()}}), DecodingFails{}},
        {"a mark-read reply without updated", read, "POST", "/api/native/v1/notifications/mark-read",
         StandInReply::json(200, nlohmann::json::object()), DecodingFails{}},
        {"an addition without dayOff", add, "POST", days, StandInReply::json(200, nlohmann::json::object()),
         DecodingFails{}},
        {"an addition's 409 is httpError", add, "POST", days, refusal(409, "Bestaat al."), APIError::httpError(409)},
        {"an addition's 403 is forbidden", add, "POST", days, refusal(403, "x"), APIError::forbidden()},
        {"a removal's 409 is conflict", remove, "DELETE", days + "/d-1", refusal(409, "Bestaat al."),
         APIError::conflict("Bestaat al.")},
    });
}

}  // namespace
}  // namespace brevanto::testing
