// The schedule editor screen on a temporary database: the rules its rows run
// (type, frequency, billing mode, workdays, lines), the sections a new hourly
// and a new fixed schedule show, the customer popup, saving on a worker with
// the check's banner, and an opened schedule with its badge and delete.
#include <QAccessible>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "Sync/SchedulePayloads.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Schedules/ScheduleEditorScreen.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

// Runs the rules on the editor itself, without a screen. With no schedule id, loadExisting()
// leaves the form of a new hourly schedule.
TEST(ScheduleEditorRulesTest, TypeFrequencyAndBillingMode) {
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    ManualClock clock{*parseMoment("2026-03-05T10:00:00Z")};
    ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
    editor.loadExisting();

    editor.setScheduleType("fixed");
    // Switching the type brings the new type's own defaults: monthly on day 1 for fixed,
    // four-weekly on day 5 for hourly.
    EXPECT_EQ(editor.form.billingFrequency, "monthly");
    EXPECT_EQ(editor.form.billingDay, 1);
    // A day that is not the default, so that a reset to 1 by the next call would show.
    editor.form.billingDay = 12;
    editor.setScheduleType("fixed");
    EXPECT_EQ(editor.form.billingDay, 12) << "the same type changes nothing";
    editor.setScheduleType("hourly");
    EXPECT_EQ(editor.form.billingFrequency, "four_weekly");
    EXPECT_EQ(editor.form.billingDay, 5);
    editor.setHourlyFrequency("monthly");
    EXPECT_EQ(editor.form.billingDay, 0);
    editor.form.billingDay = 3;
    editor.setHourlyFrequency("monthly");
    EXPECT_EQ(editor.form.billingDay, 0) << "every write resets the day";

    // One switch of the billing mode: the mode switched to, the rate as typed before it, and the
    // rate text expected after it.
    struct Case {
        const char* to;
        const char* rate;
        const char* expected;
    };
    // A day counts as 8 hours: 95 x 8 = 760 and 95,5 x 8 = 764, back 760 / 8 = 95 and 100,5 / 8 =
    // 12,5625, shown as 12,56. The rates 500 towards days and 99,99 towards hours are left as they
    // are, and so is text that is no number.
    for (const Case& c : {Case{"days_per_week", "95", "760"}, Case{"days_per_week", "95,5", "764"},
                          Case{"days_per_week", "500", "500"}, Case{"days_per_week", "abc", "abc"},
                          Case{"hours_per_week", "760", "95"}, Case{"hours_per_week", "100,5", "12,56"},
                          Case{"hours_per_week", "99,99", "99,99"}}) {
        // Writing the field directly puts the form in the opposite mode without converting
        // anything, so that setBillingMode() below has a real change to make.
        editor.form.billingMode = std::string(c.to) == "days_per_week" ? "hours_per_week" : "days_per_week";
        editor.form.rateDisplay = c.rate;
        editor.setBillingMode(c.to);
        EXPECT_EQ(editor.form.rateDisplay, c.expected) << c.to << " " << c.rate;
    }

    editor.form.billingMode = "hours_per_week";
    // Amounts are in hundredths: 750 is 7,5 hours, and in the day mode 100 is one day.
    editor.form.workdays = {750, 800, 800, 800, 800, 0, 0};
    editor.setBillingMode("days_per_week");
    // A working day becomes one whole day whatever its hours were, so 7,5 hours gives 100 and not
    // 94.
    EXPECT_EQ(editor.form.workdays.ma, 100);
    EXPECT_EQ(editor.form.workdays.za, 0) << "days off stay off";
    EXPECT_EQ(editor.form.dayHoursDisplay.at("ma"), "1");
    EXPECT_EQ(editor.weeklyTotalText(), "5d");
    // Half a day: four days of 100 and one of 50 make 450, shown as "4,5d".
    editor.setDayUnits("vr", 50);
    EXPECT_EQ(editor.weeklyTotalText(), "4,5d");
    editor.setBillingMode("hours_per_week");
    // The way back gives each working day 8 hours, the half Friday included, so the week is 5 x 8
    // = 40 hours again.
    EXPECT_EQ(editor.form.workdays.vr, 800);
    EXPECT_EQ(editor.weeklyTotalText(), "40u");
}

