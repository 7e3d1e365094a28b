// Every screen a person can reach, built through the program's own registry
// (`screenRegistry()`, the one the program hands its shell): the client is
// made exactly as the program makes it, signed in on the stand-in server with
// a small realistic organisation, and the test opens every sidebar item,
// every settings pane, every destination of the dashboard and every route of
// the navigator. For each it asserts the real screen class and one text that
// only the loaded screen shows, so a screen that is missing, or a stand-in in its place,
// fails here. A picture of each lands in <build>/grabs/reachable-*.png.
#include "Reachable/ReachableFixture.hpp"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundWork.hpp"
#include "App/AppTestSupport.hpp"
#include "App/SingleInstance.hpp"
#include "Program/ClientApplication.hpp"
#include "Screens/Bank/BankScreen.hpp"
#include "Screens/Dashboard/DashboardScreen.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "UI/Card.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "UI/support/ScreenTest.hpp"
#include "Reachable/ReachableFixture.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

// Seven items are driven from a table. Contacten gets its own steps, because it opens a split of
// list and detail and the detail appears only after a row is clicked. Both ways add to `walked`,
// which the last check compares with the program's own list of items.
TEST_F(ReachableTest, EverySidebarItemOpensItsRealScreen) {
    // `screen` is compared by class name, and `text` should be something the screen shows only
    // once its data is in, which is why several rows take it from the seed.
    struct Case {
        SidebarItem item;
        const char* screen;
        QString text;
    };
    // A new sidebar item needs a row here or steps of its own below; otherwise the comparison at
    // the end of the test fails.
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
        // The item's raw name goes into the picture's name as well as the trace, so a failure and
        // its picture can be matched.
        expectScreen(openSidebarItem(c.item), c.screen, c.text, "sidebar-" + std::string(raw(c.item)));
    }

    // Contacten: the contacts column, and the customer's detail beside it once a row is chosen.
    walked.push_back(SidebarItem::contacten);
    QWidget* split = openSidebarItem(SidebarItem::contacten);
    ASSERT_NE(split, nullptr);
    QWidget* column = nullptr;
    // Every descendant is searched by class name and the last match is kept. A null result is
    // caught by the assertion after the loop, before anything uses the pointer.
    for (QWidget* child : split->findChildren<QWidget*>()) {
        if (classOf(child) == QStringLiteral("ContactsListColumn")) column = child;
    }
    ASSERT_NE(column, nullptr) << "no contacts column";
    auto* rows = column->findChild<QListView*>();
    ASSERT_NE(rows, nullptr);
    // The list can exist before its query has delivered. An index into a model without rows has no
    // rectangle, so the click below must wait for the first row.
    ASSERT_TRUE(waitFor([&] { return rows->model() != nullptr && rows->model()->rowCount() > 0; }));
    // Item views take mouse events on their viewport, and `visualRect` is given in viewport
    // coordinates, so the click goes to the viewport and not to the list itself.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    QWidget* detail = nullptr;
    // The children are listed afresh on each poll, since the detail may be built after the click.
    // Asking for a visible one keeps a hidden detail from counting as opened.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* child : split->findChildren<QWidget*>()) {
            if (classOf(child) == QStringLiteral("CustomerDetailScreen") && child->isVisible()) detail = child;
        }
        return detail != nullptr;
    }));
    expectScreen(detail, "CustomerDetailScreen", QStringLiteral("Bedrijfsgegevens"), "sidebar-contacten");

    // Every item of the sidebar was walked.
    std::sort(walked.begin(), walked.end());
    // Contacten was walked last, so `walked` is sorted before the comparison. The expected list is
    // taken as it stands, so the check relies on `kAllSidebarItems` being in ascending enum order.
    // Equality catches an item left out as well as one walked twice.
    EXPECT_EQ(walked, std::vector<SidebarItem>(std::begin(kAllSidebarItems), std::end(kAllSidebarItems)));
}

// The panes are reached by clicking the rows the settings sidebar really has, not by looping over
// the enum. A pane without a row therefore shows up as a shortfall in the count at the end.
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
        {SettingsPane::teamleden, QStringLiteral("Daan Bakker")},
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
    // Map keys are unique, so equal sizes mean that every pane has a text and `texts.at()` below
    // cannot throw. A new pane stops the test here until its text is added.
    ASSERT_EQ(texts.size(), allCases<SettingsPane>().size());
    SettingsRootView* settings = openSettingsRoot();
    ASSERT_NE(settings, nullptr);
    std::size_t walked = 0;
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        const SettingsPane pane = row->pane();
        SCOPED_TRACE(std::string(raw(pane)));
        QTest::mouseClick(row, Qt::LeftButton);
        // Stops when the click did not select the pane; the checks below would otherwise judge the
        // pane opened before it.
        ASSERT_EQ(settings->selected(), pane);
        // The expected class is the one the root view itself names for the pane, so this compares
        // what was built with what was declared. The bytes made by `toUtf8()` live until the whole
        // call to `expectScreen` has returned.
        const QString expected = SettingsRootView::screenClass(pane);
        expectScreen(settings->detailRoot(), expected.toUtf8().constData(), texts.at(pane),
                     "settings-" + std::string(raw(pane)));
        ++walked;
        if (pane == SettingsPane::integraties) {
            // The integrations pane pushes the Dropbox page.
            SCOPED_TRACE("dropboxSync");
            settings->push(SettingsPane::dropboxSync);
            // The pushed page lies above the integrations pane, hence `detailTop()` here and
            // `detailRoot()` for the panes opened by a row. It is popped again before the next row
            // is clicked.
            expectScreen(settings->detailTop(), "DropboxSettingsScreen", texts.at(SettingsPane::dropboxSync),
                         "settings-dropboxSync");
            settings->detailStack()->pop();
            ++walked;
        }
    }
    // The Dropbox page is counted without a row of its own. With the 22 texts above, the total is
    // reached by 21 rows plus that one pushed page.
    EXPECT_EQ(walked, allCases<SettingsPane>().size());
}

