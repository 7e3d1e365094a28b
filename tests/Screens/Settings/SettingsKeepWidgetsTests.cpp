// The variables and e-mail templates panes from a database fixture: a sync
// that changes a row gives the rows new values in place, so the focus and the
// scroll position stay where the user left them; rows that come or go lay the
// list out anew. And the design pane reads the year from the session clock.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "App/LiveQuery.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "Screens/Settings/OntwerpStijlSettings.hpp"
#include "Screens/Settings/VariablesSettings.hpp"
#include "SettingsFixture.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/VariableRow.hpp"

namespace brevanto::testing {
namespace {

// Drives the panes the way a sync does: a test writes SQL into a database on disk, a live query
// notices the change and delivers the full list, and the pane updates its rows. The tests then
// compare widget identity, focus and scroll position from before and after the write. Tests may
// add to env before they build a screen from it.
class SettingsKeepWidgetsTest : public SettingsTest {
protected:
    // Declared before the database, so the folder is removed after the database in it has been
    // closed.
    QTemporaryDir folder;
    std::optional<AppDatabase> database;
    SettingsEnvironment env;

    void SetUp() override {
        SettingsTest::SetUp();
        database.emplace(AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString()));
        env = environment();
        // The panes start their background work through the fixture, which lets TearDown cancel it
        // and wait for it.
        env.work = &work;
        // Runs when a pane subscribes, so the database has to be open by then. Each delivery
        // carries the whole list and not the difference, which leaves it to the pane to find out
        // which rows changed.
        env.observeOrgVariables = [this](QObject* owner, std::function<void(std::vector<OrgVariableRecord>)> deliver) {
            new LiveQuery<std::vector<OrgVariableRecord>>(owner, OrgRepository(*database).observeOrgVariables(),
                                                          deliver);
        };
        server.route("GET", "/api/native/v1/variables/builtins", [](const RecordedRequest&) {
            return StandInReply::json(
                200, {{"groups",
                       {{{"category", "Klant"}, {"rows", {{{"key", "klant.naam"}, {"label", "Naam"}, {"sample", "Jansen"}}}}}}}});
        });
    }
    // Cancelling comes first, so the wait is not as long as the work itself would take. After the
    // wait no task can still use the database or the server when the members are destroyed.
    void TearDown() override {
        work.cancelAll();
        work.waitAll();
        SettingsTest::TearDown();
    }
    // Each call is a write of its own. Two calls in a row can therefore reach the pane as two
    // deliveries, the first with one change and the second with both.
    void exec(const std::string& sql) {
        database->write([&](DatabaseConnection& db) { return db.execute(sql, {}); });
    }
    // Pads to two digits: 3 becomes "03" and 16 stays "16". Ids and labels then sort as text in
    // the same order as their numbers.
    static QString number(int index) { return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0')); }

    // Scrolls the pane half way down and returns its scroll bar.
    static QScrollBar* scrolledHalfway(QWidget& pane) {
        // Null when the pane has no scroll area, which the callers assert on. The maximum must be
        // above 0: otherwise half of it is 0 too, and the later comparison would hold for a pane
        // that cannot scroll.
        auto* scroll = pane.findChild<QScrollArea*>();
        if (scroll == nullptr) return nullptr;
        QScrollBar* bar = scroll->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0) << "the pane is taller than the window";
        bar->setValue(bar->maximum() / 2);
        return bar;
    }
};

TEST_F(SettingsKeepWidgetsTest, AVariableChangedByASyncKeepsTheFocusedRowAndTheScrollPosition) {
    // Sixteen rows are more than a screen 480 high can show, which the scroll check needs.
    for (int index = 1; index <= 16; ++index) {
        const std::string n = number(index).toStdString();
        exec("INSERT INTO org_variable (id, organization_id, key, label, kind, created_at, updated_at) VALUES ('v" + n +
             "', 'org-1', 'sleutel_" + n + "', 'Variabele " + n + "', 'text', '2025-01-01', '2025-01-01')");
    }
    VariablesSettingsScreen screen(env);
    screen.resize(720, 480);
    screen.show();
    // The variables come from the database and the built-in ones from the server, in either order.
    // Waiting for both keeps a late arrival from changing the height of the list after the scroll
    // position has been noted.
    ASSERT_TRUE(waitUntil([&] { return screen.rowButton("v16") != nullptr && !screen.model().builtins().empty(); }));
    settle();
    // A QPointer becomes null when its widget is deleted. That is how the test tells a row updated
    // in place from a new row with the same id.
    QPointer<QAbstractButton> focused(screen.rowButton("v10"));
    focused->setFocus(Qt::TabFocusReason);
    // focusWidget() names the child that holds the focus within this window and, unlike
    // hasFocus(), does not need the window to be active.
    ASSERT_EQ(screen.focusWidget(), focused.data());
    QScrollBar* bar = scrolledHalfway(screen);
    ASSERT_NE(bar, nullptr);
    const int scrolled = bar->value();

    // The focused variable and another one change on the server.
    exec("UPDATE org_variable SET label = 'Variabele 10 (nieuw)', kind = 'number' WHERE id = 'v10'");
    exec("UPDATE org_variable SET label = 'Variabele 03 (nieuw)' WHERE id = 'v03'");
    // Looks the row up by id at each call, so the wait also ends when the row was rebuilt. The
    // checks after it then report the rebuild, and not a timeout.
    const auto shownLabel = [&](const std::string& id) {
        auto* row = screen.rowButton(id) ? screen.rowButton(id)->findChild<ui::VariableRow*>() : nullptr;
        return row ? row->accessibleName() : QString();
    };
    // Two writes: the list may be delivered between them.
    ASSERT_TRUE(waitUntil([&] {
        return shownLabel("v10") == QStringLiteral("Variabele 10 (nieuw)") &&
               shownLabel("v03") == QStringLiteral("Variabele 03 (nieuw)");
    }));
    settle();
    ASSERT_TRUE(focused) << "the row was made anew although only its values changed";
    // The pointer is the same one as before the sync: new label and kind, old widget. Focus and
    // scroll position follow from that and are checked separately.
    EXPECT_EQ(screen.rowButton("v10"), focused.data());
    EXPECT_EQ(screen.focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);
    // A press opens the variable as it is now.
    focused->click();
    ASSERT_NE(screen.sheet(), nullptr);
    // The draft must hold the new label and kind. A row that kept the record it was first built
    // with would open the old ones.
    EXPECT_EQ(screen.sheet()->draft().label, "Variabele 10 (nieuw)");
    EXPECT_EQ(screen.sheet()->draft().kind, "number");
    screen.sheet()->close();

    // A variable that goes takes its row with it.
    exec("DELETE FROM org_variable WHERE id = 'v16'");
    // Here the set of rows changes and not just their values, so the row has to disappear; its
    // neighbour v15 stays in the list.
    ASSERT_TRUE(waitUntil([&] { return screen.rowButton("v16") == nullptr; }));
    EXPECT_NE(screen.rowButton("v15"), nullptr);
}

TEST_F(SettingsKeepWidgetsTest, ATemplateChangedByASyncKeepsTheFocusedRowAndTheScrollPosition) {
    // Templates 01 to 06 are invoices and 07 to 12 reminders, which gives two groups. The focused
    // t08 is in the second and t12 changes group later on.
    for (int index = 1; index <= 12; ++index) {
        const std::string n = number(index).toStdString();
        exec("INSERT INTO email_template (id, organization_id, name, type, language, is_default, created_at, "
             "updated_at) VALUES ('t" + n + "', 'org-1', 'Sjabloon " + n + "', '" +
             (index <= 6 ? "invoice" : "reminder_1") + "', 'nl', 0, '2025-01-01', '2025-01-01')");
    }
    // Set before the screen is built, because the screen is constructed from this environment.
    env.observeEmailTemplates = [this](QObject* owner,
                                       std::function<void(std::vector<EmailTemplateRecord>)> deliver) {
        new LiveQuery<std::vector<EmailTemplateRecord>>(owner, OrgRepository(*database).observeEmailTemplates(),
                                                        deliver);
    };
    std::vector<std::string> opened;
    // Stands in for opening the editor: it notes the name in the record it is given, or an empty
    // string when there is no template.
    EmailTemplatesScreen screen(env, [&](QWidget*, const std::optional<EmailTemplateRecord>& t) {
        opened.push_back(t ? t->name : std::string());
    });
    screen.resize(720, 480);
    screen.show();
    // Searches the current rows by their templateId property, so it finds a rebuilt row as well
    // and returns null while there is none.
    const auto row = [&](const QString& id) -> QWidget* {
        for (QWidget* found : screen.rows())
            if (found->property("templateId").toString() == id) return found;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return screen.rows().size() == 12; }));
    settle();
    QPointer<QWidget> focused(row(QStringLiteral("t08")));
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen.focusWidget(), focused.data());
    QScrollBar* bar = scrolledHalfway(screen);
    ASSERT_NE(bar, nullptr);
    const int scrolled = bar->value();

    // A sync renames the focused template and makes it the default.
    exec("UPDATE email_template SET name = 'Sjabloon 08 (nieuw)', is_default = 1 WHERE id = 't08'");
    // The label is picked by its object name, so other one-line labels in the row do not matter. A
    // row without it gives an empty string, and the wait goes on.
    const auto nameOf = [&](QWidget* shown) {
        for (auto* label : shown->findChildren<ui::OneLineLabel*>())
            if (label->objectName() == QLatin1String("templateName")) return label->text();
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] {
        QWidget* shown = row(QStringLiteral("t08"));
        return shown != nullptr && nameOf(shown) == QStringLiteral("Sjabloon 08 (nieuw)");
    }));
    // Checked before the pointer is used further: had the row been replaced, it would be null here
    // and the calls below would fail without this explanation.
    ASSERT_TRUE(focused) << "the row was made anew although only its values changed";
    settle();
    EXPECT_EQ(row(QStringLiteral("t08")), focused.data());
    EXPECT_EQ(screen.focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Sjabloon 08 (nieuw)"));
    QStringList badges;
    for (auto* badge : focused->findChildren<ui::StatusBadge*>()) badges << badge->label();
    // The badges are compared as a complete list, so one left over from the old values, or added
    // twice by an update in place, fails as well.
    EXPECT_EQ(badges, (QStringList{"NL", "Standaard (org)", "Standaard"}));
    // A press opens the template as it is now.
    QTest::mouseClick(focused, Qt::LeftButton);
    // One press, one entry, with the new name: the row passes on the current record.
    EXPECT_EQ(opened, std::vector<std::string>{"Sjabloon 08 (nieuw)"});

    // A template that moves to another group lays the list out anew.
    exec("UPDATE email_template SET type = 'invoice' WHERE id = 't12'");
    // The focused t08 did not change itself. Its widget disappearing is the sign that the whole
    // list was laid out anew; the number of rows stays 12, since t12 only moved.
    ASSERT_TRUE(waitUntil([&] { return !focused; }));
    ASSERT_NE(row(QStringLiteral("t12")), nullptr);
    EXPECT_EQ(screen.rows().size(), 12);
}

TEST_F(SettingsKeepWidgetsTest, TheDesignExampleTakesThisYearFromTheSessionClockInAmsterdam) {
    // 23:30 UTC on New Year's Eve is already the new year in Amsterdam (and still the old one in New York).
    ManualClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 31} + std::chrono::hours{23} +
                      std::chrono::minutes{30});
    // The clock is a local declared before the window, so it outlives the window that reads it
    // through this pointer. Winter time in Amsterdam is UTC+1, which makes 23:30 on 31 December
    // 2026 there 00:30 on 1 January 2027. The example number must therefore contain "-2027-".
    env.clock = &clock;
    SettingsRootView window(env, nullptr, SettingsPane::ontwerp);
    auto* pane = dynamic_cast<OntwerpStijlScreen*>(window.detailRoot());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->exampleText().contains(QStringLiteral("-2027-"))) << pane->exampleText().toStdString();
}

}  // namespace
}  // namespace brevanto::testing