TEST(ScheduleEditorRulesTest, WorkdayEntriesAndLines) {
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    ManualClock clock{*parseMoment("2026-03-05T10:00:00Z")};
    ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
    editor.loadExisting();

    editor.changeDayHours("ma", "7,5");
    EXPECT_EQ(editor.form.workdays.ma, 750);
    // A new schedule has five days of 8 hours, so the week is now 7,5 + 4 x 8 = 39,5.
    EXPECT_EQ(editor.weeklyTotalText(), "39,5u");
    // None of these is accepted as an amount of hours. The day keeps its last valid 750, while the
    // typed text is held apart from it.
    for (const char* text : {"abc", "", "0", "8x", "-2", "1e1"}) {
        editor.changeDayHours("ma", text);
        EXPECT_EQ(editor.form.workdays.ma, 750) << '"' << text << '"';
        EXPECT_EQ(editor.dayDisplayText("ma"), text) << "the entry keeps what was typed";
    }
    // Puts a readable text back first: the loop ended with "1e1" in the entry, and switching a day
    // on reads the entry.
    editor.changeDayHours("ma", "7,5");
    editor.toggleDay("ma", false);
    // Switching off clears the amount but not the entry's text, from which the next switch-on
    // takes the 7,5 hours again.
    EXPECT_EQ(editor.form.workdays.ma, 0);
    editor.toggleDay("ma", true);
    EXPECT_EQ(editor.form.workdays.ma, 750) << "the last amount comes back";
    const auto tuesday = editor.form.workdays.di;
    // In hundredths this is 0,4, which rounds to 0, and an entry of 0 hours leaves the amount
    // alone.
    editor.changeDayHours("di", "0,004");
    EXPECT_EQ(editor.form.workdays.di, tuesday) << "a number that rounds to nothing is 0 hours, as \"0\" is";
    // Saturday was off from the start, so no amount was typed for it and it gets the default of 8
    // hours.
    editor.toggleDay("za", true);
    EXPECT_EQ(editor.form.workdays.za, 800);
    // Written straight into the form, so that the switch meets a text it cannot read.
    editor.form.dayHoursDisplay["zo"] = "kapot";
    editor.toggleDay("zo", true);
    EXPECT_EQ(editor.form.workdays.zo, 800) << "an unreadable entry falls back to the mode's default";
    editor.changeDayHours("wo", "1e300");
    EXPECT_EQ(editor.form.workdays.wo, 800) << "too large to hold stays as it was";

    // Fills the form to its limit. The next call returns false and adds no line.
    for (int i = 0; i < ScheduleEditor::kMaxLines; ++i) ASSERT_TRUE(editor.addLine());
    EXPECT_FALSE(editor.addLine());
    EXPECT_EQ(editor.form.lines.size(), 20u);
    EXPECT_EQ(editor.form.lines[0].vatTreatment, "nl_21");
    // 36 characters is the length of a UUID as text. The ids have to differ because removeLine()
    // finds its line by id.
    EXPECT_EQ(editor.form.lines[0].id.size(), 36u);
    EXPECT_NE(editor.form.lines[0].id, editor.form.lines[1].id);
    // Keeps four lines, to give each a known amount.
    editor.form.lines.resize(4);
    editor.form.lines[0].amountDisplay = "10";
    editor.form.lines[1].amountDisplay = "2,50";
    editor.form.lines[2].amountDisplay = "1.234,56";
    editor.form.lines[3].amountDisplay = "-5";
    // 1000 + 250 + 123456 - 500 cents: points separate thousands, the comma starts the cents, and
    // a negative line lowers the total.
    EXPECT_EQ(editor.linesTotalCents(), 124206);
    // Far more than a line may hold, next to a large amount that is still accepted. The total must
    // take the second and pass over the first.
    editor.form.lines[2].amountDisplay = "90000000000000000";
    editor.form.lines[3].amountDisplay = "999.999.999,99";
    EXPECT_EQ(editor.linesTotalCents(), 1250 + 99999999999) << "an amount past the bound counts as none";
    editor.removeLine(editor.form.lines[1].id);
    EXPECT_EQ(editor.form.lines.size(), 3u);
    // The line behind the removed one moved up a place, with its text unchanged.
    EXPECT_EQ(editor.form.lines[1].amountDisplay, "90000000000000000");
}

// Shows the real screen on a database file of its own with two customers, and counts what the
// screen asks of its surroundings: a sync, a dismissal, a days-off section.
class ScheduleEditorScreenTest : public ui::test::ScreenTest {
protected:
    // Declared before the database, whose file lies in it. Members go in reverse order, so the
    // database is closed before the folder is removed.
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    // A fixed moment, 09:00 in Amsterdam on Friday 15 May 2026, so that periods and start dates do
    // not depend on the day the tests run.
    ManualClock clock{startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::May, std::chrono::day{15}}) +
                      std::chrono::hours(9)};
    // Counts the sync requests of the screen. The counter after it does the same for dismissals,
    // which a test also uses to see that a save or a delete has ended.
    int syncs = 0;
    int dismissals = 0;

    void SetUp() override {
        ScreenTest::SetUp();
        // The second name holds angle brackets, which a label that reads its text as markup would
        // not show as typed.
        database.write([](DatabaseConnection& db) {
            return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                              "('c-1', 'org-1', 'Studio Noord', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z'),"
                              "('c-2', 'org-1', 'Bakkerij <Zuid>', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
        });
    }

    // How often the screen asked for a days-off section. Drawing the form again must not raise it.
    int daysOffMade = 0;

    // Makes the screen for a stored schedule, or for a new one when `existing` is empty. It is
    // shown and settled before it is returned, since visibility, focus and scrolling are checked
    // on a laid-out window.
    std::unique_ptr<ScheduleEditorScreen> make(std::optional<InvoiceScheduleRecord> existing,
                                               std::optional<OrgRepository> org = std::nullopt) {
        // The members are filled by position, so the order here has to follow the struct. The
        // organization id is the one the customers were inserted with.
        SchedulesEnvironment services{ScheduleRepository(database, clock), CustomerRepository(database),
                                                std::move(org), [] { return std::string("org-1"); },
                                                [this] { ++syncs; }, [this] { ++dismissals; },
                                                [this](const std::string& id) {
                                                    ++daysOffMade;
                                                    // A plain label takes the place of the days-off
                                                    // section. It carries the schedule's id, so a test
                                                    // can tell which schedule it was made for.
                                                    auto* marker = new QLabel(QStringLiteral("Vrije dagen van %1").arg(QString::fromStdString(id)));
                                                    marker->setObjectName(QStringLiteral("test.daysOff"));
                                                    return marker;
                                                },
                                                &clock};
        auto screen = std::make_unique<ScheduleEditorScreen>(std::move(services), std::move(existing));
        screen->resize(720, 900);
        screen->show();
        settle();
        return screen;
    }


    // Brings the page back to its top before a picture is taken, as focus and typing may have
    // scrolled it.
    static void scrollToTop(QWidget& screen) {
        for (auto* area : screen.findChildren<QScrollArea*>()) area->verticalScrollBar()->setValue(0);
        settle();
    }

    // The texts of labels, buttons and select rows that are not hidden within the screen. What is
    // typed in a line edit is not among them, so a test reads such a field by its name.
    static QStringList shownTexts(QWidget& screen) {
        ui::test::ScreenTest::settle();
        QStringList shown;
        for (auto* label : screen.findChildren<QLabel*>())
            if (label->isVisibleTo(&screen)) shown << label->text();
        for (auto* button : screen.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&screen)) shown << button->text();
        for (auto* select : screen.findChildren<ui::SettingsSelectRow*>())
            if (select->isVisibleTo(&screen)) shown << select->shownText();
        return shown;
    }

    // Finds a child by object name and type, and gives null when there is none. With several of
    // one name it gives a single one, so lines of a fixed schedule are looked up with findChildren
    // instead.
    template <typename T = QWidget>
    static T* named(QWidget& screen, const char* name) {
        return screen.findChild<T*>(QString::fromUtf8(name));
    }

    // Chooses an entry by its text, as a user would. The menu is built just to find the entry's
    // position, which is then picked. A failed ASSERT leaves this helper alone, and the calling
    // test goes on.
    static void pick(QWidget& screen, const char* row, const QString& label) {
        auto* select = named<ui::SettingsSelectRow>(screen, row);
        ASSERT_NE(select, nullptr) << row;
        QMenu* menu = select->buildMenu();
        const auto actions = menu->actions();
        int index = -1;
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->text() == label) index = i;
        // The actions go with their menu, so from here on the index is used and no longer the
        // list.
        delete menu;
        ASSERT_GE(index, 0) << label.toStdString();
        select->pick(index);
        settle();
    }

    // The one schedule in the database, or nothing when there is none. The query does not choose
    // between rows, so it suits tests that store a single schedule.
    std::optional<InvoiceScheduleRecord> only() {
        const auto id = database.read(
            [](DatabaseConnection& db) { return db.fetchValue<std::string>("SELECT id FROM invoice_schedule"); });
        if (!id) return std::nullopt;
        return ScheduleRepository(database, clock).fetchSchedule(*id);
    }
};

