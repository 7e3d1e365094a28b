// The schedule list: row texts, the live list on a temporary database, the
// empty state and what a row opens.
#include <gtest/gtest.h>
#include <algorithm>
#include <QLabel>
#include "UI/ComponentSupport.hpp"
#include <QScrollBar>
#include <QScrollArea>
#include <QPointer>
#include <QApplication>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Schedules/ScheduleEditor.hpp"
#include "Screens/Schedules/ScheduleEditorScreen.hpp"
#include "Screens/Schedules/SchedulesScreen.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/support/FitsItsWindow.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

// Builds a record in memory, without a database. The callers choose type, rhythm and day; the rest
// is fixed so that the expected texts can be worked out: 09:00 as the time, a rate per hour, no
// invoice lines and ma, di and wo as the days above zero. A test that needs another value
// overwrites the field on the returned record.
InvoiceScheduleRecord schedule(std::string type, std::string frequency, std::int64_t day) {
    InvoiceScheduleRecord r;
    r.id = "s-1";
    r.scheduleType = std::move(type);
    r.billingFrequency = std::move(frequency);
    r.billingDay = day;
    r.billingTime = "09:00";
    r.billingMode = "hours_per_week";
    r.lines = "[]";
    r.workdays = R"({"ma":800,"di":800,"wo":800,"do":0,"vr":0,"za":0,"zo":0})";
    return r;
}

