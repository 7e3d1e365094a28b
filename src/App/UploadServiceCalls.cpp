/*
 * Builds the requests for uploads, extraction submissions and push tokens, runs them through the
 * client and turns the replies into records or APIError exceptions. The two file uploads share one
 * path: multipartRequest assembles the form, throwForUploadStatus judges the status, and
 * decodeReply reads the body only after that. The JSON calls leave the status to the client's
 * throwForSendStatus instead. No state is kept between calls; errors thrown by perform pass
 * through unchanged.
 */
#include "App/UploadServiceCalls.hpp"

#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"
#include "Support/UUID.hpp"

namespace brevanto::UploadServiceCalls {

namespace {

// Prefers the server's own error text. A body that does not decode, or whose error is empty, gives
// the fallback, so a malformed reply never hides the conflict itself.
std::string conflictText(const HTTPResponse& response, std::string_view fallback) {
    try {
        const auto body = decodeJSONText<SyncAPIClient::ConflictBody>(response.body);
        if (!body.error.empty()) return body.error;
    } catch (const std::exception&) {
    }
    return std::string(fallback);
}

// A missing header gives nothing, so rateLimited is thrown either way, with or without a waiting
// time.
std::optional<std::int64_t> retryAfter(const HTTPResponse& response) {
    const auto value = response.headers.value("Retry-After");
    if (!value) return std::nullopt;
    return SyncAPIClient::parseRetryAfter(*value);
}

// The status rules of the two uploads.
void throwForUploadStatus(const HTTPResponse& response, std::string_view fallback, bool notFound) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    if (status == 401) throw SyncAPIClient::APIError::unauthorized();
    // The caller decides whether 404 has a meaning of its own: uploadAvatar passes true, while for
    // uploadMiraboDocument a 404 falls through to httpError(404).
    if (notFound && status == 404) throw SyncAPIClient::APIError::notFound();
    if (status == 413 || status == 415) throw SyncAPIClient::APIError::conflict(conflictText(response, fallback));
    if (status == 429) throw SyncAPIClient::APIError::rateLimited(retryAfter(response));
    // Everything left over ends here, including 3xx and 5xx replies.
    throw SyncAPIClient::APIError::httpError(status);
}

// A 2xx body that does not fit is the server's fault, not the network's.
template <typename T>
T decodeReply(const HTTPResponse& response) {
    try {
        return decodeJSONText<T>(response.body);
    } catch (const std::exception&) {
        throw SyncAPIClient::APIError::invalidResponse();
    }
}

// The same boundary must stand in the Content-Type header and in the body, or the server cannot
// split the parts. A new UUID for each request makes it very unlikely that the file's own bytes
// contain it.
HTTPRequest multipartRequest(const SyncAPIClient& client, std::string_view path, const std::vector<FormPart>& parts) {
    const std::string boundary = "BrevantoBoundary-" + makeUUID();
    HTTPRequest request = client.makeRequest("POST", path);
    request.headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = multipartBody(boundary, parts);
    request.timeout = SyncAPIClient::kRequestTimeout;
    return request;
}

// Encodes an id as one path segment. Dots are legal in a URL and survive percent-encoding, so ".."
// has to be refused: "mirabo/../extraction" could be resolved to "extraction", another endpoint.
// An empty id would leave an empty segment. The exception comes before any request is sent.
std::string checkedSegment(const std::string& identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") throw SyncAPIClient::APIError::invalidResponse();
    return PathSegment::encode(identifier);
}

}  // namespace

std::string multipartBody(const std::string& boundary, const std::vector<FormPart>& parts) {
    auto form = MultipartFormBuilder::withBoundary(boundary);
    for (const auto& part : parts) {
        // The presence of fileName alone makes a file part; contentType is ignored for a plain
        // field and defaults to application/octet-stream for a file.
        if (part.fileName) {
            form.addFile(part.name, *part.fileName, part.contentType.value_or("application/octet-stream"), part.value);
        } else {
            form.addField(part.name, part.value);
        }
    }
    return form.body();
}

std::vector<std::string> uploadMiraboDocument(const SyncAPIClient& client, std::string_view data,
                                              const std::string& fileName, const std::string& mimeType,
                                              const std::string& source, bool needsServerExtraction,
                                              std::stop_token stop) {
    // The bytes are copied into the part and again into the form body, so a large document is in
    // memory more than once during the call.
    const HTTPRequest request =
        multipartRequest(client, "api/native/v1/mirabo/upload",
                         {FormPart{"source", source, std::nullopt, std::nullopt},
                          FormPart{"needsServerExtraction", needsServerExtraction ? "true" : "false", std::nullopt,
                                   std::nullopt},
                          FormPart{"file", std::string(data), fileName, mimeType}});
    const HTTPResponse response = client.perform(request, stop);
    throwForUploadStatus(response, kUploadFallback, false);
    // One document may yield several inbox items, so the caller must handle each returned id.
    return decodeReply<MiraboUploadResponse>(response).ids;
}

ExtractionSubmissionResponse submitExtraction(const SyncAPIClient& client, const std::string& inboxItemId,
                                              const ExtractionSubmissionDTO& submission, std::stop_token stop) {
    // The id is checked while the path is built, so a bad one throws invalidResponse without
    // reaching the network.
    const HTTPRequest request = client.makeJSONRequest(
        "POST", "api/native/v1/mirabo/" + checkedSegment(inboxItemId) + "/extraction", encodeJSON(submission));
    const HTTPResponse response = client.perform(request, stop);
    SyncAPIClient::throwForSendStatus(response);
    return decodeReply<ExtractionSubmissionResponse>(response);
}

AvatarUploadResponse uploadAvatar(const SyncAPIClient& client, const std::string& entity, const std::string& entityId,
                                  std::string_view data, const std::string& mimeType, std::stop_token stop) {
    // Only PNG and WebP get their own extension; every other type is named "avatar.jpg". The part
    // still carries mimeType as given.
    const std::string extension = mimeType == "image/png" ? "png" : mimeType == "image/webp" ? "webp" : "jpg";
    const HTTPRequest request =
        multipartRequest(client, "api/native/v1/avatars",
                         {FormPart{"entity", entity, std::nullopt, std::nullopt},
                          FormPart{"entityId", entityId, std::nullopt, std::nullopt},
                          FormPart{"file", std::string(data), "avatar." + extension, mimeType}});
    const HTTPResponse response = client.perform(request, stop);
    // Here 404 becomes notFound, so the caller can tell it from other HTTP errors.
    throwForUploadStatus(response, kAvatarFallback, true);
    return decodeReply<AvatarUploadResponse>(response);
}

void registerPushToken(const SyncAPIClient& client, const std::string& deviceId, const std::string& token,
                       const std::string& environment, std::stop_token stop) {
    JSONValue::Object body;
    body.emplace("deviceId", deviceId);
    body.emplace("token", token);
    body.emplace("environment", environment);
    const HTTPResponse response =
        client.perform(client.makeJSONRequest("POST", "api/sync/device/push-token", JSONValue(std::move(body))), stop);
    // Only the status counts; the reply's body is not decoded, so its content cannot make a
    // registration fail.
    SyncAPIClient::throwForSendStatus(response);
}

}  // namespace brevanto::UploadServiceCalls