TEST_F(ScheduleEditorScreenTest, ANewHourlySchedulePicksACustomerAndSavesOnAWorker) {
    auto screen = make(std::nullopt);
    // The customers are read after the screen is made, so the test waits for both before it looks
    // at the texts.
    ASSERT_TRUE(waitUntil([&] { return screen->customers().size() == 2u; }));
    QStringList shown = shownTexts(*screen);
    for (const QString& text :
         {QStringLiteral("Nieuw schema"), QStringLiteral("Aanmaken"), QStringLiteral("Schema instellingen"),
          QStringLiteral("Actief"), QStringLiteral("Kies contact"), QStringLiteral("Uren per week"),
          QStringLiteral("4-wekelijks"), QStringLiteral("Vrijdag"), QStringLiteral("09:00"), QStringLiteral("Uurtarief"),
          QStringLiteral("Werkdagen"), QStringLiteral("Niet werkzaam"), QStringLiteral("40u"),
          QStringLiteral("Regelomschrijving"), QStringLiteral("Als concept klaarzetten"), QStringLiteral("Uit")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    // The row for the review window appears once sending is automatic, which a new schedule does
    // not start with.
    EXPECT_FALSE(shown.contains(QStringLiteral("Review-venster")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Schema verwijderen")));
    EXPECT_EQ(named(*screen, "test.daysOff"), nullptr) << "days off belong to a stored schedule";
    EXPECT_FALSE(named(*screen, "schedule.invoicePreview")->isVisibleTo(screen.get())) << "empty template, no preview";
    EXPECT_TRUE(named(*screen, "schedule.linePreview")->isVisibleTo(screen.get()));
    // The preview of the line speaks of "Uw klant" as long as no customer is picked, and of the
    // customer's name afterwards.
    EXPECT_TRUE(shown.filter(QStringLiteral("Uw klant -- week ")).size() == 1);
    // The muted color marks "Kies contact" as a prompt. A picked customer's name gets the normal
    // text color, checked further down.
    EXPECT_EQ(named<ui::TokenLabel>(*screen, "schedule.customerName")->colorToken().light,
              ui::BrevantoTokens::Colors::fgMuted.light);

    // Without a customer the check's message shows in the banner and nothing is stored.
    screen->save();
    // The check's outcome comes back from a worker. The banner is looked for after the saving
    // state has ended and the screen has settled.
    ASSERT_TRUE(waitUntil([&] { return !screen->isSaving(); }));
    settle();
    ASSERT_NE(named(*screen, "schedule.error"), nullptr);
    EXPECT_TRUE(shownTexts(*screen).contains(QStringLiteral("Selecteer een contact.")));
    EXPECT_FALSE(only());
    grab(*screen, "schedule-editor-new-error");

    // Typing a day's hours updates the total without rebuilding the field.
    auto* monday = named<QLineEdit>(*screen, "schedule.hours.ma");
    ASSERT_NE(monday, nullptr);
    monday->setFocus();
    // Selecting everything makes the typed text replace the hours already in the field rather than
    // add to them.
    monday->selectAll();
    QTest::keyClicks(monday, QStringLiteral("7,5"));
    EXPECT_EQ(named<QLineEdit>(*screen, "schedule.hours.ma"), monday);
    EXPECT_TRUE(shownTexts(*screen).contains(QStringLiteral("39,5u")));

    named<QAbstractButton>(*screen, "schedule.workdaySwitch.za")->click();
    settle();
    // Switching Saturday on adds its default 8 hours: 39,5 + 8 = 47,5. Its hours field appears
    // with it.
    EXPECT_TRUE(shownTexts(*screen).contains(QStringLiteral("47,5u")));
    ASSERT_NE(named<QLineEdit>(*screen, "schedule.hours.za"), nullptr);

    // The picker is announced with its value, as every picker is.
    EXPECT_EQ(named<QToolButton>(*screen, "schedule.customerRow")->accessibleName(), QStringLiteral("Contact: Kies contact"));
    named<QToolButton>(*screen, "schedule.customerRow")->click();
    settle();
    QFrame* popup = screen->customerPicker();
    ASSERT_NE(popup, nullptr);
    // The shared customer picker of the invoices.
    auto* picker = popup->findChild<CustomerPickerPopover*>();
    ASSERT_NE(picker, nullptr);
    // The picker reads its customers itself, apart from the list the screen holds, so it needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return picker->customers().size() == 2; }));
    picker->setSearch(QStringLiteral("zuid"));
    ASSERT_TRUE(waitUntil([&] { return picker->customers().size() == 1; }));
    // A customer that arrives while the picker is open appears in it, under the typed filter.
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-3', 'org-1', 'Zuidas Studio', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    ASSERT_TRUE(waitUntil([&] { return picker->customers().size() == 2; })) << picker->customers().size();
    EXPECT_EQ(picker->customers()[1].companyName, "Zuidas Studio");
    settle();
    grab(*popup, "schedule-customer-picker");
    // Nothing found: the picker says so.
    picker->setSearch(QStringLiteral("qqq"));
    ASSERT_TRUE(waitUntil([&] { return picker->customers().empty(); }));
    settle();
    ASSERT_NE(picker->emptyText(), nullptr);
    EXPECT_TRUE(picker->emptyText()->isVisibleTo(popup));
    EXPECT_EQ(picker->emptyText()->text(), QStringLiteral("Geen klanten gevonden"));
    picker->setSearch(QStringLiteral("zuid"));
    ASSERT_TRUE(waitUntil([&] { return picker->customers().size() == 2; }));
    // Under the filter "zuid" the first row is Bakkerij <Zuid> and the second Zuidas Studio, so
    // this picks c-2.
    picker->pickRow(0);
    settle();
    EXPECT_EQ(screen->editor().form.customerId, "c-2");
    auto* name = named<ui::TokenLabel>(*screen, "schedule.customerName");
    EXPECT_EQ(name->text(), QStringLiteral("Bakkerij <Zuid>"));
    EXPECT_EQ(name->colorToken().light, ui::BrevantoTokens::Colors::fg.light);
    EXPECT_EQ(named<QToolButton>(*screen, "schedule.customerRow")->accessibleName(), QStringLiteral("Contact: Bakkerij <Zuid>"));
    EXPECT_TRUE(shownTexts(*screen).filter(QStringLiteral("Bakkerij <Zuid> -- week ")).size() == 1);

    // Automatic sending makes the review window row appear, so this pick has to come before the
    // one of "24 uur".
    pick(*screen, "schedule.sendMode", QStringLiteral("Automatisch verzenden"));
    EXPECT_TRUE(shownTexts(*screen).contains(QStringLiteral("Direct (binnen enkele minuten)")));
    pick(*screen, "schedule.reviewWindow", QStringLiteral("24 uur"));
    pick(*screen, "schedule.indexation", QStringLiteral("Vast percentage"));
    // This row belongs to an indexation and shows up because of the pick just before.
    EXPECT_TRUE(shownTexts(*screen).contains(QStringLiteral("Per 1 januari")));
    // Set in the form itself rather than typed. The save reads the form, so the percentage is
    // stored all the same.
    screen->editor().form.indexationPercentDisplay = "2,5";
    scrollToTop(*screen);
    grab(*screen, "schedule-editor-new-hourly");

    // Listens before the save starts, so that the signal cannot be missed.
    QSignalSpy finished(screen.get(), &ScheduleEditorScreen::writeFinished);
    screen->save();
    // save() returns while the work is still under way. Its end is reported by writeFinished, with
    // true for a stored schedule.
    EXPECT_TRUE(screen->isSaving());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished[0][0].toBool());
    // The refused save earlier in this test asked for no sync and no dismissal, so both counts
    // come from this save alone.
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(dismissals, 1);
    const auto record = only();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->customerId, "c-2");
    // The week in hundredths of an hour: 7,5 on Monday, 4 x 8 on the other weekdays and 8 on
    // Saturday make 47,5 hours.
    EXPECT_EQ(record->unitsPerWeek, 4750);
    EXPECT_TRUE(record->autoSend);
    EXPECT_EQ(record->reviewWindowHours, 24);
    // Basis points: 2,5 percent is 250.
    EXPECT_EQ(record->indexationPercentBps, 250);
}

// A pick draws only the section that shows it again: the other sections keep
// their widgets (and what is typed in them), the focus stays on the picked
// control and the page does not scroll.
// A screen reader hears what the time select sets and its value, not just "Om".
TEST_F(ScheduleEditorScreenTest, TheTimeSelectIsNamedByWhatItSetsAndItsValue) {
    auto screen = make(std::nullopt);
    // Finds the row anew at each call, since a pick may have drawn it again. The name is read from
    // the button inside the row, through the interface that assistive software uses.
    const auto spoken = [&] {
        auto* select = named<ui::SettingsSelectRow>(*screen, "schedule.time");
        if (select == nullptr) return QString();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(select->menuButton());
        return face != nullptr ? face->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(spoken(), QStringLiteral("Om: 09:00"));
    pick(*screen, "schedule.time", QStringLiteral("14:00"));
    EXPECT_EQ(spoken(), QStringLiteral("Om: 14:00"));
}

TEST_F(ScheduleEditorScreenTest, APickDrawsOnlyItsOwnSectionAgain) {
    auto screen = make(std::nullopt);
    // Lower than the other tests' window, so that the page is longer than what fits and can
    // scroll.
    screen->resize(720, 500);
    settle();
    // A QPointer turns null when its widget is deleted, which shows below whether a section was
    // drawn again.
    QPointer<QWidget> invoiceText = named(*screen, "schedule.invoiceTemplate");
    QPointer<QWidget> workday = named(*screen, "schedule.workdaySwitch.ma");
    QPointer<QWidget> sendMode = named(*screen, "schedule.sendMode");
    ASSERT_TRUE(invoiceText && workday && sendMode);
    QPointer<QWidget> control;
    // The part of the row that takes the keyboard is a child widget. It is found by its focus
    // policy, because it has no name of its own here.
    for (auto* child : named<ui::SettingsSelectRow>(*screen, "schedule.frequency")->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) control = child;
    ASSERT_TRUE(control);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen->focusWidget(), control.data());
    // Kept as text, because the control itself may be replaced by the pick.
    const QString focusName = control->accessibleName();
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // A third of the way down, so that a jump to the top and one to the bottom would both be seen.
    bar->setValue(bar->maximum() / 3);
    const int scrolled = bar->value();

    pick(*screen, "schedule.frequency", QStringLiteral("Maandelijks"));
    EXPECT_EQ(screen->editor().form.billingFrequency, "monthly");
    EXPECT_TRUE(invoiceText && workday && sendMode) << "sections that did not change were drawn again";
    // The focused widget may be a new one after the redraw. What counts is that it lies in the
    // frequency row and speaks the new value.
    QWidget* focused = screen->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(named(*screen, "schedule.frequency")->isAncestorOf(focused));
    EXPECT_EQ(focusName, QStringLiteral("Facturatie: 4-wekelijks"));
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Facturatie: Maandelijks")) << "the same control, with its new value";
    EXPECT_EQ(bar->value(), scrolled);
    // The day row now offers the days of the month: its section was drawn again.
    auto* dayMenu = named<ui::SettingsSelectRow>(*screen, "schedule.day")->buildMenu();
    QStringList days;
    for (QAction* action : dayMenu->actions()) days << action->text();
    EXPECT_TRUE(days.contains(QStringLiteral("1e"))) << days.join(u',').toStdString();
    delete dayMenu;
}

TEST_F(ScheduleEditorScreenTest, TheDaysOffSectionIsMadeOnceAndOutlivesEveryRebuildOfTheForm) {
    // Stores a schedule through the editor, without a screen. The days-off section is made for a
    // stored schedule, not for a new one.
    ScheduleEditor seed(ScheduleRepository(database, clock), std::nullopt);
    seed.loadExisting();
    seed.form.customerId = "c-1";
    seed.form.rateDisplay = "87,5";
    ASSERT_TRUE(seed.save("org-1"));
    auto screen = make(only());
    QPointer<QLabel> section = named<QLabel>(*screen, "test.daysOff");
    ASSERT_NE(section, nullptr);
    // A mark on the widget in place of something the user typed. A section made anew would not
    // carry it.
    section->setProperty("typed", QStringLiteral("kept"));
    // Every pick rebuilds the form around the section.
    for (const char* id : {"c-2", "c-1", "c-2"}) {
        CustomerRecord customer;
        customer.id = id;
        customer.companyName = id;
        screen->pickCustomer(customer);
        settle();
    }
    EXPECT_EQ(daysOffMade, 1);
    ASSERT_TRUE(section);
    // The same widget as before, still inside the screen and, as the next check says, not hidden.
    EXPECT_EQ(named<QLabel>(*screen, "test.daysOff"), section.data());
    EXPECT_TRUE(section->isVisibleTo(screen.get()));
    EXPECT_EQ(section->property("typed").toString(), QStringLiteral("kept"));
}

TEST_F(ScheduleEditorScreenTest, TheStartDateFollowsTheOrganisationsNotation) {
    // The notation has to be in the organization's settings before the screen opens. The
    // repository that reads them is passed to make() below, which the other tests leave out.
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO org_settings (id, organization_id, org_name, date_format) "
                          "VALUES ('s-1', 'org-1', 'Noord', 'iso')");
    });
    ScheduleEditor seed(ScheduleRepository(database, clock), std::nullopt);
    seed.loadExisting();
    seed.form.customerId = "c-1";
    seed.form.rateDisplay = "87,5";
    seed.form.startDate = CalendarDay{std::chrono::year{2026}, std::chrono::June, std::chrono::day{1}};
    ASSERT_TRUE(seed.save("org-1"));
    auto screen = make(only(), OrgRepository(database));
    // The setting arrives after the screen is shown. The field is looked up at each try, since it
    // may be drawn again when the notation comes in.
    ASSERT_TRUE(waitUntil([&] {
        auto* field = named<ui::BrevantoDateField>(*screen, "schedule.startDate");
        return field != nullptr && field->valueText() == QStringLiteral("2026-06-01");
    }));
    // The calendar grid follows the same notation. The en_CA locale writes its short dates as
    // year, month, day.
    EXPECT_EQ(named<ui::BrevantoDateField>(*screen, "schedule.startDate")->gridLocale().name(), QStringLiteral("en_CA"));
}