TEST(SchedulesRowTextsTest, SentencesAmountsAndWorkdays) {
    // The moment is fixed because the summary of a fixed schedule holds a date that depends on it:
    // seen from 15 May 2026, the next quarterly invoice on day 1 falls on 1 July.
    const TimePoint now = startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::May, std::chrono::day{15}}) +
                          std::chrono::hours(9);
    struct Case {
        InvoiceScheduleRecord record;
        QString sentence;
    };
    // Weekly rhythms read the day as a weekday with maandag as 1, so 3 is woensdag and 5 is
    // vrijdag; 0 is no weekday and is shown as a bare number. For a monthly rhythm 0 stands for
    // the last day of the month. A yearly rhythm gives just its name for both types, even with -1
    // as the day.
    const std::vector<Case> cases{
        {schedule("hourly", "biweekly", 3), QStringLiteral("Elke 2 weken op woensdag om 09:00")},
        {schedule("hourly", "weekly", 0), QStringLiteral("Elke dag 0 om 09:00")},
        {schedule("hourly", "four_weekly", 5), QStringLiteral("Elke 4 weken op vrijdag om 09:00")},
        {schedule("hourly", "monthly", 0), QStringLiteral("Laatste dag van de maand om 09:00")},
        {schedule("hourly", "monthly", 15), QStringLiteral("Dag 15 van de maand om 09:00")},
        {schedule("hourly", "yearly", 1), QStringLiteral("Per jaar")},
        {schedule("fixed", "quarterly", 1), QStringLiteral("Volgende factuur: 01-07-2026")},
        {schedule("fixed", "yearly", -1), QStringLiteral("Per jaar")},
    };
    for (const Case& c : cases) EXPECT_EQ(SchedulesScreen::scheduleSummary(c.record, now), c.sentence);

    // The helper's empty line list adds up to zero, which is still shown as an amount.
    auto fixed = schedule("fixed", "monthly", 1);
    EXPECT_EQ(SchedulesScreen::amountText(fixed), ui::BrevantoFormat::euro(0) + QStringLiteral(" excl. btw"));
    // The amount of a fixed schedule is the sum of its lines: 1000 + 2550 = 3550 cents.
    fixed.lines = R"([{"id":"a","description":"x","amountCents":1000,"vatTreatment":"nl_21","sortOrder":0},)"
                  R"({"id":"b","description":"y","amountCents":2550,"vatTreatment":"nl_21","sortOrder":1}])";
    EXPECT_EQ(SchedulesScreen::amountText(fixed), ui::BrevantoFormat::euro(3550) + QStringLiteral(" excl. btw"));
    // Synced amounts of any size: the sum stops at the limit (as the editor's), it never wraps.
    fixed.lines = R"([{"id":"a","description":"x","amountCents":9223372036854775000,"vatTreatment":"nl_21","sortOrder":0},)"
                  R"({"id":"b","description":"y","amountCents":9223372036854775000,"vatTreatment":"nl_21","sortOrder":1}])";
    EXPECT_EQ(SchedulesScreen::amountText(fixed),
              ui::BrevantoFormat::euro(std::numeric_limits<std::int64_t>::max()) + QStringLiteral(" excl. btw"));
    // Lines that cannot be parsed count as no lines: the row shows zero and the call does not
    // fail.
    fixed.lines = "kapot";
    EXPECT_EQ(SchedulesScreen::amountText(fixed), ui::BrevantoFormat::euro(0) + QStringLiteral(" excl. btw"));
    // An hourly schedule shows its rate and not a sum of lines. The billing mode picks the unit
    // behind it: hours_per_week gives "/uur" and days_per_week gives "/dag", with the same 9500
    // cents in front.
    auto hourly = schedule("hourly", "weekly", 1);
    hourly.rateCents = 9500;
    EXPECT_EQ(SchedulesScreen::amountText(hourly), ui::BrevantoFormat::euro(9500) + QStringLiteral("/uur"));
    hourly.billingMode = "days_per_week";
    EXPECT_EQ(SchedulesScreen::amountText(hourly), ui::BrevantoFormat::euro(9500) + QStringLiteral("/dag"));

    struct Days {
        const char* json;
        std::optional<QString> summary;
    };
    // Adjacent days are joined with a dash, also when there are just two (za-zo), and days with a
    // gap between them are listed with commas. What counts is whether a day is above zero, not how
    // much it holds. All zeros and an empty object both give no summary, so a caller must be ready
    // for the missing value.
    for (const Days& d : {Days{R"({"ma":1,"di":1,"wo":1,"do":0,"vr":0,"za":0,"zo":0})", QStringLiteral("ma-wo")},
                          Days{R"({"ma":1,"di":0,"wo":0,"do":0,"vr":1,"za":0,"zo":0})", QStringLiteral("ma, vr")},
                          Days{R"({"ma":0,"di":0,"wo":0,"do":0,"vr":0,"za":0,"zo":5})", QStringLiteral("zo")},
                          Days{R"({"ma":0,"di":0,"wo":0,"do":0,"vr":0,"za":5,"zo":5})", QStringLiteral("za-zo")},
                          Days{R"({"ma":0,"di":0,"wo":0,"do":0,"vr":0,"za":0,"zo":0})", std::nullopt},
                          Days{"{}", std::nullopt}}) {
        hourly.workdays = d.json;
        EXPECT_EQ(SchedulesScreen::workdaySummary(hourly), d.summary) << d.json;
    }
    EXPECT_EQ(SchedulesScreen::weekdayName(9), QStringLiteral("dag 9"));
    EXPECT_EQ(SchedulesScreen::customerName("c-x", {}), QStringLiteral("Klant"));
}

// Gives each test its own database file, and a clock that stands at the start of 15 May 2026 in
// Amsterdam. The editors that write schedules and the screen that reads them share both, so what
// one saves the other can show.
class SchedulesScreenTest : public ui::test::ScreenTest {
protected:
    // Must stay declared before the database: the path of the file is taken from this folder, and
    // members are destroyed in reverse order, so the database goes before its folder is removed.
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    ManualClock clock{startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::May, std::chrono::day{15}})};

    // The list's environment: the schedules and customers of the database, on the test's clock.
    SchedulesEnvironment schedulesEnvironment() {
        // Only what the list reads is filled in here. A test that also saves through the editor
        // screen adds the organization and the sync call to its own copy.
        SchedulesEnvironment made;
        made.schedules = ScheduleRepository(database, clock);
        made.customers = CustomerRepository(database);
        // The environment holds a plain pointer to the fixture's clock, so it must not be used
        // after the fixture is gone.
        made.clock = &clock;
        return made;
    }
};

