// "Download PDF" of the invoice window against the stand-in server: the file
// lands in the Downloads folder under the invoice's number, replaces an
// earlier one, never leaves the folder, and a failed fetch writes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto::testing {
namespace {

class NoNavigator final : public Navigator {
public:
    void openInvoiceWindow(const InvoiceWindowID&) override {}
    void openSettingsWindow(const std::optional<std::string>&) override {}
    void pushInvoiceEditor(QWidget*, const InvoiceRoute&) override {}
    void presentInvoiceSheet(QWidget*, const InvoiceRoute&) override {}
    QWidget* makeInvoiceEditor(const std::string&) override { return new QWidget; }
    QWidget* makeOrgSwitcher() override { return new QWidget; }
    void push(QWidget*, QWidget* screen, const std::string&) override { delete screen; }
};

struct InvoiceDownloadTest : EnvironmentTest {
    InvoiceDownloadTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~InvoiceDownloadTest() override {
        window.reset();
        context.reset();
    }

    void open(const std::optional<std::string>& number) {
        auto& env = make();
        storeSignedInPair();
        ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
        InvoiceDetailWindow::Options options;
        options.downloads = downloads;
        options.reveal = [this](const QString& path) { revealed.push_back(path); };
        window = std::make_unique<InvoiceDetailWindow>(context.get(), "inv-1", std::move(options));
        // The invoice as a sync would have stored it; the window's live query brings it.
        DraftInvoiceRecord invoice;
        invoice.id = "inv-1";
        invoice.organizationId = "org-1";
        invoice.status = "sent";
        invoice.invoiceNumber = number;
        invoice.issueDate = "2026-12-01";
        invoice.vatTreatment = "nl_21";
        invoice.pdfPath = "org-1/invoices/inv-1.pdf";
        invoice.createdAt = invoice.updatedAt = "2026-12-01T09:00:00Z";
        invoice.syncState = "synced";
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

    std::unique_ptr<BackgroundServices> services;
    NoNavigator navigator;
    std::unique_ptr<ScreenContext> context;
    std::unique_ptr<InvoiceDetailWindow> window;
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