// Every screen's live queries and loads run on the one pool: whichever areas
// and panes were visited, the client holds the pool's threads and a fixed few
// (the main thread, Qt's and the system's own, a keyring call's).
TEST_F(ReachableTest, TheThreadsStayBoundedWhicheverAreasWereVisited) {
    // The client's threads by name: the stand-in server shares the process.
    const auto threads = [] {
        std::map<std::string, int> names;
        // Linux lists one directory per thread of the process under /proc/self/task, and the
        // `comm` file in it holds the thread's name. Threads of the same name are added up under
        // one key.
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks)) {
                // Skips the entries "." and "..", which are not threads.
                if (entry->d_name[0] == '.') continue;
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                // A thread may end between the listing and this read. The name then stays empty
                // and the thread is counted under the empty key.
                std::getline(comm, name);
                ++names[name];
            }
            closedir(tasks);
        }
        return names;
    };
    const auto count = [](const std::map<std::string, int>& names) {
        int n = -StandInServer::kThreads;
        for (const auto& entry : names) n += entry.second;
        return n;
    };
    constexpr int kFixedFew = 6;
    // The bound follows the pool's size on the machine at hand: a pool of 4 would allow 10
    // threads. It does not grow with the number of screens visited, which is what the test is
    // about.
    const int bound = BackgroundWork::poolSize() + kFixedFew;
    // The whole map of the busiest moment is kept, not just its total, so that a failure can name
    // the threads. The snapshot taken before the first visit is the one to beat.
    std::map<std::string, int> most = threads();
    const auto look = [&] {
        QTest::qWait(300);  // the screen's loads and live queries under way
        // Replaced only by a strictly higher total, so among equal peaks the earliest snapshot
        // stays.
        if (const auto now = threads(); count(now) > count(most)) most = now;
    };
    for (const SidebarItem item : kAllSidebarItems) {
        SCOPED_TRACE(std::string(raw(item)));
        // The areas are opened one after another without closing anything in between, so threads
        // that a visited screen failed to give back would add up.
        ASSERT_NE(openSidebarItem(item), nullptr);
        look();
    }
    SettingsRootView* settings = openSettingsRoot();
    ASSERT_NE(settings, nullptr);
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        QTest::mouseClick(row, Qt::LeftButton);
        look();
    }
    settings->window()->close();
    std::string seen;
    for (const auto& [name, n] : most) seen += name + " x" + std::to_string(n) + "; ";
    EXPECT_LE(count(most), bound) << seen;
}

