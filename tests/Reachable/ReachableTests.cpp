// Every screen a person can reach, built through the program's own registry
// (`screenRegistry()`, the one the program hands its shell): the client is
// made exactly as the program makes it, signed in on the stand-in server with
// a small realistic organisation, and the test opens every sidebar item,
// every settings pane, every destination of the dashboard and every route of
// the navigator. For each it asserts the real screen class and one text of
// its Part on it, so a screen that is missing, or a stand-in in its place,
// fails here. A picture of each lands in <build>/grabs/reachable-*.png.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/AppTestSupport.hpp"
#include "App/SingleInstance.hpp"
#include "Program/ClientApplication.hpp"
#include "Screens/Bank/BankScreen.hpp"
#include "Screens/Dashboard/DashboardScreen.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "UI/support/ScreenTest.hpp"
#include "Reachable/ReachableFixture.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

TEST_F(ReachableTest, EverySidebarItemOpensItsRealScreen) {
    struct Case {
        SidebarItem item;
        const char* screen;
        QString text;
    };
    const std::vector<Case> cases{
        {SidebarItem::dashboard, "DashboardScreen", QStringLiteral("Financiële status")},
        {SidebarItem::facturen, "InvoiceListScreen", QString::fromStdString(seed.openInvoiceNumber)},
        {SidebarItem::autoFactuur, "SchedulesScreen", QStringLiteral("Actief")},
        {SidebarItem::offertes, "ProposalListScreen", QString::fromStdString(seed.quoteTitles.front())},
        {SidebarItem::bank, "BankScreen", QStringLiteral("Bank")},
        {SidebarItem::mirabo, "MiraboScreen", QString::fromStdString(seed.receiptSenders.front())},
        {SidebarItem::btw, "BtwScreen", QStringLiteral("BTW")},
    };
    std::vector<SidebarItem> walked;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(raw(c.item)));
        walked.push_back(c.item);
        expectScreen(openSidebarItem(c.item), c.screen, c.text, "sidebar-" + std::string(raw(c.item)));
    }

    // Contacten: the contacts column, and the customer's detail beside it once a row is chosen.
    walked.push_back(SidebarItem::contacten);
    QWidget* split = openSidebarItem(SidebarItem::contacten);
    ASSERT_NE(split, nullptr);
    QWidget* column = nullptr;
    for (QWidget* child : split->findChildren<QWidget*>()) {
        if (classOf(child) == QStringLiteral("ContactsListColumn")) column = child;
    }
    ASSERT_NE(column, nullptr) << "no contacts column";
    auto* rows = column->findChild<QListView*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitFor([&] { return rows->model() != nullptr && rows->model()->rowCount() > 0; }));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    QWidget* detail = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* child : split->findChildren<QWidget*>()) {
            if (classOf(child) == QStringLiteral("CustomerDetailScreen") && child->isVisible()) detail = child;
        }
        return detail != nullptr;
    }));
    expectScreen(detail, "CustomerDetailScreen", QStringLiteral("Bedrijfsgegevens"), "sidebar-contacten");

    // Every item of the sidebar was walked.
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, std::vector<SidebarItem>(std::begin(kAllSidebarItems), std::end(kAllSidebarItems)));
}

TEST_F(ReachableTest, EverySettingsPaneOpensItsRealScreen) {
    // One text of each pane's Part.
    const std::map<SettingsPane, QString> texts{
        {SettingsPane::profiel, QStringLiteral("Profiel")},
        {SettingsPane::organisatie, QStringLiteral("Organisatie")},
        {SettingsPane::notatie, QStringLiteral("Notatie")},
        {SettingsPane::ontwerp, QStringLiteral("Ontwerp")},
        {SettingsPane::variabelen, QStringLiteral("Variabelen")},
        {SettingsPane::klantportaal, QStringLiteral("Klantportaal")},
        {SettingsPane::mirabo, QStringLiteral("Mirabo")},
        {SettingsPane::emailTemplates, QStringLiteral("E-mailsjablonen")},
        {SettingsPane::emailProvider, QStringLiteral("Primaire provider")},
        {SettingsPane::teamleden, QStringLiteral("Teamleden")},
        {SettingsPane::integraties, QStringLiteral("Integraties")},
        {SettingsPane::agenda, QStringLiteral("Agenda")},
        {SettingsPane::data, QStringLiteral("Data")},
        {SettingsPane::avg, QStringLiteral("Privacy")},
        {SettingsPane::systeemcontrole, QStringLiteral("Systeemcontrole")},
        {SettingsPane::audit, QStringLiteral("Activiteitenlog")},
        {SettingsPane::synchronisatie, QStringLiteral("Synchronisatie")},
        {SettingsPane::apparaten, QStringLiteral("Apparaten")},
        {SettingsPane::beveiliging, QStringLiteral("Beveiliging")},
        {SettingsPane::over, QStringLiteral("Over")},
        {SettingsPane::debug, QStringLiteral("Debug")},
        {SettingsPane::dropboxSync, QStringLiteral("Dropbox")},
    };
    ASSERT_EQ(texts.size(), allCases<SettingsPane>().size());
    client->shell().openSettingsWindow(std::string("profiel"));
    SettingsRootView* settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("instellingen") && top->isVisible()) {
                settings = top->findChild<SettingsRootView*>();
            }
        }
        return settings != nullptr;
    }));
    settings->window()->resize(900, 640);
    std::size_t walked = 0;
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        const SettingsPane pane = row->pane();
        SCOPED_TRACE(std::string(raw(pane)));
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_EQ(settings->selected(), pane);
        const QString expected = SettingsRootView::screenClass(pane);
        expectScreen(settings->detailRoot(), expected.toUtf8().constData(), texts.at(pane),
                     "settings-" + std::string(raw(pane)));
        ++walked;
        if (pane == SettingsPane::integraties) {
            // The integrations pane pushes the Dropbox page.
            SCOPED_TRACE("dropboxSync");
            settings->push(SettingsPane::dropboxSync);
            expectScreen(settings->detailTop(), "DropboxSettingsScreen", texts.at(SettingsPane::dropboxSync),
                         "settings-dropboxSync");
            settings->detailStack()->pop();
            ++walked;
        }
    }
    EXPECT_EQ(walked, allCases<SettingsPane>().size());
}

