// The avatar upload and the authorised fetch of a full address.
#include "APIClient/AuditModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace {
constexpr std::string_view kAvatarRefused = "De avatar kon niet worden geüpload.";

}  // namespace

// The same client builds, sends and checks the upload here; decoding comes last, once
// throwForStatus has let the reply through.
AvatarUploadResponse SyncAPIClient::uploadAvatar(const std::string& entity, const std::string& entityId,
                                                 const std::string& data, const std::string& mimeType,
                                                 std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    form.addField("entity", entity);
    form.addField("entityId", entityId);
    // The caller gives no file name, only bytes and a MIME type, from which the extension after
    // "avatar." is taken.
    form.addFile("file", "avatar." + std::string(MultipartFormBuilder::imageExtension(mimeType)), mimeType, data);
    HTTPRequest request = makeRequest("POST", "api/native/v1/avatars");
    // The receiver splits the body at the boundary stated in this header, so both have to be taken
    // from one form.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    const HTTPResponse response = perform(request, stop);
    FeatureCallStatus::throwForStatus(response, {404, 413, 415}, kAvatarRefused);
    return decodeJSONText<AvatarUploadResponse>(response.body);
}

std::string SyncAPIClient::fetchAuthorizedData(const std::string& url, std::stop_token stop) const {
    const auto target = URLs::parse(url);
    // Scheme and host are checked before any request is built; an http address without a host is
    // refused too.
    if (!target || (target->scheme != "https" && target->scheme != "http") || target->host.empty()) {
        throw TransportError(TransportError::Kind::badURL, "only http(s) addresses can be fetched");
    }
    // The request is filled in by hand because url is already a full address, not a path below the
    // base address.
    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = kRequestTimeout;
    request.maximumReplyBytes = kFileReplyLimit;

    // The token belongs to the server: the base address's scheme, host and
    // port, reached over https (plain http only to this machine).
    const auto base = URLs::parse(baseURL());
    const bool secure = target->scheme == "https" || URLs::isLoopbackHost(target->host);
    // All three conditions must hold: a base address that parses, the same origin, and a secure
    // target. An https address on another port therefore fails.
    const bool ownServer = base && URLs::sameOrigin(*base, *target) && secure;
    // The choice decides whether the token travels along; the status check below is the same for
    // both replies.
    const HTTPResponse response = ownServer ? perform(request, stop) : plainData(request, stop);
    FeatureCallStatus::throwForPlainFetch(response);
    return response.body;
}

}  // namespace brevanto
