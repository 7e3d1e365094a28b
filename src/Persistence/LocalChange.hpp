#pragma once
// The outbox change a repository write queues. enqueueLocalChange turns this
// value into the wire's PushChange and hands it to enqueueOutboxChange on the
// caller's write.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

class DatabaseConnection;

// Field for field the PushChange of the sync wire.
struct LocalChange {
    SyncEntityType entityType{};
    std::string entityId;
    SyncOperation operation{};
    std::int64_t clientRevision = 0;
    std::optional<std::int64_t> baseServerRevision;
    std::optional<std::vector<std::string>> changedFields;
    JSONValue payload;
    std::string clientTimestamp;
    std::string idempotencyKey;

    bool operator==(const LocalChange&) const = default;
};

// A complete change with a fresh client timestamp (UTC, milliseconds, "Z") and
// a new idempotency key (lower-case UUID).
LocalChange makeLocalChange(SyncEntityType entityType, std::string entityId, SyncOperation operation,
                            std::int64_t clientRevision, std::optional<std::int64_t> baseServerRevision,
                            std::optional<std::vector<std::string>> changedFields, JSONValue::Object payload,
                            const Clock& clock);

// enqueueOutboxChange of the same change on the caller's open write `db`:
// throws what it throws (JSONEncodingError, DatabaseError, std::logic_error
// outside a transaction), which aborts the caller's write.
void enqueueLocalChange(const LocalChange& change, DatabaseConnection& db, const Clock& clock);

}  // namespace brevanto
