// The data and privacy calls: exports with their file names, the bundle
// import form, deletion and statistics, with their status rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/DataPrivacyModels.hpp"
#include "APIClient/DataPrivacyAPI.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// These tests run the data and privacy calls against the loopback server and check the request
// bytes, the name given to a downloaded file, and the error each status becomes. Plain requests
// and status rules go through the tables of the fixture. The import form is compared as a whole
// instead, using the copy of the request kept by the recording transport, because its boundary
// differs per request and the server keeps no raw form body. Tests that import write a small
// bundle to the temporary directory first.
class DataPrivacyCallsTest : public FeatureCallTest {};

// A POST with nothing to say still sends "{}" as JSON. For the export, no password leaves the key
// out, while an empty password is sent as an empty string, so the two remain distinct on the wire.
// Deleting the organisation accepts a 204 without a body.
TEST_F(DataPrivacyCallsTest, CallsOnTheWire) {
    expectWire({
        {"gdpr export", [](const SyncAPIClient& c) { c.dataPrivacy().downloadAvgExport(); }, "POST",
         "/api/native/v1/data/avg-export", "{}", status(200, "PK")},
        {"delete organisation", [](const SyncAPIClient& c) { c.dataPrivacy().deleteOrganization(sessionWork(), "Studio Noord"); },
         "POST", "/api/native/v1/org/delete", R"({"confirmationName":"Studio Noord"})", status(204)},
        {"bundle without password", [](const SyncAPIClient& c) { c.dataPrivacy().exportDataBundle(std::nullopt); },
         "POST", "/api/native/v1/data/export", "{}", status(200, "BV")},
        {"bundle with an empty password", [](const SyncAPIClient& c) { c.dataPrivacy().exportDataBundle(""); }, "POST",
         "/api/native/v1/data/export", R"({"password":""})", status(200, "BV")},
        {"statistics", [](const SyncAPIClient& c) { c.dataPrivacy().fetchDataStats(); }, "GET",
         "/api/native/v1/data-stats", std::nullopt},
    });
}

// Without a Content-Disposition header each export has its own default name; with one, the name in
// the header wins.
TEST_F(DataPrivacyCallsTest, ExportsAreNamedByTheirReplyOrTheirDefault) {
    const std::string zip = "/api/native/v1/data/avg-export";
    const std::string bundle = "/api/native/v1/data/export";
    server.enqueue("POST", zip, status(200, "PK"));
    EXPECT_EQ(client().dataPrivacy().downloadAvgExport(), (NamedFileData{"PK", "brevanto-export.zip"}));
    server.enqueue("POST", bundle, status(200, "BV"));
    EXPECT_EQ(client().dataPrivacy().exportDataBundle(std::nullopt), (NamedFileData{"BV", "brevanto-export.bvbs"}));
    server.enqueue("POST", bundle,
                   status(200, "BV").withHeader("Content-Disposition", "attachment; filename=\"studio-2026.bvbs\""));
    EXPECT_EQ(client().dataPrivacy().exportDataBundle("geheim").fileName, "studio-2026.bvbs");
    // The quote around this file name is never closed, yet the name is still read. Its slash
    // becomes a dash, so "a/b.zip" turns into "a-b.zip" and holds no path separator.
    server.enqueue("POST", zip, status(200, "PK").withHeader("Content-Disposition", "attachment; filename=\"a/b.zip"));
    EXPECT_EQ(client().dataPrivacy().downloadAvgExport().fileName, "a-b.zip");
}

