// The organisation settings, logo, font, profile and stored-file calls
// (OrgSettingsAPI).
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/FontProfileModels.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

namespace {
// Each upload hands its own text to throwForStatus, together with the statuses it is meant for.
constexpr std::string_view kLogoRefused = "Het logo kon niet worden geüpload.";
constexpr std::string_view kFontRefused = "Het lettertype kon niet worden geüpload.";
constexpr std::string_view kPhotoRefused = "De foto kon niet worden geüpload.";

// Compares the last four bytes in lower case: "Brand.OTF" becomes ".otf" and matches, while
// "Brand.ttf" does not.
bool endsWithOTF(std::string_view fileName) {
    // size() is unsigned, so without this test a three-byte name would wrap around in the
    // subtraction and substr would throw.
    if (fileName.size() < 4) return false;
    std::string ending(fileName.substr(fileName.size() - 4));
    for (char& c : ending) {
        // Folds ASCII letters by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ending == ".otf";
}


// Header and body must come from the same form, because a multipart Content-Type names the
// boundary that separates the parts in the body. Add the files before calling this, since the body
// is taken here.
HTTPRequest formRequest(HTTPRequest request, const MultipartFormBuilder& form) {
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    return request;
}
}  // namespace

ConditionalData OrgSettingsAPI::downloadUpload(const std::string& storageKey,
                                               const std::optional<std::string>& entityTag,
                                               std::stop_token stop) const {
    // The entity tag is used twice: on the request, and again when the reply is turned into a
    // result. The size limit has to be set before perform, which takes the finished request.
    HTTPRequest request = client_->makeRequest("GET", PathSegment::uploadsPath(storageKey));
    ConditionalDownload::setEntityTag(request, entityTag);
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(client_->perform(request, stop), entityTag);
}

// The SessionWork argument has no name and is not read here; it only obliges the caller to have
// one. The result is the settings record from the reply, not the patch that was sent.
NativeOrgSettings OrgSettingsAPI::updateOrgSettings(SessionWork, const OrgSettingsPatch& patch, std::stop_token stop) const {
    return client_->send<NativeOrgSettings>(
        client_->makeJSONRequest("PATCH", "api/native/v1/org-settings", encodeJSON(patch)), stop);
}

NativeOrgSettings OrgSettingsAPI::fetchOrgSettings(std::stop_token stop) const {
    return client_->get<NativeOrgSettings>(client_->makeRequest("GET", "api/native/v1/org-settings"), true, stop);
}

UploadOrgLogoResp OrgSettingsAPI::uploadOrgLogo(SessionWork, const std::string& data, const std::string& fileName,
                                                const std::string& contentType, std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoPrefix);
    form.addFile("logo", fileName, contentType, data);
    const HTTPResponse response =
        client_->perform(formRequest(client_->makeRequest("POST", "api/native/v1/org-settings/logo"), form), stop);
    // The status is checked before decoding, so that a refusal is reported with its own text and
    // not as a logo reply that fails to parse.
    FeatureCallStatus::throwForStatus(response, {400, 413, 415}, kLogoRefused);
    return decodeJSONText<UploadOrgLogoResp>(response.body);
}

std::vector<NativeFontFamily> OrgSettingsAPI::fetchFonts(std::stop_token stop) const {
    // Callers get the bare list; the reply record around it is dropped here.
    return client_->get<FetchFontsResp>(client_->makeRequest("GET", "api/native/v1/fonts"), true, stop).families;
}

NativeFontUploadResult OrgSettingsAPI::uploadFont(SessionWork, const std::string& data, const std::string& fileName,
                                                  std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoPrefix);
    // The type is chosen from the name and not from the bytes. A name without an extension, or
    // with an unknown one, goes out as "font/ttf".
    form.addFile("file", fileName, endsWithOTF(fileName) ? "font/otf" : "font/ttf", data);
    const HTTPResponse response =
        client_->perform(formRequest(client_->makeRequest("POST", "api/native/v1/fonts"), form), stop);
    // This list has 409 besides the statuses that the logo and photo uploads use.
    FeatureCallStatus::throwForStatus(response, {400, 409, 413, 415}, kFontRefused);
    return decodeJSONText<NativeFontUploadResult>(response.body);
}

// The reply is still requested as a DeleteFontResp; the cast to void marks that its content is
// dropped on purpose.
void OrgSettingsAPI::deleteFont(SessionWork, const std::string& variantId, std::stop_token stop) const {
    (void)client_->send<DeleteFontResp>(
        client_->makeRequest("DELETE", "api/native/v1/fonts/" + PathSegment::encode(variantId)), stop);
}

// The bound is set on the request and tested again on the body. It is 4 * 1024 * 1024 = 4194304
// bytes: a body of exactly that size passes, one byte more throws.
std::string OrgSettingsAPI::downloadFontFile(const std::string& variantId, std::stop_token stop) const {
    HTTPRequest request =
        client_->makeRequest("GET", "api/native/v1/fonts/" + PathSegment::encode(variantId) + "/file");
    // Font files go on to FreeType, HarfBuzz and Qt: the server takes at most
    // 2 MB per file, so a longer reply is no font of ours.
    request.maximumReplyBytes = kMaxFontFileBytes;
    const HTTPResponse response = client_->perform(request, stop);
    // A transport of its own (a test's) may not heed the bound.
    if (response.body.size() > kMaxFontFileBytes) {
        throw TransportError(TransportError::Kind::replyTooLarge, "font file over the bound");
    }
    // The size test comes first, so an oversized error reply is reported as replyTooLarge and not
    // by its status.
    FeatureCallStatus::throwForPlainFetch(response);
    return response.body;
}

NativeProfile OrgSettingsAPI::fetchProfile(std::stop_token stop) const {
    return client_->get<NativeProfile>(client_->makeRequest("GET", "api/native/v1/profile"), true, stop);
}

NativeProfile OrgSettingsAPI::updateProfile(SessionWork, const std::optional<std::string>& name,
                                            const std::optional<std::string>& phone, std::stop_token stop) const {
    JSONValue::Object body;
    // An absent value leaves its key out of the body, while an empty string is sent as a value.
    // With both absent the call is still made, with an empty object.
    if (name) body.emplace("name", *name);
    if (phone) body.emplace("phone", *phone);
    return client_->send<NativeProfile>(
        client_->makeJSONRequest("PATCH", "api/native/v1/profile", JSONValue(std::move(body))), stop);
}

std::string OrgSettingsAPI::uploadProfilePhoto(SessionWork, const std::string& data, const std::string& contentType,
                                               std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    // The caller gives no file name, so one is built from the content type's extension. This form
    // also uses a different boundary prefix from the logo and font uploads.
    form.addFile("file", "profile." + std::string(MultipartFormBuilder::imageExtension(contentType)), contentType, data);
    const HTTPResponse response =
        client_->perform(formRequest(client_->makeRequest("POST", "api/native/v1/profile/photo"), form), stop);
    FeatureCallStatus::throwForStatus(response, {400, 413, 415}, kPhotoRefused);
    // Only the image member of the reply is passed on.
    return decodeJSONText<ProfilePhotoResponse>(response.body).image;
}

}  // namespace brevanto
