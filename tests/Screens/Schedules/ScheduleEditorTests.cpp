// The schedule editor's writes on a temporary database: what a create
// stores, the changed-field lists of updates, the checks' messages, the
// start day, and a delete after a pull.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Schedules/ScheduleEditor.hpp"

namespace brevanto::testing {
namespace {

// Members are built in declaration order and destroyed in reverse, so the folder exists before the
// database opens in it and outlives it. GoogleTest makes a new fixture for each test, so each one
// starts on its own empty file; within one test, rows stay until the test deletes them.
class ScheduleEditorTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    ManualClock clock{*parseMoment("2026-03-05T10:00:00Z")};
    ScheduleRepository schedules{database, clock};

    // One outbox row. The base revision and the field list are optional because their columns can
    // be null.
    struct Change {
        std::string operation;
        std::optional<std::int64_t> base;
        std::optional<std::string> fields;
        nlohmann::json payload;
    };
    // Sorting by rowid makes the indexes in the checks follow insertion order.
    std::vector<Change> outbox() {
        return database.read([](DatabaseConnection& db) {
            std::vector<Change> rows;
            for (const Row& row : db.fetchAll("SELECT * FROM outbox_change ORDER BY rowid"))
                rows.push_back({row.get<std::string>("operation"), row.get<std::optional<std::int64_t>>("base_server_revision"),
                                row.get<std::optional<std::string>>("changed_fields"),
                                nlohmann::json::parse(row.get<std::string>("payload"))});
            return rows;
        });
    }
    void exec(const std::string& sql, const StatementArguments& arguments = {}) {
        database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    // Needs exactly one stored schedule: the query has no ordering or filter, and both results are
    // dereferenced unchecked, so call it only after a successful save.
    InvoiceScheduleRecord only() {
        const auto id = database.read([](DatabaseConnection& db) { return db.fetchValue<std::string>("SELECT id FROM invoice_schedule"); });
        return *schedules.fetchSchedule(*id);
    }
    // A null column reads as an empty list, so this cannot tell a missing list from an empty one.
    std::vector<std::string> fieldsOf(const Change& change) {
        return nlohmann::json::parse(change.fields.value_or("[]")).get<std::vector<std::string>>();
    }
};

TEST_F(ScheduleEditorTest, ANewHourlyScheduleIsStoredWithItsDefaults) {
    ScheduleEditor editor(schedules, std::nullopt);
    editor.loadExisting();
    EXPECT_EQ(editor.title(), "Nieuw schema");
    EXPECT_EQ(editor.saveTitle(), "Aanmaken");
    EXPECT_EQ(editor.form.dayHoursDisplay.at("ma"), "8");
    EXPECT_EQ(editor.form.dayHoursDisplay.at("zo"), "8");

    // The form has no customer yet, so save refuses; the same editor is then filled in and saved
    // again, which shows that a refusal does not end its use.
    EXPECT_FALSE(editor.save("org-1"));
    EXPECT_EQ(editor.error(), ScheduleForm::kNoCustomer);
    EXPECT_TRUE(outbox().empty()) << "nothing stored";

    editor.form.customerId = "c-1";
    // Set on purpose to a value an hourly schedule may not keep, so that the stored "advance"
    // proves save overrode it.
    editor.form.billingMoment = "arrears";
    editor.form.startDate = CalendarDay{std::chrono::year{2026}, std::chrono::May, std::chrono::day{4}};
    ASSERT_TRUE(editor.save("org-1"));
    const auto stored = only();
    EXPECT_EQ(stored.unitsPerWeek, 4000);
    EXPECT_EQ(stored.rateCents, 9500);
    EXPECT_EQ(stored.billingMoment, "advance") << "hourly schedules bill in advance";
    EXPECT_EQ(stored.scheduleType, "hourly");
    EXPECT_EQ(stored.lines, "[]");
    EXPECT_EQ(stored.startDate, "2026-05-04T00:00:00Z") << "the picked day, whatever the machine zone";
    EXPECT_FALSE(stored.indexationPercentBps);
    const auto changes = outbox();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].operation, "create");
    // An unset percentage is left out of the payload altogether, not sent as null.
    EXPECT_FALSE(changes[0].payload.contains("indexationPercentBps"));
}