TEST_F(ScheduleEditorScreenTest, AFixedScheduleEditsItsLines) {
    auto screen = make(std::nullopt);
    // The type changes which sections exist. The lists below hold texts that a fixed schedule must
    // show and texts that belong to an hourly one.
    pick(*screen, "schedule.type", QStringLiteral("Vast bedrag"));
    QStringList shown = shownTexts(*screen);
    for (const QString& text : {QStringLiteral("Klant & facturatie"), QStringLiteral("Maandelijks"),
                                QStringLiteral("Aan het begin van de periode"), QStringLiteral("1e"),
                                QStringLiteral("Factuurregels"), QStringLiteral("+ Regel toevoegen")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    for (const QString& text : {QStringLiteral("Factuurmodus"), QStringLiteral("Uurtarief"), QStringLiteral("Werkdagen"),
                                QStringLiteral("Regelomschrijving"), QStringLiteral("Om")})
        EXPECT_FALSE(shown.contains(text)) << text.toStdString();
    EXPECT_EQ(named(*screen, "schedule.lines"), nullptr) << "no group without lines";

    named<QAbstractButton>(*screen, "schedule.addLine")->click();
    // The button is looked up again for the second click, as the first one adds a line to its
    // section.
    named<QAbstractButton>(*screen, "schedule.addLine")->click();
    settle();
    auto amounts = screen->findChildren<QLineEdit*>(QStringLiteral("schedule.line.amount"));
    ASSERT_EQ(amounts.size(), 2);
    // Both fields were fetched before any typing and are still used after it, so typing in one
    // line must not replace the fields of the other.
    QTest::keyClicks(amounts[0], QStringLiteral("10"));
    QTest::keyClicks(amounts[1], QStringLiteral("2,50"));
    // The spaces around the text are meant to be there: the stored description at the end of the
    // test no longer has them, while the placeholder in braces is kept.
    QTest::keyClicks(screen->findChildren<QLineEdit*>(QStringLiteral("schedule.line.description"))[0],
                     QStringLiteral("  Hosting {maandnaam} "));
    QTest::keyClicks(screen->findChildren<QLineEdit*>(QStringLiteral("schedule.line.description"))[1],
                     QStringLiteral("Verlegde dienst"));
    // The total follows the typing: 1000 + 250 = 1250 cents.
    EXPECT_EQ(named<QLabel>(*screen, "schedule.linesTotal")->text(),
              QStringLiteral("Totaal per factuur: ") + ui::BrevantoFormat::euro(1250) + QStringLiteral(" excl. btw"));
    auto* vat = screen->findChildren<QToolButton*>(QStringLiteral("schedule.line.vat"))[1];
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("schedule.line.vatLabel"))[1]->text(), QStringLiteral("21%"));
    // The fourth entry is reverse charge. The second line shows "Verlegd" after it, where a new
    // line starts at 21%.
    vat->menu()->actions()[3]->trigger();
    settle();
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("schedule.line.vatLabel"))[1]->text(), QStringLiteral("Verlegd"));
    screen->editor().pickCustomer("c-1", "Studio Noord");
    // Picking through the editor changes the form but not the widgets, so the screen has to be
    // drawn again by hand.
    screen->rebuild();
    settle();
    scrollToTop(*screen);
    grab(*screen, "schedule-editor-new-fixed");
    screen->resize(460, 700);
    scrollToTop(*screen);
    grab(*screen, "schedule-editor-new-fixed-narrow");

    // Reverse charge without the organisation's VAT number is refused; the lines stay.
    screen->save();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSaving(); }));
    settle();
    EXPECT_EQ(screen->editor().error(), ScheduleForm::kNoVatNumber);
    EXPECT_EQ(screen->findChildren<QLineEdit*>(QStringLiteral("schedule.line.amount"))[1]->text(), QStringLiteral("2,50"));

    // Takes away the line with reverse charge, and with it the reason for the refusal, so the same
    // form can now be saved.
    screen->findChildren<QToolButton*>(QStringLiteral("schedule.line.remove"))[1]->click();
    settle();
    screen->save();
    // The first dismissal also shows that the refused save before it left the screen open.
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    const auto record = only();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->scheduleType, "fixed");
    // The lines are stored as one value in the record and parsed here. Text that cannot be parsed
    // gives no list, which the next check catches.
    const auto lines = scheduleLines(record->lines);
    ASSERT_TRUE(lines && lines->size() == 1u);
    EXPECT_EQ((*lines)[0].description, "Hosting {maandnaam}");
    // The "10" typed in the first line is euros and is stored as 1000 cents.
    EXPECT_EQ((*lines)[0].amountCents, 1000);
}

