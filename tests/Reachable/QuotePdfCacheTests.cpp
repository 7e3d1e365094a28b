// The quote PDF's cache: the stored entity tag is only sent along when the
// cached copy it names was read, so a lost or emptied file brings the PDF again.
#include <QFile>

#include "App/Preferences.hpp"
#include "Screens/Quotes/ProposalPdfModel.hpp"
#include "Screens/Quotes/QuotesFixture.hpp"

namespace brevanto::testing {
namespace {

std::string onePagePdf(const std::string& marker) {
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%" + marker + "\n%%EOF\n";
}

struct QuotePdfCacheTest : QuotesTest {
    const std::string pdfPath = std::string("/api/native/v1/proposals/") + kQuoteA + "/pdf";

    std::unique_ptr<ProposalPdfModel> opened() {
        const auto before = server.count("GET", pdfPath);
        auto model = std::make_unique<ProposalPdfModel>(quotesEnvironment(), kQuoteA, "Website");
        model->load();
        EXPECT_TRUE(waitUntil([&] { return server.count("GET", pdfPath) > before && !model->isLoading() &&
                                           model->exportFile().has_value() == model->pdfData().has_value() &&
                                           (model->pdfData() || model->loadError()); }));
        return model;
    }
};

TEST_F(QuotePdfCacheTest, ALostOrEmptiedCopyIsFetchedWithoutTheStoredTag) {
    signedIn();
    server.enqueue("GET", pdfPath,
                   StandInReply::text(200, onePagePdf("v1"), "application/pdf").withHeader("ETag", "\"v1\""));
    opened();
    const auto cacheFile = *ProposalPdfModel::cachePath(environment->locations().applicationSupport, kQuoteA);
    ASSERT_TRUE(std::filesystem::exists(cacheFile));
    ASSERT_EQ(preferences->string(ProposalPdfModel::etagKey(kQuoteA)), "\"v1\"");

    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"verdwenen", [&] { std::filesystem::remove(cacheFile); }},
        {"leeg", [&] { QFile(QString::fromStdString(cacheFile.string())).open(QIODevice::WriteOnly); }},
    };
    for (const auto& c : cases) {
        c.damage();
        // A server that answers 304 to the tag would leave the sheet without a PDF.
        server.route("GET", pdfPath, [](const RecordedRequest& request) {
            if (request.header("If-None-Match")) return StandInReply::text(304, "");
            return StandInReply::text(200, onePagePdf("v1"), "application/pdf").withHeader("ETag", "\"v1\"");
        });
        auto model = opened();
        EXPECT_FALSE(server.requests("GET", pdfPath).back().header("If-None-Match")) << c.name;
        ASSERT_TRUE(model->pdfData()) << c.name;
        EXPECT_NE(model->pdfData()->indexOf("%v1"), -1) << c.name;
        EXPECT_TRUE(std::filesystem::file_size(cacheFile) > 0) << c.name;
    }
    // With the copy back in place the tag is sent again.
    auto model = opened();
    EXPECT_EQ(server.requests("GET", pdfPath).back().header("If-None-Match"), "\"v1\"");
    EXPECT_TRUE(model->pdfData());
}

}  // namespace
}  // namespace brevanto::testing
