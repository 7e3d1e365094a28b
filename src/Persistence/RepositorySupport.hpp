#pragma once
// What the local-first repositories share: the text forms of "now" and
// "today", the sync-state rule of a local edit, building an outbox change, and
// saving an edit against the stored row rather than the caller's copy. The
// outbox change itself is a PushChange (Persistence/PushChange.hpp).
//
// An update or delete always starts from the row as it is stored inside the
// write (a pull may have changed or removed it since the screen read it):
//
//   db.write([&](DatabaseConnection& c) {
//       auto row = applyChangedFields(fetchStoredRecord<CustomerRecord>(c, edited.id), edited, changed);
//       row.syncState = pendingSyncState(row.syncState);
//       row.save(c);
//       enqueueOutboxChange(makeLocalChange(...), c, clock);
//   });
#include "Persistence/FieldEdit.hpp"
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/OwnValues.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// A complete outbox change of a local edit, with a fresh client timestamp
// (UTC, milliseconds, "Z") and a new idempotency key (lower-case UUID). The
// write queues it with enqueueOutboxChange.
PushChange makeLocalChange(SyncEntityType entityType, std::string entityId, SyncOperation operation,
                           std::int64_t clientRevision, std::optional<std::int64_t> baseServerRevision,
                           std::optional<std::vector<std::string>> changedFields, JSONValue::Object payload,
                           const Clock& clock);

// An update or delete of a row that is no longer stored (a pull removed it, or
// it never existed). Nothing was written.
class RecordGoneError : public std::runtime_error {
public:
    RecordGoneError(std::string table, std::string id);
    const std::string& table() const { return table_; }
    const std::string& id() const { return id_; }

private:
    std::string table_;
    std::string id_;
};

// The current instant, UTC with milliseconds and "Z": 2025-03-14T09:26:53.589Z.
std::string nowStamp(const Clock& clock);
// Today's calendar day in Europe/Amsterdam, "yyyy-MM-dd", whatever the zone of
// the machine.
std::string amsterdamToday(const Clock& clock);

// The state of a locally edited row: "localOnly" stays, anything else becomes
// "pendingUpload".
std::string pendingSyncState(std::string_view current);

// Puts the payload's values on the row `entityId` of `mapping`'s table, column
// by column (the mapping's columns, never `id`), on the caller's write. The
// change the caller queues with it settles the row's state
// (settleLocalSyncStateIn).
void writePayloadOnRow(DatabaseConnection& db, const EntityMapping& mapping, const std::string& entityId,
                       const JSONValue::Object& payload);

// A record's changes made one: the later value of a field wins (a field a
// later change names without a value is left out again), a delete among them
// deletes the record and sends no values, a first change that creates the
// record keeps it a create. Bookkeeping keys are never taken. "Lokale versie
// behouden", an invoice's keepLocalChanges and the set-aside resend send a
// record's changes as one change through this.
struct FoldedChange {
    bool creates = false;  // the first change creates the record
    bool deletes = false;  // a change deletes it
    JSONValue::Object payload;  // empty when it deletes
    // Every field the changes touched, in the order first touched; empty when it deletes.
    std::vector<std::string> fields;
    // The base revision of the first change that builds on one.
    std::optional<std::int64_t> base;
};
FoldedChange foldChanges(const std::vector<PushChange>& changes);

// The record's queued changes, oldest first, as they stand in the outbox.
std::vector<PushChange> queuedChangesOf(DatabaseConnection& db, SyncEntityType entityType,
                                        const std::string& entityId);
// The same, taken out of the outbox on the
// caller's write, for the one change that replaces them. A record whose
// create still waits keeps its changes queued (nothing is taken): it is not
// on the server yet, and its later changes go out after it.
std::vector<PushChange> takeQueuedChanges(DatabaseConnection& db, SyncEntityType entityType,
                                          const std::string& entityId);

// revision + 1; throws ArithmeticOverflowError at the end of the 64-bit range.
std::int64_t nextRevision(std::int64_t revision);

// Keys of the sync bookkeeping and timestamps that only the repositories and
// the sync store write: id, createdAt, updatedAt, deletedAt, revision,
// syncState, serverModifiedAt, localModifiedAt, lastSyncError.
bool isBookkeepingKey(std::string_view key);

// The stored row with this id, read on the caller's transaction; throws
// RecordGoneError when there is none or it was deleted (a tombstone stays
// deleted: no later edit brings it back to "pendingUpload").
template <typename R>
R fetchStoredRecord(DatabaseConnection& db, const std::string& id) {
    auto stored = db.fetchRecord<R>("SELECT * FROM " + std::string(R::databaseTableName) + " WHERE id = ?", {id});
    if (!stored) throw RecordGoneError(std::string(R::databaseTableName), id);
    if constexpr (requires { stored->deletedAt.has_value(); }) {
        if (stored->deletedAt.has_value()) throw RecordGoneError(std::string(R::databaseTableName), id);
    }
    return std::move(*stored);
}

