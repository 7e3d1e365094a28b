// The invoice window on a signed-in environment hosts the panel that fits the
// invoice: the status panel for an issued invoice (its reopen button following
// the role the environment learnt at start-up), the settings panel once the
// invoice is a draft again.
#include <gtest/gtest.h>

#include <QAction>
#include <QSplitter>

#include "InvoiceWindowFixture.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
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
    window = std::make_unique<InvoiceDetailWindow>(invoicesEnvironment(), "inv-1", InvoiceDetailWindow::Options{});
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

// The role lookup at start fails (the server answers 503): the owner keeps
// "Heropen factuur" and "Annuleer factuur", never told that only an owner may;
// once the server is back the role is learnt, and a member's is a refusal.
TEST_F(InvoiceWindowSidebarTest, AnUnknownRoleRefusesNothing) {
    bool admin = true, down = true;
    server.route("GET", "/api/native/v1/admin/sessions", [&admin, &down](const RecordedRequest&) {
        if (down) return StandInReply::json(503, {{"error", "onderhoud"}});
        return StandInReply::json(200, {{"isAdmin", admin}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
    window = std::make_unique<InvoiceDetailWindow>(invoicesEnvironment(), "inv-1", InvoiceDetailWindow::Options{});
    auto* host = hostInvoiceSidebars(*window, *context);
    window->show();
    store("sent");
    ASSERT_TRUE(waitUntil([&] { return host->status() != nullptr && host->status()->isVisible(); }));
    // The failed lookup has been handled once a second one was asked.
    ASSERT_TRUE(awaitRoleLookups(2));
    ASSERT_FALSE(env.isOrgRoleKnown());
    auto* status = host->status();
    EXPECT_TRUE(status->reopenButton()->isEnabled());
    EXPECT_FALSE(status->reopenButton()->toolTip().startsWith(QStringLiteral("Alleen")));
    EXPECT_FALSE(status->cancelButton()->toolTip().startsWith(QStringLiteral("Alleen")));
    window->resize(InvoiceDetailWindow::defaultSize);
    ui::test::ScreenTest::grab(*window, "invoice-window-status-role-unknown");

    // The server is back: a sync after the failed lookup was handled asks
    // again and the owner's role is known.
    down = false;
    ASSERT_TRUE(passUntil([&] { return env.isOrgRoleKnown(); }));
    EXPECT_TRUE(env.isOrgAdmin());
    EXPECT_TRUE(status->reopenButton()->isEnabled());

    // A member's role, once told, refuses with the reason.
    admin = false;
    env.refreshAdminStatus();
    ASSERT_TRUE(waitUntil([&] { return !status->reopenButton()->isEnabled(); }));
    EXPECT_EQ(status->reopenButton()->toolTip(), QStringLiteral("Alleen owner/admin kan facturen heropenen"));
    EXPECT_EQ(status->cancelButton()->toolTip(), QStringLiteral("Alleen owner/admin kan facturen annuleren"));
}

// Every widget inside `root` that is shown, with what it needs sideways.
QStringList cutWidgets(QWidget* root) {
    QStringList cut;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(root) || child->objectName().isEmpty()) continue;
        const QRect inRoot(child->mapTo(root, QPoint(0, 0)), child->size());
        if (inRoot.right() > root->width()) cut << child->objectName();
    }
    return cut;
}

TEST_F(InvoiceWindowSidebarTest, TheStatusColumnFitsBesideThePageInTheMainWindow) {
    // The detail column of the main window at its default 1200 by 780 (the
    // sidebar takes 240), and at 1280 by 800 with the inspector turned on: the
    // status column shares the width and nothing in it runs past the edge.
    // A timeline as the server gives it: the send and a reminder to a long address.
    server.route("GET", "/api/native/v1/invoices/inv-1/timeline", [](const RecordedRequest&) {
        const std::string address = "boekhouding.administratie@bakkerij-de-vries-en-zonen.nl";
        return StandInReply::json(
            200, {{"events",
                   {{{"id", "e1"}, {"kind", "sent"}, {"occurredAt", "2026-12-01T09:00:00.000Z"},
                     {"description", "Verstuurd naar " + address}, {"detail", address}},
                    {{"id", "e2"}, {"kind", "reminder"}, {"occurredAt", "2026-12-10T09:00:00.000Z"},
                     {"description", "1e herinnering verstuurd naar " + address}, {"reminderLevel", "reminder_1"},
                     {"reminderRecipient", address}}}}});
    });
    signedIn();
    // The window as the program builds it: the page's canvas, the status column, the inspector.
    window.reset(qobject_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(*context, "inv-1", nullptr)));
    ASSERT_NE(window, nullptr);
    auto* host = window->findChild<InvoiceSidebarHost*>();
    ASSERT_NE(host, nullptr);
    DraftInvoiceRecord invoice = invoiceRecord("inv-1", "sent");
    invoice.invoiceNumber = "F-2026-0042";
    invoice.invoiceEmail = "boekhouding.administratie@bakkerij-de-vries-en-zonen.nl";
    invoice.dueDate = "2026-12-02";
    environment->database()->write([&](DatabaseConnection& db) { invoice.save(db); });
    window->show();
    ASSERT_TRUE(waitUntil([&] { return host->status() != nullptr && host->status()->isVisible(); }));
    struct Case {
        const char* name;
        QSize size;
        bool inspector;
    };
    for (const Case& c : {Case{"invoice-window-main-1200", {960, 700}, false},
                          Case{"invoice-window-main-1280-inspector", {1040, 720}, true},
                          Case{"invoice-window-main-900", {660, 540}, false}}) {
        SCOPED_TRACE(c.name);
        window->resize(c.size);
        if (window->inspectorShown() != c.inspector) window->inspectorToggle()->trigger();
        letTimePass();
        QSplitter* columns = window->splitter();
        int used = 0;
        for (int i = 0; i < columns->count(); ++i)
            if (!columns->widget(i)->isHidden()) used += columns->widget(i)->width() + columns->handleWidth();
        EXPECT_LE(used - columns->handleWidth(), columns->width()) << "the columns run past the edge";
        QWidget* slot = window->findChild<QWidget*>(QStringLiteral("sidebarSlot"));
        ASSERT_NE(slot, nullptr);
        if (!slot->isHidden()) {
            const QRect inWindow(slot->mapTo(window.get(), QPoint(0, 0)), slot->size());
            EXPECT_LE(inWindow.right(), window->width()) << "the status column runs past the edge";
            EXPECT_TRUE(cutWidgets(slot).isEmpty()) << cutWidgets(slot).join(QLatin1Char(' ')).toStdString();
            if (c.inspector && window->inspectorShown()) {
                EXPECT_LE(inWindow.right(), window->inspector()->mapTo(window.get(), QPoint(0, 0)).x())
                    << "the status column lies under the inspector";
            }
        }
        ui::test::ScreenTest::grab(*window, c.name);
    }
}

// A customer whose name is one long run without spaces (30 × "Ω") wraps inside
// the name: the settings column keeps its width beside the page and its dates,
// BTW and template values stay whole.
TEST_F(InvoiceWindowSidebarTest, ALongUnbrokenCustomerNameWrapsInsideTheColumn) {
    signedIn();
    QString omegas;
    for (int i = 0; i < 30; ++i) omegas += QChar(0x03A9);
    CustomerRecord customer;
    customer.id = "cus-long";
    customer.organizationId = "org-1";
    customer.companyName = omegas.toStdString();
    customer.street = "Oudegracht";
    customer.city = "Utrecht" + std::string(40, 'x');
    customer.createdAt = customer.updatedAt = "2026-12-01T09:00:00Z";
    customer.syncState = "synced";
    DraftInvoiceRecord invoice = invoiceRecord("inv-1", "draft");
    invoice.customerId = customer.id;
    environment->database()->write([&](DatabaseConnection& db) {
        customer.save(db);
        invoice.save(db);
    });
    window.reset(qobject_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(*context, "inv-1", nullptr)));
    ASSERT_NE(window, nullptr);
    auto* host = window->findChild<InvoiceSidebarHost*>();
    ASSERT_NE(host, nullptr);
    window->resize(960, 700);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return host->settings() != nullptr && host->settings()->isVisible(); }));
    auto* name = host->settings()->findChild<ui::TokenLabel*>(QStringLiteral("customerName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(waitUntil([&] { return name->text() == omegas && name->isVisible(); }));
    letTimePass();
    QWidget* slot = window->findChild<QWidget*>(QStringLiteral("sidebarSlot"));
    ASSERT_NE(slot, nullptr);
    const QRect inWindow(slot->mapTo(window.get(), QPoint(0, 0)), slot->size());
    EXPECT_LE(inWindow.right(), window->width()) << "the settings column runs past the edge";
    EXPECT_LE(slot->width(), 420) << "the name widened the column";
    EXPECT_TRUE(cutWidgets(slot).isEmpty()) << cutWidgets(slot).join(QLatin1Char(' ')).toStdString();
    // The whole name is shown, over more than one line.
    EXPECT_GT(name->height(), 2 * name->fontMetrics().lineSpacing() - 2);
    EXPECT_LE(name->mapTo(slot, QPoint(name->width(), 0)).x(), slot->width());
    ui::test::ScreenTest::grab(*window, "invoice-window-long-customer-name");
}

}  // namespace
}  // namespace brevanto::testing
