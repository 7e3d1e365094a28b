// Organisation settings, logo, fonts, profile and stored files on the wire.
#include <gtest/gtest.h>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FontProfileModels.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Covers the organisation settings calls in four steps: the plain requests, the multipart uploads
// compared byte for byte, the conditional download of stored files, and the error that each status
// becomes. Replies are scripted on the fixture's server before a call runs. The status tests
// matter most when rules are changed, since logo, font, photo and file calls treat the same code
// differently.
class OrgSettingsCallsTest : public FeatureCallTest {};

TEST_F(OrgSettingsCallsTest, CallsOnTheWire) {
    OrgSettingsPatch clearReplyTo;
    // A patch field has three states: left alone it stays out of the body, nullptr is written as
    // JSON null, and a value is written as itself. Clearing the address depends on null being
    // sent, since an absent key is what the empty patch below sends.
    clearReplyTo.replyToEmail = nullptr;
    OrgSettingsPatch scan;
    // False has to count as a set value. If it were treated like an unset field, the body would be
    // "{}" and scanning could not be switched off.
    scan.miraboScanEnabled = false;
    // The stored file's key is split on slashes and its empty parts are dropped before escaping,
    // so "/org-1//logos/logo 1.png/" becomes "org-1/logos/logo%201.png". Optional profile
    // arguments follow the patch rule: std::nullopt leaves the key out, and with both absent the
    // body is still "{}".
    expectWire({
        {"stored file",
         [](const SyncAPIClient& c) { c.orgSettings().downloadUpload("/org-1//logos/logo 1.png/", std::nullopt); },
         "GET", "/api/uploads/org-1/logos/logo%201.png", std::nullopt, status(200, "PNG")},
        {"clear the reply-to address", [&](const SyncAPIClient& c) { c.orgSettings().updateOrgSettings(sessionWork(), clearReplyTo); },
         "PATCH", "/api/native/v1/org-settings", R"({"replyToEmail":null})"},
        {"switch scanning off", [&](const SyncAPIClient& c) { c.orgSettings().updateOrgSettings(sessionWork(), scan); }, "PATCH",
         "/api/native/v1/org-settings", R"({"miraboScanEnabled":false})"},
        {"empty patch", [](const SyncAPIClient& c) { c.orgSettings().updateOrgSettings(sessionWork(), OrgSettingsPatch{}); }, "PATCH",
         "/api/native/v1/org-settings", "{}"},
        {"settings", [](const SyncAPIClient& c) { c.orgSettings().fetchOrgSettings(); }, "GET",
         "/api/native/v1/org-settings", std::nullopt},
        {"fonts", [](const SyncAPIClient& c) { c.orgSettings().fetchFonts(); }, "GET", "/api/native/v1/fonts",
         std::nullopt},
        {"delete font", [](const SyncAPIClient& c) { c.orgSettings().deleteFont(sessionWork(), "v-1"); }, "DELETE",
         "/api/native/v1/fonts/v-1", std::nullopt, StandInReply::json(200, {{"ok", true}})},
        {"font file", [](const SyncAPIClient& c) { c.orgSettings().downloadFontFile("v-1"); }, "GET",
         "/api/native/v1/fonts/v-1/file", std::nullopt, status(200, "OTTO")},
        {"profile", [](const SyncAPIClient& c) { c.orgSettings().fetchProfile(); }, "GET", "/api/native/v1/profile",
         std::nullopt},
        {"profile phone only",
         [](const SyncAPIClient& c) { c.orgSettings().updateProfile(sessionWork(), std::nullopt, "0612345678"); }, "PATCH",
         "/api/native/v1/profile", R"({"phone":"0612345678"})"},
        {"profile nothing", [](const SyncAPIClient& c) { c.orgSettings().updateProfile(sessionWork(), std::nullopt, std::nullopt); },
         "PATCH", "/api/native/v1/profile", "{}"},
    });
}

