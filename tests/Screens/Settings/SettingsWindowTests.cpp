// The settings window: the pane vocabulary, the sidebar, routing and the
// detail stack.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto {
namespace {

using ui::BrevantoIcon;

// One row of expectations for a pane. The texts are UTF-8 and are converted with fromUtf8 where
// they are compared with a QString.
struct PaneCase {
    SettingsPane pane;
    const char* raw;
    const char* title;
    BrevantoIcon icon;
    const char* screen;
};

// The rows stand in the declaration order of SettingsPane, because the test walks both lists with
// one index. A new pane needs a row at the same place here, or the size check and the order check
// fail. This is not the order of the sidebar, which has a list of its own below.
const PaneCase kPanes[] = {
    {SettingsPane::profiel, "profiel", "Profiel", BrevantoIcon::profiel, "ProfileSettingsScreen"},
    {SettingsPane::organisatie, "organisatie", "Organisatie", BrevantoIcon::organisatie, "OrgSettingsEditScreen"},
    {SettingsPane::notatie, "notatie", "Notatie & taal", BrevantoIcon::languages, "NotationSettingsScreen"},
    {SettingsPane::ontwerp, "ontwerp", "Ontwerp & Stijl", BrevantoIcon::palette, "OntwerpStijlScreen"},
    {SettingsPane::variabelen, "variabelen", "Variabelen", BrevantoIcon::variable, "VariablesSettingsScreen"},
    {SettingsPane::klantportaal, "klantportaal", "Klantportaal", BrevantoIcon::globe, "KlantportaalSettingsScreen"},
    {SettingsPane::mirabo, "mirabo", "Mirabo", BrevantoIcon::mirabo, "MiraboSettingsScreen"},
    {SettingsPane::emailTemplates, "emailTemplates", "E-mailsjablonen", BrevantoIcon::email, "EmailTemplatesScreen"},
    {SettingsPane::emailProvider, "emailProvider", "E-mailverzending", BrevantoIcon::send,
     "EmailProviderSettingsScreen"},
    {SettingsPane::teamleden, "teamleden", "Teamleden", BrevantoIcon::teamleden, "TeamMembersSettingsScreen"},
    {SettingsPane::integraties, "integraties", "Integraties", BrevantoIcon::integraties, "IntegrationsSettingsScreen"},
    {SettingsPane::agenda, "agenda", "Agenda", BrevantoIcon::agenda, "AgendaSettingsScreen"},
    {SettingsPane::data, "data", "Data", BrevantoIcon::data, "DataSettingsScreen"},
    {SettingsPane::avg, "avg", "AVG / Privacy", BrevantoIcon::avg, "AvgPrivacyScreen"},
    {SettingsPane::systeemcontrole, "systeemcontrole", "Systeemcontrole", BrevantoIcon::systeemcontrole,
     "WebSettingDetail"},
    {SettingsPane::audit, "audit", "Activiteitenlog", BrevantoIcon::audit, "AuditLogScreen"},
    {SettingsPane::synchronisatie, "synchronisatie", "Synchronisatie", BrevantoIcon::cloud, "SyncDetailScreen"},
    {SettingsPane::apparaten, "apparaten", "Apparaten", BrevantoIcon::apparaat, "DeviceSessionsScreen"},
    {SettingsPane::beveiliging, "beveiliging", "Beveiliging", BrevantoIcon::shield, "SecuritySettingsScreen"},
    {SettingsPane::over, "over", "Over", BrevantoIcon::info, "AboutScreen"},
    {SettingsPane::debug, "debug", "Debug", BrevantoIcon::wrench, "DebugSettingsScreen"},
    {SettingsPane::dropboxSync, "dropboxSync", "Dropbox", BrevantoIcon::cloud, "DropboxSettingsScreen"},
};

// Needs no server or client: the environment carries a base address and a device id, and panes of
// other areas are replaced by empty widgets. What is left to test is the window itself, that is
// which screen a pane leads to, which row is selected and what lies on the detail stack.
class SettingsWindowTest : public ui::test::ScreenTest {
protected:
    // Starts on the organisation pane unless told otherwise; nullopt opens the window with nothing
    // selected. The caller owns the window.
    std::unique_ptr<SettingsRootView> makeWindow(std::optional<SettingsPane> initial = SettingsPane::organisatie) {
        SettingsEnvironment environment;
        environment.baseURL = "https://app.example.test/";
        environment.deviceId = [] { return std::string("device-1"); };
        // The panes of other areas are theirs to build: here a bare stand-in
        // that names its pane (tests/Reachable opens the real ones through
        // the program's registry).
        auto otherAreas = [](SettingsPane pane, QWidget* parent) -> QWidget* {
            auto* standIn = new QWidget(parent);
            standIn->setObjectName(QStringLiteral("standIn-") + QString::fromUtf8(raw(pane).data()));
            return standIn;
        };
        auto window = std::make_unique<SettingsRootView>(std::move(environment), otherAreas, initial);
        window->resize(900, 600);
        return window;
    }
};

// Checks the table against each place that knows the panes: the enum with its raw values, the
// titles and icons, the screen class names and the widgets that makeScreen() builds.
TEST_F(SettingsWindowTest, EveryPaneHasItsRawValueTitleIconAndScreen) {
    // An ASSERT, because the loop uses the index of the table for allCases() and a shorter list
    // would be read past its end.
    ASSERT_EQ(std::size(kPanes), allCases<SettingsPane>().size());
    auto window = makeWindow();
    std::size_t index = 0;
    for (const auto& expected : kPanes) {
        SCOPED_TRACE(expected.raw);
        EXPECT_EQ(allCases<SettingsPane>()[index++], expected.pane);  // declaration order
        EXPECT_EQ(raw(expected.pane), expected.raw);
        // Together with the line above this is a round trip: the pane gives its raw value and the
        // raw value gives back the same pane.
        EXPECT_EQ(fromRaw<SettingsPane>(expected.raw), expected.pane);
        EXPECT_EQ(SettingsPanes::title(expected.pane), QString::fromUtf8(expected.title));
        EXPECT_EQ(SettingsPanes::icon(expected.pane), expected.icon);
        EXPECT_EQ(SettingsRootView::screenClass(expected.pane), QString::fromUtf8(expected.screen));
        // The settings area's own panes are built here; the others come from their areas.
        QWidget* screen = window->makeScreen(expected.pane, nullptr);
        if (!screen->objectName().startsWith(QStringLiteral("standIn-"))) {
            // The class name from the meta object includes the namespace, so the table's
            // "AboutScreen" is compared as "brevanto::AboutScreen".
            EXPECT_EQ(QString::fromUtf8(screen->metaObject()->className()),
                      QStringLiteral("brevanto::") + QString::fromUtf8(expected.screen));
        }
        EXPECT_EQ(screen->property("settingsPane").toString(), QString::fromUtf8(expected.raw));
        // The screen was made without a parent, so nothing else deletes it.
        delete screen;
    }
    // Raw values match exactly: a capital, a missing capital, a leading space or an empty text
    // finds no pane.
    for (const char* text : {"Mirabo", "", "dropboxsync", " profiel"}) {
        EXPECT_FALSE(fromRaw<SettingsPane>(text).has_value()) << '"' << text << '"';
    }
}

TEST_F(SettingsWindowTest, APaneNobodyBuildsIsAProgrammingErrorNotAScreen) {
    SettingsEnvironment environment;
    SettingsRootView window(std::move(environment), nullptr, SettingsPane::organisatie);
    // Without a factory nobody can build these two panes, and both ways to reach one have to
    // throw. The constructor does not, as the organisation pane it starts on is built by the
    // settings area.
    EXPECT_THROW(window.makeScreen(SettingsPane::mirabo, nullptr), UnregisteredRoute);
    EXPECT_THROW(window.push(SettingsPane::dropboxSync), UnregisteredRoute);
}

// The sidebar has 21 of the 22 panes. Dropbox is missing on purpose here: it has no row and is
// reached with push(), as a later test does. The order is the sidebar's own, for instance with
// emailTemplates before klantportaal.
TEST_F(SettingsWindowTest, SidebarListsSixGroupsAndTwentyOneRowsInOrder) {
    auto window = makeWindow();
    std::vector<QString> headers;
    for (auto* header : window->sectionHeaders()) headers.push_back(header->text());
    EXPECT_EQ(headers, (std::vector<QString>{"Account", "Bedrijf", "Automatisering", "Samenwerking",
                                             "Beveiliging & data", "App"}));
    std::vector<std::string> rows;
    for (auto* row : window->sidebarRows()) rows.emplace_back(raw(row->pane()));
    EXPECT_EQ(rows, (std::vector<std::string>{"profiel", "organisatie", "notatie", "ontwerp", "variabelen",
                                              "emailTemplates", "emailProvider", "klantportaal", "mirabo", "agenda",
                                              "teamleden", "integraties", "avg", "data", "apparaten", "audit",
                                              "systeemcontrole", "synchronisatie", "beveiliging", "over", "debug"}));
    for (auto* row : window->sidebarRows()) {
        // Checks each row both ways, so a second highlighted row fails as much as a missing
        // highlight on organisation.
        EXPECT_EQ(row->selected(), row->pane() == SettingsPane::organisatie) << raw(row->pane());
    }
}

TEST_F(SettingsWindowTest, PressingRowsRoutesAndNothingSelectedShowsOrganisation) {
    auto window = makeWindow();
    window->show();
    EXPECT_EQ(window->detailRoot()->objectName(), "OrgSettingsEditScreen");
    // Finds the row by its pane, or gives null. The cast is needed because both return statements
    // of the lambda must have the same type, and a bare nullptr has another.
    auto rowOf = [&](SettingsPane pane) {
        for (auto* row : window->sidebarRows())
            if (row->pane() == pane) return row;
        return static_cast<SettingsSidebarRow*>(nullptr);
    };
    QTest::mouseClick(rowOf(SettingsPane::agenda), Qt::LeftButton);
    EXPECT_EQ(window->selected(), SettingsPane::agenda);
    EXPECT_EQ(window->detailRoot()->objectName(), "AgendaSettingsScreen");
    EXPECT_TRUE(rowOf(SettingsPane::agenda)->selected());
    EXPECT_FALSE(rowOf(SettingsPane::organisatie)->selected());

    // Pressing the selected row again keeps the screen as it is.
    QWidget* shown = window->detailRoot();
    QTest::mouseClick(rowOf(SettingsPane::agenda), Qt::LeftButton);
    // The pointer is compared, not the name: a rebuilt agenda screen would have the same name, but
    // would have lost what the user had entered or scrolled to.
    EXPECT_EQ(window->detailRoot(), shown);

    // The keyboard walks the rows and selects with Return.
    QApplication::setActiveWindow(window.get());
    // hasFocus() holds only in the active window, which is why the window was made active first.
    rowOf(SettingsPane::agenda)->setFocus();
    QTest::keyClick(rowOf(SettingsPane::agenda), Qt::Key_Down);
    // Down follows the order of the sidebar, where teamleden comes after agenda. It moves the
    // focus alone; Return then selects, and Up afterwards leaves teamleden selected.
    ASSERT_TRUE(rowOf(SettingsPane::teamleden)->hasFocus());
    QTest::keyClick(rowOf(SettingsPane::teamleden), Qt::Key_Return);
    EXPECT_EQ(window->selected(), SettingsPane::teamleden);
    QTest::keyClick(rowOf(SettingsPane::teamleden), Qt::Key_Up);
    EXPECT_TRUE(rowOf(SettingsPane::agenda)->hasFocus());

    // Down to the last row and back up to the first: in a window too low for
    // every row, the focused row is always in sight.
    window->resize(760, 480);
    // Handles the layout requests at once, so the positions measured below belong to the new size
    // and not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto& rows = window->sidebarRows();
    // Translates the row into the coordinates of the scroll area's viewport and asks for the whole
    // rectangle, so a row cut off at the edge counts as out of sight.
    const auto inSight = [&](SettingsSidebarRow* row) {
        auto* scroll = qobject_cast<QScrollArea*>(window->sidebar());
        const QRect shown = scroll->viewport()->rect();
        const QRect at(row->mapTo(scroll->viewport(), QPoint()), row->size());
        return shown.contains(at);
    };
    rows.front()->setFocus();
    // Stops one short of the end, since each step looks at i + 1: with 21 rows, i runs from 0 to
    // 19. The way back runs from 20 to 1 and stops above 0, because an unsigned index cannot go
    // below it.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        QTest::keyClick(rows[i], Qt::Key_Down);
        ASSERT_TRUE(rows[i + 1]->hasFocus());
        EXPECT_TRUE(inSight(rows[i + 1])) << raw(rows[i + 1]->pane());
    }
    for (std::size_t i = rows.size() - 1; i > 0; --i) {
        QTest::keyClick(rows[i], Qt::Key_Up);
        EXPECT_TRUE(inSight(rows[i - 1])) << raw(rows[i - 1]->pane());
    }