TEST_F(ReachableTest, EveryDashboardDestinationOpensItsRealScreen) {
    auto* dashboard = qobject_cast<DashboardScreen*>(openSidebarItem(SidebarItem::dashboard));
    ASSERT_NE(dashboard, nullptr);
    auto* stack = NavigationStack::of(dashboard);
    ASSERT_NE(stack, nullptr);
    using Model = DashboardScreenModel;
    // Pops back to the dashboard before pressing, so a depth of 2 can only mean that this press
    // pushed one screen. When nothing is pushed within 3 seconds the result is null, which keeps
    // an earlier destination from being taken for the new one.
    const auto openedBy = [&](const std::function<void()>& press) -> QWidget* {
        while (stack->depth() > 1) stack->pop();
        press();
        waitFor([&] { return stack->depth() == 2; }, 3s);
        return stack->depth() == 2 ? stack->top() : nullptr;
    };

    // "Openstaand": the invoice list embedded on its "verzonden" segment.
    QAbstractButton* openTile = nullptr;
    // The tiles may be built only after the figures arrive, so they are looked up on each poll.
    // The last visible link is taken; the check of the segment below confirms that it was the
    // right one.
    ASSERT_TRUE(waitFor([&] {
        for (auto* button : dashboard->financialStatusSection()->findChildren<QAbstractButton*>(
                 QStringLiteral("financeTileLink"))) {
            if (button->isVisible()) openTile = button;
        }
        return openTile != nullptr;
    }));
    QWidget* sent = openedBy([&] { QTest::mouseClick(openTile, Qt::LeftButton); });
    expectScreen(sent, "InvoiceListScreen", QString::fromStdString(seed.openInvoiceNumber), "dashboard-verzonden");
    // `expectScreen` has judged the class by name; the cast is there to reach the model. The class
    // and the text alone would not show that the list opened on the wrong segment.
    if (auto* list = qobject_cast<InvoiceListScreen*>(sent)) {
        EXPECT_TRUE(list->isEmbedded());
        EXPECT_EQ(list->model().segment(), InvoiceSegment::verzonden);
    }

    // "Toon alle N achterstallige facturen": the list on "achterstallig".
    QWidget* overdue = openedBy([&] { dashboard->open(Model::Destination(InvoiceSegment::achterstallig)); });
    // This destination is opened through `dashboard->open()` and not by a click, so the route is
    // tested whether or not the dashboard has a row for it at the moment.
    expectScreen(overdue, "InvoiceListScreen", QStringLiteral("Verlopen"), "dashboard-achterstallig");
    if (auto* list = qobject_cast<InvoiceListScreen*>(overdue)) {
        EXPECT_TRUE(list->isEmbedded());
        EXPECT_EQ(list->model().segment(), InvoiceSegment::achterstallig);
    }

    // "N open banktransacties": the bank transactions with the filter "onbekend".
    Model::DashboardDeepLink bankLink;
    // `kind` chooses the area, and the filter belonging to that area is set beside it. The filter
    // is read back from the opened screen's model, which shows that the link carried it through
    // and not just the area.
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

// Calls the shell's routes directly, without the buttons that lead to them. The window and the
// sheet are put up by the shell; the switcher and the editor come back as bare widgets that the
// caller must own, size and show.
TEST_F(ReachableTest, EveryNavigatorRouteOpensItsRealScreen) {
    shell::ShellApplication& shell = client->shell();

    // An invoice window.
    shell.openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = shell.invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    // The window's content: the screen the registry built for it.
    QWidget* content = nullptr;
    // The first direct child is kept as a fallback and gives way to an InvoiceDetailWindow when
    // there is one. With the wrong screen inside, `expectScreen` thus has a widget to report on
    // instead of a null pointer.
    for (QWidget* child : invoiceWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (content == nullptr || classOf(child) == QStringLiteral("InvoiceDetailWindow")) content = child;
    }
    // At the window's default width the inspector folds away beside the status
    // column; the number is the screen's title.
    expectScreen(content, "InvoiceDetailWindow", QStringLiteral("Status: Verzonden"), "route-invoice-window");
    EXPECT_EQ(content->windowTitle(), QString::fromStdString(seed.openInvoiceNumber));
    invoiceWindow->close();

    // The invoice editor in a sheet, with "Sluiten".
    shell.presentInvoiceSheet(window(), InvoiceRoute{seed.openInvoiceId});
    QDialog* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    expectScreen(sheetScreen(sheet), "InvoiceDetailWindow", QStringLiteral("Status: Verzonden"),
                 "route-invoice-sheet");
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Sluiten")));
    sheet->reject();
    // Gives the sheet up to 3 seconds to go, so that it is not still open over the window when the
    // next route is tried.
    waitFor([&] { return !sheet->isVisible(); }, 3s);

    // The organisation switcher of the account menu.
    std::unique_ptr<QWidget> switcher(shell.makeOrgSwitcher());
    // The widget comes without a window around it, so the test gives it a size and shows it as a
    // window of its own. The `unique_ptr` deletes it at the reset below, before the editor is
    // built.
    switcher->resize(480, 420);
    switcher->show();
    expectScreen(switcher.get(), "OrgSwitcherScreen", QStringLiteral("Organisatie wisselen"), "route-org-switcher");
    switcher.reset();

    // The invoice editor as the stacks push it.
    std::unique_ptr<QWidget> editor(shell.makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    // A draft is opened here, and its text differs from the "Status: Verzonden" that the sent
    // invoice showed in the window and the sheet.
    expectScreen(editor.get(), "InvoiceDetailWindow", QStringLiteral("Factuurinstellingen"), "route-invoice-editor");
}

TEST_F(ReachableTest, AnIncomingInvoiceOnACustomerOpensTheInboxDetailInASheet) {
    // The receipt of SetUp, linked to the first customer.
    const auto inbox = client->environment().mirabo();
    // Checks the precondition by itself: without the receipt in the client's store, the wait for
    // its row below would run out without saying why.
    ASSERT_TRUE(inbox && inbox->fetchIncomingInvoice(kReceiptId).has_value());

    // Declared before `owner`, and so destroyed after it: the context outlives the host and the
    // screens under it.
    ScreenContext shared = context();
    const ScreenRegistry registry = screenRegistry();
    auto* host = new QWidget(nullptr, Qt::Window);
    // `owner` deletes the host, and the host as Qt parent deletes the layout and the stack. That
    // is why those two are made with plain `new` and are not deleted here.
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
    // When the row never comes, the message lists the texts the page does show, which tells an
    // empty page from one with other rows.
    ASSERT_TRUE(waitFor([&] { return incomingRow() != nullptr; }))
        << visibleTexts(host).join(QStringLiteral(" | ")).toStdString();
    // The row is low on the page: scrolled into view by the scroll area that holds it, once laid out.
    settle();
    // Climbs from the row to the nearest scroll area around it and stops there, leaving scroll
    // areas further out as they are.
    for (QWidget* w = incomingRow(); w != nullptr; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(incomingRow());
            break;
        }
    }
    settle();
    (void)ui::test::ScreenTest::grabIn(*host, ui::Appearance::light, "reachable-customer-incoming-row");
    settle();
    // Taking the picture and settling both let events run, so the row found earlier may have been
    // replaced. The click needs the row that is there now, at its place after scrolling.
    QWidget* row = incomingRow();
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QDialog* sheet = openSheet();
    ASSERT_NE(sheet, nullptr) << "the row opened no sheet";
    EXPECT_EQ(sheet->objectName(), QStringLiteral("incomingInvoiceSheet"));
    // The minimum size is checked rather than the current one: it is what keeps the sheet from
    // being dragged smaller than 760 by 560.
    EXPECT_GE(sheet->minimumWidth(), 760);
    EXPECT_GE(sheet->minimumHeight(), 560);
    expectScreen(sheetScreen(sheet), "MiraboDetailScreen", QStringLiteral("DN-2026-118"), "route-incoming-invoice-sheet");
    QAbstractButton* close = nullptr;
    // The sheet is closed through its visible button and not with `reject()`, so the button's own
    // connection is tested too.
    for (auto* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("Sluiten")) close = button;
    }
    ASSERT_NE(close, nullptr) << "no Sluiten";
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }, 3s));
}