TEST_F(DataPrivacyCallsTest, TheImportFormHasModePasswordAndBundleInOrder) {
    const std::string path = "/api/native/v1/data/import";
    const nlohmann::json result = {
        {"manifest", {{"exportedAt", "t"}, {"organizationName", "o"}, {"versions", {{"app", "1"}, {"schema", 1}}}}},
        {"outcome", {{"rowsInserted", 1}, {"filesRestored", 0}}}};
    // The bundle goes out from its file.
    const auto bundle = std::filesystem::temp_directory_path() / ("brevanto-bundle-" + std::to_string(::getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import reads it. The process id in the path keeps test processes running
    // side by side from sharing a file.
    std::ofstream(bundle, std::ios::binary) << "BUNDLE";
    // No password, an empty one and a real one; the first two must give the same form.
    for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>(""),
                                                       std::optional<std::string>("geheim")}) {
        SCOPED_TRACE(password.value_or("<none>"));
        server.enqueue("POST", path, StandInReply::json(200, result));
        // A DecodingError comes from reading the reply, when the request has already been
        // recorded, so the form can still be checked. Other exceptions are not caught and fail the
        // test.
        try {
            client().dataPrivacy().importDataBundle(sessionWork(), bundle, "backup.bvbs", "replace", password);
        } catch (const DecodingError&) {
            // the result record is the models' to check
        }
        const auto form = lastForm("Boundary-");
        const std::string& b = form.boundary;
        // Unlike the JSON export, the form has no password part for an empty password. With
        // "geheim" the part sits between mode and bundle.
        const std::string passwordPart =
            password && !password->empty()
                ? "--" + b + "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n" + *password + "\r\n"
                : "";
        // The whole body is compared, including CRLF line ends, the blank line before each value
        // and the two dashes that close the last boundary. The file name sent is the "backup.bvbs"
        // argument, not the name of the temporary file.
        EXPECT_EQ(form.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nreplace\r\n" +
                                 passwordPart + "--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"bundle\"; filename=\"backup.bvbs\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\nBUNDLE\r\n--" +
                                 b + "--\r\n");
    }
    // The file has to stay until here, since lastForm reads it again to rebuild a streamed body.
    std::filesystem::remove(bundle);
}

TEST_F(DataPrivacyCallsTest, StatusesMapByEachCallsOwnRule) {
    const auto zip = [](const SyncAPIClient& c) { c.dataPrivacy().downloadAvgExport(); };
    const auto bundle = std::filesystem::temp_directory_path() / ("brevanto-b-" + std::to_string(::getpid()));
    std::ofstream(bundle, std::ios::binary) << "x";
    // The path is captured by value, so the stored call keeps its own copy.
    const auto import = [bundle](const SyncAPIClient& c) { c.dataPrivacy().importDataBundle(sessionWork(), bundle, "b.bvbs", "new", std::nullopt); };
    const auto remove = [](const SyncAPIClient& c) { c.dataPrivacy().deleteOrganization(sessionWork(), "x"); };
    const auto stats = [](const SyncAPIClient& c) { c.dataPrivacy().fetchDataStats(); };
    const std::string zipPath = "/api/native/v1/data/avg-export";
    const std::string importPath = "/api/native/v1/data/import";
    // Export and import turn the other failures listed here, even 403 and 404, into a conflict
    // with the server's text, or with a fixed Dutch sentence when there is none. A 429 stays
    // rateLimited, with seconds only if Retry-After gave them. Deletion keeps a bare 400 as
    // httpError and makes a 422 a conflict, while statistics report a 404 as notFound.
    expectOutcomes({
        {"export 500 with text", zip, "POST", zipPath, refusal(500, "Export tijdelijk niet beschikbaar."),
         APIError::conflict("Export tijdelijk niet beschikbaar.")},
        {"export 500 without JSON", zip, "POST", zipPath, status(500, "oops"), APIError::conflict("Export mislukt.")},
        {"export 403", zip, "POST", zipPath, status(403), APIError::conflict("Export mislukt.")},
        {"export 429", zip, "POST", zipPath, status(429).withHeader("Retry-After", "30"), APIError::rateLimited(30)},
        {"import 404", import, "POST", importPath, status(404), APIError::conflict("Import mislukt.")},
        {"import 400 with text", import, "POST", importPath, refusal(400, "Onjuist wachtwoord."),
         APIError::conflict("Onjuist wachtwoord.")},
        {"import 429", import, "POST", importPath, status(429), APIError::rateLimited(std::nullopt)},
        {"delete 400", remove, "POST", "/api/native/v1/org/delete", status(400), APIError::httpError(400)},
        {"delete 422", remove, "POST", "/api/native/v1/org/delete", refusal(422, "Naam klopt niet."),
         APIError::conflict("Naam klopt niet.")},
        {"statistics 404", stats, "GET", "/api/native/v1/data-stats", status(404), APIError::notFound()},
    });
}

}  // namespace
}  // namespace brevanto::testing
