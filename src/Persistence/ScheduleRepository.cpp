/*
 * Lists invoice schedules and edits them locally. Every edit takes one time stamp and, inside a
 * single database write, builds its outbox change from the row, saves the row and then queues the
 * change. updateSchedule and writeScheduleEdit decode the JSON columns before that write and share
 * updateScheduleIn, which works on a connection already in a write; create and delete build their
 * changes themselves. The observing queries leave out rows with a deleted_at, while fetchSchedule
 * and the edits look a row up by id alone.
 */
#include "Persistence/ScheduleRepository.hpp"

#include <algorithm>

#include "Persistence/ChangePayload.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace {

// Both words are stored in sync_state, and SetAsideChanges.cpp spells them out in its own SQL and
// comparisons, so a new spelling has to be made there as well.
constexpr std::string_view kLocalOnly = "localOnly";
constexpr std::string_view kTombstoned = "tombstoned";

bool names(const std::vector<std::string>& changedFields, std::string_view key) {
    return std::find(changedFields.begin(), changedFields.end(), key) != changedFields.end();
}

// The JSON columns an update names, decoded from the copy's text ("workdays"
// checked first); a text that does not decode is refused.
std::pair<std::optional<JSONValue>, std::optional<JSONValue>> jsonColumnsOf(const InvoiceScheduleRecord& edited,
                                                                            const std::vector<std::string>& changedFields) {
    // A column that is not named stays absent and is not decoded, so a bad text in it does not
    // block an edit of other fields.
    std::optional<JSONValue> workdays;
    if (names(changedFields, "workdays")) {
        workdays = workdaysJSONValue(edited.workdays);
        if (!workdays) throw ScheduleRepositoryError(ScheduleRepositoryError::Case::invalidWorkdays);
    }
    std::optional<JSONValue> lines;
    if (names(changedFields, "lines")) {
        lines = linesJSONValue(edited.lines);
        if (!lines) throw ScheduleRepositoryError(ScheduleRepositoryError::Case::invalidLines);
    }
    return {std::move(workdays), std::move(lines)};
}

// A create's or update's field map with the two JSON columns sent as the
// JSON they hold (absent when not given), not as their text.
FieldMap withJSONColumns(FieldMap map, std::optional<JSONValue> workdays, std::optional<JSONValue> lines) {
    // insert_or_assign replaces an entry the map already has under the key; emplace would leave
    // the column's text there.
    map.insert_or_assign("workdays", std::move(workdays));
    map.insert_or_assign("lines", std::move(lines));
    return map;
}

std::vector<InvoiceScheduleRecord> fetchSchedules(DatabaseConnection& db, std::string_view sql) {
    return db.fetchRecords<InvoiceScheduleRecord>(sql);
}

}  // namespace

// The conditional gives everything but invalidWorkdays the text "invalidLines", so a further case
// needs a text of its own here.
ScheduleRepositoryError::ScheduleRepositoryError(Case errorCase)
    : std::invalid_argument(errorCase == Case::invalidWorkdays ? "invalidWorkdays" : "invalidLines"),
      case_(errorCase) {}

// Only the clock's address is kept, so the clock must outlive the repository and its copies.
ScheduleRepository::ScheduleRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

DatabaseObservation<std::vector<InvoiceScheduleRecord>> ScheduleRepository::observeSchedules() const {
    return database_.observe<std::vector<InvoiceScheduleRecord>>([](DatabaseConnection& db) {
        return fetchSchedules(db,
                              "SELECT * FROM invoice_schedule\n"
                              "WHERE deleted_at IS NULL\n"
                              "ORDER BY active DESC, billing_frequency, billing_day");
    });
}

DatabaseObservation<std::vector<InvoiceScheduleRecord>> ScheduleRepository::observeActiveSchedules() const {
    return database_.observe<std::vector<InvoiceScheduleRecord>>([](DatabaseConnection& db) {
        return fetchSchedules(db,
                              "SELECT * FROM invoice_schedule\n"
                              "WHERE active = 1 AND deleted_at IS NULL\n"
                              "ORDER BY billing_frequency, billing_day, billing_time");
    });
}

