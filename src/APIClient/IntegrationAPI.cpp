// The integration calls (IntegrationAPI): status, keys, Bunq, OAuth links,
// Dropbox settings, Google calendars and the inbox's cloud-folder sync.
#include "APIClient/IntegrationModels.hpp"

#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/IntegrationAPI.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

NativeIntegrationStatus IntegrationAPI::fetchIntegrationStatus(std::stop_token stop) const {
    return client_->get<NativeIntegrationStatus>(client_->makeRequest("GET", "api/native/v1/integrations"), true, stop);
}

// POST on this path starts the sync and GET on the same path reads its counters. Both replies have
// the same shape, which lets a start reply serve as the first status.
CloudSyncStatus IntegrationAPI::startMiraboCloudSync(SessionWork, std::stop_token stop) const {
    return client_->send<CloudSyncStatus>(client_->makeRequest("POST", "api/native/v1/mirabo/sync"), stop);
}

CloudSyncStatus IntegrationAPI::fetchMiraboCloudSyncStatus(std::stop_token stop) const {
    return client_->get<CloudSyncStatus>(client_->makeRequest("GET", "api/native/v1/mirabo/sync"), true, stop);
}

// Joins the start and the status reads into one run. The run is a local value, so an exception
// from the start, the sleep or a status read leaves the caller with no partial result.
CloudSyncRun IntegrationAPI::followMiraboCloudSync(SessionWork session, const SleepFunction& sleep, std::stop_token stop) const {
    CloudSyncRun run;
    run.first = startMiraboCloudSync(session, stop);
    // With nothing pending the loop is skipped, and this copy makes the outcome zero instead of
    // comparing the start with default counters.
    run.last = run.first;
    // The start reply is not counted in statusCalls. If it has 3 pending and the next read has 0,
    // the run ends after one sleep and statusCalls is 1. At the limit the waits alone add up to 60
    // seconds, and last may still show pending items.
    while (run.last.pending > 0 && run.statusCalls < CloudSyncRun::maximumStatusCalls) {
        sleep(CloudSyncRun::statusInterval, stop);
        run.last = fetchMiraboCloudSyncStatus(stop);
        ++run.statusCalls;
    }
    return run;
}

// A missing value is sent as an explicit null, which removes the key. An empty string is still a
// value here and is not turned into null.
void IntegrationAPI::saveIntegrationKey(SessionWork, const std::string& provider, const std::optional<std::string>& value,
                                        std::stop_token stop) const {
    const IntegrationKeyBody body{provider, value};
    client_->performWithoutResult(client_->makeJSONRequest("POST", "api/native/v1/integrations/keys", encodeJSON(body)),
                                  stop);
}

std::string IntegrationAPI::connectBunq(SessionWork, const std::string& apiKey, std::stop_token stop) const {
    const ConnectBunqBody body{apiKey};
    const auto reply = client_->send<ConnectBunqResp>(
        client_->makeJSONRequest("POST", "api/native/v1/integrations/bunq", encodeJSON(body)), stop);
    // The default covers only an absent name; an empty name in the reply is returned empty.
    return reply.userName.value_or("Bunq");
}

void IntegrationAPI::disconnectBunq(SessionWork, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", "api/native/v1/integrations/bunq"), stop);
}

// provider becomes the last part of the path, so it is encoded on its own; encoding the whole path
// would also touch the slashes that separate its fixed parts.
void IntegrationAPI::disconnectOAuthIntegration(SessionWork, const std::string& provider, std::stop_token stop) const {
    client_->performWithoutResult(
        client_->makeRequest("DELETE", "api/native/v1/integrations/oauth/" + PathSegment::encode(provider)), stop);
}

// Uses PATCH on the path that fetchIntegrationStatus reads with GET. It returns no new status, so
// a caller that shows these settings has to fetch them again.
void IntegrationAPI::updateDropboxSettings(SessionWork, const std::optional<bool>& autoUpload,
                                           const std::optional<std::string>& folderTemplate,
                                           std::stop_token stop) const {
    const auto body = UpdateDropboxSettingsBody::make(autoUpload, folderTemplate);
    client_->performWithoutResult(client_->makeJSONRequest("PATCH", "api/native/v1/integrations", encodeJSON(body)),
                                  stop);
}

NativeGoogleCalendars IntegrationAPI::fetchGoogleCalendars(std::stop_token stop) const {
    return client_->get<NativeGoogleCalendars>(
        client_->makeRequest("GET", "api/native/v1/integrations/google/calendars"), true, stop);
}

// The reply carries the id that selectGoogleCalendar takes; this call does not go on to select the
// new calendar.
NativeCalendar IntegrationAPI::createGoogleCalendar(SessionWork, const std::string& name, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("name", name);
    return client_->send<NativeCalendar>(
        client_->makeJSONRequest("POST", "api/native/v1/integrations/google/calendars", JSONValue(std::move(body))),
        stop);
}

void IntegrationAPI::selectGoogleCalendar(SessionWork, const std::optional<std::string>& calendarId, std::stop_token stop) const {
    const SelectGoogleCalendarBody body{calendarId};
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", "api/native/v1/integrations/google/calendars", encodeJSON(body)), stop);
}

}  // namespace brevanto