TEST_F(ScheduleEditorTest, ANewFixedScheduleGetsThePeriodDescriptionAndNoHours) {
    ScheduleEditor editor(schedules, std::nullopt);
    editor.loadExisting();
    editor.form.customerId = "c-1";
    editor.form.scheduleType = "fixed";
    // Emptied so that save has to fill in the description for a fixed schedule itself.
    editor.form.descriptionTemplate.clear();
    // Amounts are typed with a decimal comma and stored in whole cents: "49,99" becomes 4999.
    editor.form.lines = {{"l-1", "Hosting", "49,99", "nl_21"}};
    editor.form.indexationMode = "fixed_percent";
    // Percentages are stored in basis points, so "2,5" becomes 250.
    editor.form.indexationPercentDisplay = "2,5";
    ASSERT_TRUE(editor.save("org-1"));
    const auto stored = only();
    EXPECT_EQ(stored.descriptionTemplate, "{klantnaam} -- {periode}");
    EXPECT_EQ(stored.billingMode, "hours_per_week");
    EXPECT_EQ(stored.unitsPerWeek, 0);
    EXPECT_EQ(stored.rateCents, 0);
    // Compared as parsed JSON, so key order and spacing in the stored text do not matter. All
    // seven days must be present, each at zero.
    EXPECT_EQ(nlohmann::json::parse(stored.workdays),
              (nlohmann::json{{"ma", 0}, {"di", 0}, {"wo", 0}, {"do", 0}, {"vr", 0}, {"za", 0}, {"zo", 0}}));
    EXPECT_EQ(stored.indexationPercentBps, 250);
    EXPECT_EQ(nlohmann::json::parse(stored.lines).at(0).at("amountCents"), 4999);
}

// An update sends the fields the user changed, and only those, whatever the type.
TEST_F(ScheduleEditorTest, AnUpdateNamesOnlyTheFieldsTheUserChanged) {
    // Both passes share one database, so the schedule and the outbox are emptied first; otherwise
    // only() could return the hourly schedule during the fixed pass.
    for (const bool fixed : {false, true}) {
        exec("DELETE FROM invoice_schedule");
        exec("DELETE FROM outbox_change");
        ScheduleEditor creator(schedules, std::nullopt);
        creator.loadExisting();
        creator.form.customerId = "c-1";
        if (fixed) {
            creator.form.scheduleType = "fixed";
            // The ids run against alphabetical order, so a load that sorted by id would fail the
            // order check below.
            creator.form.lines = {{"l-2", "B", "2", "nl_21"}, {"l-1", "A", "1", "nl_21"}};
        }
        creator.form.indexationMode = "fixed_percent";
        creator.form.indexationPercentDisplay = "2,5";
        ASSERT_TRUE(creator.save("org-1"));
        // Drops the create, leaving the update as the single change to inspect.
        exec("DELETE FROM outbox_change");

        ScheduleEditor editor(schedules, only());
        editor.loadExisting();
        EXPECT_EQ(editor.title(), "Schema bewerken");
        // The way back from storage: 250 basis points show as "2,5" again, so an untouched field
        // does not count as changed.
        EXPECT_EQ(editor.form.indexationPercentDisplay, "2,5");
        if (fixed) {
            ASSERT_EQ(editor.form.lines.size(), 2u);
            EXPECT_EQ(editor.form.lines[0].id, "l-2") << "in stored order";
            EXPECT_EQ(editor.form.lines[0].amountDisplay, "2");
        }
        editor.form.billingDay = 12;
        if (fixed) editor.form.lines[1].amountDisplay = "3";
        else editor.form.rateDisplay = "110";
        ASSERT_TRUE(editor.save("ignored"));
        const auto changes = outbox();
        ASSERT_EQ(changes.size(), 1u);
        // The vectors are compared in order, so billingDay must come first. One edited line amount
        // reports the whole "lines" field.
        const std::vector<std::string> expected{"billingDay", fixed ? "lines" : "rateCents"};
        EXPECT_EQ(fieldsOf(changes[0]), expected) << (fixed ? "fixed" : "hourly");
        // The payload carries just the two listed fields, so neither the organisation argument nor
        // an untouched value is sent.
        EXPECT_EQ(changes[0].payload.size(), 2u) << changes[0].payload.dump();
        EXPECT_EQ(only().billingDay, 12);
    }
}