TEST_F(OrgSettingsCallsTest, UploadsNameTheirFilesAndTypes) {
    struct Case {
        std::string name;
        Call call;
        std::string path;
        // The start the multipart boundary must have; the profile photo uses another one than the
        // logo and the fonts.
        std::string prefix;
        std::string part;
        std::string fileName;
        std::string contentType;
        // What the server answers. The logo and photo rows give a reply their call can decode; the
        // font rows give an empty object, since only their request matters here.
        nlohmann::json reply;
    };
    // The font's type comes from its extension whatever the case, while the file name keeps its
    // capitals: "Inter.OTF" is sent as font/otf. An extension such as woff falls back to font/ttf.
    // Photos get a fixed name: the webp row expects profile.webp, and heic goes out as profile.jpg
    // although its content type stays image/heic.
    const std::vector<Case> cases{
        {"logo", [](const SyncAPIClient& c) { c.orgSettings().uploadOrgLogo(sessionWork(), "IMG", "logo.png", "image/png"); },
         "/api/native/v1/org-settings/logo", "brevanto-", "logo", "logo.png", "image/png",
         {{"logoPath", "a"}, {"logoPdfPath", "b"}}},
        {"font in capitals", [](const SyncAPIClient& c) { c.orgSettings().uploadFont(sessionWork(), "IMG", "Inter.OTF"); },
         "/api/native/v1/fonts", "brevanto-", "file", "Inter.OTF", "font/otf", nlohmann::json::object()},
        {"woff font", [](const SyncAPIClient& c) { c.orgSettings().uploadFont(sessionWork(), "IMG", "Inter.woff"); },
         "/api/native/v1/fonts", "brevanto-", "file", "Inter.woff", "font/ttf", nlohmann::json::object()},
        {"jpeg photo", [](const SyncAPIClient& c) { c.orgSettings().uploadProfilePhoto(sessionWork(), "IMG", "image/jpeg"); },
         "/api/native/v1/profile/photo", "BrevantoBoundary-", "file", "profile.jpg", "image/jpeg",
         {{"image", "https://x/p.jpg"}}},
        {"heic photo", [](const SyncAPIClient& c) { c.orgSettings().uploadProfilePhoto(sessionWork(), "IMG", "image/heic"); },
         "/api/native/v1/profile/photo", "BrevantoBoundary-", "file", "profile.jpg", "image/heic",
         {{"image", "https://x/p.jpg"}}},
        {"webp photo", [](const SyncAPIClient& c) { c.orgSettings().uploadProfilePhoto(sessionWork(), "IMG", "image/webp"); },
         "/api/native/v1/profile/photo", "BrevantoBoundary-", "file", "profile.webp", "image/webp",
         {{"image", "https://x/p.jpg"}}},
    };
    const auto c = client();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        server.enqueue("POST", row.path, StandInReply::json(200, row.reply));
        // A decoding error can only come after the reply, so the form has been received by then
        // and can still be compared. Another kind of exception is not caught and fails the test.
        try {
            row.call(c);
        } catch (const DecodingError&) {
            // the font reply is not looked at here
        }
        // Only the prefix of the boundary is known beforehand; the rest is taken from the captured
        // form and used to build the expected body.
        const auto form = lastForm(row.prefix);
        // The line break after IMG belongs to the closing delimiter and not to the file, and the
        // two dashes after the last boundary end the form. One break too many would change the
        // uploaded bytes.
        EXPECT_EQ(form.body, "--" + form.boundary + "\r\nContent-Disposition: form-data; name=\"" + row.part +
                                 "\"; filename=\"" + row.fileName + "\"\r\nContent-Type: " + row.contentType +
                                 "\r\n\r\nIMG\r\n--" + form.boundary + "--\r\n");
    }
}

TEST_F(OrgSettingsCallsTest, StoredFilesAreConditionalDownloads) {
    // On a 304 there is no data to hand over, so the result has no bytes but keeps the tag that
    // was sent. The quotes are part of the tag.
    server.enqueue("GET", "/api/uploads/org-1/f.pdf", StandInReply::text(304, ""));
    EXPECT_EQ(client().orgSettings().downloadUpload("org-1/f.pdf", "\"7\""), (ConditionalData{std::nullopt, "\"7\""}));
    // A 200 without an ETag gives the bytes and no tag, which leaves nothing to send for a
    // conditional request next time.
    server.enqueue("GET", "/api/uploads/org-1/f.pdf", status(200, "%PDF"));
    EXPECT_EQ(client().orgSettings().downloadUpload("org-1/f.pdf", std::nullopt), (ConditionalData{"%PDF", std::nullopt}));
    // A ".." part would let a key under org-1 resolve to a file under org-2, so it raises an error
    // of its own. No reply is scripted for this call.
    EXPECT_THROW(client().orgSettings().downloadUpload("org-1/../org-2/f.pdf", std::nullopt), InvalidPathSegmentError);
}

