/*
 * Builds the value that describes one local edit and later copies it into a PushChange for the
 * outbox. The timestamp and the idempotency key are set when the value is built, not when it is
 * queued, so queuing it carries the identity it was given at the start.
 */
#include "Persistence/LocalChange.hpp"

#include "Persistence/DatabaseSyncStore.hpp"
#include "Support/Calendar.hpp"
#include "Support/UUID.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// Takes the id, field list and payload by value and moves them into the result, so a caller that
// passes temporaries pays for no deep copy. Each call draws a new key, so two calls with equal
// arguments still give two distinct changes.
LocalChange makeLocalChange(SyncEntityType entityType, std::string entityId, SyncOperation operation,
                            std::int64_t clientRevision, std::optional<std::int64_t> baseServerRevision,
                            std::optional<std::vector<std::string>> changedFields, JSONValue::Object payload,
                            const Clock& clock) {
    LocalChange change;
    change.entityType = entityType;
    change.entityId = std::move(entityId);
    change.operation = operation;
    change.clientRevision = clientRevision;
    // The base revision and the changed fields are passed on as given: nullopt stays distinct from
    // 0 and from an empty list.
    change.baseServerRevision = baseServerRevision;
    change.changedFields = std::move(changedFields);
    change.payload = JSONValue(std::move(payload));
    change.clientTimestamp = formatMoment(clock.now());
    change.idempotencyKey = makeUUID();
    return change;
}

// The fields are copied by hand, so a field added to LocalChange must be added here too, or the
// queued change silently keeps the default of PushChange. The clock goes on to
// enqueueOutboxChange; the change keeps its own clientTimestamp.
void enqueueLocalChange(const LocalChange& change, DatabaseConnection& db, const Clock& clock) {
    PushChange push;
    push.entityType = change.entityType;
    push.entityId = change.entityId;
    push.operation = change.operation;
    push.clientRevision = change.clientRevision;
    push.baseServerRevision = change.baseServerRevision;
    push.changedFields = change.changedFields;
    push.payload = change.payload;
    push.clientTimestamp = change.clientTimestamp;
    push.idempotencyKey = change.idempotencyKey;
    enqueueOutboxChange(push, db, clock);
}

}  // namespace brevanto