TEST_F(SchedulesScreenTest, TheListFollowsTheDatabaseAndOpensTheEditor) {
    // An empty entry means a new schedule was asked for, and an entry with an id means an existing
    // one was opened, so a single list records both kinds of call in order.
    std::vector<std::optional<std::string>> opened;
    SchedulesScreen screen(schedulesEnvironment(),
                           [&](const std::optional<InvoiceScheduleRecord>& s) {
                               opened.push_back(s ? std::optional<std::string>(s->id) : std::nullopt);
                           });
    screen.resize(620, 520);
    screen.show();
    settle();
    EXPECT_TRUE(screen.showsEmptyState());
    screen.startNew();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0]);

    // The angle brackets in the name check that the row keeps the text as it was entered, neither
    // escaped nor taken for markup.
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-1', 'org-1', 'Studio <Noord>', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    // Without a schedule the editor starts a new one. The form is filled in after loadExisting()
    // and before save(). The rhythm, day and workdays are left as the editor proposes them, and
    // the texts expected below (every four weeks on vrijdag, ma-vr) follow from those values.
    ScheduleEditor hourly(ScheduleRepository(database, clock), std::nullopt);
    hourly.loadExisting();
    hourly.form.customerId = "c-1";
    hourly.form.invoiceDescriptionTemplate = "Werkzaamheden {maandnaam} {jaar}";
    ASSERT_TRUE(hourly.save("org-1"));
    ScheduleEditor fixed(ScheduleRepository(database, clock), std::nullopt);
    fixed.loadExisting();
    // No customer has this id, so the row has to fall back to "Klant".
    fixed.form.customerId = "c-weg";
    fixed.form.scheduleType = "fixed";
    fixed.form.billingFrequency = "monthly";
    // Day 20 is still ahead of the clock's 15 May, so the next invoice falls in the same month:
    // 20-05-2026. The row shows that date although the schedule is paused.
    fixed.form.billingDay = 20;
    fixed.form.active = false;
    fixed.form.lines = {{"l-1", "Hosting", "49,99", "nl_21"}};
    ASSERT_TRUE(fixed.save("org-1"));

    // Nothing tells the screen to reload: it has to notice the two saves by itself, some time
    // after they were made.
    ASSERT_TRUE(waitUntil([&] { return screen.schedules().size() == 2u; }));
    settle();
    EXPECT_FALSE(screen.showsEmptyState());
    EXPECT_TRUE(screen.schedules()[0].active) << "paused schedules last";
    // The texts of a row are spread over two label classes, so both are gathered before looking
    // for the expected ones. Labels hidden within the screen are left out, as a text that is
    // present but not shown would prove nothing.
    QStringList shown;
    for (auto* label : screen.findChildren<ui::TokenLabel*>())
        if (label->isVisibleTo(&screen)) shown << label->text();
    for (auto* line : screen.findChildren<ui::OneLineLabel*>())
        if (line->isVisibleTo(&screen)) shown << line->text();
    for (const QString& text : {QStringLiteral("Studio <Noord>"), QStringLiteral("Klant"), QStringLiteral("4-wekelijks"),
                                QStringLiteral("Elke 4 weken op vrijdag om 09:00"), QStringLiteral("ma-vr"),
                                QStringLiteral("Volgende factuur: 20-05-2026")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    grab(screen, "schedules-list");
    // The second entry is the paused schedule, so this also checks that a paused schedule can be
    // opened.
    screen.open(screen.schedules()[1]);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], screen.schedules()[1].id);
}