TEST_F(ScheduleEditorScreenTest, AnOpenedScheduleShowsItsTypeAndDeletesAfterTheConfirmation) {
    ScheduleEditor seed(ScheduleRepository(database, clock), std::nullopt);
    seed.loadExisting();
    seed.form.customerId = "c-1";
    seed.form.rateDisplay = "87,5";
    seed.form.indexationMode = "cbs_cpi";
    ASSERT_TRUE(seed.save("org-1"));
    auto screen = make(only());
    // The record holds just the customer's id. The name appears once the customers have been read.
    ASSERT_TRUE(waitUntil([&] { return named<QLabel>(*screen, "schedule.customerName")->text() == QStringLiteral("Studio Noord"); }));
    QStringList shown = shownTexts(*screen);
    for (const QString& text : {QStringLiteral("Schema bewerken"), QStringLiteral("Opslaan"), QStringLiteral("Schema verwijderen"),
                                QStringLiteral("CBS-consumentenprijsindex"), QStringLiteral("Per 1 januari"),
                                QStringLiteral("Je krijgt 30 dagen vooraf een melding; toepassing is terug te draaien.")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_EQ(named<ui::SettingsFieldRow>(*screen, "schedule.rate")->text(), QStringLiteral("87,5"));
    EXPECT_EQ(named(*screen, "schedule.type"), nullptr) << "a stored type cannot change";
    ASSERT_NE(named(*screen, "schedule.typeBadge"), nullptr);
    ASSERT_NE(named<QLabel>(*screen, "test.daysOff"), nullptr);
    EXPECT_EQ(named<QLabel>(*screen, "test.daysOff")->text(), QStringLiteral("Vrije dagen van ") + QString::fromStdString(only()->id));
    grab(*screen, "schedule-editor-opened");

    // The call returns while the question is still open, which lets the test press its buttons.
    screen->requestDelete();
    settle();
    QMessageBox* box = screen->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Schema verwijderen"));
    QPushButton* cancel = nullptr;
    QPushButton* remove = nullptr;
    // The buttons are told apart by role, so neither their order nor their text matters.
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::RejectRole) cancel = qobject_cast<QPushButton*>(button);
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) remove = qobject_cast<QPushButton*>(button);
    }
    ASSERT_TRUE(cancel && remove);
    cancel->click();
    settle();
    // Cancelling neither closes the screen nor marks the schedule as deleted.
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(only()->deletedAt == std::nullopt);

    // Asks again after the refusal: a cancelled question must not stand in the way of the next
    // one.
    screen->requestDelete();
    settle();
    for (QAbstractButton* button : screen->deleteConfirmation()->buttons())
        if (screen->deleteConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    EXPECT_EQ(syncs, 1);
    const auto after = only();
    // A row that is gone and a row that is marked as deleted are both accepted.
    EXPECT_TRUE(!after || after->deletedAt) << "the schedule is gone";
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

// A save whose rate a colleague changed after the user typed theirs: the
// user's rate is kept with the schedule and the conflict shows, while the
// description the user typed is written as usual. "Serverversie laden" takes
// the colleague's rate into the form and lets the kept value go. The
// schedule opened again while its value is kept shows the conflict, and
// "Lokale versie behouden" there stores the user's rate.
TEST_F(ScheduleEditorScreenTest, AConflictsServerVersionTakesOnlyTheConflictingFields) {
    // The schedule is stored by the repository itself, with a rate of 10000 cents, so that the
    // test decides which changes come from the user and which from a colleague.
    ScheduleRepository schedules(database, clock);
    InvoiceScheduleRecord values = ScheduleRepository::newSchedule();
    values.organizationId = "org-1";
    values.customerId = "c-1";
    values.rateCents = 10000;
    (void)schedules.createSchedule(values, WorkdayConfig{800, 800, 800, 800, 800, 0, 0}, {});
    // Writes straight to the tables, past the repository, which is how the test plays the server's
    // part.
    const auto exec = [&](const std::string& sql, const StatementArguments& arguments = {}) {
        database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    };
    // A COUNT query gives one row even for an empty table, so the value can be read without a
    // check.
    const auto count = [&](const std::string& sql) {
        return database.read([&](DatabaseConnection& db) { return *db.fetchValue<std::int64_t>(sql); });
    };
    // Creating the schedule recorded a change to send. Removing it and marking the row as synced
    // makes it look like a schedule the server already has at revision 1.
    exec("DELETE FROM outbox_change");
    exec("UPDATE invoice_schedule SET sync_state = 'synced', revision = 1");
    // The schedule before either round. Its description is put back after the first one.
    const InvoiceScheduleRecord opened = *only();

    // Both rounds use the same database and schedule: the first takes the server's version, the
    // second keeps the user's. Their order matters, as the second starts from what the first
    // leaves behind.
    for (const bool keepLocal : {false, true}) {
        SCOPED_TRACE(keepLocal ? "kept" : "server version");
        auto screen = make(*only());
        // The amounts differ so that the update is a real change in both rounds: from 10000 to
        // 13000 in the first, from 13000 to 14000 in the second.
        const std::int64_t colleagues = keepLocal ? 14000 : 13000;
        screen->editor().form.rateDisplay = "99";
        screen->editor().form.invoiceDescriptionTemplate = "Ondersteuning {periode}";
        // The form was set directly, so the widgets are drawn again to show it.
        screen->rebuild();
        // What a pull would do while the editor is open: the colleague's rate lands in the row and
        // the revision goes up.
        exec("UPDATE invoice_schedule SET rate_cents = ?, revision = revision + 1", {colleagues});
        // The editor has to have seen the new row before the check and the save. Otherwise the
        // next line would hold even if the colleague's rate were about to replace the typed one.
        ASSERT_TRUE(waitUntil([&] { return screen->editor().liveRecord()->rateCents == colleagues; }));
        EXPECT_EQ(screen->editor().form.rateDisplay, "99") << "a field typed in keeps what the user typed";
        QSignalSpy finished(screen.get(), &ScheduleEditorScreen::writeFinished);
        screen->save();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        // The save ends with false although the description was written, because the rate could
        // not be.
        EXPECT_FALSE(finished[0][0].toBool());
        auto* banner = named<ui::ConflictBanner>(*screen, "schedule.conflict");
        ASSERT_NE(banner, nullptr);
        // The row keeps the colleague's rate. The user's 99 lies in refused_change until one of
        // the banner's buttons decides.
        EXPECT_EQ(only()->rateCents, colleagues);
        EXPECT_EQ(only()->syncState, "conflict");
        EXPECT_EQ(count("SELECT COUNT(*) FROM refused_change"), 1);
        EXPECT_EQ(database.read([](DatabaseConnection& db) {
                      return db.fetchValue<std::string>("SELECT changed_fields FROM refused_change");
                  }),
                  std::optional<std::string>(R"(["rateCents"])"))
            << "only the field changed elsewhere is kept";
        EXPECT_EQ(only()->invoiceDescriptionTemplate, "Ondersteuning {periode}") << "the other field is written";
        if (!keepLocal) {
            scrollToTop(*screen);
            grab(*screen, "schedule-editor-conflict");
            QTest::mouseClick(banner->loadServerButton(), Qt::LeftButton);
            settle();
            // The 13000 cents of the colleague as the form shows them. The description is not part
            // of the conflict, so the button leaves it alone.
            EXPECT_EQ(screen->editor().form.rateDisplay, "130");
            EXPECT_EQ(screen->editor().form.invoiceDescriptionTemplate, "Ondersteuning {periode}");
            EXPECT_EQ(named<ui::ConflictBanner>(*screen, "schedule.conflict"), nullptr);
            // The kept value is removed after the click has returned, hence the wait. With it
            // gone, the form equals what is stored.
            ASSERT_TRUE(waitUntil([&] { return count("SELECT COUNT(*) FROM refused_change") == 0; }));
            EXPECT_FALSE(screen->hasUnsavedChanges());
            // A spy of its own: the first one has already counted the save that ended in the
            // conflict.
            QSignalSpy saved(screen.get(), &ScheduleEditorScreen::writeFinished);
            screen->save();
            ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
            EXPECT_TRUE(saved[0][0].toBool());
            EXPECT_EQ(only()->rateCents, 13000);
            EXPECT_EQ(only()->invoiceDescriptionTemplate, "Ondersteuning {periode}");
            // The user's description is still waiting to be sent. The rate is not listed, since it
            // is the server's own value now.
            EXPECT_EQ(database.read([](DatabaseConnection& db) {
                          return db.fetchValue<std::string>("SELECT changed_fields FROM outbox_change");
                      }),
                      std::optional<std::string>(R"(["invoiceDescriptionTemplate"])"));
            // Prepares the second round. With the old description back in the row, typing the same
            // text again is a change once more.
            exec("DELETE FROM outbox_change");
            exec("UPDATE invoice_schedule SET sync_state = 'synced', invoice_description_template = ?",
                 {opened.invoiceDescriptionTemplate});
            continue;
        }
        // Left (the values stay kept), then opened again.
        screen.reset();
        screen = make(*only());
        ASSERT_TRUE(waitUntil([&] { return named<ui::ConflictBanner>(*screen, "schedule.conflict") != nullptr; }));
        // Keeping the local version saves by itself, so the spy has to be in place before the
        // click.
        QSignalSpy saved(screen.get(), &ScheduleEditorScreen::writeFinished);
        QTest::mouseClick(named<ui::ConflictBanner>(*screen, "schedule.conflict")->keepLocalButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
        EXPECT_TRUE(saved[0][0].toBool());
        // The kept 99 euros as cents, taken over the colleague's 14000.
        EXPECT_EQ(only()->rateCents, 9900);
        EXPECT_EQ(only()->invoiceDescriptionTemplate, "Ondersteuning {periode}");
        EXPECT_EQ(count("SELECT COUNT(*) FROM refused_change"), 0);
    }
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

// The rate typed, then a colleague's change of other fields pulled while the
// editor is open: those fields show the colleague's values (the text, the
// switch, the customer), the rate keeps what the user typed, and the save
// writes the rate alone, with no conflict.
TEST_F(ScheduleEditorScreenTest, AColleaguesChangeOfAnotherFieldFollowsInTheOpenEditor) {
    // The same start as a schedule already on the server, but here the colleague changes other
    // fields than the one the user types in.
    ScheduleRepository schedules(database, clock);
    InvoiceScheduleRecord values = ScheduleRepository::newSchedule();
    values.organizationId = "org-1";
    values.customerId = "c-1";
    values.rateCents = 10000;
    values.invoiceDescriptionTemplate = "Werk {maandnaam}";
    (void)schedules.createSchedule(values, WorkdayConfig{800, 800, 800, 800, 800, 0, 0}, {});
    const auto exec = [&](const std::string& sql, const StatementArguments& arguments = {}) {
        database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    };
    exec("DELETE FROM outbox_change");
    exec("UPDATE invoice_schedule SET sync_state = 'synced', revision = 1");
    auto screen = make(*only());
    auto* rate = named<ui::SettingsFieldRow>(*screen, "schedule.rate");
    ASSERT_NE(rate, nullptr);
    // The rate is typed with the keyboard rather than set in the form, because both the text and
    // the focus have to survive the redraw.
    rate->lineEdit()->setFocus();
    rate->lineEdit()->selectAll();
    QTest::keyClicks(rate->lineEdit(), QStringLiteral("115"));
    settle();

    // Three fields and the revision change in a single write, so the wait for revision 2 below
    // covers them all. The rate is left as it was.
    exec("UPDATE invoice_schedule SET invoice_description_template = 'Ondersteuning {periode}', active = 0,\n"
         "customer_id = 'c-2', revision = 2");
    ASSERT_TRUE(waitUntil([&] { return screen->editor().liveRecord()->revision == 2; }));
    settle();
    EXPECT_EQ(screen->editor().form.invoiceDescriptionTemplate, "Ondersteuning {periode}");
    EXPECT_EQ(named<ui::SettingsFieldRow>(*screen, "schedule.invoiceTemplate")->text(),
              QStringLiteral("Ondersteuning {periode}"));
    ASSERT_NE(named<ui::SettingsToggleRow>(*screen, "schedule.active"), nullptr);
    EXPECT_FALSE(named<ui::SettingsToggleRow>(*screen, "schedule.active")->isOn());
    // The form got the customer's id from the row. The name shown with it comes from the customers
    // already read.
    EXPECT_EQ(named<QLabel>(*screen, "schedule.customerName")->text(), QStringLiteral("Bakkerij <Zuid>"));
    // The section drawn again for the other customer keeps the keyboard in the rate.
    ui::SettingsFieldRow* shownRate = nullptr;
    // The section was drawn again, so the pointer from before may no longer be the row on screen.
    // The search takes the row that is not hidden.
    for (auto* row : screen->findChildren<ui::SettingsFieldRow*>(QStringLiteral("schedule.rate")))
        if (row->isVisibleTo(screen.get())) shownRate = row;
    ASSERT_NE(shownRate, nullptr);
    EXPECT_EQ(shownRate->text(), QStringLiteral("115")) << "the field typed in keeps what the user typed";
    // The keyboard has to be in the new row's field, or the next keys of someone typing would be
    // lost.
    EXPECT_EQ(QApplication::focusWidget(), shownRate->lineEdit());

    QSignalSpy finished(screen.get(), &ScheduleEditorScreen::writeFinished);
    screen->save();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished[0][0].toBool()) << "no conflict";
    const auto stored = *only();
    // The 115 euros typed by the user, stored next to the three values of the colleague.
    EXPECT_EQ(stored.rateCents, 11500);
    EXPECT_EQ(stored.invoiceDescriptionTemplate, "Ondersteuning {periode}");
    EXPECT_FALSE(stored.active);
    EXPECT_EQ(stored.customerId, "c-2");
    // The rate is the one field to be sent. The colleague's values came from the server and must
    // not go back as changes of this user.
    EXPECT_EQ(database.read([](DatabaseConnection& db) {
                  return db.fetchValue<std::string>("SELECT changed_fields FROM outbox_change");
              }),
              std::optional<std::string>(R"(["rateCents"])"));
}

}  // namespace
}  // namespace brevanto::testing
