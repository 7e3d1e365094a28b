// The pieces every feature call is built from: identifiers as single path
// segments, the multipart form, file names of downloads, and the conditional
// download against the stand-in server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// encode percent-encodes the UTF-8 bytes one by one and leaves letters, digits, "-" and "." as
// they are. A slash inside an identifier becomes %2F, so "../admin" turns into "..%2Fadmin", one
// segment that cannot climb a level, and "é" becomes its two bytes %C3%A9.
TEST(PathSegmentTest, EveryIdentifierIsExactlyOneSegment) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"3f2d6e9b-0c44-4c3e-8a11-7d1c2a9e5b0f", "3f2d6e9b-0c44-4c3e-8a11-7d1c2a9e5b0f"},
        {"a b", "a%20b"},
        {"../admin", "..%2Fadmin"},
        {"a/b", "a%2Fb"},
        {"x?y#z", "x%3Fy%23z"},
        {"100%", "100%25"},
        {"café", "caf%C3%A9"},
        {"...", "..."},
        {"a\r\nb", "a%0D%0Ab"},
    };
    for (const auto& [identifier, segment] : cases) EXPECT_EQ(PathSegment::encode(identifier), segment) << identifier;
    // These three have no usable encoded form: an empty segment vanishes between two slashes, and
    // "." and ".." are path steps that URL handling resolves away. They must throw, while "..."
    // above is an ordinary name and passes.
    for (const std::string refused : {"", ".", ".."}) {
        EXPECT_THROW((void)PathSegment::encode(refused), InvalidPathSegmentError) << refused;
    }
}

// uploadsPath splits the key at its slashes, drops the empty pieces and encodes the rest one by
// one below "api/uploads". "/org-1//logos/logo.png/" thus gives three pieces, and a key without
// pieces gives the bare prefix with no slash behind it.
TEST(PathSegmentTest, StorageKeysKeepTheirPiecesAndLoseEmptyOnes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"org-1/logos/logo.png", "api/uploads/org-1/logos/logo.png"},
        {"/org-1//logos/logo.png/", "api/uploads/org-1/logos/logo.png"},
        {"org-1/a b?.png", "api/uploads/org-1/a%20b%3F.png"},
        {"", "api/uploads"},
        {"/", "api/uploads"},
    };
    for (const auto& [key, path] : cases) EXPECT_EQ(PathSegment::uploadsPath(key), path) << key;
    // A dot piece is refused, not dropped like an empty one: resolved as a path, this key would
    // end up under org-2 instead of org-1.
    EXPECT_THROW((void)PathSegment::uploadsPath("org-1/../org-2/secret.pdf"), InvalidPathSegmentError);
    EXPECT_THROW((void)PathSegment::uploadsPath("./x"), InvalidPathSegmentError);
}

TEST(MultipartFormTest, FieldsAndFilesAreLaidOutByteForByte) {
    // A fixed boundary makes the whole body predictable, so it can be compared as one string.
    auto form = MultipartFormBuilder::withBoundary("B-1");
    // The explicit length 4 is needed because the bytes start with a zero byte, which would
    // otherwise end the literal at once. The CR LF inside the data must come through unchanged
    // too.
    form.addField("mode", "new").addFile("bundle", "backup.bvbs", "application/octet-stream", std::string("\x00\r\n\xff", 4));
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=B-1");
    EXPECT_EQ(form.body(),
              "--B-1\r\n"
              "Content-Disposition: form-data; name=\"mode\"\r\n"
              "\r\n"
              "new\r\n"
              "--B-1\r\n"
              "Content-Disposition: form-data; name=\"bundle\"; filename=\"backup.bvbs\"\r\n"
              "Content-Type: application/octet-stream\r\n"
              "\r\n" +
                  std::string("\x00\r\n\xff", 4) +
                  "\r\n"
                  "--B-1--\r\n");
    // A form without parts is just the closing delimiter, with no opening "--B-2" line before it.
    EXPECT_EQ(MultipartFormBuilder::withBoundary("B-2").body(), "--B-2--\r\n");
}

