// The invoice window on a signed-in environment hosts the panel that fits the
// invoice: the status panel for an issued invoice (its reopen button following
// the role the environment learnt at start-up), the settings panel once the
// invoice is a draft again.
#include <gtest/gtest.h>

#include <QSplitter>

#include "InvoiceWindowFixture.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/InvoiceStatusSidebar.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

struct InvoiceWindowSidebarTest : InvoiceWindowTest {
    void store(const std::string& status) {
        DraftInvoiceRecord invoice = invoiceRecord("inv-1", status);
        invoice.invoiceNumber = "F-2026-0042";
        environment->database()->write([&](DatabaseConnection& db) { invoice.save(db); });
    }
};

TEST_F(InvoiceWindowSidebarTest, ThePanelFollowsTheStatusAndTheRole) {
    server.route("GET", "/api/native/v1/admin/sessions", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", true}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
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
    // The stand-in has no timeline for this invoice: the picture waits for the panel to say so.
    ASSERT_TRUE(waitUntil([&] {
        return host->status()->timelineMessage()->text() == InvoiceStatusSidebar::timelineFailedText;
    }));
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
