// The avatar upload and the authorised fetch of a full address.
#include <gtest/gtest.h>

#include "APIClient/AuditModels.hpp"
#include "APIClient/UploadAPI.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Tests two transfers that do not follow the plain JSON pattern: an avatar sent as a multipart
// form, and a download from a full address. The upload is checked byte for byte, with the boundary
// taken from the request itself. For the download the main rule is that the access token goes
// along only when the address has the same origin as the client's own server.
class UploadCallsTest : public FeatureCallTest {
protected:
    static constexpr const char* avatars = "/api/native/v1/avatars";
};

// The file name follows from the content type, and HEIC is the odd one: it is named "avatar.jpg"
// while its Content-Type stays image/heic.
TEST_F(UploadCallsTest, AvatarsGoUpWithEntityIdAndANamedImage) {
    const std::vector<std::pair<std::string, std::string>> names{
        {"image/jpeg", "avatar.jpg"}, {"image/png", "avatar.png"}, {"image/webp", "avatar.webp"},
        {"image/heic", "avatar.jpg"}};
    for (const auto& [type, fileName] : names) {
        SCOPED_TRACE(type);
        server.enqueue("POST", avatars, StandInReply::json(200, {{"avatarUrl", "/api/uploads/a.png"}, {"serverRevision", 8}}));
        const auto reply = client().uploads().uploadAvatar("contactPerson", "cp-1", "IMG", type);
        EXPECT_EQ(reply.serverRevision, 8);
        // The boundary is read back from the sent request, so the expected body can be built
        // around whatever value this upload used.
        const auto form = lastForm("BrevantoBoundary-");
        const std::string& b = form.boundary;
        // Order and line ends matter: entity, entityId, then the file, with a blank CRLF line
        // between part headers and content, and "--" after the final boundary to close the form.
        EXPECT_EQ(form.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"entity\"\r\n\r\ncontactPerson\r\n--" +
                                 b + "\r\nContent-Disposition: form-data; name=\"entityId\"\r\n\r\ncp-1\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                                 "\"\r\nContent-Type: " + type + "\r\n\r\nIMG\r\n--" + b + "--\r\n");
    }
}

// Only some refusals become a conflict with a sentence for the user: a 404 passes on the server's
// text, and a 413 without JSON gets a fixed one. The 400 and 403 keep their number as httpError,
// even when a 400 comes with text.
TEST_F(UploadCallsTest, AvatarStatuses) {
    const auto upload = [](const SyncAPIClient& c) { c.uploads().uploadAvatar("contact", "c-1", "x", "image/png"); };
    expectOutcomes({
        {"404 with text", upload, "POST", avatars, refusal(404, "Klant bestaat niet."),
         APIError::conflict("Klant bestaat niet.")},
        {"413 without JSON", upload, "POST", avatars, status(413), APIError::conflict("De avatar kon niet worden geüpload.")},
        {"400", upload, "POST", avatars, refusal(400, "x"), APIError::httpError(400)},
        {"403", upload, "POST", avatars, status(403), APIError::httpError(403)},
        {"a reply without revision", upload, "POST", avatars, StandInReply::json(200, {{"avatarUrl", "u"}}),
         DecodingFails{}},
    });
}

// This call has a flatter error rule than the JSON calls: a 429 with a Retry-After header gives
// httpError(429), not rateLimited, so the waiting time is not passed on.
TEST_F(UploadCallsTest, FetchesOfTheOwnServerCarryTheTokenAndMapEveryFailureToHttpError) {
    const std::string path = "/api/uploads/org-1/logo.png";
    server.enqueue("GET", path, status(200, "PNG"));
    EXPECT_EQ(client().uploads().fetchAuthorizedData(server.baseURL() + path), "PNG");
    EXPECT_EQ(lastRequest().header("Authorization"), bearer(pair));
    // A fetch without a body announces no content type.
    EXPECT_EQ(lastRequest().header("Content-Type"), std::nullopt);

    server.enqueue("GET", path, status(200));
    // An empty 200 reply is a valid, empty file and not an error.
    EXPECT_EQ(client().uploads().fetchAuthorizedData(server.baseURL() + path), "");

    const auto fetch = [&](const SyncAPIClient& c) { c.uploads().fetchAuthorizedData(server.baseURL() + path); };
    expectOutcomes({
        {"404", fetch, "GET", path, status(404), APIError::httpError(404)},
        {"429", fetch, "GET", path, status(429).withHeader("Retry-After", "5"), APIError::httpError(429)},
        {"403", fetch, "GET", path, status(403), APIError::httpError(403)},
    });
    // A 401 that survives the renewal is an httpError too.
    server.enqueue("GET", path, status(401));
    // Two replies are needed because the first 401 leads to a renewal and one more try; that
    // second try takes this one.
    server.enqueue("GET", path, status(401));
    EXPECT_EQ(apiErrorOf([&] { client().uploads().fetchAuthorizedData(server.baseURL() + path); }), APIError::httpError(401));
}

// The fetch itself still works for a foreign origin; it just goes out without the Authorization
// header.
TEST_F(UploadCallsTest, TheTokenNeverLeavesTheOwnServer) {
    StandInServer other;
    other.enqueue("GET", "/avatar.png", status(200, "PNG"));
    // Same host, other port: another origin.
    EXPECT_EQ(client().uploads().fetchAuthorizedData(other.baseURL() + "/avatar.png"), "PNG");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].header("Authorization"), std::nullopt);

    // Same port, other spelling of this machine: another origin as well.
    const std::string localhost = "http://localhost:" + std::to_string(server.port()) + "/api/uploads/x.png";
    server.enqueue("GET", "/api/uploads/x.png", status(200, "PNG"));
    EXPECT_EQ(client().uploads().fetchAuthorizedData(localhost), "PNG");
    EXPECT_EQ(lastRequest().header("Authorization"), std::nullopt);

    // Other schemes, a relative path and text that is no address end in a TransportError, so
    // callers must pass a complete http or https address.
    for (const std::string refused : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/api/uploads/x.png", "not a url"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(client().uploads().fetchAuthorizedData(refused), TransportError);
    }
    // Plain http elsewhere than this machine is refused by the transport.
    EXPECT_THROW(client().uploads().fetchAuthorizedData("http://example.com/logo.png"), TransportError);
}

}  // namespace
}  // namespace brevanto::testing
