#pragma once
// The changes a damaged database file still held for the server when it was
// set aside (its outbox): read from that file without changing it, and queued
// again in the fresh database as new local changes of the same records, for a
// session of the organisation and user the file belonged to.
//
//   const auto outbox = readSetAsideOutbox(setAsidePath);   // on a worker
//   if (outbox && outbox->owner == sessionOwner)
//       database.write([&](DatabaseConnection& db) { return requeueSetAsideChanges(db, outbox->changes, org, clock); });
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/DatabaseValue.hpp"
#include "Support/Clock.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

class DatabaseConnection;

struct SetAsideOutbox {
    std::optional<DatabaseOwner> owner;  // whose records the file held; nothing when that cannot be read
    std::vector<PushChange> changes;     // the changes that could be read, oldest first
    std::int64_t unreadable = 0;         // rows that could not be read or hold no change of an editable record
};

// The number of changes waiting in the outbox of the database file at `path`,
// read as readSetAsideOutbox reads; nothing when the file cannot be read.
std::optional<std::int64_t> countWaitingChanges(const std::filesystem::path& path);

// Reads the outbox of the database file at `path` read-only: the file and its
// companions are never written (a file without a write-ahead log is opened
// as immutable; one with a log is read from a private copy of both). Nothing
// when not even the outbox can be opened.
std::optional<SetAsideOutbox> readSetAsideOutbox(const std::filesystem::path& path);

// One outbox row as it is stored, column by column, whatever it holds.
struct StoredOutboxRow {
    DatabaseValue entityType, entityId, operation, clientRevision, baseServerRevision, changedFields, payload,
        clientTimestamp, idempotencyKey;
};

// An outbox row that holds no change of an editable record; what() says why.
class UnreadableChange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The change an outbox row holds, with only the fields an editor of its
// record sends (withEditorFields): the one rule of the push and of the resend
// of a set-aside file's changes. Throws UnreadableChange for a row that holds
// no change of an editable record (an unknown kind or operation, a record no
// editor of this device writes, no id, a payload or field list that is no
// JSON of its kind).
PushChange outboxChangeOf(const StoredOutboxRow& row);

// A stored list of payload keys (a JSON array of texts), by the same rule as
// an outbox row's changed_fields; nullopt where it holds no such list.
std::optional<std::vector<std::string>> decodeChangedFields(const std::string& text);

// `change` with only the fields an editor of its record sends for its
// operation: a create's or an update's own fields of the record (its pushed
// fields), never the organisation, a total the device works out, or a key no
// editor writes. A delete keeps no field; a record type without editors none.
PushChange withEditorFields(PushChange change);

struct RequeueOutcome {
    std::int64_t queued = 0;        // queued again as new changes
    std::int64_t alreadyThere = 0;  // the records hold them already (they had reached the server)
    std::int64_t recordGone = 0;    // changes of records that are no longer there
    std::int64_t unusable = 0;      // values that do not fit the record
    bool operator==(const RequeueOutcome&) const = default;
};

// Queues `changes` again on the caller's write, each with only the fields an
// editor sends (withEditorFields), the changes of one record together as one: an update or delete on the revision the change was made
// on (so that a record changed on the server since comes back as a
// conflict), a create as a create of a record that is not there yet (with
// `organizationId`, the session's, for the records that belong to one). A record that holds
// the changed values already is left as it is; an update or delete of a
// record no longer stored is not queued, as an editor's would not be.
// Throws DatabaseError for a failure of the database itself.
RequeueOutcome requeueSetAsideChanges(DatabaseConnection& db, const std::vector<PushChange>& changes,
                                      const std::string& organizationId, const Clock& clock);

}  // namespace brevanto