// A colleague's change pulled while the editor is open: a field the user
// left stays as the colleague made it; one the user changed too is a
// conflict that writes nothing, until the user keeps their own value.
TEST_F(ScheduleEditorTest, AColleaguesChangeWhileTheEditorIsOpenIsNotWrittenOver) {
    ScheduleEditor creator(schedules, std::nullopt);
    creator.loadExisting();
    creator.form.customerId = "c-1";
    creator.form.rateDisplay = "102,50";
    ASSERT_TRUE(creator.save("org-1"));
    // A copy from before the pull, with the rate at 10250 cents.
    const InvoiceScheduleRecord opened = only();
    exec("DELETE FROM outbox_change");

    ScheduleEditor editor(schedules, opened);
    editor.loadExisting();
    // Plain SQL stands in for the pull: it changes the row without adding an outbox change.
    exec("UPDATE invoice_schedule SET rate_cents = 12000, sync_state = 'synced', revision = 2 WHERE id = ?", {opened.id});
    editor.receiveLiveRecord(schedules.fetchSchedule(opened.id));
    editor.form.invoiceDescriptionTemplate = "Ondersteuning {periode}";
    ASSERT_TRUE(editor.save("ignored"));
    auto changes = outbox();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(fieldsOf(changes[0]), std::vector<std::string>{"invoiceDescriptionTemplate"});
    // The pulled 12000 survives, although the editor was opened on 10250.
    EXPECT_EQ(only().rateCents, 12000);
    EXPECT_EQ(only().invoiceDescriptionTemplate, "Ondersteuning {periode}");

    exec("DELETE FROM outbox_change");
    ScheduleEditor second(schedules, only());
    second.loadExisting();
    // This time the editor is not handed the new row, so save has to find the difference in the
    // database itself.
    exec("UPDATE invoice_schedule SET rate_cents = 13000 WHERE id = ?", {opened.id});
    // Three values now differ: 12000 when opened, 13000 stored and 9900 typed, which makes it a
    // conflict.
    second.form.rateDisplay = "99";
    EXPECT_FALSE(second.save("ignored"));
    EXPECT_EQ(second.error(), std::optional<std::string>(ScheduleEditor::kChangedElsewhere));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(only().rateCents, 13000);
    // Passing true keeps the user's value, so the same edit now replaces 13000 with 9900.
    ASSERT_TRUE(second.save("ignored", true));
    EXPECT_EQ(only().rateCents, 9900);
    changes = outbox();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(fieldsOf(changes[0]), std::vector<std::string>{"rateCents"});
}

TEST_F(ScheduleEditorTest, ADeleteAfterAPullUsesTheLiveRow) {
    ScheduleEditor creator(schedules, std::nullopt);
    creator.loadExisting();
    creator.form.customerId = "c-1";
    ASSERT_TRUE(creator.save("org-1"));
    // Taken before the pull, so this record still has the older revision and customer.
    const InvoiceScheduleRecord opened = only();
    // A pull brings revision 7 while the editor is open.
    exec("UPDATE invoice_schedule SET revision = 7, sync_state = 'synced', customer_id = 'c-2' WHERE id = ?", {opened.id});
    exec("DELETE FROM outbox_change");

    ScheduleEditor editor(schedules, opened);
    editor.loadExisting();
    editor.receiveLiveRecord(schedules.fetchSchedule(opened.id));
    editor.receiveLiveRecord(std::nullopt);  // a gap keeps the last row
    ASSERT_TRUE(editor.performDelete());
    const auto changes = outbox();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].operation, "delete");
    // The delete is based on the pulled revision 7, not on the one in the record the editor was
    // opened with.
    EXPECT_EQ(changes[0].base, 7);
}

}  // namespace
}  // namespace brevanto::testing