TEST_F(ReachableTest, EveryDashboardDestinationOpensItsRealScreen) {
    auto* dashboard = qobject_cast<DashboardScreen*>(openSidebarItem(SidebarItem::dashboard));
    ASSERT_NE(dashboard, nullptr);
    auto* stack = NavigationStack::of(dashboard);
    ASSERT_NE(stack, nullptr);
    using Model = DashboardScreenModel;
    const auto openedBy = [&](const std::function<void()>& press) -> QWidget* {
        while (stack->depth() > 1) stack->pop();
        press();
        waitFor([&] { return stack->depth() == 2; }, 3s);
        return stack->depth() == 2 ? stack->top() : nullptr;
    };

    // "Openstaand": the invoice list embedded on its "verzonden" segment.
    QAbstractButton* openTile = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* button : dashboard->financialStatusSection()->findChildren<QAbstractButton*>(
                 QStringLiteral("financeTileLink"))) {
            if (button->isVisible()) openTile = button;
        }
        return openTile != nullptr;
    }));
    QWidget* sent = openedBy([&] { QTest::mouseClick(openTile, Qt::LeftButton); });
    expectScreen(sent, "InvoiceListScreen", QString::fromStdString(seed.openInvoiceNumber), "dashboard-verzonden");
    if (auto* list = qobject_cast<InvoiceListScreen*>(sent)) {
        EXPECT_TRUE(list->isEmbedded());
        EXPECT_EQ(list->model().segment(), InvoiceSegment::verzonden);
    }

    // "Toon alle N achterstallige facturen": the list on "achterstallig".
    QWidget* overdue = openedBy([&] { dashboard->open(Model::Destination(InvoiceSegment::achterstallig)); });
    expectScreen(overdue, "InvoiceListScreen", QStringLiteral("Verlopen"), "dashboard-achterstallig");
    if (auto* list = qobject_cast<InvoiceListScreen*>(overdue)) {
        EXPECT_TRUE(list->isEmbedded());
        EXPECT_EQ(list->model().segment(), InvoiceSegment::achterstallig);
    }

    // "N open banktransacties": the bank transactions with the filter "onbekend".
    Model::DashboardDeepLink bankLink;
    bankLink.kind = Model::DashboardDeepLink::Case::bank;
    bankLink.bankFilter = BankRepository::TransactionFilter::onbekend;
    QWidget* bank = openedBy([&] { dashboard->open(Model::Destination(bankLink)); });
    expectScreen(bank, "BankScreen", QString::fromStdString(seed.unmatchedTransactionCounterparty), "dashboard-bank");
    if (auto* screen = qobject_cast<BankScreen*>(bank)) {
        EXPECT_EQ(screen->model().filter(), BankRepository::TransactionFilter::onbekend);
    }

    // The inbox rows: the receipt inbox on "alle".
    Model::DashboardDeepLink inboxLink;
    inboxLink.kind = Model::DashboardDeepLink::Case::mirabo;
    inboxLink.inboxFilter = MiraboRepository::InboxFilter::alle;
    QWidget* inbox = openedBy([&] { dashboard->open(Model::Destination(inboxLink)); });
    expectScreen(inbox, "MiraboScreen", QString::fromStdString(seed.receiptSenders.front()), "dashboard-mirabo");
}