TEST_F(ReachableTest, AfterAnOrganisationSwitchTheShellSaysTheNewNameAtOnce) {
    // The other organisation has no settings row yet: only the switcher knows its name.
    server.addOrganization({"org-2", "Studio Beta", "owner", std::nullopt});
    // The button is looked up on every call, because the switch puts up a new shell and a pointer
    // kept from before could be left dangling. Without a button the name is empty, which fails the
    // checks below.
    const auto accountName = [&]() -> QString {
        auto* menu = window()->findChild<QAbstractButton*>(QStringLiteral("accountMenu"));
        return menu != nullptr ? menu->accessibleName() : QString();
    };
    // What the shell says the moment the new organisation's shell is up.
    QString accountAtSwitch;
    // Notes the name at the moment of the signal, so a shell that corrects itself later cannot
    // pass. Qt runs slots in the order they were connected, so this one comes after those
    // connected to the signal earlier. With the window as context, the connection ends when the
    // window does.
    QObject::connect(&client->environment(), &AppEnvironment::orgSwitchGenerationChanged, window(),
                     [&] { accountAtSwitch = accountName(); });
    bool finished = false;
    // Starts as `failed`, so only the callback can turn it into `switched`.
    AppEnvironment::OrgSwitchResult result = AppEnvironment::OrgSwitchResult::failed;
    client->environment().switchOrganization("org-2", [&](AppEnvironment::OrgSwitchResult r) {
        result = r;
        finished = true;
    }, "Studio Beta");
    ASSERT_TRUE(waitFor([&] { return finished; }, 60s));
    ASSERT_EQ(result, AppEnvironment::OrgSwitchResult::switched);
    // The name is checked twice: as noted at the signal, and again after settling, in case a later
    // load puts another name over it.
    EXPECT_TRUE(accountAtSwitch.startsWith(QStringLiteral("Studio Beta"))) << accountAtSwitch.toStdString();
    settle();
    EXPECT_TRUE(accountName().startsWith(QStringLiteral("Studio Beta"))) << accountName().toStdString();
    (void)ui::test::ScreenTest::grab(*window(), "reachable-after-org-switch");
}

TEST_F(ReachableTest, ARefusedRenewalEndsTheSessionWithAPromptToSignInAgain) {
    // The session ended on the server: access and refresh tokens are refused.
    server.expireAccessTokens();
    // Both kinds of token have to be refused. With just the access token expired, the client could
    // renew it with the refresh token and stay signed in.
    server.revokeRefreshTokens();
    // Makes the client talk to the server now; it is the request that runs into the refused
    // tokens.
    client->environment().syncNow();
    ASSERT_TRUE(waitFor([&] {
        return client->environment().sessionState() == AppEnvironment::SessionState::signedOut;
    }, 30s)) << "still signed in; sync says " << client->environment().syncStatus().title();
    // The stored tokens must be gone as well, or the next start would begin with tokens that the
    // server refuses.
    EXPECT_FALSE(tokens->load().has_value());
    ASSERT_TRUE(waitFor([&] { return window()->rootName() == QStringLiteral("login"); }));
    auto* message = window()->findChild<QLabel*>(QStringLiteral("loginErrorMessage"));
    ASSERT_NE(message, nullptr);
    // `isVisibleTo` asks whether the label is shown within the window, whatever the state of the
    // window itself. The text is compared in full with the program's own constant, so another
    // login error does not pass.
    EXPECT_TRUE(waitFor([&] {
        return message->isVisibleTo(window()) &&
               message->text() == QString::fromUtf8(AppEnvironment::kSessionEndedText);
    })) << message->text().toStdString();
    settle();
    (void)ui::test::ScreenTest::grab(*window(), "reachable-session-ended");
}

TEST_F(ReachableTest, TheInspectorShowsAFailedReadAndRecoversOnRetry) {
    const auto& database = client->environment().database();
    ASSERT_TRUE(database.has_value());
    // Runs one statement through the client's own database object, the one its screens read from,
    // and not through a second connection to the file.
    const auto execute = [&](const std::string& sql) {
        database->write([&](DatabaseConnection& db) { return db.execute(sql); });
    };
    // The invoice table cannot be read: the inspector's live query fails.
    execute("ALTER TABLE draft_invoice RENAME TO draft_invoice_away");
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    ScreenContext screens = context();
    // Built on its own in a narrow host, and only after the table was renamed, so that its very
    // first read is the one that fails.
    auto* inspector =
        new InvoiceInspector(InvoicesEnvironment::fromContext(screens), seed.openInvoiceId, qtTimerFactory(),
                             host.get());
    layout->addWidget(inspector);
    host->resize(320, 600);
    host->show();
    using Case = RecordLoadState<InvoiceDetail>::Case;
    ASSERT_TRUE(waitFor([&] { return inspector->state().kind() == Case::failed; }))
        << "the failed read never showed";
    settle();
    EXPECT_TRUE(showsText(host.get(), QStringLiteral("Laden mislukt")));
    QAbstractButton* retry = nullptr;
    for (auto* button : host->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("Opnieuw proberen")) retry = button;
    ASSERT_NE(retry, nullptr);
    (void)ui::test::ScreenTest::grab(*host, "reachable-inspector-failed");

    // Readable again: "Opnieuw proberen" loads the invoice.
    execute("ALTER TABLE draft_invoice_away RENAME TO draft_invoice");
    // The table has to be back under its name before this click; the retry would otherwise meet
    // the same error again.
    retry->click();
    EXPECT_TRUE(waitFor([&] { return inspector->state().kind() == Case::found; }));
    // One press makes one more attempt. A count of 1 after the first load and a single retry means
    // that the first load itself is not counted.
    EXPECT_EQ(inspector->loadAttempt(), 1);
}