TEST_F(SchedulesScreenTest, AListTallerThanTheWindowScrollsAndNoRowIsPressedTogether) {
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-1', 'org-1', 'Atelier Wadden BV', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    // Nine schedules of the same make need far more height than the window has, so a layout that
    // squeezes its rows instead of scrolling would show here.
    for (int i = 0; i < 9; ++i) {
        ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
        editor.loadExisting();
        editor.form.customerId = "c-1";
        editor.form.invoiceDescriptionTemplate = "Werkzaamheden {periode}";
        ASSERT_TRUE(editor.save("org-1"));
    }
    SchedulesScreen screen(schedulesEnvironment(), {});
    screen.resize(900, 520);  // room for about three rows
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.schedules().size() == 9u; }));
    settle();
    // Every row is as high as its lines, and its lines stand one under the other.
    int rows = 0;
    for (auto* row : screen.findChildren<ui::BrevantoListRow*>()) {
        // Visibility is asked relative to the screen, so rows scrolled out of view still count and
        // only those hidden on purpose are skipped.
        if (!row->isVisibleTo(&screen)) continue;
        ++rows;
        QWidget* content = row->content();
        // A row squeezed to fit the window would end up lower than the height its content asks
        // for.
        EXPECT_GE(content->height(), content->sizeHint().height());
        std::vector<QRect> lines;
        for (auto* label : content->findChildren<QWidget*>()) {
            if (!label->isVisibleTo(&screen) || !(qobject_cast<ui::TokenLabel*>(label) || qobject_cast<ui::OneLineLabel*>(label)))
                continue;
            // The positions are mapped to the row's content because the labels may sit in nested
            // widgets, where their own coordinates could not be compared.
            lines.emplace_back(label->mapTo(content, QPoint(0, 0)), label->size());
        }
        for (std::size_t a = 0; a < lines.size(); ++a) {
            for (std::size_t b = a + 1; b < lines.size(); ++b) {
                // Two labels that share no column cannot cover each other. For example, one
                // spanning 0 to 99 and one starting at 100 are skipped, since 100 >= 99. For the
                // pairs that remain, an intersection means that one line runs into the next.
                if (lines[a].left() >= lines[b].right() || lines[b].left() >= lines[a].right()) continue;  // side by side
                EXPECT_FALSE(lines[a].intersects(lines[b])) << "two lines of a row lie over each other";
            }
        }
    }
    // Also guards the loop above, which would pass without checking anything if it found no rows.
    EXPECT_EQ(rows, 9);
    grab(screen, "schedules-list-long");
}