TEST(MultipartFormTest, CallerTextsCannotLeaveTheirHeaderLine) {
    auto form = MultipartFormBuilder::withBoundary("B");
    // The file name tries to close its quotes, end the header and open a part of its own; the
    // content type tries to add a header line.
    form.addFile("file", "a\".pdf\"\r\n--B\r\nContent-Disposition: form-data; name=\"x", "text/plain\r\nX-Evil: 1\"",
                 "data");
    const std::string body = form.body();
    // Quotes become %22 and CR and LF are dropped, in the file name and in the content type alike.
    // `a".pdf"` followed by a line break and "--B" ends up as "a%22.pdf%22--B" on the same line,
    // so the only real delimiters are the builder's own. The last plain quote after "x" is the one
    // the builder adds.
    EXPECT_EQ(body,
              "--B\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"a%22.pdf%22--BContent-Disposition: form-data; "
              "name=%22x\"\r\n"
              "Content-Type: text/plainX-Evil: 1%22\r\n"
              "\r\n"
              "data\r\n"
              "--B--\r\n");
}

TEST(MultipartFormTest, EveryFormHasAFreshUpperCaseUUIDBoundary) {
    const MultipartFormBuilder first(MultipartFormBuilder::brevantoBoundaryPrefix);
    const MultipartFormBuilder second(MultipartFormBuilder::brevantoBoundaryPrefix);
    // regex_match has to match the whole text, so anything before or after the UUID, or a
    // lower-case hex digit, fails the test.
    const std::regex shape("BrevantoBoundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first.boundary(), shape)) << first.boundary();
    EXPECT_NE(first.boundary(), second.boundary());
}

// The search is for the exact text `filename="`, in this case and without spaces; the value runs
// to the next quote, or to the end of the header if none follows. The first match wins. An empty
// quoted name is still a name, "", and differs from nullopt, which means that no such parameter
// was found.
TEST(NamedFileTest, TheNameIsTheQuotedFilenameParameterOrNothing) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"attachment; filename=\"aangifte.csv\"", "aangifte.csv"},
        {"attachment; filename=\"aangifte.csv", "aangifte.csv"},
        {"attachment; filename=\"a.csv\"; filename=\"b.csv\"", "a.csv"},
        {"attachment; filename=\"\"", ""},
        {"attachment; filename=aangifte.csv", std::nullopt},
        {"attachment; FILENAME=\"aangifte.csv\"", std::nullopt},
        {"attachment; filename = \"aangifte.csv\"", std::nullopt},
        {"attachment; filename*=UTF-8''aangifte.csv", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, name] : cases) EXPECT_EQ(NamedFile::fileNameParameter(header), name) << header;
}

TEST(NamedFileTest, NamesBecomeOneFileNameComponent) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"aangifte.csv", "aangifte.csv"},
        {"../../.config/autostart/x.desktop", "..-..-.config-autostart-x.desktop"},
        {"/etc/passwd", "-etc-passwd"},
        {"a\\b.zip", "a-b.zip"},
        {std::string("a\0b\r\n.zip", 9), "ab.zip"},
        {"", "default.zip"},
        {".", "default.zip"},
        {"..", "default.zip"},
        // Direction controls that would make "factuur\u202Efdp.exe" read as "factuurexe.pdf".
        {"factuur\u202Efdp.exe", "factuurfdp.exe"},
        {"\u2066a\u2069\u200Fb\u200E\u061C\u202A\u202B\u202C\u202D.zip", "ab.zip"},
        {"\u202E", "default.zip"},
        // Other text outside ASCII stays as it is.
        {"offerte \u00E9\u20AC\u2067x.pdf", "offerte \u00E9\u20ACx.pdf"},
        {"\u05E9\u05DC\u05D5\u05DD.pdf", "\u05E9\u05DC\u05D5\u05DD.pdf"},
    };
    for (const auto& [name, component] : cases) {
        EXPECT_EQ(NamedFile::fileNameComponent(name, "default.zip"), component) << name;
    }
    EXPECT_EQ(NamedFile::invoicePDFName("2026-014"), "factuur-2026-014.pdf");
    // The number passes through the same cleaning: each slash turns into "-", and dots in the
    // middle of a name do no harm.
    EXPECT_EQ(NamedFile::invoicePDFName("2026/../../x"), "factuur-2026-..-..-x.pdf");
    // A missing number and an empty one both mean a draft and give the same name.
    EXPECT_EQ(NamedFile::invoicePDFName(std::nullopt), "factuur-concept.pdf");
    EXPECT_EQ(NamedFile::invoicePDFName(""), "factuur-concept.pdf");
}

