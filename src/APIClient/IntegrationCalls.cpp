// The integration calls of SyncAPIClient: status, keys, Bunq, OAuth links,
// Dropbox settings, Google calendars and the inbox's cloud-folder sync.
#include "APIClient/IntegrationCalls.hpp"

#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

NativeIntegrationStatus SyncAPIClient::fetchIntegrationStatus(std::stop_token stop) const {
    return get<NativeIntegrationStatus>(makeRequest("GET", "api/native/v1/integrations"), true, stop);
}

CloudSyncStatus SyncAPIClient::startMiraboCloudSync(std::stop_token stop) const {
    return send<CloudSyncStatus>(makeRequest("POST", "api/native/v1/mirabo/sync"), stop);
}

// Reads the counters without starting anything, so it can be repeated while a sync is under way.
CloudSyncStatus SyncAPIClient::fetchMiraboCloudSyncStatus(std::stop_token stop) const {
    return get<CloudSyncStatus>(makeRequest("GET", "api/native/v1/mirabo/sync"), true, stop);
}

// Runs the same steps as IntegrationAPI::followMiraboCloudSync, without a SessionWork argument; a
// change to the polling rules belongs in both. The caller supplies the sleep, so the waiting can
// be replaced without touching the loop.
CloudSyncRun SyncAPIClient::followMiraboCloudSync(const SleepFunction& sleep, std::stop_token stop) const {
    CloudSyncRun run;
    run.first = startMiraboCloudSync(stop);
    // first stays fixed as the baseline for the outcome while last moves on with each read. Both
    // begin equal, so a run that needs no reads reports no new successes or failures.
    run.last = run.first;
    // Both conditions are tested before each wait. With items still pending after read 30,
    // statusCalls is 30 and the loop ends without another sleep, leaving that last status for the
    // caller to inspect.
    while (run.last.pending > 0 && run.statusCalls < CloudSyncRun::maximumStatusCalls) {
        // The wait comes before the read because the start reply is already a fresh status. stop
        // goes to the sleep as well as to the request, since most of a run can be spent waiting.
        sleep(CloudSyncRun::statusInterval, stop);
        run.last = fetchMiraboCloudSyncStatus(stop);
        ++run.statusCalls;
    }
    return run;
}

// Both storing and removing go through this call: a text stores the key and std::nullopt sends
// null.
void SyncAPIClient::saveIntegrationKey(const std::string& provider, const std::optional<std::string>& value,
                                       std::stop_token stop) const {
    const IntegrationKeyBody body{provider, value};
    performWithoutResult(makeJSONRequest("POST", "api/native/v1/integrations/keys", encodeJSON(body)), stop);
}

std::string SyncAPIClient::connectBunq(const std::string& apiKey, std::stop_token stop) const {
    const ConnectBunqBody body{apiKey};
    const auto reply =
        send<ConnectBunqResp>(makeJSONRequest("POST", "api/native/v1/integrations/bunq", encodeJSON(body)), stop);
    // A reply without a name is still a successful connection, so a display name is filled in
    // instead of failing.
    return reply.userName.value_or("Bunq");
}

void SyncAPIClient::disconnectBunq(std::stop_token stop) const {
    performWithoutResult(makeRequest("DELETE", "api/native/v1/integrations/bunq"), stop);
}

// Only provider is encoded, keeping it a single path segment behind the fixed prefix.
void SyncAPIClient::disconnectOAuthIntegration(const std::string& provider, std::stop_token stop) const {
    performWithoutResult(
        makeRequest("DELETE", "api/native/v1/integrations/oauth/" + PathSegment::encode(provider)), stop);
}

void SyncAPIClient::updateDropboxSettings(const std::optional<bool>& autoUpload,
                                          const std::optional<std::string>& folderTemplate,
                                          std::stop_token stop) const {
    const auto body = UpdateDropboxSettingsBody::make(autoUpload, folderTemplate);
    performWithoutResult(makeJSONRequest("PATCH", "api/native/v1/integrations", encodeJSON(body)), stop);
}

NativeGoogleCalendars SyncAPIClient::fetchGoogleCalendars(std::stop_token stop) const {
    return get<NativeGoogleCalendars>(makeRequest("GET", "api/native/v1/integrations/google/calendars"), true, stop);
}

// The body is a single "name" entry built by hand, so it has no record type or field table; it is
// moved into the request because it is not used afterwards.
NativeCalendar SyncAPIClient::createGoogleCalendar(const std::string& name, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("name", name);
    return send<NativeCalendar>(
        makeJSONRequest("POST", "api/native/v1/integrations/google/calendars", JSONValue(std::move(body))), stop);
}

// Three methods share this path: GET lists the calendars, POST creates one and PATCH sets the
// choice. The optional id is passed on as given, with no check that it is in the fetched list.
void SyncAPIClient::selectGoogleCalendar(const std::optional<std::string>& calendarId, std::stop_token stop) const {
    const SelectGoogleCalendarBody body{calendarId};
    performWithoutResult(makeJSONRequest("PATCH", "api/native/v1/integrations/google/calendars", encodeJSON(body)),
                         stop);
}

}  // namespace brevanto
