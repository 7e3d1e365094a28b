// The avatar upload and the authorised fetch of a full address.
#include "APIClient/AuditModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/UploadAPI.hpp"

namespace brevanto {

namespace {
constexpr std::string_view kAvatarRefused = "De avatar kon niet worden geüpload.";

}  // namespace

// Posts the form through the client and checks the status before decoding, so an error reply is
// not read as an AvatarUploadResponse.
AvatarUploadResponse UploadAPI::uploadAvatar(const std::string& entity, const std::string& entityId,
                                             const std::string& data, const std::string& mimeType,
                                             std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    form.addField("entity", entity);
    form.addField("entityId", entityId);
    // The file name comes from the MIME type alone; an extension of "png" gives "avatar.png".
    form.addFile("file", "avatar." + std::string(MultipartFormBuilder::imageExtension(mimeType)), mimeType, data);
    HTTPRequest request = client_->makeRequest("POST", "api/native/v1/avatars");
    // Header and body must come from the same form, because the content type names the boundary
    // that separates the parts in the body.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    const HTTPResponse response = client_->perform(request, stop);
    FeatureCallStatus::throwForStatus(response, {404, 413, 415}, kAvatarRefused);
    return decodeJSONText<AvatarUploadResponse>(response.body);
}

std::string UploadAPI::fetchAuthorizedData(const std::string& url, std::stop_token stop) const {
    const auto target = URLs::parse(url);
    // The empty check comes first, as the other tests and the code below dereference target.
    if (!target || (target->scheme != "https" && target->scheme != "http") || target->host.empty()) {
        throw TransportError(TransportError::Kind::badURL, "only http(s) addresses can be fetched");
    }
    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = SyncAPIClient::kRequestTimeout;
    request.maximumReplyBytes = kFileReplyLimit;

    // The token belongs to the server: the base address's scheme, host and
    // port, reached over https (plain http only to this machine).
    const auto base = URLs::parse(client_->baseURL());
    // A plain http address on another machine fails here, even when it matches the base address
    // exactly.
    const bool secure = target->scheme == "https" || URLs::isLoopbackHost(target->host);
    // base is tested before it is dereferenced; a base address that does not parse means no
    // address counts as the own server.
    const bool ownServer = base && URLs::sameOrigin(*base, *target) && secure;
    // perform() is the path that carries the token, so a foreign address must go through
    // plainData().
    const HTTPResponse response = ownServer ? client_->perform(request, stop) : client_->plainData(request, stop);
    FeatureCallStatus::throwForPlainFetch(response);
    return response.body;
}

}  // namespace brevanto