// `stored` with the fields that `changedFields` names (by record key, which is
// the JSON key) taken from `edited`. Bookkeeping keys and the keys in `fixed`
// are never taken from the caller's copy.
template <typename R>
R applyChangedFields(R stored, const R& edited, const std::vector<std::string>& changedFields,
                     std::initializer_list<std::string_view> fixed = {}) {
    auto named = [&](std::string_view key) {
        if (isBookkeepingKey(key)) return false;
        if (std::find(fixed.begin(), fixed.end(), key) != fixed.end()) return false;
        return std::find(changedFields.begin(), changedFields.end(), key) != changedFields.end();
    };
    std::apply(
        [&](const auto&... f) {
            ((named(f.key) ? void(stored.*(f.member) = edited.*(f.member)) : void()), ...);
        },
        R::recordFields());
    return stored;
}

// The keys among `keys` whose values differ between `a` and `b`, in the
// order of `keys`.
template <typename R>
std::vector<std::string> differingFields(const R& a, const R& b, const std::vector<std::string>& keys) {
    std::vector<std::string> differing;
    for (const auto& key : keys) {
        bool differs = false;
        std::apply([&](const auto&... f) { ((f.key == key ? void(differs = !(a.*(f.member) == b.*(f.member))) : void()), ...); },
                   R::recordFields());
        if (differs) differing.push_back(key);
    }
    return differing;
}

// What an editor's write of the fields it showed comes to: `started` is the
// record as the editor showed it when the user began, `stored` the row as the
// write finds it, `edited` what the user left. A field the user left as it
// started is not written (so a value that came from elsewhere meanwhile
// stays), nor is one the row holds already; one the user changed while the
// row changed too is a conflict of that field.
struct FieldEditPlan {
    std::vector<std::string> write;
    std::vector<std::string> changedElsewhere;
};

// With `keepLocal` (the user chose their version of the conflict) a field
// the user changed is written whatever the row holds.
template <typename R>
FieldEditPlan planFieldEdit(const R& started, const R& stored, const R& edited, const std::vector<std::string>& keys,
                            bool keepLocal = false) {
    FieldEditPlan plan;
    for (const auto& key : keys) {
        if (differingFields(started, edited, {key}).empty()) continue;
        if (differingFields(stored, edited, {key}).empty()) continue;
        if (keepLocal || differingFields(stored, started, {key}).empty()) plan.write.push_back(key);
        else plan.changedElsewhere.push_back(key);
    }
    return plan;
}

// While a kept change of the record holds a field (a conflict the user has
// not settled), an editor's new value of it is not written either: it joins
// the kept change, so that the user's choice settles the newest value.
inline void holdKeptFields(FieldEditPlan& plan, const std::vector<std::string>& kept) {
    if (kept.empty()) return;
    const auto held = [&](const std::string& key) { return std::find(kept.begin(), kept.end(), key) != kept.end(); };
    for (const auto& key : plan.write) {
        if (held(key)) plan.changedElsewhere.push_back(key);
    }
    std::erase_if(plan.write, held);
}


// A field whose row holds a value this device wrote itself (another of its
// editors of the record wrote it: the panel beside the page, the page's own
// text editor), whether its change still waits, was pushed or was accepted,
// did not change elsewhere: the device's editors of one record never
// conflict with each other, and the later edit is written.
template <typename R>
void passOwnValues(FieldEditPlan& plan, DatabaseConnection& db, SyncEntityType entityType, const R& stored) {
    if (plan.changedElsewhere.empty()) return;
    const FoldedChange queued = foldChanges(queuedChangesOf(db, entityType, stored.id));
    if (queued.deletes) return;
    const FieldMap values = updateFieldMap(stored);
    const auto queuedHere = [&](const std::string& key) {
        if (std::find(queued.fields.begin(), queued.fields.end(), key) == queued.fields.end()) return false;
        const auto sent = queued.payload.find(key);
        const auto held = values.find(key);
        const bool holds = held != values.end() && held->second.has_value();
        if (sent == queued.payload.end()) return !holds;
        return holds && *held->second == sent->second;
    };
    const auto own = [&](const std::string& key) {
        return queuedHere(key) || holdsOwnValueIn(db, entityType, stored.id, key);
    };
    for (const auto& key : plan.changedElsewhere) {
        if (own(key)) plan.write.push_back(key);
    }
    std::erase_if(plan.changedElsewhere, own);
}

// An editor's write, decided on the caller's write: planFieldEdit, a value
// of this device's own passed (passOwnValues), a field a kept change holds
// joining it (holdKeptFields). Without `keepLocal` the values the fields to
// write hold now are remembered as the base this device's edit was made
// over: should the server refuse the change, a field whose server value is
// still that base was changed by nobody else.
template <typename R>
FieldEditPlan planFieldEditIn(DatabaseConnection& db, SyncEntityType entityType, const R& started, const R& stored,
                              const R& edited, const std::vector<std::string>& keys, bool keepLocal,
                              const std::vector<std::string>& kept) {
    auto plan = planFieldEdit(started, stored, edited, keys, keepLocal);
    if (keepLocal) return plan;
    passOwnValues(plan, db, entityType, stored);
    holdKeptFields(plan, kept);
    rememberEditBaseIn(db, entityType, stored.id, plan.write);
    return plan;
}

}  // namespace brevanto
