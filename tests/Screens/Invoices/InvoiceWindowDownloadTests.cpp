// "Download PDF" of the invoice window against the stand-in server: the file
// lands in the Downloads folder under the invoice's number, replaces an
// earlier one, never leaves the folder, and a failed fetch writes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "InvoiceWindowFixture.hpp"
#include "Persistence/DatabaseConnection.hpp"

namespace brevanto::testing {
namespace {

struct InvoiceDownloadTest : InvoiceWindowTest {
    void open(const std::optional<std::string>& number) {
        auto& env = signedIn();
        InvoiceDetailWindow::Options options;
        options.downloads = downloads;
        options.reveal = [this](const QString& path) { revealed.push_back(path); };
        window = std::make_unique<InvoiceDetailWindow>(context.get(), "inv-1", std::move(options));
        // The invoice as a sync would have stored it; the window's live query brings it.
        DraftInvoiceRecord invoice = invoiceRecord("inv-1", "sent");
        invoice.invoiceNumber = number;
        invoice.pdfPath = "org-1/invoices/inv-1.pdf";
        env.database()->write([&](DatabaseConnection& db) { invoice.save(db); });
        ASSERT_TRUE(waitUntil([&] { return window->detail().has_value(); }));
    }

    // Presses "Download PDF" and waits for its end.
    bool download() {
        bool ended = false;
        written = false;
        auto connection = QObject::connect(window.get(), &InvoiceDetailWindow::pdfDownloaded,
                                           [&](bool ok, const QString&) { ended = true, written = ok; });
        const bool pressed = window->trigger("Download PDF");
        const bool done = pressed && waitUntil([&] { return ended; });
        QObject::disconnect(connection);
        return done;
    }

    void serve(int status, std::string body) {
        server.route("GET", "/api/uploads/org-1/invoices/inv-1.pdf", [status, body](const RecordedRequest&) {
            return StandInReply::text(status, body, "application/pdf");
        });
    }

    QString read(const QString& name) {
        QFile file(QDir(downloads).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Not there yet: the download makes it.
    QString downloads = QString::fromStdString((folder.path() / "home" / "Downloads").string());
    std::vector<QString> revealed;
    bool written = false;
};

TEST_F(InvoiceDownloadTest, WritesTheNumberedFileReplacingAnEarlierOneAndShowsIt) {
    open("F-2026-0042");
    serve(200, "%PDF-1.7 first");
    ASSERT_TRUE(download());
    EXPECT_EQ(server.count("GET", "/api/uploads/org-1/invoices/inv-1.pdf"), 1);
    EXPECT_TRUE(written) << revealed.size();
    EXPECT_EQ(read("factuur-F-2026-0042.pdf"), "%PDF-1.7 first");
    serve(200, "%PDF-1.7 second");
    ASSERT_TRUE(download());
    EXPECT_EQ(read("factuur-F-2026-0042.pdf"), "%PDF-1.7 second");
    const QString expected = QDir(downloads).filePath("factuur-F-2026-0042.pdf");
    EXPECT_EQ(revealed, (std::vector<QString>{expected, expected}));
}

TEST_F(InvoiceDownloadTest, NumberWithSlashStaysOneFileName) {
    open("2026/../0042");
    serve(200, "%PDF-1.7");
    ASSERT_TRUE(download());
    const auto entries = QDir(downloads).entryList(QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries.front().contains('/'));
    EXPECT_TRUE(entries.front().startsWith("factuur-2026-"));
    EXPECT_EQ(read(entries.front()), "%PDF-1.7");
}

TEST_F(InvoiceDownloadTest, MissingPdfWritesNothingAndShowsNoFileManager) {
    open("F-2026-0042");
    serve(404, "niet gevonden");
    ASSERT_TRUE(download());
    EXPECT_FALSE(written);
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(revealed.empty());
}

TEST_F(InvoiceDownloadTest, AFailedWriteShowsNoFileManager) {
    open("F-2026-0042");
    serve(200, "%PDF-1.7");
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(QDir(downloads).filePath("factuur-F-2026-0042.pdf")));
    ASSERT_TRUE(download());
    EXPECT_FALSE(written);
    EXPECT_TRUE(revealed.empty());
}

}  // namespace
}  // namespace brevanto::testing
