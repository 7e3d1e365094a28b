#pragma once
// The notification, push-token and audit-log calls.
//
// Reached as client.notifications() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in NotificationAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class NotificationAPI {
public:
    explicit NotificationAPI(const SyncAPIClient& client) : client_(&client) {}

    // One page: query "limit" then "offset".
    FetchAuditLogResp fetchAuditLog(std::int64_t limit, std::int64_t offset, std::stop_token stop = {}) const;
    MarkReadResponse markNotificationsRead(SessionWork, const std::vector<std::string>& ids, std::stop_token stop = {}) const;
    void markAllNotificationsRead(SessionWork, std::stop_token stop = {}) const;
    void registerPushToken(const std::string& deviceId, const std::string& token, const std::string& environment,
                           std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline NotificationAPI SyncAPIClient::notifications() const { return NotificationAPI(*this); }

}  // namespace brevanto
