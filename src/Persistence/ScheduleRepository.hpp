#pragma once
// The recurring invoice schedules (table invoice_schedule): live lists for the
// schedule screens and the three local-first edits, each one write that saves
// the row and queues its outbox change together.
//
// Updates and deletes start from the row as stored inside the write, not from
// the caller's copy: only the changed fields are taken from the copy, and the
// revision and sync state come from the stored row, so a pull that landed
// after the screen read the schedule is not undone. A schedule that is no
// longer stored fails with RecordGoneError (Persistence/RepositorySupport.hpp).
//
// The workdays and lines columns hold JSON texts; see
// Persistence/ScheduleRepositoryTexts.hpp. Every call blocks on the database;
// run it off the main thread.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/FieldEdit.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

class DatabaseConnection;

struct WorkdayConfig;
struct ScheduleLinePayload;

// An update names "workdays" or "lines" while its text does not decode.
// Thrown before the write, so neither the row nor the outbox changes.
class ScheduleRepositoryError : public std::invalid_argument {
public:
    enum class Case { invalidWorkdays, invalidLines };
    explicit ScheduleRepositoryError(Case errorCase);
    Case errorCase() const { return case_; }
    bool operator==(const ScheduleRepositoryError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

class ScheduleRepository {
public:
    // A schedule not stored yet, with the values a new one starts from: the
    // caller sets what the user chose and hands it to createSchedule.
    static InvoiceScheduleRecord newSchedule();

    explicit ScheduleRepository(AppDatabase database, const Clock& clock = SystemClock::shared());
    const AppDatabase& database() const { return database_; }

    // Schedules that are not deleted: active ones first, then by frequency
    // text and billing day.
    DatabaseObservation<std::vector<InvoiceScheduleRecord>> observeSchedules() const;
    // Active schedules that are not deleted, by frequency, day and time.
    DatabaseObservation<std::vector<InvoiceScheduleRecord>> observeActiveSchedules() const;
    // One schedule; absent while it is deleted or has no row.
    DatabaseObservation<std::optional<InvoiceScheduleRecord>> observeSchedule(const std::string& id) const;
    // One schedule, deleted ones included.
    std::optional<InvoiceScheduleRecord> fetchSchedule(const std::string& id) const;

    // Stores `values` (its synced fields as given, the repository does not
    // interpret them) as a new localOnly schedule at revision 1 with its create
    // change (20 keys, absent optionals left out), under a new id.
    InvoiceScheduleRecord createSchedule(const InvoiceScheduleRecord& values, const WorkdayConfig& workdays,
                                         const std::vector<ScheduleLinePayload>& lines) const;
    // Applies the fields named in `changedFields` (JSON keys) of `edited` to
    // the stored row and queues an update with exactly those of the 19 update
    // keys that have a value. Throws ScheduleRepositoryError when "workdays"
    // (checked first) or "lines" is named and the copy's text does not decode.
    void updateSchedule(const InvoiceScheduleRecord& edited, const std::vector<std::string>& changedFields) const;
    // An editor's write: of `changedFields` (the fields the user changed),
    // those the stored row does not hold yet are written as updateSchedule
    // would. One the row changed since `started` (each field's base in the
    // editor) is not written over unless `keepLocal` (the user chose their
    // own values): the user's value of it is kept with the schedule as a
    // conflict, the outcome names it, and the other fields are written (the
    // rule of the other editors, planFieldEditIn).
    FieldEditOutcome writeScheduleEdit(const InvoiceScheduleRecord& started, const InvoiceScheduleRecord& edited,
                                       const std::vector<std::string>& changedFields, bool keepLocal = false) const;
    // Tombstones the stored row and queues its delete.
    void deleteSchedule(const InvoiceScheduleRecord& schedule) const;

private:
    void updateScheduleIn(DatabaseConnection& db, const InvoiceScheduleRecord& edited,
                          const std::vector<std::string>& changedFields, const std::optional<JSONValue>& workdays,
                          const std::optional<JSONValue>& lines, const std::string& now) const;

    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
