#pragma once
// Local changes the server refused as conflicts (table refused_change). The
// sync store keeps them when the reply refuses them, with the server's
// revision and message; the row itself takes the server's version with the
// next pull and stays marked as a conflict until the user chooses: apply the
// kept values again (one new change, based on the newest revision known) or
// let them go (the server's version comes). The invoice repository's keep
// and discard take the same two roads.
//
// Every call blocks on the database; run it off the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

class DatabaseConnection;

struct RefusedChange {
    std::string idempotencyKey;
    SyncEntityType entityType{};
    std::string entityId;
    SyncOperation operation{};
    std::vector<std::string> changedFields;  // empty for a whole record
    JSONValue payload;
    std::string queuedAt;
    std::int64_t serverRevision = 0;
    std::string message;
};

class RefusedChangeRepository {
public:
    explicit RefusedChangeRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    // Every kept change, oldest first.
    std::vector<RefusedChange> all() const;
    // The kept changes of one record, oldest first.
    std::vector<RefusedChange> of(SyncEntityType entityType, const std::string& entityId) const;

    enum class Outcome { queued, nothingKept, recordGone };
    // "Lokale versie behouden": puts the kept values on the row again and
    // queues them, with the record's changes queued since, as one change
    // based on the newest revision known of the record, in one write; the
    // kept changes leave, so the record settles once the server takes it. A
    // record no longer stored keeps its changes (recordGone).
    Outcome applyAgain(SyncEntityType entityType, const std::string& entityId);
    // "Serverversie laden": lets the kept changes and every queued change of
    // the record go; the row is synced and the next pull brings the server's
    // version onto the row.
    void drop(SyncEntityType entityType, const std::string& entityId);

    // The same, on the caller's write (the invoice repository's keep and
    // discard go through them).
    static Outcome applyAgainIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                                const Clock& clock);
    static void dropIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);

private:
    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