TEST_F(SchedulesScreenTest, ASyncKeepsTheRowsOfSchedulesThatStayedWithFocusAndScroll) {
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-1', 'org-1', 'Atelier Wadden BV', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    for (int i = 0; i < 8; ++i) {
        ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
        editor.loadExisting();
        editor.form.customerId = "c-1";
        // The days run from 1 to 5 and then start again, so the schedules do not all fall on one
        // weekday.
        editor.form.billingDay = 1 + i % 5;
        editor.form.invoiceDescriptionTemplate = "Schema " + std::to_string(i);
        ASSERT_TRUE(editor.save("org-1"));
    }
    SchedulesScreen screen(schedulesEnvironment(), {});
    screen.resize(900, 520);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.schedules().size() == 8u; }));
    settle();
    // Finds a row by the description it shows, as the row itself is not asked for a schedule id.
    // This works because each description is unique, and it answers null as long as no visible row
    // shows the text.
    const auto rowOf = [&](const std::string& id) -> ui::BrevantoListRow* {
        for (auto* row : screen.findChildren<ui::BrevantoListRow*>()) {
            if (!row->isVisibleTo(&screen)) continue;
            for (auto* label : row->findChildren<ui::OneLineLabel*>())
                if (label->text() == QString::fromStdString("Schema " + id)) return row;
        }
        return nullptr;
    };
    // Drops the seven characters of "Schema " and leaves the part that rowOf() expects, such as
    // "5" or "gepauzeerd".
    const auto templateOf = [&](std::size_t index) { return screen.schedules()[index].invoiceDescriptionTemplate.substr(7); };
    const std::string focusedId = templateOf(5);
    // The guarded pointer becomes null when the row is destroyed, so it can tell later whether
    // this very widget survived and was not replaced by one with the same text.
    QPointer<ui::BrevantoListRow> focused(rowOf(focusedId));
    ASSERT_TRUE(focused);
    focused->setFocus(Qt::TabFocusReason);
    QScrollBar* bar = screen.findChild<QScrollArea*>()->verticalScrollBar();
    // Without room to scroll the position would be 0 before and after, and the comparison at the
    // end would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    // Read back from the bar and not computed again, since this is the value that has to be
    // unchanged after the update.
    const int scrolled = bar->value();

    // Another schedule changes and moves to the end (paused); the others keep their rows.
    const std::string changedId = screen.schedules()[1].id;
    // Written straight to the database, as a sync would do, without passing through the screen.
    // The new description changes along with the paused state, so its appearance marks the moment
    // the list has taken in the update.
    database.write([&](DatabaseConnection& db) {
        return db.execute("UPDATE invoice_schedule SET active = 0, invoice_description_template = 'Schema gepauzeerd' "
                          "WHERE id = '" + changedId + "'");
    });
    ASSERT_TRUE(waitUntil([&] { return rowOf("gepauzeerd") != nullptr; }));
    settle();
    EXPECT_TRUE(focused) << "the row of a schedule that did not change was torn down";
    // The row must not only exist but still hold the keyboard focus; removing it from the layout
    // and putting it back could lose that.
    EXPECT_EQ(QApplication::focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);
    // The rows follow the list's order.
    std::vector<int> tops;
    // Goes through the records in list order and notes how high each row stands. Kept rows that
    // were not moved to their new place would make these positions run backwards.
    for (const auto& schedule : screen.schedules()) {
        auto* row = rowOf(schedule.invoiceDescriptionTemplate.substr(7));
        ASSERT_TRUE(row) << schedule.invoiceDescriptionTemplate;
        tops.push_back(row->mapTo(&screen, QPoint(0, 0)).y());
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(tops.size(), 8u);
}

// One long word (300 letters, no space) as a customer's name and in every
// synced text a row shows (the description, the rhythm and the time as the
// server sent them): the list stays as wide as its window.
TEST_F(SchedulesScreenTest, ALongWordNeverMakesTheListWiderThanItsWindow) {
    // Without a space there is no place to break the line, so a label that asks for its full text
    // width would push the list wider.
    const std::string word(300, 'W');
    database.write([&](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-1', 'org-1', '" + word + "', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    // Saved through the editor first, so that the records are complete; the values the form would
    // not produce are written over them afterwards.
    for (int i = 0; i < 3; ++i) {
        ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
        editor.loadExisting();
        editor.form.customerId = "c-1";
        editor.form.invoiceDescriptionTemplate = word;
        ASSERT_TRUE(editor.save("org-1"));
    }
    database.write([&](DatabaseConnection& db) {
        std::vector<std::string> ids;
        // The ids are collected before anything is changed, so each of the three updates hits
        // another row: one gets the word as its time, one as its rhythm, and one as the rhythm of
        // a fixed schedule, whose summary is made in another way.
        for (const Row& row : db.fetchAll("SELECT id FROM invoice_schedule ORDER BY id")) ids.push_back(row.get<std::string>("id"));
        db.execute("UPDATE invoice_schedule SET billing_time = ? WHERE id = ?", {word, ids[0]});
        db.execute("UPDATE invoice_schedule SET billing_frequency = ? WHERE id = ?", {word, ids[1]});
        return db.execute("UPDATE invoice_schedule SET billing_frequency = ?, schedule_type = 'fixed' WHERE id = ?",
                          {word, ids[2]});
    });
    SchedulesScreen screen(schedulesEnvironment(), {});
    screen.resize(620, 520);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.schedules().size() == 3u; }));
    settle();
    // A window grows when its layout needs a larger minimum width, so the width being the same as
    // the one set above is a check in itself.
    EXPECT_EQ(screen.width(), 620);
    ui::test::expectFitsItsWindow(screen);
    grab(screen, "schedules-list-long-word");
}

