// Schedule writes with their outbox changes, the update checks, the
// stale-copy rule, and the live lists.
#include <gtest/gtest.h>

#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "RepositoryTestDatabase.hpp"
#include "ScheduleTestPayloads.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto::testing::stores {
namespace {

using Error = ScheduleRepositoryError::Case;

// One queued change as stored in outbox_change. outbox() fills it by position, so the order of the
// members must match the list there.
struct Outbox {
    std::string entityType, entityId, operation;
    std::int64_t clientRevision = 0;
    std::optional<std::int64_t> baseServerRevision;
    // Kept as the stored JSON text, because its absence has a meaning of its own: creates and
    // deletes queue no list of changed fields.
    std::optional<std::string> changedFields;
    JSONValue payload;
    std::string clientTimestamp;
    std::string idempotencyKey;
};

// Adds a repository that works on the database and clock of StoreTest, along with ways to make a
// schedule and read back what was queued for it.
class ScheduleRepositoryTest : public StoreTest {
protected:
    // Starts from the repository's own defaults and sets the optional startDate and
    // indexationPercentBps too, so that a create sends its full set of keys. Tests that need a
    // value missing reset it afterwards.
    InvoiceScheduleRecord values() {
        InvoiceScheduleRecord v = ScheduleRepository::newSchedule();
        v.organizationId = "org-1";
        v.customerId = "cust-1";
        v.billingFrequency = "monthly";
        v.billingDay = 1;
        v.rateCents = 9500;
        v.unitsPerWeek = 3600;
        v.startDate = "2025-07-01";
        v.indexationMode = "percentage";
        v.indexationPercentBps = 250;
        return v;
    }
    // Sorting by rowid gives the changes in the order they were queued, so at(0) is the oldest one
    // still there.
    std::vector<Outbox> outbox() {
        return database.read([](DatabaseConnection& db) {
            std::vector<Outbox> rows;
            for (const Row& row : db.fetchAll("SELECT * FROM outbox_change ORDER BY rowid")) {
                rows.push_back({row.get<std::string>("entity_type"), row.get<std::string>("entity_id"),
                                row.get<std::string>("operation"), row.get<std::int64_t>("client_revision"),
                                row.get<std::optional<std::int64_t>>("base_server_revision"),
                                row.get<std::optional<std::string>>("changed_fields"),
                                JSONValue::parse(row.get<std::string>("payload")),
                                row.get<std::string>("client_timestamp"), row.get<std::string>("idempotency_key")});
            }
            return rows;
        });
    }
    // The payload must be a JSON object, as objectValue() is dereferenced directly. A set makes
    // the comparison independent of key order.
    static std::set<std::string> keys(const JSONValue& payload) {
        std::set<std::string> out;
        for (const auto& [key, value] : *payload.objectValue()) out.insert(key);
        return out;
    }
    // A schedule as a pull leaves it: synced at revision 3.
    InvoiceScheduleRecord pulled() {
        // Creating leaves revision 1, "localOnly" and a queued change, so plain SQL then moves the
        // row to the synced state. Emptying the outbox makes at(0) the test's own change, but it
        // also drops changes queued earlier for other schedules. The record is fetched again
        // because the one in hand still has the old revision.
        auto record = schedules.createSchedule(values(), fourAndAHalfDays(), twoLines());
        exec("UPDATE invoice_schedule SET revision = 3, sync_state = 'synced' WHERE id = ?", {record.id});
        exec("DELETE FROM outbox_change");
        return *schedules.fetchSchedule(record.id);
    }