// Three editors are opened in turn, for a missing row, a row that goes and comes back, and a table
// that cannot be read. Each is destroyed before the next phase changes the database, and `column`
// must be fetched again each time, since it dies with its editor.
TEST_F(ReachableTest, TheInvoiceSidebarColumnShowsLoadingNotFoundAndRetry) {
    const auto& database = client->environment().database();
    ASSERT_TRUE(database.has_value());
    const auto execute = [&](const std::string& sql) {
        database->write([&](DatabaseConnection& db) { return db.execute(sql); });
    };
    const auto columnOf = [](QWidget* invoice) {
        return invoice->findChild<ui::RecordLoadStateView*>(QStringLiteral("invoiceSidebarColumn"));
    };
    // Returns the panel only while it is really on show. A missing column, a column without
    // content and hidden content all give null, so the waits below can test for one thing.
    const auto panelOf = [](ui::RecordLoadStateView* column) -> QWidget* {
        return column != nullptr && column->content() != nullptr && column->content()->isVisible() ? column->content()
                                                                                                  : nullptr;
    };

    // An invoice that never comes: loading, then "Factuur niet gevonden" after the wait.
    std::unique_ptr<QWidget> missing(client->shell().makeInvoiceEditor("00000000-0000-4000-8000-0000000000aa"));
    missing->resize(1100, 700);
    missing->show();
    auto* column = columnOf(missing.get());
    ASSERT_NE(column, nullptr);
    // The limit is long because the column first waits by itself for the row to arrive before it
    // says that there is none.
    EXPECT_TRUE(waitFor([&] { return showsText(column, QStringLiteral("Factuur niet gevonden")); }, 40s));
    (void)ui::test::ScreenTest::grab(*missing, "reachable-invoice-sidebar-not-found");
    missing.reset();

    // A shown invoice whose row disappears: its panel is taken down.
    std::unique_ptr<QWidget> shown(client->shell().makeInvoiceEditor(seed.openInvoiceId));
    shown->resize(1100, 700);
    shown->show();
    column = columnOf(shown.get());
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(waitFor([&] { return panelOf(column) != nullptr; }, 20s));
    const std::string id = "'" + seed.openInvoiceId + "'";
    // The copy must be made before the delete. CREATE TABLE AS SELECT keeps the columns in their
    // order, so the INSERT with SELECT * further down puts every value back in its own column.
    execute("CREATE TABLE kept_invoice AS SELECT * FROM draft_invoice WHERE id = " + id);
    execute("DELETE FROM draft_invoice WHERE id = " + id);
    EXPECT_TRUE(waitFor([&] { return showsText(column, QStringLiteral("Factuur niet gevonden")); }));
    // The text alone is not enough: the old panel could still stand beside it with the data of a
    // deleted invoice.
    EXPECT_EQ(panelOf(column), nullptr);
    execute("INSERT INTO draft_invoice SELECT * FROM kept_invoice");
    execute("DROP TABLE kept_invoice");
    // Nothing is pressed or reopened between the insert and this wait. The same open editor has to
    // notice the row by itself.
    EXPECT_TRUE(waitFor([&] { return panelOf(column) != nullptr; })) << "the panel did not come back with the row";
    shown.reset();

    // A failed read: "Laden mislukt" with "Opnieuw proberen", which reads again.
    execute("ALTER TABLE draft_invoice RENAME TO draft_invoice_away");
    // Opened after the rename, so the editor has never had the invoice and must show the failure,
    // not older data.
    std::unique_ptr<QWidget> failing(client->shell().makeInvoiceEditor(seed.openInvoiceId));
    failing->resize(1100, 700);
    failing->show();
    column = columnOf(failing.get());
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(waitFor([&] { return showsText(column, QStringLiteral("Laden mislukt")); }));
    QAbstractButton* retry = nullptr;
    for (auto* button : column->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("Opnieuw proberen")) retry = button;
    ASSERT_NE(retry, nullptr);
    (void)ui::test::ScreenTest::grab(*failing, "reachable-invoice-sidebar-failed");
    // Puts the table back before the retry, and so also leaves the schema as the test found it.
    execute("ALTER TABLE draft_invoice_away RENAME TO draft_invoice");
    retry->click();
    EXPECT_TRUE(waitFor([&] { return panelOf(column) != nullptr; }, 20s));
}

