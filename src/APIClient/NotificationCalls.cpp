// The notification, push-token and audit-log calls of SyncAPIClient.
#include "APIClient/AuditModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

// Both numbers go out as decimal text in the query, so 50 and 100 become limit "50" and offset
// "100". No range is checked here; a negative value is passed on as it stands.
FetchAuditLogResp SyncAPIClient::fetchAuditLog(std::int64_t limit, std::int64_t offset, std::stop_token stop) const {
    const auto request = makeRequest("GET", "api/native/v1/audit-log",
                                     {{"limit", std::to_string(limit)}, {"offset", std::to_string(offset)}});
    return get<FetchAuditLogResp>(request, true, stop);
}

MarkReadResponse SyncAPIClient::markNotificationsRead(const std::vector<std::string>& ids,
                                                      std::stop_token stop) const {
    JSONValue::Object body;
    // An empty list is not caught here, so it still makes a call, with "ids" as an empty array.
    body.emplace("ids", encodeJSON(ids));
    return send<MarkReadResponse>(
        makeJSONRequest("POST", "api/native/v1/notifications/mark-read", JSONValue(std::move(body))), stop);
}

void SyncAPIClient::markAllNotificationsRead(std::stop_token stop) const {
    // The body is an empty JSON object, and this method hands nothing from the reply to its
    // caller.
    performWithoutResult(
        makeJSONRequest("POST", "api/native/v1/notifications/mark-all-read", JSONValue(JSONValue::Object{})), stop);
}

void SyncAPIClient::registerPushToken(const std::string& deviceId, const std::string& token,
                                      const std::string& environment, std::stop_token stop) const {
    JSONValue::Object body;
    // The three values are sent as given, empty strings included.
    body.emplace("deviceId", deviceId);
    body.emplace("token", token);
    body.emplace("environment", environment);
    performWithoutResult(makeJSONRequest("POST", "api/sync/device/push-token", JSONValue(std::move(body))), stop);
}

}  // namespace brevanto
