// The data and privacy calls (DataPrivacyAPI): the GDPR export, deleting the
// organisation, the backup bundle's export and import, and the data figures.
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/DataPrivacyModels.hpp"
#include "APIClient/DataPrivacyAPI.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/MultipartFormBuilder.hpp"

namespace brevanto {

namespace {
constexpr std::string_view kExportFailed = "Export mislukt.";
constexpr std::string_view kImportFailed = "Import mislukt.";

// Both exports end here. The status is tested before the body is used, so an error reply becomes
// an exception carrying kExportFailed and is never returned as file content. The default name goes
// to NamedFile::fromReply along with the response.
NamedFileData namedFile(const HTTPResponse& response, std::string_view defaultName) {
    FeatureCallStatus::throwRefusingAll(response, kExportFailed);
    return {response.body, NamedFile::fromReply(response, defaultName)};
}
}  // namespace

NamedFileData DataPrivacyAPI::downloadAvgExport(std::stop_token stop) const {
    // The call has no parameters but still posts a JSON body, the empty object "{}".
    const auto request =
        client_->makeJSONRequest("POST", "api/native/v1/data/avg-export", JSONValue(JSONValue::Object{}));
    return namedFile(client_->perform(request, stop), "brevanto-export.zip");
}

// The SessionWork argument is unnamed and unread here, yet a caller can't make the call without
// supplying one.
void DataPrivacyAPI::deleteOrganization(SessionWork, const std::string& confirmationName, std::stop_token stop) const {
    const DeleteOrganizationBody body{confirmationName};
    client_->performWithoutResult(client_->makeJSONRequest("POST", "api/native/v1/org/delete", encodeJSON(body)), stop);
}

NamedFileData DataPrivacyAPI::exportDataBundle(const std::optional<std::string>& password, std::stop_token stop) const {
    JSONValue::Object body;
    // Only a missing password leaves the key out. An empty one is still written as "password":"",
    // whereas importDataBundle drops it.
    if (password) body.emplace("password", *password);
    const auto request = client_->makeJSONRequest("POST", "api/native/v1/data/export", JSONValue(std::move(body)));
    return namedFile(client_->perform(request, stop), "brevanto-export.bvbs");
}

NativeImportResult DataPrivacyAPI::importDataBundle(SessionWork, const std::filesystem::path& bundleFile,
                                                    const std::string& fileName, const std::string& mode,
                                                    const std::optional<std::string>& password,
                                                    std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::bundlePrefix);
    form.addField("mode", mode);
    if (password && !password->empty()) form.addField("password", *password);
    // Yields the multipart text that goes before and after the file's bytes. The fields are added
    // first, so that they are already in the form when it is split.
    auto around = form.bodyAroundFile("bundle", fileName, "application/octet-stream");
    HTTPRequest request = client_->makeRequest("POST", "api/native/v1/data/import");
    // The header must come from this same form: a multipart reader finds the parts by the boundary
    // named in Content-Type, which has to match the one in head and tail.
    request.headers.set("Content-Type", form.contentType());
    // Only the path goes into the request, so the file must stay in place and unchanged until
    // perform returns.
    request.streamedBody = HTTPRequest::StreamedBody{std::move(around.head), bundleFile, std::move(around.tail)};
    const HTTPResponse response = client_->perform(request, stop);
    // Must precede the decoding, otherwise a refusal would surface as a JSON error instead of
    // kImportFailed.
    FeatureCallStatus::throwRefusingAll(response, kImportFailed);
    return decodeJSONText<NativeImportResult>(response.body);
}

NativeDataStats DataPrivacyAPI::fetchDataStats(std::stop_token stop) const {
    return client_->get<NativeDataStats>(client_->makeRequest("GET", "api/native/v1/data-stats"), true, stop);
}

}  // namespace brevanto
