// The data and privacy calls of SyncAPIClient: the GDPR export, deleting the
// organisation, the backup bundle's export and import, and the data figures.
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/DataModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace {
constexpr std::string_view kExportFailed = "Export mislukt.";
constexpr std::string_view kImportFailed = "Import mislukt.";

// Turns a finished reply into a file, or throws. A refused export leaves through throwRefusingAll
// with kExportFailed, so the return line only sees replies that passed the status test.
NamedFileData namedFile(const HTTPResponse& response, std::string_view defaultName) {
    FeatureCallStatus::throwRefusingAll(response, kExportFailed);
    return {response.body, NamedFile::fromReply(response, defaultName)};
}
}  // namespace

// Posts an empty JSON object, then leaves both the status test and the naming to namedFile.
NamedFileData SyncAPIClient::downloadAvgExport(std::stop_token stop) const {
    const auto request = makeJSONRequest("POST", "api/native/v1/data/avg-export", JSONValue(JSONValue::Object{}));
    return namedFile(perform(request, stop), "brevanto-export.zip");
}

void SyncAPIClient::deleteOrganization(const std::string& confirmationName, std::stop_token stop) const {
    // The name is passed on exactly as given; no comparison with the organisation's real name
    // takes place here.
    const DeleteOrganizationBody body{confirmationName};
    performWithoutResult(makeJSONRequest("POST", "api/native/v1/org/delete", encodeJSON(body)), stop);
}

NamedFileData SyncAPIClient::exportDataBundle(const std::optional<std::string>& password, std::stop_token stop) const {
    JSONValue::Object body;
    // Tests for presence, not for content: no value gives "{}", while an empty string gives
    // {"password":""}.
    if (password) body.emplace("password", *password);
    const auto request = makeJSONRequest("POST", "api/native/v1/data/export", JSONValue(std::move(body)));
    return namedFile(perform(request, stop), "brevanto-export.bvbs");
}

NativeImportResult SyncAPIClient::importDataBundle(const std::filesystem::path& bundleFile, const std::string& fileName,
                                                   const std::string& mode, const std::optional<std::string>& password,
                                                   std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::bundlePrefix);
    form.addField("mode", mode);
    // Stricter than the export's test: no value and an empty string both leave the part out.
    if (password && !password->empty()) form.addField("password", *password);
    // Splits the form around the place of the file, so that the content itself needn't be loaded
    // to build the body. Fields have to be added before this point.
    auto around = form.bodyAroundFile("bundle", fileName, "application/octet-stream");
    HTTPRequest request = makeRequest("POST", "api/native/v1/data/import");
    // Carries the boundary of this form. A value from another builder could fail to match the
    // body, and the parts could not be told apart.
    request.headers.set("Content-Type", form.contentType());
    // Moves head and tail out of around, which must not be read afterwards. The bundle is named by
    // path and has to remain readable while perform runs.
    request.streamedBody = HTTPRequest::StreamedBody{std::move(around.head), bundleFile, std::move(around.tail)};
    const HTTPResponse response = perform(request, stop);
    // Refusals are thrown here, before the body is taken for a NativeImportResult.
    FeatureCallStatus::throwRefusingAll(response, kImportFailed);
    return decodeJSONText<NativeImportResult>(response.body);
}

NativeDataStats SyncAPIClient::fetchDataStats(std::stop_token stop) const {
    return get<NativeDataStats>(makeRequest("GET", "api/native/v1/data-stats"), true, stop);
}

}  // namespace brevanto
