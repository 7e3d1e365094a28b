// The integration calls on the wire, the cloud-folder sync follow-up and
// their status rules.
#include <gtest/gtest.h>

#include "APIClient/IntegrationAPI.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Checks the integration calls on the wire, the name returned after connecting Bunq, the polling
// that follows a cloud sync, and the mapping of error statuses. syncStatus builds the counter
// record that both the wire table and the polling test feed to the client. The polling test passes
// in its own sleep function, which records the requested waits and returns at once, so a run of
// many status calls takes no real time. Its three runs share one server and one list of waits, so
// their order matters.
class IntegrationCallsTest : public FeatureCallTest {};

// Builds the record used for both the POST that starts a sync and the GET that reads its status.
// syncStatus(3, 4, 1) gives pending 3, done 4, failed 1 and permanent 0.
nlohmann::json syncStatus(int pending, int done = 0, int failed = 0) {
    return {{"pending", pending}, {"done", done}, {"failed", failed}, {"permanent", 0}};
}

// Starting a sync sends no body at all, unlike the inbox actions that send "{}" when they have
// nothing to say.
TEST_F(IntegrationCallsTest, CallsOnTheWire) {
    const auto cloud = StandInReply::json(200, syncStatus(0));
    // An unset value has two meanings here. For a key or a calendar it is sent as an explicit
    // null, which is how the choice is removed; for the Dropbox settings it is left out, so the
    // other setting stays untouched. Switching the upload off sends the string "false", not a JSON
    // boolean.
    expectWire({
        {"status", [](const SyncAPIClient& c) { c.integrations().fetchIntegrationStatus(); }, "GET",
         "/api/native/v1/integrations", std::nullopt},
        {"start sync: no body", [](const SyncAPIClient& c) { c.integrations().startMiraboCloudSync(sessionWork()); }, "POST",
         "/api/native/v1/mirabo/sync", std::nullopt, cloud},
        {"sync status", [](const SyncAPIClient& c) { c.integrations().fetchMiraboCloudSyncStatus(); }, "GET",
         "/api/native/v1/mirabo/sync", std::nullopt, cloud},
        {"remove a key", [](const SyncAPIClient& c) { c.integrations().saveIntegrationKey(sessionWork(), "mollie", std::nullopt); },
         "POST", "/api/native/v1/integrations/keys", R"({"provider":"mollie","value":null})", status(204)},
        {"save a key", [](const SyncAPIClient& c) { c.integrations().saveIntegrationKey(sessionWork(), "mollie", "live_x"); }, "POST",
         "/api/native/v1/integrations/keys", R"({"provider":"mollie","value":"live_x"})", status(204)},
        {"connect bunq", [](const SyncAPIClient& c) { c.integrations().connectBunq(sessionWork(), "key"); }, "POST",
         "/api/native/v1/integrations/bunq", R"({"apiKey":"key"})"},
        {"disconnect bunq", [](const SyncAPIClient& c) { c.integrations().disconnectBunq(sessionWork()); }, "DELETE",
         "/api/native/v1/integrations/bunq", std::nullopt, status(204)},
        {"disconnect dropbox", [](const SyncAPIClient& c) { c.integrations().disconnectOAuthIntegration(sessionWork(), "dropbox"); },
         "DELETE", "/api/native/v1/integrations/oauth/dropbox", std::nullopt, status(204)},
        {"dropbox template only",
         [](const SyncAPIClient& c) { c.integrations().updateDropboxSettings(sessionWork(), std::nullopt, "{jaar}/{klantnaam}"); },
         "PATCH", "/api/native/v1/integrations", R"({"dropboxFolderTemplate":"{jaar}/{klantnaam}"})", status(204)},
        {"dropbox off", [](const SyncAPIClient& c) { c.integrations().updateDropboxSettings(sessionWork(), false, std::nullopt); },
         "PATCH", "/api/native/v1/integrations", R"({"dropboxAutoUpload":"false"})", status(204)},
        {"dropbox nothing",
         [](const SyncAPIClient& c) { c.integrations().updateDropboxSettings(sessionWork(), std::nullopt, std::nullopt); }, "PATCH",
         "/api/native/v1/integrations", "{}", status(204)},
        {"calendars", [](const SyncAPIClient& c) { c.integrations().fetchGoogleCalendars(); }, "GET",
         "/api/native/v1/integrations/google/calendars", std::nullopt},
        {"new calendar", [](const SyncAPIClient& c) { c.integrations().createGoogleCalendar(sessionWork(), "Facturen"); }, "POST",
         "/api/native/v1/integrations/google/calendars", R"({"name":"Facturen"})"},
        {"no calendar", [](const SyncAPIClient& c) { c.integrations().selectGoogleCalendar(sessionWork(), std::nullopt); }, "PATCH",
         "/api/native/v1/integrations/google/calendars", R"({"driveCalendarId":null})", status(204)},
    });
}