TEST_F(OrgSettingsCallsTest, StatusesMapByEachCallsOwnRule) {
    const auto logo = [](const SyncAPIClient& c) { c.orgSettings().uploadOrgLogo(sessionWork(), "x", "l.png", "image/png"); };
    const auto font = [](const SyncAPIClient& c) { c.orgSettings().uploadFont(sessionWork(), "x", "a.ttf"); };
    const auto photo = [](const SyncAPIClient& c) { c.orgSettings().uploadProfilePhoto(sessionWork(), "x", "image/png"); };
    const auto file = [](const SyncAPIClient& c) { c.orgSettings().downloadFontFile("v-1"); };
    const auto stored = [](const SyncAPIClient& c) { c.orgSettings().downloadUpload("k", std::nullopt); };
    const auto settings = [](const SyncAPIClient& c) { c.orgSettings().updateOrgSettings(sessionWork(), OrgSettingsPatch{}); };
    const std::string logoPath = "/api/native/v1/org-settings/logo";
    const std::string fontPath = "/api/native/v1/fonts";
    const std::string photoPath = "/api/native/v1/profile/photo";
    // A refusal with JSON text passes that text on; without it, as with a plain 413 page, the
    // call's own Dutch sentence is used. A 409 is a conflict for a font but httpError for a logo
    // or photo. A Retry-After of "-5" reaches the caller as -5, unclamped, while a font file's 429
    // ignores the header and stays httpError(429).
    expectOutcomes({
        {"logo 413 with text", logo, "POST", logoPath, refusal(413, "Maximaal 2 MB."),
         APIError::conflict("Maximaal 2 MB.")},
        {"logo 413 without JSON", logo, "POST", logoPath, status(413, "Request Entity Too Large"),
         APIError::conflict("Het logo kon niet worden geüpload.")},
        {"logo 409", logo, "POST", logoPath, refusal(409, "x"), APIError::httpError(409)},
        {"logo 403", logo, "POST", logoPath, refusal(403, "x"), APIError::httpError(403)},
        {"logo reply without pdf path", logo, "POST", logoPath, StandInReply::json(200, {{"logoPath", "a"}}),
         DecodingFails{}},
        {"font 409", font, "POST", fontPath, status(409), APIError::conflict("Het lettertype kon niet worden geüpload.")},
        {"font 415 with text", font, "POST", fontPath, refusal(415, "Geen lettertype."),
         APIError::conflict("Geen lettertype.")},
        {"photo 409", photo, "POST", photoPath, refusal(409, "x"), APIError::httpError(409)},
        {"photo 400", photo, "POST", photoPath, status(400), APIError::conflict("De foto kon niet worden geüpload.")},
        {"photo 429", photo, "POST", photoPath, status(429).withHeader("Retry-After", "-5"), APIError::rateLimited(-5)},
        {"font file 429", file, "GET", "/api/native/v1/fonts/v-1/file", status(429).withHeader("Retry-After", "5"),
         APIError::httpError(429)},
        {"stored file 403", stored, "GET", "/api/uploads/k", status(403), APIError::httpError(403)},
        {"settings 404 is conflict", settings, "PATCH", "/api/native/v1/org-settings", refusal(404, "Geen organisatie."),
         APIError::conflict("Geen organisatie.")},
    });
}

TEST_F(OrgSettingsCallsTest, AFontFileAfterAFailedRenewalIsHttpError401) {
    // The runner renews once; the font file turns the second 401 into httpError.
    server.enqueue("GET", "/api/native/v1/fonts/v-1/file", status(401));
    // Answers the repeated request after the renewal. With only one 401 scripted, the second
    // attempt would not meet the refusal this test is about.
    server.enqueue("GET", "/api/native/v1/fonts/v-1/file", status(401));
    const auto error = apiErrorOf([&] { client().orgSettings().downloadFontFile("v-1"); });
    EXPECT_EQ(error, APIError::httpError(401));
    // Two requests mean one original and one repeat; a higher count would show that the call keeps
    // retrying after a renewal that did not help.
    EXPECT_EQ(server.count("GET", "/api/native/v1/fonts/v-1/file"), 2u);
}

}  // namespace
}  // namespace brevanto::testing