DatabaseObservation<std::optional<InvoiceScheduleRecord>> ScheduleRepository::observeSchedule(
    const std::string& id) const {
    // The id is captured by value because the returned observation can outlive the caller's
    // string.
    return database_.observe<std::optional<InvoiceScheduleRecord>>([id](DatabaseConnection& db) {
        return db.fetchRecord<InvoiceScheduleRecord>(
            "SELECT * FROM invoice_schedule WHERE id = ? AND deleted_at IS NULL", {id});
    });
}

std::optional<InvoiceScheduleRecord> ScheduleRepository::fetchSchedule(const std::string& id) const {
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<InvoiceScheduleRecord>("SELECT * FROM invoice_schedule WHERE id = ?", {id});
    });
}

// Leaves the id, the stamps and the two JSON texts at the record's defaults, since createSchedule
// sets them all.
InvoiceScheduleRecord ScheduleRepository::newSchedule() {
    InvoiceScheduleRecord record;
    record.billingMode = "hours_per_week";
    record.billingFrequency = "four_weekly";
    record.billingDay = 5;
    record.billingTime = "09:00";
    record.active = true;
    record.scheduleType = "hourly";
    record.billingMoment = "advance";
    record.indexationMode = "none";
    record.indexationAnchor = "jan_1";
    return record;
}