// The returned name is the reply's "userName", with "Bunq" as the fallback.
TEST_F(IntegrationCallsTest, BunqNamesTheAccountOrFallsBack) {
    const std::string path = "/api/native/v1/integrations/bunq";
    server.enqueue("POST", path, StandInReply::json(200, {{"userName", "Studio Noord BV"}}));
    EXPECT_EQ(client().integrations().connectBunq(sessionWork(), "k"), "Studio Noord BV");
    server.enqueue("POST", path, StandInReply::json(200, nlohmann::json::object()));
    EXPECT_EQ(client().integrations().connectBunq(sessionWork(), "k"), "Bunq");
    // A null value is a case apart from a missing key: nlohmann's value() with a default covers
    // only the missing key and throws when null has to become a string.
    server.enqueue("POST", path, StandInReply::json(200, {{"userName", nullptr}}));
    EXPECT_EQ(client().integrations().connectBunq(sessionWork(), "k"), "Bunq");
}

TEST_F(IntegrationCallsTest, TheCloudSyncIsFollowedWhilePending) {
    const std::string path = "/api/native/v1/mirabo/sync";
    // Shared by all runs. The check for exactly two waits after the second run therefore also
    // proves that the first run did not sleep.
    std::vector<std::chrono::steady_clock::duration> sleeps;
    const SleepFunction sleep = [&](std::chrono::steady_clock::duration d, const std::stop_token&) { sleeps.push_back(d); };

    // Nothing is pending in the reply to the POST, so the follow-up ends there without a single
    // status call, whatever the done count says.
    server.enqueue("POST", path, StandInReply::json(200, syncStatus(0, 4)));
    auto run = client().integrations().followMiraboCloudSync(sessionWork(), sleep);
    EXPECT_EQ(run.statusCalls, 0);
    EXPECT_EQ(server.count("GET", path), 0u);

    // The POST reply is the starting point, and polling goes on until pending reaches 0: 3, then
    // 1, then 0, which takes two status calls.
    server.enqueue("POST", path, StandInReply::json(200, syncStatus(3, 4, 1)));
    server.enqueue("GET", path, StandInReply::json(200, syncStatus(1, 6, 1)));
    server.enqueue("GET", path, StandInReply::json(200, syncStatus(0, 7, 2)));
    run = client().integrations().followMiraboCloudSync(sessionWork(), sleep);
    EXPECT_EQ(run.statusCalls, 2);
    // The outcome is the difference between the last and the first record, not the totals: done 7
    // - 4 = 3 and failed 2 - 1 = 1. Files handled before this run are not counted again.
    EXPECT_EQ(run.outcome(), (CloudSyncOutcome{3, 1}));
    // One wait of two seconds for each status call.
    EXPECT_EQ(sleeps, std::vector<std::chrono::steady_clock::duration>(2, std::chrono::seconds(2)));

    // Without this the two GETs of the second run would still be counted, and the total below
    // would be 32 instead of 30.
    server.clearRequests();
    // A standing handler replaces queued replies here, as this sync never finishes and each poll
    // needs the same answer.
    server.route("GET", path, [](const RecordedRequest&) { return StandInReply::json(200, syncStatus(5)); });
    server.enqueue("POST", path, StandInReply::json(200, syncStatus(5)));
    run = client().integrations().followMiraboCloudSync(sessionWork(), sleep);
    // Polling stops after 30 status calls. The run then returns normally with its last record,
    // still showing 5 pending, so a caller must look at that count to know whether the sync
    // finished.
    EXPECT_EQ(run.statusCalls, 30);
    EXPECT_EQ(server.count("GET", path), 30u);
    EXPECT_EQ(run.last.pending, 5);
}

TEST_F(IntegrationCallsTest, StatusesMapByEachCallsOwnRule) {
    // The trailing underscore keeps this lambda from hiding the status() helper, which the table
    // below still calls.
    const auto status_ = [](const SyncAPIClient& c) { c.integrations().fetchIntegrationStatus(); };
    const auto bunqOff = [](const SyncAPIClient& c) { c.integrations().disconnectBunq(sessionWork()); };
    const auto start = [](const SyncAPIClient& c) { c.integrations().startMiraboCloudSync(sessionWork()); };
    // A 403 on this read becomes forbidden and its text is dropped, whereas a refused action keeps
    // the server's text in the conflict. For 429 the Retry-After value is passed on as a number,
    // here 10.
    expectOutcomes({
        {"status 403 is forbidden", status_, "GET", "/api/native/v1/integrations", refusal(403, "x"),
         APIError::forbidden()},
        {"disconnect 409 with text", bunqOff, "DELETE", "/api/native/v1/integrations/bunq",
         refusal(409, "Eerst rekeningen ontkoppelen."), APIError::conflict("Eerst rekeningen ontkoppelen.")},
        {"start 429", start, "POST", "/api/native/v1/mirabo/sync", status(429).withHeader("Retry-After", "10"),
         APIError::rateLimited(10)},
    });
}

}  // namespace
}  // namespace brevanto::testing