// MARK: The conditional download over the wire (with the invoice preview)

class ConditionalDownloadTest : public FeatureCallTest {
protected:
    // Has to equal the path that fetchInvoicePreviewPDF builds for "inv-1", or the queued replies
    // would not be the ones it gets.
    static constexpr const char* path = "/api/native/v1/invoices/inv-1/preview-pdf";
    ConditionalData fetch(const std::optional<std::string>& tag) {
        return client().invoiceActions().fetchInvoicePreviewPDF("inv-1", tag);
    }
};

TEST_F(ConditionalDownloadTest, ATagGoesOutAndA304ReturnsThatTag) {
    server.enqueue("GET", path, StandInReply::text(304, ""));
    // The 304 queued here carries no ETag, so the tag in the result is the one that was sent, weak
    // prefix W/ and quotes included. The missing data tells the caller to keep its copy.
    EXPECT_EQ(fetch("W/\"v7\""), (ConditionalData{std::nullopt, "W/\"v7\""}));
    EXPECT_EQ(lastRequest().header("If-None-Match"), "W/\"v7\"");
}

TEST_F(ConditionalDownloadTest, NewBytesComeWithTheReplyTagOrNone) {
    server.enqueue("GET", path, StandInReply::text(200, "%PDF-1.7", "application/pdf").withHeader("ETag", "\"v8\""));
    EXPECT_EQ(fetch(std::nullopt), (ConditionalData{"%PDF-1.7", "\"v8\""}));
    EXPECT_EQ(lastRequest().header("If-None-Match"), std::nullopt);

    // New bytes without an ETag give no tag. Handing back the "v8" that was sent would tie the old
    // tag to different content.
    server.enqueue("GET", path, StandInReply::text(200, "%PDF-1.7", "application/pdf"));
    EXPECT_EQ(fetch("\"v8\""), (ConditionalData{"%PDF-1.7", std::nullopt}));
}

TEST_F(ConditionalDownloadTest, A304WithoutTagSentHasNeitherDataNorTag) {
    server.enqueue("GET", path, StandInReply::text(304, ""));
    // Without a tag there is nothing to fall back on, so a 304 gives the default value with both
    // members empty.
    EXPECT_EQ(fetch(std::nullopt), (ConditionalData{}));
}

TEST_F(ConditionalDownloadTest, AnExpiredTokenIsRenewedAndTheSameTagResent) {
    // The first reply makes the client renew its token and send the request again; the second
    // reply answers that repeat.
    server.enqueue("GET", path, StandInReply::json(401, {{"error", "expired"}}));
    server.enqueue("GET", path, StandInReply::text(304, ""));
    EXPECT_EQ(fetch("\"v1\""), (ConditionalData{std::nullopt, "\"v1\""}));
    // Only GETs of this path are counted, so the renewal itself does not show up among the two.
    const auto sent = server.requests("GET", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("If-None-Match"), "\"v1\"");
    // Different Authorization values show that the repeat went out with the renewed token, not
    // with the one just turned down.
    EXPECT_NE(sent[0].header("Authorization"), sent[1].header("Authorization"));
}

}  // namespace
}  // namespace brevanto::testing
