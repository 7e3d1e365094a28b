// The notification, push-token and audit-log calls (NotificationAPI).
#include "APIClient/AuditModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/NotificationAPI.hpp"

namespace brevanto {

// Both numbers go out as decimal text without a range check here: a limit of 50 and an offset of
// 100 become "50" and "100", and a negative value is passed on as it is.
FetchAuditLogResp NotificationAPI::fetchAuditLog(std::int64_t limit, std::int64_t offset, std::stop_token stop) const {
    const auto request = client_->makeRequest("GET", "api/native/v1/audit-log",
                                              {{"limit", std::to_string(limit)}, {"offset", std::to_string(offset)}});
    return client_->get<FetchAuditLogResp>(request, true, stop);
}

// The unnamed SessionWork is not read; it only obliges the caller to have one to pass. An empty
// ids still makes a request.
MarkReadResponse NotificationAPI::markNotificationsRead(SessionWork, const std::vector<std::string>& ids,
                                                        std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("ids", encodeJSON(ids));
    return client_->send<MarkReadResponse>(
        client_->makeJSONRequest("POST", "api/native/v1/notifications/mark-read", JSONValue(std::move(body))), stop);
}

void NotificationAPI::markAllNotificationsRead(SessionWork, std::stop_token stop) const {
    // The body is an empty JSON object rather than a list of ids, and the caller gets no result to
    // read.
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", "api/native/v1/notifications/mark-all-read", JSONValue(JSONValue::Object{})),
        stop);
}

// Takes no SessionWork, unlike the two calls above, and its path lies under api/sync instead of
// api/native/v1. The three texts are put in the body as given, empty ones included.
void NotificationAPI::registerPushToken(const std::string& deviceId, const std::string& token,
                                        const std::string& environment, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("deviceId", deviceId);
    body.emplace("token", token);
    body.emplace("environment", environment);
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", "api/sync/device/push-token", JSONValue(std::move(body))), stop);
}

}  // namespace brevanto