TEST_F(ReachableTest, SidebarRowsAndAccountMenuEntriesCarryTheirIcons) {
    auto* list = window()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
    ASSERT_NE(list, nullptr);
    int rows = 0;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        // The titles are rows of the same list but can be neither selected nor enabled. Counting
        // them would spoil the total below, and they would be asked for an icon.
        if (row->flags() == Qt::NoItemFlags) continue;  // a section title
        ++rows;
        EXPECT_FALSE(row->icon().isNull()) << row->text().toStdString();
        // A label such as "Mirabo 3" fails here: the count belongs in the badge, which is checked
        // separately below.
        EXPECT_FALSE(row->text().contains(QRegularExpression(QStringLiteral("\\d")))) << "a count glued to the label";
    }
    // The same eight items as in the first test: seven from its table, and Contacten.
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(list->iconSize(), QSize(16, 16));

    // The inbox badge stands at the row's end, apart from its label.
    auto* shell = window()->shell();
    ASSERT_NE(shell, nullptr);
    // The count arrives with the inbox's data, so the badge is judged only once there is something
    // for it to show.
    ASSERT_TRUE(waitFor([&] { return shell->miraboNieuwCount() > 0; }));
    ui::CountPill* badge = shell->miraboBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->count(), shell->miraboNieuwCount());
    EXPECT_TRUE(badge->isVisible());
    const auto mirabo = list->findItems(QStringLiteral("Mirabo"), Qt::MatchExactly);
    ASSERT_EQ(mirabo.size(), 1);
    const QRect rowRect = list->visualItemRect(mirabo.front());
    // `visualItemRect` is given in viewport coordinates, so the badge is mapped there before the
    // two are compared. `mapTo` requires the viewport to be an ancestor of the badge.
    const QRect badgeRect(badge->mapTo(list->viewport(), QPoint(0, 0)), badge->size());
    // Estimates where the label ends: the row's left edge, 16 for the icon, the width of the word,
    // and 24 for the gaps. With a left edge of 0 and a word 40 wide that is 80, so the badge must
    // start at 81 or further right.
    const int labelEnd = rowRect.left() + 16 + list->fontMetrics().horizontalAdvance(QStringLiteral("Mirabo")) + 24;
    EXPECT_GT(badgeRect.left(), labelEnd) << "the badge is glued to its label";
    EXPECT_TRUE(rowRect.contains(badgeRect));
    // The badge is a widget apart from the row's text, so the row's accessible text has to speak
    // of the new items for those who hear the list instead of seeing it.
    EXPECT_TRUE(mirabo.front()->data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("nieuw")));

    // Every entry of the account menu has its icon.
    auto* account = window()->findChild<shell::AccountMenu*>(QStringLiteral("accountMenu"));
    ASSERT_NE(account, nullptr);
    // The menu is built but never popped up, as an open menu would hold the test up. The test owns
    // it, and its actions can be read without showing it.
    std::unique_ptr<QMenu> menu(account->buildMenu());
    int entries = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        if (menu->actions().indexOf(action) == 0) continue;  // the section title
        ++entries;
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    EXPECT_EQ(entries, 6);
    (void)ui::test::ScreenTest::grab(*window(), "reachable-sidebar-icons");
}

TEST_F(ReachableTest, TheDashboardChartShowsTheSixMonthsItsTitlePromises) {
    auto* dashboard = qobject_cast<DashboardScreen*>(openSidebarItem(SidebarItem::dashboard));
    ASSERT_NE(dashboard, nullptr);
    // The server's summary arrives (a quarter or more) and the chart is drawn.
    ASSERT_TRUE(waitFor([&] {
        // Both conditions are needed: the chart may be drawn before the server's summary is in,
        // and the summary may arrive before the chart exists.
        return dashboard->model().remoteSummary().has_value() &&
               dashboard->revenueChartSection()->findChild<QWidget*>(QStringLiteral("revenueChart")) != nullptr;
    }, 30s));
    const auto points = dashboard->model().sixMonthPoints();
    ASSERT_EQ(points.size(), 6u);
    // Strictly rising ids mean that the points are in order and that no month appears twice.
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].id, points[i].id);
    (void)ui::test::ScreenTest::grab(*window(), "reachable-dashboard-chart");
}

TEST_F(ReachableTest, ScheduleRowsShowTheirLinesWithoutOverlap) {
    // The narrow size is the window's minimum, where texts are most likely to be pushed together.
    for (const QSize size : {QSize(1280, 800), QSize(900, 600)}) {
        SCOPED_TRACE(size.width());
        window()->resize(size);
        QWidget* schedules = openSidebarItem(SidebarItem::autoFactuur);
        ASSERT_NE(schedules, nullptr);
        ASSERT_TRUE(waitFor([&] { return showsText(schedules, QStringLiteral("Actief")); }));
        settle();
        int rows = 0;
        for (QWidget* row : schedules->findChildren<QWidget*>()) {
            if (classOf(row) != QStringLiteral("BrevantoListRow") || !row->isVisible()) continue;
            ++rows;
            // No two texts of a row paint over each other, and each lies inside the row.
            std::vector<std::pair<QRect, QString>> placed;
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                // Labels may sit at different depths inside the row, so their rectangles are all
                // brought into the row's coordinates before they are compared.
                const QRect rect(label->mapTo(row, QPoint(0, 0)), label->size());
                EXPECT_TRUE(row->rect().contains(rect)) << label->text().toStdString() << " leaves its row";
                // Each label is compared with those placed before it, so every pair is tested
                // once: three labels make 0 + 1 + 2 = 3 comparisons.
                for (const auto& [other, text] : placed) {
                    // Labels that merely touch are fine: one covering the pixels up to 99 does not
                    // intersect one that starts at 100.
                    EXPECT_FALSE(rect.intersects(other))
                        << label->text().toStdString() << " over " << text.toStdString();
                }
                placed.emplace_back(rect, label->text());
            }
        }
        // Without this, a screen with no rows would pass, as the checks inside the loop would
        // never run.
        EXPECT_GE(rows, 3);
        (void)ui::test::ScreenTest::grab(*window(), "reachable-schedules-" + std::to_string(size.width()));
    }
}

