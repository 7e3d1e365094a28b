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
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

// Every text a person can read in the widget and its visible children.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    if (root == nullptr) return texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (!widget->accessibleName().isEmpty()) texts << widget->accessibleName();
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < std::min(model->rowCount(), 50); ++row) {
                texts << model->data(model->index(row, 0)).toString();
                texts << model->data(model->index(row, 0), Qt::AccessibleTextRole).toString();
            }
        }
    }
    return texts;
}

bool showsText(QWidget* root, const QString& text) {
    const QStringList texts = visibleTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(text); });
}

// The class of a screen without its namespaces.
QString classOf(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(none)");
    const QString name = QString::fromUtf8(widget->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// A screen is the real one: its class, and a text of its Part on it once its data is in.
void expectScreen(QWidget* screen, const char* expectedClass, const QString& text, const std::string& grab) {
    ASSERT_NE(screen, nullptr) << expectedClass;
    EXPECT_EQ(classOf(screen), QString::fromUtf8(expectedClass));
    EXPECT_TRUE(waitFor([&] { return showsText(screen, text); }))
        << expectedClass << " does not show \"" << text.toStdString() << "\"; it shows: "
        << visibleTexts(screen).join(QStringLiteral(" | ")).toStdString();
    QTest::qWait(100);
    (void)ui::test::ScreenTest::grabIn(*screen->window(), ui::Appearance::light, "reachable-" + grab);
}

constexpr const char* kReceiptId = "50000000-0000-4000-8000-00000000beef";

class ReachableTest : public ui::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        seed = seedRealisticOrganization(server, "org-1", 20261216, StandInSeedSize::small());
        // A receipt linked to the first customer: its row on the customer detail.
        server.putEntity("org-1", "incomingInvoice", kReceiptId,
                         {{"id", kReceiptId}, {"organizationId", "org-1"}, {"source", "email"}, {"emailType", "invoice"},
                          {"senderEmail", "facturen@drukkerij.nl"}, {"senderName", "Drukkerij Noord"},
                          {"subject", "Uw factuur"}, {"receivedAt", "2026-12-10T07:00:00Z"},
                          {"extractedAmount", 12100}, {"currency", "EUR"}, {"extractedInvoiceDate", "2026-12-09"},
                          {"extractedSenderCompany", "Drukkerij Noord"}, {"extractedInvoiceNumber", "DN-2026-118"},
                          {"invoiceType", "incoming"}, {"status", "verwerken"}, {"customerId", seed.firstCustomerId},
                          {"createdAt", "2026-12-10T07:00:00Z"}, {"updatedAt", "2026-12-10T07:00:00Z"}});
        locations = AppLocations::under(std::filesystem::path(folder.path().toStdString()));
        instance = std::make_unique<SingleInstance>(locations.instanceSocketPath);
        ASSERT_TRUE(instance->listen());
        ClientSetup setup;
        setup.baseURL = server.baseURL();
        setup.dependencies.locations = locations;
        setup.dependencies.tokenStore = tokens;
        setup.dependencies.openURL = [](const std::string&) { return true; };
        setup.desktopIntegration = false;
        client = std::make_unique<ClientApplication>(std::move(setup), *instance);
        // Signed in already: the stored pair the server issued for this device.
        tokens->save(tokenPairOf(server.issueTokens("org-1", client->environment().deviceId())));
        client->start();
        ASSERT_TRUE(waitFor([&] { return window() != nullptr && window()->shell() != nullptr; }, 20s));
        window()->resize(1280, 800);
        ASSERT_TRUE(waitFor([&] {
            return client->environment().syncStatus().title().starts_with("Gesynchroniseerd om");
        }, 120s)) << client->environment().syncStatus().title();
    }

    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) dialog->reject();
        }
        client.reset();
        instance.reset();
    }

    shell::MainWindow* window() { return client->shell().mainWindow(); }
    ScreenContext context() { return ScreenContext{client->environment(), client->services(), client->shell()}; }

    // The screen at the root of the main window's detail column after the
    // sidebar row of `item` is pressed.
    QWidget* openSidebarItem(SidebarItem item) {
        auto* list = window()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        if (list == nullptr) return nullptr;
        const QString title = QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
        const auto rows = list->findItems(title, Qt::MatchStartsWith);
        if (rows.isEmpty()) return nullptr;
        list->scrollToItem(rows.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.front()).center());
        waitFor([&] { return window()->shell()->selection() == item; }, 3s);
        QWidget* detail = nullptr;
        waitFor([&] { return (detail = window()->shell()->detail()) != nullptr && detail->isVisible(); }, 3s);
        if (auto* stack = qobject_cast<NavigationStack*>(detail)) return stack->top();
        return detail;
    }

    // The sheet (a window-modal dialog) open now.
    static QDialog* openSheet() {
        QDialog* sheet = nullptr;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) sheet = dialog;
            }
            return sheet != nullptr;
        }, 5s);
        return sheet;
    }

    // The root screen of a sheet's navigation stack.
    static QWidget* sheetScreen(QDialog* sheet) {
        if (sheet == nullptr) return nullptr;
        auto* stack = sheet->findChild<NavigationStack*>();
        return stack != nullptr ? stack->top() : nullptr;
    }

    StandInServer server;
    StandInSeedSummary seed;
    QTemporaryDir folder;
    AppLocations locations;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ClientApplication> client;
};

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
    // The row is low on the page: scrolled into view by the scroll area that holds it, once laid out.
    settle();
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
