// "Download PDF" of the invoice window against the stand-in server: the file
// lands in the Downloads folder under the invoice's number, keeps an earlier
// one ("naam (2).pdf"), never leaves the folder, and a failed fetch writes
// nothing. Without a Downloads folder to be had it asks where, never falling
// back on the shared temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "InvoiceWindowFixture.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "Persistence/DatabaseConnection.hpp"

namespace brevanto::testing {
namespace {

struct InvoiceDownloadTest : InvoiceWindowTest {
    void open(const std::optional<std::string>& number) {
        auto& env = signedIn();
        InvoiceDetailWindow::Options options;
        options.downloads = downloads;
        options.reveal = [this](const QString& path) { revealed.push_back(path); };
        options.openFile = [this](const QString& path) { opened.push_back(path); };
        options.fileDialogs = &dialogs;
        window = std::make_unique<InvoiceDetailWindow>(invoicesEnvironment(), "inv-1", std::move(options));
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
    std::vector<QString> opened;
    bool written = false;
    test::ScriptedFileDialogs dialogs;
};

TEST_F(InvoiceDownloadTest, WritesTheNumberedFileBesideAnEarlierOneAndShowsIt) {
    open("F-2026-0042");
    serve(200, "%PDF-1.7 first");
    ASSERT_TRUE(download());
    EXPECT_EQ(server.count("GET", "/api/uploads/org-1/invoices/inv-1.pdf"), 1);
    EXPECT_TRUE(written) << revealed.size();
    EXPECT_EQ(read("factuur-F-2026-0042.pdf"), "%PDF-1.7 first");
    serve(200, "%PDF-1.7 second");
    ASSERT_TRUE(download());
    EXPECT_EQ(read("factuur-F-2026-0042.pdf"), "%PDF-1.7 first") << "an earlier file was replaced";
    EXPECT_EQ(read("factuur-F-2026-0042 (2).pdf"), "%PDF-1.7 second");
    EXPECT_EQ(revealed, (std::vector<QString>{QDir(downloads).filePath("factuur-F-2026-0042.pdf"),
                                              QDir(downloads).filePath("factuur-F-2026-0042 (2).pdf")}));
    EXPECT_TRUE(dialogs.requests.empty());
}

// A file stands where the Downloads folder should be: the save dialog asks,
// offering the invoice's name; cancelled, nothing is written anywhere.
TEST_F(InvoiceDownloadTest, WithoutADownloadsFolderTheSaveDialogAsks) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloads).absolutePath()));
    {
        QFile blocker(downloads);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    open("F-2026-0042");
    serve(200, "%PDF-1.7");
    // Whatever the shared temporary folder holds of that name stays as it is.
    const QString inTemp = QDir::temp().filePath("factuur-F-2026-0042.pdf");
    const auto stampOf = [inTemp] {
        const QFileInfo info(inTemp);
        return std::make_pair(info.exists(), info.lastModified());
    };
    const auto before = stampOf();
    const auto untouched = [&] { return stampOf() == before; };
    const QString chosen = QString::fromStdString((folder.path() / "gekozen.pdf").string());
    dialogs.answers.push_back({chosen});
    ASSERT_TRUE(download());
    EXPECT_TRUE(written);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, QStringLiteral("saveFile"));
    EXPECT_EQ(dialogs.requests[0].suggestedPath, QStringLiteral("factuur-F-2026-0042.pdf"));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.7"));
    EXPECT_EQ(revealed, std::vector<QString>{chosen});
    EXPECT_TRUE(untouched());

    ASSERT_TRUE(download());  // no answer scripted: cancelled
    EXPECT_FALSE(written);
    EXPECT_EQ(revealed.size(), 1u);
    EXPECT_TRUE(untouched());
}

// The window says where the file went, and "Openen" beside it opens that file.
TEST_F(InvoiceDownloadTest, SaysWhereTheFileWentWithOpenen) {
    open("F-2026-0042");
    serve(200, "%PDF-1.7");
    window->resize(InvoiceDetailWindow::defaultSize);
    window->show();
    ASSERT_TRUE(download());
    auto* strip = window->findChild<ui::InlineStatusBar*>(QStringLiteral("invoiceStatusBar"));
    ASSERT_NE(strip, nullptr);
    const QString path = QDir(downloads).filePath("factuur-F-2026-0042.pdf");
    EXPECT_EQ(strip->state().kind, ui::InlineStatusBar::State::Case::success);
    EXPECT_EQ(strip->state().message, InvoiceDetailWindow::pdfSavedText(path));
    EXPECT_TRUE(strip->state().message.contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(strip->state().action, QStringLiteral("Openen"));
    ASSERT_TRUE(waitUntil([&] { return !strip->isAnimating() && strip->actionButton()->isVisible(); }));
    EXPECT_EQ(strip->actionButton()->accessibleName(), QStringLiteral("Openen"));
    ui::test::ScreenTest::grab(*window, "invoice-window-pdf-downloaded");
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(strip->actionButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QString>{path});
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
    // The place chosen is a folder: the write cannot replace it.
    const QString chosen = QString::fromStdString((folder.path() / "een-map").string());
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloads).absolutePath()));
    {
        QFile blocker(downloads);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    dialogs.answers.push_back({chosen});
    ASSERT_TRUE(download());
    EXPECT_FALSE(written);
    EXPECT_TRUE(revealed.empty());
}

}  // namespace
}  // namespace brevanto::testing