// The list as the area shows it, with the editor pushed on its navigation
// stack: a schedule switched off and saved stays in the list at once, among
// the paused ones, whether the save is clicked or pressed (Ctrl+S) and
// whether or not a pull writes other schedules while the list reloads.
TEST_F(SchedulesScreenTest, AScheduleSwitchedOffAndSavedStaysInTheListAtOnce) {
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                          "('c-1', 'org-1', 'Atelier Wadden BV', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    });
    // Of the 21 schedules, numbers 3, 7, 11, 15 and 19 start paused, which leaves 16 active. The
    // four rounds below pause one each, so an active schedule remains at the front every time.
    for (int i = 0; i < 21; ++i) {
        ScheduleEditor editor(ScheduleRepository(database, clock), std::nullopt);
        editor.loadExisting();
        editor.form.customerId = "c-1";
        editor.form.billingDay = 1 + i % 7;
        // Some paused already: the one switched off lands among them, not last.
        editor.form.active = i % 4 != 3;
        editor.form.invoiceDescriptionTemplate = "Schema " + std::to_string(i);
        ASSERT_TRUE(editor.save("org-1"));
    }
    // A pass's pull: it writes the other schedules as the editor's save lands.
    bool pulling = false;
    // These threads join when destroyed, so a failed assertion that leaves the test early still
    // waits for the writes to end. The fixture's database, which they use, lives longer than this
    // list.
    std::vector<std::jthread> pulls;
    SchedulesEnvironment environment = schedulesEnvironment();
    // The same organization as the schedules saved above.
    environment.organizationId = [] { return std::string("org-1"); };
    // Returns at once and leaves the writing to a thread of its own, so the pull can overlap with
    // the reload that follows a save. The flag is read at each call, which lets the rounds below
    // turn the pull on without building a new screen.
    environment.syncNow = [&] {
        if (!pulling) return;
        pulls.emplace_back([this] {
            // Five separate writes give the list several changes to react to while it reloads.
            // They touch active schedules only and change nothing but the timestamp, running from
            // 10:00 to 10:04, so the expected order and number of paused schedules stay the same.
            for (int round = 0; round < 5; ++round)
                database.write([&](DatabaseConnection& db) {
                    return db.execute("UPDATE invoice_schedule SET updated_at = ? WHERE active = 1",
                                      {"2026-05-15T10:0" + std::to_string(round) + ":00Z"});
                });
        });
    };
    QWidget host;
    // The callback below needs the stack, and the stack needs the screen as its root. So the
    // pointer exists first and is filled in once both are made; no schedule may be opened before
    // that.
    NavigationStack* stack = nullptr;
    auto* screen = new SchedulesScreen(environment, [&](const std::optional<InvoiceScheduleRecord>& schedule) {
        stack->push(new ScheduleEditorScreen(environment, schedule), QStringLiteral("Schema bewerken"));
    });
    stack = new NavigationStack(screen, &host);
    ui::layout::Column{stack}.attachTo(&host);
    host.resize(900, 600);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return screen->schedules().size() == 21u; }));
    settle();
    auto* list = screen->findChild<ui::BrevantoListCard*>(QStringLiteral("schedules"));
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();

    // The schedule's row as the user finds it scrolling down the list, or none.
    auto* scroll = screen->findChild<QScrollArea*>();
    const auto shownRow = [&](const std::string& id) -> QWidget* {
        const auto& shown = screen->schedules();
        // The position is looked up again on each call, because pausing a schedule moves it within
        // the list.
        const auto at = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.id == id; });
        if (at == shown.end()) return nullptr;
        const int index = static_cast<int>(at - shown.begin());
        // Steps by half the visible height, so no part of the list is passed over, and ends
        // exactly at the maximum. With a height of 400 and a maximum of 900 it stops at 0, 200,
        // 400, 600, 800 and 900.
        for (int value = 0;; value = std::min(value + scroll->viewport()->height() / 2, bar->maximum())) {
            bar->setValue(value);
            settle();
            // A row may not have been made yet, so null is no failure here; the search goes on
            // until the row exists and overlaps the visible part.
            QWidget* row = list->madeRow(index);
            if (row != nullptr && row->isVisible() &&
                QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size()).intersects(scroll->viewport()->rect()))
                return row;
            if (value == bar->maximum()) return nullptr;
        }
    };
    // All four combinations run on the same list, each with the schedule that is at the front by
    // then, so later rounds also start from what earlier ones left behind.
    for (const bool pull : {false, true}) {
        for (const bool byKeyboard : {false, true}) {
            SCOPED_TRACE(std::string(pull ? "a pull runs" : "no pull") + (byKeyboard ? ", keyboard" : ", mouse"));
            pulling = pull;
            // The search at the end of the previous round leaves the list scrolled down, while the
            // row to be pressed is the first one.
            bar->setValue(0);
            settle();
            ASSERT_TRUE(screen->schedules().front().active);
            const std::string id = screen->schedules().front().id;
            auto* top = qobject_cast<ui::BrevantoListRow*>(list->row(0));
            ASSERT_NE(top, nullptr);
            if (byKeyboard) {
                top->setFocus(Qt::TabFocusReason);
                QTest::keyClick(top, Qt::Key_Return);
            } else {
                QTest::mouseClick(top, Qt::LeftButton);
            }
            // The list is the root and the editor lies on top of it, hence a depth of two.
            ASSERT_EQ(stack->depth(), 2);
            auto* editor = qobject_cast<ScheduleEditorScreen*>(stack->top());
            ASSERT_NE(editor, nullptr);
            settle();
            auto* active = editor->findChild<ui::SettingsToggleRow*>(QStringLiteral("schedule.active"));
            ASSERT_NE(active, nullptr);
            if (byKeyboard) {
                active->toggle()->setFocus(Qt::TabFocusReason);
                QTest::keyClick(active->toggle(), Qt::Key_Space);
            } else {
                QTest::mouseClick(active->toggle(), Qt::LeftButton);
            }
            // Checked before saving, so a toggle that missed its click or key is not mistaken for
            // a save that went wrong.
            ASSERT_FALSE(editor->editor().form.active);
            if (byKeyboard) {
                // The key goes to the editor screen and not to the save button, so it is the
                // shortcut that has to trigger the save.
                QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
            } else {
                editor->findChild<QAbstractButton*>(QStringLiteral("schedule.save"))->click();
            }
            // A successful save closes the editor by itself; the test does not go back on its own.
            ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
            // At once: the first list the screen shows after the save has it, paused, among the paused ones.
            ASSERT_TRUE(waitUntil([&] {
                const auto& shown = screen->schedules();
                // The id alone would not do: the list from before the save holds the schedule too,
                // but still as active.
                return std::any_of(shown.begin(), shown.end(), [&](const auto& s) { return s.id == id && !s.active; });
            }));
            // The last writes have to be over before the rows are counted, and the next round must
            // start without threads of this one. In a round without a pull there is nothing to
            // join.
            for (auto& running : pulls) running.join();
            pulls.clear();
            settle();
            // The records, the card's own count and a row that can be reached by scrolling are
            // checked separately, as the schedule could be present in the data and yet be missing
            // on screen.
            EXPECT_EQ(screen->schedules().size(), 21u);
            EXPECT_NE(shownRow(id), nullptr) << "the schedule switched off is not in the list";
            EXPECT_EQ(list->count(), 21);
        }
    }
    grab(host, "schedules-list-switched-off");
}

}  // namespace
}  // namespace brevanto::testing