TEST_F(ReachableTest, TheInvoiceViewIsUsableAtTheWindowsMinimumSize) {
    // Shrunk before the invoice is opened, so its columns are laid out for the small window from
    // the start and not folded afterwards.
    window()->resize(window()->minimumSize());
    ASSERT_EQ(window()->minimumSize(), QSize(900, 600));
    QWidget* list = openSidebarItem(SidebarItem::facturen);
    ASSERT_NE(list, nullptr);
    auto* stack = NavigationStack::of(list);
    ASSERT_NE(stack, nullptr);
    stack->push(client->shell().makeInvoiceEditor(seed.openInvoiceId), QString::fromStdString(seed.openInvoiceNumber));
    auto* invoice = qobject_cast<InvoiceDetailWindow*>(stack->top());
    ASSERT_NE(invoice, nullptr);
    // Waits for the invoice's data and for the toolbar built from it; the checks of the actions
    // below would find nothing missing on an empty toolbar.
    ASSERT_TRUE(waitFor([&] { return invoice->detail().has_value() && !invoice->toolbarTitles().isEmpty(); }));
    // The page is drawn.
    EXPECT_TRUE(waitFor([&] {
        auto* page = invoice->findChild<InvoicePreviewCanvas*>();
        return page != nullptr && page->pageCount() > 0;
    }, 20s));
    settle();
    const auto* canvas = invoice->findChild<QWidget*>(QStringLiteral("canvasPane"));
    const auto* sidebar = invoice->findChild<QWidget*>(QStringLiteral("sidebarSlot"));
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(sidebar, nullptr);
    // Inside the window, the page keeps a readable column: a side column folds away.
    EXPECT_LE(invoice->width(), stack->width());
    EXPECT_GE(canvas->width(), 340) << "the page is squeezed";
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_FALSE(invoice->inspectorShown());
    EXPECT_FALSE(invoice->inspectorToggle()->isChecked());
    // Every status action stays reachable: on the toolbar or in its overflow
    // menu, once the toolbar has laid out the buttons it was given.
    const auto outOfReach = [&] {
        QStringList missing;
        // The name Qt gives to the button at a toolbar's end that opens the actions without room.
        // It may be absent, so the pointer is tested before use.
        QWidget* overflow = invoice->toolbar()->findChild<QWidget*>(QStringLiteral("qt_toolbarext_button"));
        for (QAction* action : invoice->toolbar()->actions()) {
            if (action->text().isEmpty() || action->isSeparator()) continue;
            QWidget* shown = invoice->toolbar()->widgetForAction(action);
            // An action whose button is hidden still counts as reachable while the overflow button
            // shows, since Qt offers there what did not fit. An action fails only when neither is
            // visible.
            if (!((shown != nullptr && shown->isVisible()) || (overflow != nullptr && overflow->isVisible())))
                missing << action->text();
        }
        return missing;
    };
    EXPECT_TRUE(waitFor([&] { return outOfReach().isEmpty(); }, 5s))
        << outOfReach().join(QStringLiteral(", ")).toStdString() << " out of reach";
    (void)ui::test::ScreenTest::grab(*window(), "reachable-invoice-minimum");

    // Asked for, the inspector takes the status column's place.
    invoice->inspectorToggle()->trigger();
    settle();
    EXPECT_TRUE(invoice->inspectorShown());
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_GE(canvas->width(), 340);
    (void)ui::test::ScreenTest::grab(*window(), "reachable-invoice-minimum-inspector");

    // With room for all three, all three show.
    window()->resize(1600, 900);
    settle();
    // A new size can make the columns fold or unfold in a later pass of the event loop, so the
    // layout gets a short pause and a second settling before it is measured.
    QTest::qWait(50);
    settle();
    EXPECT_TRUE(invoice->inspectorShown());
    EXPECT_TRUE(sidebar->isVisible());
    // With room to spare the page must get its full readable width; the 340 used for the tighter
    // sizes is a lower floor.
    EXPECT_GE(canvas->width(), InvoiceDetailWindow::readableCanvasWidth);

    // The window's default size, and 1280 by 800 with the inspector asked for:
    // the columns share the width; the status column stays inside the window
    // and beside (never under) the inspector.
    for (const auto& [size, inspector] : {std::pair{QSize(1200, 780), false}, std::pair{QSize(1280, 800), true}}) {
        SCOPED_TRACE(size.width());
        window()->resize(size);
        settle();
        // Triggering flips the state, so it is done only when the state differs from the wanted
        // one. The state carries over from the size before, and the width may already have folded
        // the inspector away.
        if (invoice->inspectorShown() != inspector) invoice->inspectorToggle()->trigger();
        settle();
        QTest::qWait(50);
        settle();
        const QRect inWindow(invoice->mapTo(window(), QPoint(0, 0)), invoice->size());
        // `QRect::right()` is the last pixel inside, that is left + width - 1. An invoice at 200
        // that is 1000 wide ends at 1199, which just fits a window of 1200.
        EXPECT_LE(inWindow.right(), window()->width() - 1) << "the invoice runs past the window";
        if (sidebar->isVisible()) {
            const QRect column(sidebar->mapTo(invoice, QPoint(0, 0)), sidebar->size());
            EXPECT_LE(column.right(), invoice->width() - 1) << "the status column runs past the edge";
            // The column itself can end inside the window while something in it is wider than the
            // column, so its visible children are measured against it too.
            for (QWidget* child : sidebar->findChildren<QWidget*>()) {
                if (!child->isVisible()) continue;
                const QRect placed(child->mapTo(sidebar, QPoint(0, 0)), child->size());
                EXPECT_LE(placed.right(), sidebar->width() - 1)
                    << classOf(child).toStdString() << " " << child->objectName().toStdString() << " is cut";
            }
            if (invoice->inspectorShown()) {
                EXPECT_LE(column.right(), invoice->inspector()->mapTo(invoice, QPoint(0, 0)).x())
                    << "the status column lies under the inspector";
            }
        }
        EXPECT_GE(canvas->width(), 340) << "the page is squeezed";
        (void)ui::test::ScreenTest::grab(*window(), "reachable-invoice-" + std::to_string(size.width()));
    }
}

