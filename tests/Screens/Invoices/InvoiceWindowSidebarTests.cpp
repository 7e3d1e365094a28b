// The invoice window on a signed-in environment hosts the panel that fits the
// invoice: the status panel for an issued invoice (its reopen button following
// the role the environment learnt at start-up), the settings panel once the
// invoice is a draft again.
#include <gtest/gtest.h>

#include <QSplitter>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/support/ScreenTest.hpp"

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

struct InvoiceWindowSidebarTest : EnvironmentTest {
    InvoiceWindowSidebarTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~InvoiceWindowSidebarTest() override {
        window.reset();
        context.reset();
    }

    void store(const std::string& status) {
        DraftInvoiceRecord invoice;
        invoice.id = "inv-1";
        invoice.organizationId = "org-1";
        invoice.status = status;
        invoice.invoiceNumber = "F-2026-0042";
        invoice.issueDate = "2026-12-01";
        invoice.vatTreatment = "nl_21";
        invoice.createdAt = invoice.updatedAt = "2026-12-01T09:00:00Z";
        invoice.syncState = "synced";
        environment->database()->write([&](DatabaseConnection& db) { invoice.save(db); });
    }

    std::unique_ptr<BackgroundServices> services;
    NoNavigator navigator;
    std::unique_ptr<ScreenContext> context;
    std::unique_ptr<InvoiceDetailWindow> window;
};

TEST_F(InvoiceWindowSidebarTest, ThePanelFollowsTheStatusAndTheRole) {
    server.route("GET", "/api/native/v1/admin/sessions", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", true}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = make();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
    context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
    window = std::make_unique<InvoiceDetailWindow>(context.get(), "inv-1", InvoiceDetailWindow::Options{});
    auto* host = hostInvoiceSidebars(*window, *context);
    window->show();
    EXPECT_EQ(host->kind(), InvoiceSidebarHost::Kind::none);

    store("sent");
    ASSERT_TRUE(waitUntil([&] { return host->status() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return host->status()->isVisible(); }));
    // The role came with the start of the session, not from the sessions pane.
    ASSERT_TRUE(waitUntil([&] { return env.isOrgAdmin(); }));
    EXPECT_TRUE(host->status()->reopenButton()->isEnabled());
    window->resize(InvoiceDetailWindow::defaultSize);
    ui::test::ScreenTest::grab(*window, "invoice-window-status-panel");

    store("draft");
    ASSERT_TRUE(waitUntil([&] { return host->settings() != nullptr; }));
    EXPECT_FALSE(host->status());
    EXPECT_TRUE(waitUntil([&] { return host->settings()->isVisible(); }));
    EXPECT_EQ(host->settings()->record()->status, "draft");
    ui::test::ScreenTest::grab(*window, "invoice-window-settings-panel");
}

}  // namespace
}  // namespace brevanto::testing
