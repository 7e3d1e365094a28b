// The quote PDF and its cache: the first download writes the file and the
// tag, the next visit revalidates with If-None-Match, offline shows the copy
// or says why there is none, the export copy goes with the sheet, and an id
// that is no UUID never names a file.
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "App/Preferences.hpp"
#include "Screens/Quotes/ProposalPdfModel.hpp"
#include "Screens/Quotes/ProposalPdfSheet.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "QuotesFixture.hpp"

namespace brevanto::testing {
namespace {

const std::string kPdfPath = std::string("/api/native/v1/proposals/") + kQuoteA + "/pdf";

// The smallest document QtPdf reads: one empty page.
std::string tinyPdf(const std::string& marker) {
    // The marker sits on a PDF comment line, so it leaves the page alone but can be found in the
    // bytes: "v1" is looked up as "%v1".
    std::string body = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                       "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                       "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                       "trailer<</Root 1 0 R>>\n%" + marker + "\n%%EOF\n";
    return body;
}

struct ProposalPdfTest : QuotesTest {
    std::unique_ptr<ProposalPdfModel> loaded() {
        auto model = std::make_unique<ProposalPdfModel>(quotesEnvironment(), kQuoteA, "Website");
        model->load();
        // Not loading is not enough by itself, as that also holds before a load has begun; there
        // must also be data, an error or a request the server has counted.
        EXPECT_TRUE(waitUntil([&] { return !model->isLoading() && (model->pdfData() || model->loadError() ||
                                                                   server.count("GET", kPdfPath) > 0); }));
        letTimePass(std::chrono::milliseconds(100));
        return model;
    }
    std::filesystem::path cacheFile() const {
        // The dereference relies on kQuoteA being a full UUID; for other ids cachePath gives
        // nullopt.
        return *ProposalPdfModel::cachePath(environment->locations().applicationSupport, kQuoteA);
    }
};

TEST_F(ProposalPdfTest, FirstOpenCachesThenA304KeepsTheCopyAndATaglessReplyKeepsTheOldTag) {
    signedIn();
    server.enqueue("GET", kPdfPath,
                   StandInReply::text(200, tinyPdf("v1"), "application/pdf").withHeader("ETag", "\"v1\""));
    {
        // The block ends this model before the next visit, which then has to start from the file
        // and the stored tag.
        auto model = loaded();
        ASSERT_TRUE(model->pdfData());
        EXPECT_TRUE(std::filesystem::exists(cacheFile()));
        EXPECT_EQ(preferences->string(ProposalPdfModel::etagKey(kQuoteA)), "\"v1\"");
        ASSERT_TRUE(model->exportFile());
        EXPECT_TRUE(model->exportFile()->endsWith(QStringLiteral("/offerte-%1.pdf").arg(kQuoteA)));
    }
    // A 304 carries no body, so the "%v1" found below can only come from the cached copy.
    server.enqueue("GET", kPdfPath, StandInReply::text(304, ""));
    {
        auto model = loaded();
        // The quotation marks belong to the tag: it is stored and sent back exactly as received.
        EXPECT_EQ(server.requests("GET", kPdfPath).back().header("If-None-Match"), "\"v1\"");
        ASSERT_TRUE(model->pdfData());
        EXPECT_NE(model->pdfData()->indexOf("%v1"), -1);
    }
    server.enqueue("GET", kPdfPath, StandInReply::text(200, tinyPdf("v2"), "application/pdf"));
    auto model = loaded();
    EXPECT_EQ(preferences->string(ProposalPdfModel::etagKey(kQuoteA)), "\"v1\"");
    // Reads the file rather than the model, to show that the new bytes reached the disk.
    QFile file(QString::fromStdString(cacheFile().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll().indexOf("%v2"), -1);
}

TEST_F(ProposalPdfTest, WithoutACopyOfflineAndServerErrorsSayWhatHappened) {
    signedIn();
    // The server error goes first because goOffline() stops the server. The 500 leaves no copy
    // behind, so the second visit has nothing to show either.
    server.enqueue("GET", kPdfPath, StandInReply::json(500, {}));
    EXPECT_EQ(loaded()->loadError(), ProposalPdfModel::failedText);
    goOffline();
    EXPECT_EQ(loaded()->loadError(), ProposalPdfModel::offlineText);
}

TEST_F(ProposalPdfTest, TheSheetShowsTheDocumentSavesACopyAndRemovesItsExportFolderOnClose) {
    signedIn();
    server.enqueue("GET", kPdfPath,
                   StandInReply::text(200, tinyPdf("v1"), "application/pdf").withHeader("ETag", "\"v1\""));
    brevanto::test::ScriptedFileDialogs dialogs;
    const QString target = QString::fromStdString((folder.path() / "bewaard.pdf").string());
    dialogs.answers.push_back(QStringList{target});
    auto* sheet = new ProposalPdfSheet(quotesEnvironment(), kQuoteA, "Website", dialogs);
    QPointer<ProposalPdfSheet> guard(sheet);
    sheet->open();
    ASSERT_TRUE(waitUntil([&] { return sheet->shownState() == QStringLiteral("pdf") && sheet->model().exportFile(); }));
    const QString exported = *sheet->model().exportFile();
    const QString exportFolder = QFileInfo(exported).absolutePath();
    EXPECT_TRUE(QFileInfo(exportFolder).fileName().startsWith(QStringLiteral("brevanto-proposal-pdf-")));
    // Any read bit for group or others fails this: mode 0700 passes, 0750 does not.
    EXPECT_EQ(QFile(exportFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The PDF view draws its pages on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfView()->hasDrawnPages(); }, 20000));
    // Passes the sheet's own size, since grab() would otherwise resize it to 760 by 560.
    grab(*sheet, "pdf-sheet", sheet->size());
    sheet->saveAs();
    EXPECT_TRUE(QFile::exists(target));
    // The dialog starts in the Downloads folder, as the backup and export dialogs do.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    EXPECT_EQ(dialogs.requests.back().suggestedPath, downloads + QStringLiteral("/") + QStringLiteral("Website.pdf"));
    // Closing removes the export folder; the path was taken beforehand so that it can still be
    // checked.
    sheet->reject();
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
}

TEST(ProposalPdfPathTest, OnlyAUUIDNamesACacheFile) {
    const std::filesystem::path data = "/data/Brevanto";
    EXPECT_EQ(ProposalPdfModel::cachePath(data, kQuoteA), data / "proposal-pdf-cache" / (std::string(kQuoteA) + ".pdf"));
    // The third id is one digit short, and the last would pass a check that looked at its first 36
    // characters only.
    for (const std::string& bad : std::vector<std::string>{"../../etc/passwd", "", "0b5f3c1e-1111-4a6b-8c7d-00000000000", "a/b",
                                  std::string(kQuoteA) + "\n"})
        EXPECT_EQ(ProposalPdfModel::cachePath(data, bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace brevanto::testing
