#pragma once
// The integration calls: status, keys, Bunq, OAuth links, Dropbox settings,
// Google calendars and the inbox's cloud-folder sync.
//
// Reached as client.integrations() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in IntegrationAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <optional>
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class IntegrationAPI {
public:
    explicit IntegrationAPI(const SyncAPIClient& client) : client_(&client) {}

    NativeIntegrationStatus fetchIntegrationStatus(std::stop_token stop = {}) const;
    CloudSyncStatus startMiraboCloudSync(SessionWork, std::stop_token stop = {}) const;
    CloudSyncStatus fetchMiraboCloudSyncStatus(std::stop_token stop = {}) const;
    // Starts the cloud-folder sync and reads its status every 2 seconds while
    // items are pending, at most 30 times.
    CloudSyncRun followMiraboCloudSync(SessionWork, const SleepFunction& sleep, std::stop_token stop = {}) const;
    // {"provider", "value": key or null}.
    void saveIntegrationKey(SessionWork, const std::string& provider, const std::optional<std::string>& value,
                            std::stop_token stop = {}) const;
    // The connected account's name, "Bunq" when the reply names none.
    std::string connectBunq(SessionWork, const std::string& apiKey, std::stop_token stop = {}) const;
    void disconnectBunq(SessionWork, std::stop_token stop = {}) const;
    void disconnectOAuthIntegration(SessionWork, const std::string& provider, std::stop_token stop = {}) const;
    // The switch travels as the text "true" or "false".
    void updateDropboxSettings(SessionWork, const std::optional<bool>& autoUpload, const std::optional<std::string>& folderTemplate,
                               std::stop_token stop = {}) const;
    NativeGoogleCalendars fetchGoogleCalendars(std::stop_token stop = {}) const;
    NativeCalendar createGoogleCalendar(SessionWork, const std::string& name, std::stop_token stop = {}) const;
    // {"driveCalendarId": id or null}.
    void selectGoogleCalendar(SessionWork, const std::optional<std::string>& calendarId, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline IntegrationAPI SyncAPIClient::integrations() const { return IntegrationAPI(*this); }

}  // namespace brevanto