TEST_F(ReachableTest, TheInvoiceOfANotificationOpensWhereItsPageIsReadable) {
    // A tapped notification sets the pending link; the sheet it opens is as
    // large as the screen allows, so the page is no strip beside the status column.
    for (const QSize size : {QSize(900, 600), QSize(1200, 780)}) {
        SCOPED_TRACE(size.width());
        window()->resize(size);
        settle();
        // Setting the link is all the test does; it is up to the shell to notice it and open the
        // sheet that `openSheet()` then finds.
        client->environment().setPendingInvoiceDeepLink(seed.openInvoiceId);
        QDialog* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        auto* invoice = sheet->findChild<InvoiceDetailWindow*>();
        ASSERT_NE(invoice, nullptr);
        ASSERT_TRUE(waitFor([&] { return invoice->detail().has_value(); }));
        settle();
        const QSize room = sheet->screen()->availableSize();
        // The demand gives way on a small screen: 1920 available asks for min(1000, 1872) = 1000,
        // while 1024 asks for min(1000, 976) = 976.
        EXPECT_GE(sheet->width(), std::min(1000, room.width() - 48)) << "a narrow sheet";
        EXPECT_LE(sheet->height(), room.height());
        const auto* canvas = invoice->findChild<QWidget*>(QStringLiteral("canvasPane"));
        ASSERT_NE(canvas, nullptr);
        EXPECT_GE(canvas->width(), 400) << "the page is a strip";
        (void)ui::test::ScreenTest::grab(*sheet, "reachable-notification-invoice-" + std::to_string(size.width()));
        sheet->reject();
        waitFor([&] { return !sheet->isVisible(); }, 3s);
        // The link must be used up by now. The next round sets the same invoice id again and has
        // to start from an empty link for it to count as a new request.
        EXPECT_EQ(client->environment().pendingInvoiceDeepLink(), std::nullopt);
    }
}

TEST_F(ReachableTest, AskingForAScreenNobodyRegisteredIsAnErrorNotAPlaceholder) {
    // The program's registry has every route ...
    const ScreenRegistry registry = screenRegistry();
    for (const SidebarItem item : kAllSidebarItems) {
        if (item == SidebarItem::contacten) continue;  // the contacts column and the customer detail
        // An entry may exist and still hold an empty function, so both are tested. `contains`
        // comes first because `at` throws for a missing key.
        EXPECT_TRUE(registry.sidebarScreens.contains(item) && registry.sidebarScreens.at(item)) << raw(item);
    }
    EXPECT_TRUE(registry.contactsList && registry.customerDetail && registry.invoiceEditor && registry.invoiceWindow &&
                registry.settingsRoot && registry.orgSwitcher && registry.invoiceTemplates &&
                registry.invoiceSegmentList && registry.bankTransactions && registry.inbox &&
                registry.incomingInvoiceDetail);

    // ... and a shell without them refuses instead of showing a stand-in.
    shell::ShellApplication bare(client->environment(), client->services(), ScreenRegistry{});
    // The `delete` matters only when nothing is thrown: it then frees the widget that came back,
    // while the expectation still fails. The id needs no invoice behind it, as the refusal comes
    // from the missing route.
    EXPECT_THROW(delete bare.makeInvoiceEditor("inv-1"), UnregisteredRoute);
    EXPECT_THROW(delete bare.makeOrgSwitcher(), UnregisteredRoute);
    EXPECT_THROW(bare.openInvoiceWindow(InvoiceWindowID{"inv-1"}), UnregisteredRoute);
    EXPECT_THROW(bare.openSettingsWindow(std::nullopt), UnregisteredRoute);
    EXPECT_THROW(bare.presentIncomingInvoiceSheet(window(), IncomingInvoiceRecord{}), UnregisteredRoute);
    ScreenContext shared = context();
    DashboardScreen dashboard(DashboardEnvironment::fromContext(shared), {});
    // The dashboard opens its destinations itself, so it is tried without a shell: built with no
    // routes, it must throw to its caller rather than push an empty page.
    EXPECT_THROW(dashboard.open(DashboardScreenModel::Destination(InvoiceSegment::verzonden)), UnregisteredRoute);
}

}  // namespace
}  // namespace brevanto::testing