TEST_F(ReachableTest, EveryNavigatorRouteOpensItsRealScreen) {
    shell::ShellApplication& shell = client->shell();

    // An invoice window.
    shell.openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = shell.invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    // The window's content: the screen the registry built for it.
    QWidget* content = nullptr;
    for (QWidget* child : invoiceWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (content == nullptr || classOf(child) == QStringLiteral("InvoiceDetailWindow")) content = child;
    }
    expectScreen(content, "InvoiceDetailWindow", QString::fromStdString(seed.openInvoiceNumber), "route-invoice-window");
    invoiceWindow->close();

    // The invoice editor in a sheet, with "Sluiten".
    shell.presentInvoiceSheet(window(), InvoiceRoute{seed.openInvoiceId});
    QDialog* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    expectScreen(sheetScreen(sheet), "InvoiceDetailWindow", QString::fromStdString(seed.openInvoiceNumber),
                 "route-invoice-sheet");
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Sluiten")));
    sheet->reject();
    waitFor([&] { return !sheet->isVisible(); }, 3s);

    // The organisation switcher of the account menu.
    std::unique_ptr<QWidget> switcher(shell.makeOrgSwitcher());
    switcher->resize(480, 420);
    switcher->show();
    expectScreen(switcher.get(), "OrgSwitcherScreen", QStringLiteral("Organisatie wisselen"), "route-org-switcher");
    switcher.reset();

    // The invoice editor as the stacks push it.
    std::unique_ptr<QWidget> editor(shell.makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    expectScreen(editor.get(), "InvoiceDetailWindow", QStringLiteral("Concept"), "route-invoice-editor");
}

TEST_F(ReachableTest, AnIncomingInvoiceOnACustomerOpensTheInboxDetailInASheet) {
    // The receipt of SetUp, linked to the first customer.
    const auto inbox = client->environment().mirabo();
    ASSERT_TRUE(inbox && inbox->fetchIncomingInvoice(kReceiptId).has_value());

    ScreenContext shared = context();
    const ScreenRegistry registry = screenRegistry();
    auto* host = new QWidget(nullptr, Qt::Window);
    std::unique_ptr<QWidget> owner(host);
    auto* layout = new QVBoxLayout(host);
    auto* stack = new NavigationStack(registry.customerDetail(shared, seed.firstCustomerId, nullptr), host);
    layout->addWidget(stack);
    host->resize(900, 760);
    host->show();
    // The section is built again when its rows change: the row is looked up anew before the click.
    const auto incomingRow = [&]() -> QWidget* {
        for (QWidget* candidate : host->findChildren<QWidget*>(QStringLiteral("incomingInvoiceRow"))) {
            if (candidate->isVisible() && showsText(candidate, QStringLiteral("Drukkerij Noord"))) return candidate;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return incomingRow() != nullptr; }))
        << visibleTexts(host).join(QStringLiteral(" | ")).toStdString();
    // The row is low on the page: scrolled into view by the scroll area that holds it.
    for (QWidget* w = incomingRow(); w != nullptr; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(incomingRow());
            break;
        }
    }
    settle();
    (void)ui::test::ScreenTest::grabIn(*host, ui::Appearance::light, "reachable-customer-incoming-row");
    settle();
    QWidget* row = incomingRow();
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QDialog* sheet = openSheet();
    ASSERT_NE(sheet, nullptr) << "the row opened no sheet";
    EXPECT_EQ(sheet->objectName(), QStringLiteral("incomingInvoiceSheet"));
    EXPECT_GE(sheet->minimumWidth(), 760);
    EXPECT_GE(sheet->minimumHeight(), 560);
    expectScreen(sheetScreen(sheet), "MiraboDetailScreen", QStringLiteral("DN-2026-118"), "route-incoming-invoice-sheet");
    QAbstractButton* close = nullptr;
    for (auto* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("Sluiten")) close = button;
    }
    ASSERT_NE(close, nullptr) << "no Sluiten";
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }, 3s));
}

TEST_F(ReachableTest, AskingForAScreenNobodyRegisteredIsAnErrorNotAPlaceholder) {
    // The program's registry has every route ...
    const ScreenRegistry registry = screenRegistry();
    for (const SidebarItem item : kAllSidebarItems) {
        if (item == SidebarItem::contacten) continue;  // the contacts column and the customer detail
        EXPECT_TRUE(registry.sidebarScreens.contains(item) && registry.sidebarScreens.at(item)) << raw(item);
    }
    EXPECT_TRUE(registry.contactsList && registry.customerDetail && registry.invoiceEditor && registry.invoiceWindow &&
                registry.settingsRoot && registry.orgSwitcher && registry.invoiceTemplates &&
                registry.invoiceSegmentList && registry.bankTransactions && registry.inbox &&
                registry.incomingInvoiceDetail);

    // ... and a shell without them refuses instead of showing a stand-in.
    shell::ShellApplication bare(client->environment(), client->services(), ScreenRegistry{});
    EXPECT_THROW(delete bare.makeInvoiceEditor("inv-1"), UnregisteredRoute);
    EXPECT_THROW(delete bare.makeOrgSwitcher(), UnregisteredRoute);
    EXPECT_THROW(bare.openInvoiceWindow(InvoiceWindowID{"inv-1"}), UnregisteredRoute);
    EXPECT_THROW(bare.openSettingsWindow(std::nullopt), UnregisteredRoute);
    EXPECT_THROW(bare.presentIncomingInvoiceSheet(window(), IncomingInvoiceRecord{}), UnregisteredRoute);
    ScreenContext shared = context();
    DashboardScreen dashboard(shared, {});
    EXPECT_THROW(dashboard.open(DashboardScreenModel::Destination(InvoiceSegment::verzonden)), UnregisteredRoute);
}

}  // namespace
}  // namespace brevanto::testing