InvoiceScheduleRecord ScheduleRepository::createSchedule(const InvoiceScheduleRecord& values,
                                                         const WorkdayConfig& workdays,
                                                         const std::vector<ScheduleLinePayload>& lines) const {
    const std::string now = nowStamp(*clock_);
    InvoiceScheduleRecord record = values;
    // From here on the identity and bookkeeping of `values` are replaced, deletedAt included, so
    // even a copy of a stored or deleted schedule becomes a new live one.
    record.id = makeUUID();
    record.workdays = jsonText(workdays);
    record.lines = jsonText(lines);
    record.createdAt = now;
    record.updatedAt = now;
    record.deletedAt = std::nullopt;
    record.localModifiedAt = now;
    record.serverModifiedAt = std::nullopt;
    record.revision = 1;
    record.syncState = std::string(kLocalOnly);

    // Built from the typed arguments, not from the texts just stored, and before the write opens:
    // an encoding that throws here leaves the database untouched.
    const auto payload =
        compactPayload(withJSONColumns(createFieldMap(record), jsonValue(workdays), jsonValue(lines)));

    database_.write([&](DatabaseConnection& db) {
        const auto change = makeLocalChange(SyncEntityType::invoiceSchedule, record.id, SyncOperation::create, 1,
                                            std::nullopt, std::nullopt, payload, *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
    // The caller gets the record back because the new id and stamps exist nowhere in what it
    // passed in.
    return record;
}

void ScheduleRepository::updateSchedule(const InvoiceScheduleRecord& edited,
                                        const std::vector<std::string>& changedFields) const {
    const auto columns = jsonColumnsOf(edited, changedFields);
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) { updateScheduleIn(db, edited, changedFields, columns.first, columns.second, now); });
}

// Opens no write of its own, so that writeScheduleEdit can compare and write against the same
// stored row. `workdays` and `lines` must already be decoded when `changedFields` names them.
void ScheduleRepository::updateScheduleIn(DatabaseConnection& db, const InvoiceScheduleRecord& edited,
                                          const std::vector<std::string>& changedFields,
                                          const std::optional<JSONValue>& workdays,
                                          const std::optional<JSONValue>& lines, const std::string& now) const {
    {
        auto record = applyChangedFields(fetchStoredRecord<InvoiceScheduleRecord>(db, edited.id), edited,
                                         changedFields, {"organizationId"});
        record.updatedAt = now;
        record.localModifiedAt = now;
        record.syncState = pendingSyncState(record.syncState);
        // withJSONColumns puts both keys into the map whether they were edited or not; restricting
        // afterwards takes out those not named. In the other order an unnamed column would slip
        // into the payload.
        const auto payload = compactPayload(
            restrictToChangedFields(withJSONColumns(updateFieldMap(record), workdays, lines), changedFields));
        // The change carries the next revision and names the stored one as its base; the record
        // itself is saved with the revision it had.
        const auto change = makeLocalChange(SyncEntityType::invoiceSchedule, record.id, SyncOperation::update,
                                            nextRevision(record.revision), record.revision, changedFields, payload,
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    }
}

// The plan splits the user's fields in two. If billing day and active were edited and the row's
// billing day has changed since `started`, active is written, the user's billing day is set aside,
// and the outcome is changedElsewhere naming billing day. With no such field the outcome is
// written, or unchanged when nothing is left to write.
FieldEditOutcome ScheduleRepository::writeScheduleEdit(const InvoiceScheduleRecord& started,
                                                       const InvoiceScheduleRecord& edited,
                                                       const std::vector<std::string>& changedFields,
                                                       bool keepLocal) const {
    using Kind = FieldEditOutcome::Kind;
    const auto columns = jsonColumnsOf(edited, changedFields);
    const std::string now = nowStamp(*clock_);
    return database_.write([&](DatabaseConnection& db) -> FieldEditOutcome {
        const auto stored =
            db.fetchRecord<InvoiceScheduleRecord>("SELECT * FROM invoice_schedule WHERE id = ?", {edited.id});
        // The row is fetched directly here, not through fetchStoredRecord, so a missing schedule
        // is an outcome for the editor and not an exception; a deleted one counts the same.
        if (!stored || stored->deletedAt) return {Kind::gone, {}};
        auto plan = planFieldEditIn(db, SyncEntityType::invoiceSchedule, started, *stored, edited, changedFields,
                                    keepLocal,
                                    RefusedChangeRepository::keptFieldsIn(db, SyncEntityType::invoiceSchedule, edited.id));
        if (!plan.changedElsewhere.empty()) {
            // Nothing is written over the other version, and the user's values of
            // the fields changed elsewhere are kept beside it; the rest is written.
            const auto& kept = plan.changedElsewhere;
            // This record only supplies the payload of the kept fields and is not saved.
            const auto record = applyChangedFields(*stored, edited, kept, {"organizationId"});
            // With every edited field changed elsewhere there is nothing to write, and neither the
            // row nor the outbox is touched.
            if (!plan.write.empty()) updateScheduleIn(db, edited, plan.write, columns.first, columns.second, now);
            RefusedChangeRepository::keepEditIn(
                db, SyncEntityType::invoiceSchedule, edited.id, kept,
                JSONValue(compactPayload(restrictToChangedFields(
                    withJSONColumns(updateFieldMap(record), columns.first, columns.second), kept))),
                stored->revision, *clock_);
            // `kept` refers to this same vector, so it may be moved out only after keepEditIn has
            // used it.
            return {Kind::changedElsewhere, std::move(plan.changedElsewhere)};
        }
        // Without this return an edit that changes nothing would still stamp the row and queue an
        // update with no fields.
        if (plan.write.empty()) return {Kind::unchanged, {}};
        updateScheduleIn(db, edited, plan.write, columns.first, columns.second, now);
        return {Kind::written, std::move(plan.write)};
    });
}

// Only the id is taken from `schedule`. The row stays in the table with deletedAt set, which takes
// it out of the observed lists while fetchSchedule still finds it. The queued change has neither
// payload nor field names.
void ScheduleRepository::deleteSchedule(const InvoiceScheduleRecord& schedule) const {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        auto record = fetchStoredRecord<InvoiceScheduleRecord>(db, schedule.id);
        record.deletedAt = now;
        record.localModifiedAt = now;
        record.syncState = std::string(kTombstoned);
        const auto change = makeLocalChange(SyncEntityType::invoiceSchedule, record.id, SyncOperation::delete_,
                                            nextRevision(record.revision), record.revision, std::nullopt, {},
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

}  // namespace brevanto