    // Base class members are built first, so database and clock exist by now. Advancing the clock
    // in a test moves the timestamps the repository writes.
    ScheduleRepository schedules{database, clock};
};

TEST_F(ScheduleRepositoryTest, CreateSavesALocalOnlyRowAndQueuesTwentyKeys) {
    const auto record = schedules.createSchedule(values(), fourAndAHalfDays(), twoLines());
    EXPECT_TRUE(isUUID(record.id));
    EXPECT_EQ(record.revision, 1);
    EXPECT_EQ(record.syncState, "localOnly");
    EXPECT_EQ(record.createdAt, "2025-06-15T10:00:00.000Z");
    EXPECT_EQ(record.updatedAt, record.createdAt);
    EXPECT_EQ(record.localModifiedAt, record.createdAt);
    // One check for three optionals: the row is not deleted, has no server time and was never
    // indexed.
    EXPECT_FALSE(record.deletedAt || record.serverModifiedAt || record.lastIndexedAt);
    // Both sides are compared as JSON values, so spacing in the stored text makes no difference.
    EXPECT_EQ(workdaysJSONValue(record.workdays), jsonValue(fourAndAHalfDays()));
    EXPECT_EQ(linesJSONValue(record.lines), jsonValue(twoLines()));
    EXPECT_EQ(schedules.fetchSchedule(record.id), record);

    const auto changes = outbox();
    ASSERT_EQ(changes.size(), 1u);
    const auto& change = changes[0];
    EXPECT_EQ(change.entityType, "invoiceSchedule");
    EXPECT_EQ(change.entityId, record.id);
    EXPECT_EQ(change.operation, "create");
    EXPECT_EQ(change.clientRevision, 1);
    // The server has no revision of a new schedule yet, so there is no base to name, and a create
    // carries no list of changed fields.
    EXPECT_FALSE(change.baseServerRevision);
    EXPECT_FALSE(change.changedFields);
    EXPECT_TRUE(isUUID(change.idempotencyKey));
    // Only these fields travel. Bookkeeping such as the organization, the revision and the sync
    // state stays out of the payload.
    EXPECT_EQ(keys(change.payload),
              (std::set<std::string>{"customerId", "billingMode", "billingFrequency", "billingDay", "billingTime",
                                     "unitsPerWeek", "rateCents", "workdays", "invoiceDescriptionTemplate",
                                     "descriptionTemplate", "active", "startDate", "scheduleType", "billingMoment",
                                     "lines", "autoSend", "reviewWindowHours", "indexationMode",
                                     "indexationPercentBps", "indexationAnchor"}));
    EXPECT_EQ(*change.payload.find("workdays"), jsonValue(fourAndAHalfDays()));
    EXPECT_EQ(*change.payload.find("lines"), jsonValue(twoLines()));
    EXPECT_EQ(change.payload.find("billingDay")->integerValue(), 1);
    EXPECT_EQ(change.payload.find("active")->boolValue(), true);
    EXPECT_EQ(*change.payload.find("indexationMode")->stringValue(), "percentage");
}

TEST_F(ScheduleRepositoryTest, CreateLeavesAbsentOptionalsOutOfRowAndPayload) {
    auto v = values();
    v.startDate.reset();
    v.indexationPercentBps.reset();
    const auto record = schedules.createSchedule(v, fourAndAHalfDays(), noLines());
    EXPECT_FALSE(value<std::string>("SELECT start_date FROM invoice_schedule"));
    EXPECT_FALSE(value<std::int64_t>("SELECT indexation_percent_bps FROM invoice_schedule"));
    EXPECT_EQ(value<std::string>("SELECT lines FROM invoice_schedule"), "[]");
    const auto payload = outbox().at(0).payload;
    // The full set of 20 keys less the two that were reset. An absent value is left out and not
    // sent as null, whereas an empty list of lines is still sent as an array.
    EXPECT_EQ(keys(payload).size(), 18u);
    EXPECT_FALSE(payload.find("startDate"));
    EXPECT_FALSE(payload.find("indexationPercentBps"));
    EXPECT_EQ(*payload.find("lines"), JSONValue(JSONValue::Array{}));
}

TEST_F(ScheduleRepositoryTest, UpdateQueuesOnlyTheChangedKeysAgainstTheStoredRevision) {
    auto edited = pulled();
    // Puts workdays in the row that would be refused if they were checked, to show that an update
    // looks only at the fields it names.
    exec("UPDATE invoice_schedule SET workdays = '{}' WHERE id = ?", {edited.id});
    edited.workdays = "{}";  // not named, so not checked
    edited.billingDay = 15;
    edited.scheduleType = "fixed";
    clock.advance(std::chrono::minutes(5));
    // The three names take different paths. billingDay is stored and sent, scheduleType is stored
    // but not sent in an update, and avatarUrl has no place in the payload. All three still appear
    // in the list of changed fields.
    schedules.updateSchedule(edited, {"billingDay", "scheduleType", "avatarUrl"});

    const auto stored = schedules.fetchSchedule(edited.id).value();
    EXPECT_EQ(stored.billingDay, 15);
    EXPECT_EQ(stored.scheduleType, "fixed");
    EXPECT_EQ(stored.revision, 3);
    EXPECT_EQ(stored.syncState, "pendingUpload");
    EXPECT_EQ(stored.updatedAt, "2025-06-15T10:05:00.000Z");
    EXPECT_EQ(stored.localModifiedAt, stored.updatedAt);
    EXPECT_EQ(stored.createdAt, "2025-06-15T10:00:00.000Z");

    const auto change = outbox().at(0);
    EXPECT_EQ(change.operation, "update");
    // The row stays at revision 3 until the server answers; the change carries 3 as its base and 3
    // + 1 = 4 as the client's revision.
    EXPECT_EQ(change.clientRevision, 4);
    EXPECT_EQ(change.baseServerRevision, 3);
    EXPECT_EQ(JSONValue::parse(change.changedFields.value()),
              JSONValue(JSONValue::Array{"billingDay", "scheduleType", "avatarUrl"}));
    EXPECT_EQ(change.payload, JSONValue(JSONValue::Object{{"billingDay", 15}}));
}

TEST_F(ScheduleRepositoryTest, UpdateNamingEveryFieldSendsNineteenKeys) {
    auto edited = pulled();
    edited.lines = "[]";
    schedules.updateSchedule(edited, {"customerId", "billingMode", "billingFrequency", "billingDay", "billingTime",
                                      "unitsPerWeek", "rateCents", "workdays", "invoiceDescriptionTemplate",
                                      "descriptionTemplate", "active", "startDate", "scheduleType", "billingMoment",
                                      "lines", "autoSend", "reviewWindowHours", "indexationMode",
                                      "indexationPercentBps", "indexationAnchor"});
    const auto payload = outbox().at(0).payload;
    // Twenty names give 19 keys, because scheduleType is sent when a schedule is created but not
    // when it is updated.
    EXPECT_EQ(keys(payload).size(), 19u);
    EXPECT_FALSE(payload.find("scheduleType"));
    EXPECT_EQ(*payload.find("lines"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(*payload.find("workdays"), jsonValue(fourAndAHalfDays()));
}

TEST_F(ScheduleRepositoryTest, InvalidWorkdaysOrLinesAreRefusedBeforeWriting) {
    const auto original = pulled();
    const std::string allButSunday = R"({"ma":1,"di":1,"wo":1,"do":1,"vr":1,"za":1})";
    struct Case {
        std::string workdays, lines;
        std::vector<std::string> changed;
        Error expected;
    };
    // The named fields decide what is checked. An empty object, one with only six days and text
    // that is not JSON all fail as workdays; a line without content and an object in place of a
    // list fail as lines. The last case has both wrong and names lines first, yet workdays is
    // reported, so the order of the checks does not depend on the caller.
    for (const auto& c : std::vector<Case>{{"{}", original.lines, {"workdays"}, Error::invalidWorkdays},
                                           {allButSunday, original.lines, {"workdays"}, Error::invalidWorkdays},
                                           {"niet json", original.lines, {"workdays"}, Error::invalidWorkdays},
                                           {original.workdays, "[{}]", {"lines"}, Error::invalidLines},
                                           {original.workdays, "{}", {"lines", "billingDay"}, Error::invalidLines},
                                           {"{}", "[{}]", {"lines", "workdays"}, Error::invalidWorkdays}}) {
        auto edited = original;
        edited.workdays = c.workdays;
        edited.lines = c.lines;
        // A valid change goes along with the bad one, and one case even names it. The comparison
        // after the loop shows that it isn't saved either.
        edited.billingDay = 28;
        try {
            schedules.updateSchedule(edited, c.changed);
            ADD_FAILURE() << "accepted " << c.workdays << " / " << c.lines;
        } catch (const ScheduleRepositoryError& error) {
            EXPECT_EQ(error.errorCase(), c.expected) << c.workdays << " / " << c.lines;
        }
    }
    EXPECT_EQ(schedules.fetchSchedule(original.id), original);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ScheduleRepositoryTest, SyncStatesOfAnUpdate) {
    const auto local = schedules.createSchedule(values(), fourAndAHalfDays(), twoLines());
    // A schedule that exists only here stays "localOnly" after an edit, whereas a synced one turns
    // to "pendingUpload".
    schedules.updateSchedule(local, {"rateCents"});
    EXPECT_EQ(schedules.fetchSchedule(local.id)->syncState, "localOnly");

    const auto synced = pulled();
    exec("UPDATE invoice_schedule SET sync_state = 'tombstoned', deleted_at = '2025-06-14T00:00:00.000Z' WHERE id = ?",
         {synced.id});
    // Counted after pulled(), which has emptied the outbox, so a refused edit must leave the count
    // as it is here. The copy passed in still says "synced", which means the refusal has to come
    // from the stored row.
    const auto queued = outbox().size();
    // A deleted schedule is not brought back by a late edit.
    EXPECT_THROW(schedules.updateSchedule(synced, {"rateCents"}), RecordGoneError);
    const auto kept = schedules.fetchSchedule(synced.id).value();
    EXPECT_EQ(kept.syncState, "tombstoned");
    EXPECT_EQ(outbox().size(), queued);
}

TEST_F(ScheduleRepositoryTest, AStaleCopyChangesOnlyItsNamedFields) {
    const auto screenCopy = pulled();
    // A pull lands after the screen read the schedule.
    exec("UPDATE invoice_schedule SET revision = 5, customer_id = 'cust-2', rate_cents = 12000 WHERE id = ?",
         {screenCopy.id});
    // This copy still holds customer cust-1, rate 9500 and revision 3. Saving it whole would undo
    // what the pull brought in.
    auto edited = screenCopy;
    edited.billingTime = "07:30";
    schedules.updateSchedule(edited, {"billingTime"});

    const auto stored = schedules.fetchSchedule(screenCopy.id).value();
    EXPECT_EQ(stored.billingTime, "07:30");
    EXPECT_EQ(stored.customerId, "cust-2");
    EXPECT_EQ(stored.rateCents, 12000);
    EXPECT_EQ(stored.revision, 5);
    const auto change = outbox().at(0);
    // Both numbers come from the stored revision 5, not from the copy's 3; otherwise the change
    // would name a base that has been overtaken.
    EXPECT_EQ(change.clientRevision, 6);
    EXPECT_EQ(change.baseServerRevision, 5);
}

TEST_F(ScheduleRepositoryTest, EditsOfAScheduleThatIsGoneFailAndWriteNothing) {
    const auto schedule = pulled();
    exec("DELETE FROM invoice_schedule");
    // The row is really gone here, not just tombstoned. An update that fell back to inserting
    // would bring it back, and the count of 0 below would fail.
    EXPECT_THROW(schedules.updateSchedule(schedule, {"billingDay"}), RecordGoneError);
    EXPECT_THROW(schedules.deleteSchedule(schedule), RecordGoneError);
    EXPECT_EQ(count("invoice_schedule"), 0);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ScheduleRepositoryTest, DeleteTombstonesTheRowAndQueuesAnEmptyDelete) {
    const auto schedule = pulled();
    auto live = schedules.observeSchedule(schedule.id);
    // The first result is the state before the delete. It has to be taken now, so that the next
    // one waited for is the one the delete causes.
    EXPECT_EQ(nextOf(live).value(), schedule);
    clock.advance(std::chrono::minutes(1));
    schedules.deleteSchedule(schedule);
    // The outer value says that a result arrived; the empty one inside it says that the live query
    // no longer shows the schedule. A direct fetch still finds the row, as the next lines check.
    EXPECT_EQ(nextOf(live).value(), std::nullopt);

    const auto stored = schedules.fetchSchedule(schedule.id).value();
    EXPECT_EQ(stored.syncState, "tombstoned");
    EXPECT_EQ(stored.deletedAt, "2025-06-15T10:01:00.000Z");
    EXPECT_EQ(stored.localModifiedAt, stored.deletedAt);
    // A delete sets deletedAt and localModifiedAt to the clock's 10:01 but leaves updatedAt at the
    // last edit.
    EXPECT_EQ(stored.updatedAt, schedule.updatedAt);
    EXPECT_EQ(stored.revision, 3);
    const auto change = outbox().at(0);
    EXPECT_EQ(change.operation, "delete");
    EXPECT_EQ(change.clientRevision, 4);
    EXPECT_EQ(change.baseServerRevision, 3);
    EXPECT_FALSE(change.changedFields);
    // An empty object, not null: the entity id and the revisions already say what to delete.
    EXPECT_EQ(change.payload, JSONValue(JSONValue::Object{}));
}

TEST_F(ScheduleRepositoryTest, ListsPutActiveSchedulesFirstAndHideDeletedOnes) {
    // The clock stands still, so schedules made here share one creation time and the order of the
    // lists has to come from their own fields.
    auto make = [&](const std::string& frequency, std::int64_t day, bool active, const std::string& time = "09:00") {
        auto v = values();
        v.billingFrequency = frequency;
        v.billingDay = day;
        v.active = active;
        v.billingTime = time;
        return schedules.createSchedule(v, fourAndAHalfDays(), noLines()).id;
    };
    const auto inactive = make("annual", 1, false);
    const auto monthlyLate = make("monthly", 20, true);
    const auto monthlyEarlyAfternoon = make("monthly", 3, true, "14:00");
    const auto monthlyEarlyMorning = make("monthly", 3, true, "08:00");
    const auto weekly = make("weekly", 1, true);
    // Created active, so it would appear in both lists if deleted rows weren't filtered out.
    const auto deleted = make("annual", 2, true);
    schedules.deleteSchedule(*schedules.fetchSchedule(deleted));

    auto ids = [](const std::vector<InvoiceScheduleRecord>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.id);
        return out;
    };
    auto all = schedules.observeSchedules();
    const auto listed = nextOf(all).value();
    // Six were created and one deleted. The inactive one is still listed, but after the four
    // active ones.
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.back().id, inactive);
    EXPECT_EQ(listed.front().billingFrequency, "monthly");

    auto active = schedules.observeActiveSchedules();
    // The order goes by frequency, then day, then time. The weekly schedule on day 1 comes after
    // the monthly one on day 20, and the two on day 3 are split by 08:00 and 14:00, although the
    // later one was created first.
    EXPECT_EQ(ids(nextOf(active).value()),
              (std::vector<std::string>{monthlyEarlyMorning, monthlyEarlyAfternoon, monthlyLate, weekly}));
}

}  // namespace
}  // namespace brevanto::testing::stores