    // With nothing selected the organisation screen is a fallback for the detail side alone: it is
    // shown, but no row is highlighted, not even its own.
    auto none = makeWindow(std::nullopt);
    EXPECT_EQ(none->detailRoot()->objectName(), "OrgSettingsEditScreen");
    for (auto* row : none->sidebarRows()) EXPECT_FALSE(row->selected());
}

TEST_F(SettingsWindowTest, DropboxIsPushedAndPoppedAndANewSelectionResetsTheStack) {
    auto window = makeWindow(SettingsPane::integraties);
    window->show();
    // push() puts a screen on top of the root and leaves the selection alone, so the depth is 2
    // and integraties stays selected. Popping brings the root back.
    window->push(SettingsPane::dropboxSync);
    ASSERT_EQ(window->detailStack()->depth(), 2);
    EXPECT_EQ(window->detailTop()->property("settingsPane").toString(), "dropboxSync");
    EXPECT_EQ(window->selected(), SettingsPane::integraties);  // the row stays highlighted
    window->detailStack()->pop();
    EXPECT_EQ(window->detailStack()->depth(), 1);
    EXPECT_EQ(window->detailTop()->property("settingsPane").toString(), "integraties");

    window->push(SettingsPane::dropboxSync);
    // Selecting another pane with Dropbox still on top replaces the root and drops what was
    // pushed. The depth is 1 again, and there is no way back to Dropbox from the new pane.
    window->select(SettingsPane::over);
    EXPECT_EQ(window->detailStack()->depth(), 1);
    EXPECT_EQ(window->detailTop()->objectName(), "AboutScreen");
}

TEST_F(SettingsWindowTest, WindowGrab) {
    auto window = makeWindow();
    window->resize(760, 520);
    const auto grabs = grab(*window, "settings-window");
    EXPECT_FALSE(grabs.light.isNull());
    // The bounds keep the sidebar readable without crowding the detail side: at a window width of
    // 760 even the widest sidebar, 320, leaves about 440 for the pane.
    EXPECT_GE(window->sidebar()->width(), 240);
    EXPECT_LE(window->sidebar()->width(), 320);
}

}  // namespace
}  // namespace brevanto
