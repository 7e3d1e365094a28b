#pragma once
// The server calls of the background services: the receipt upload with its
// extraction submissions, the avatar upload and the push-token registration.
// They ride on the client's own request runner (bearer token, one renewal
// after a 401) and keep each endpoint's status rules.
//
// A 2xx reply whose body does not fit its record is invalidResponse: the
// request reached the server, so it must not count as "offline" and be sent
// again.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/AuditModels.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace UploadServiceCalls {

inline constexpr std::string_view kUploadFallback = "Het bestand kon niet worden verwerkt.";
inline constexpr std::string_view kAvatarFallback = "De avatar kon niet worden geüpload.";

// One part of a multipart form.
struct FormPart {
    std::string name;
    std::string value;
    std::optional<std::string> fileName;     // a file part when present
    std::optional<std::string> contentType;  // of a file part
};

// The body of a multipart form with boundary `boundary`, built by the API
// client's form builder (header texts made safe there).
std::string multipartBody(const std::string& boundary, const std::vector<FormPart>& parts);

// POST "api/native/v1/mirabo/upload": the parts "source", "needsServerExtraction"
// ("true"/"false") and "file". Returns the created inbox items. 401
// unauthorized, 413 and 415 conflict (the server's text or kUploadFallback),
// 429 rateLimited, any other non-2xx httpError.
std::vector<std::string> uploadMiraboDocument(const SyncAPIClient& client, std::string_view data,
                                              const std::string& fileName, const std::string& mimeType,
                                              const std::string& source, bool needsServerExtraction,
                                              std::stop_token stop = {});
// POST "api/native/v1/mirabo/<id>/extraction" with the submission as JSON.
ExtractionSubmissionResponse submitExtraction(const SyncAPIClient& client, const std::string& inboxItemId,
                                              const ExtractionSubmissionDTO& submission, std::stop_token stop = {});
// POST "api/native/v1/avatars": the parts "entity", "entityId" and "file"
// ("avatar.png", "avatar.webp" or "avatar.jpg" by the type). 401
// unauthorized, 404 notFound, 413 and 415 conflict, 429 rateLimited, other
// non-2xx httpError.
AvatarUploadResponse uploadAvatar(const SyncAPIClient& client, const std::string& entity, const std::string& entityId,
                                  std::string_view data, const std::string& mimeType, std::stop_token stop = {});
// POST "api/sync/device/push-token" with {deviceId, token, environment}.
void registerPushToken(const SyncAPIClient& client, const std::string& deviceId, const std::string& token,
                       const std::string& environment, std::stop_token stop = {});

}  // namespace UploadServiceCalls

}  // namespace brevanto
