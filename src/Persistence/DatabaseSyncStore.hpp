#pragma once
// The sync engine's way into the local database: the outbox (outbox_change),
// the push results on the entity rows, the application of pulled pages and the
// pull cursor (sync_cursor).
//
// Repositories queue their outbox rows inside their own write, so that a record
// and its outbox row commit or roll back together:
//
//   database.write([&](DatabaseConnection& db) {
//       customer.save(db);
//       enqueueOutboxChange(change, db);
//   });
//
// Every SQL statement is fixed text, or is assembled only from the fixed entity
// mapping below (table and column names); every value is a bound argument.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseValue.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncStore.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

class DatabaseConnection;

// Writes one outbox row for `change` on the caller's open write transaction
// `db` (the connection handed to AppDatabase::write); opens no transaction of
// its own and adds nothing to the change but the row's created_at (`clock`'s
// now, UTC with milliseconds). A row with the same idempotency key is
// replaced, so queueing a key again starts it afresh (attempts 0, no error).
// Then settles the record's sync state (settleLocalSyncStateIn); a delete
// lets the record's kept changes go with it.
// Throws JSONEncodingError when the payload cannot be written as JSON,
// DatabaseError for a failed statement, and std::logic_error when `db` is not
// inside a transaction; each aborts the caller's write.
void enqueueOutboxChange(const PushChange& change, DatabaseConnection& db,
                         const Clock& clock = SystemClock::shared());

// A record's local sync state (the table at the top of DatabaseSyncStore.cpp
// lists the states and the roads between them), on the caller's write.
//
// True when an outbox entry of the record waits: its row holds local values
// that a pull does not write over.
bool holdsLocalValuesIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);
// True when the server deleted the record at or after the revision its row
// holds (the row stays only while an edit of it is kept).
bool deletedOnServerIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);
// Sets the row's sync_state and last_sync_error from what waits for it: a
// kept change makes it "conflict" with that change's reason; else a queued
// change makes it "localOnly" (its create waits), "tombstoned" (deleted
// here) or "pendingUpload", or "conflict" when a pull passed over a newer
// server version meanwhile; else values let go and waiting for the server's
// version keep it "pendingUpload"; else it is "synced". The one writer of
// those two columns but for the pull's upsert of a row holding nothing
// local; every road ends here. With `acceptedRevision` (the server accepted
// a change of the record) the row takes that revision in the same write.
void settleLocalSyncStateIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                            std::optional<std::int64_t> acceptedRevision = std::nullopt);
// The user keeps their values over a server version a pull passed while
// they waited: that version is settled (the row takes the version the
// server builds on it once the kept values are accepted), and the row is no
// longer a conflict for it. Before the kept values are queued.
void chooseLocalValuesOverPassedVersionIn(DatabaseConnection& db, SyncEntityType entityType,
                                          const std::string& entityId);
// The row's own values of `letGoFields` were let go: it keeps showing them,
// as waiting, until the server's version at its revision or later lands (a
// let-go field that version leaves out is one the server holds empty; a field
// not let go that it leaves out keeps its value). With no newer version
// known, the server's values the row held at its first local edit are put
// back in the let-go fields at once, and nothing is pulled for it; only a row
// without those values (edited before they were kept) is pulled for again.
void awaitServerVersionIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                          const std::vector<std::string>& letGoFields);

// Asks for the server's version of one record again, on the caller's write:
// the record's local change of `fields` was set aside (or left over), and the
// row is to show what the server holds of it even at the revision it already
// knows. With no newer version known, the server's values the row held at its
// first edit are that version and nothing is pulled for it; otherwise the
// coming pull starts again from the beginning.
void fetchServerVersionAgain(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                             const std::vector<std::string>& fields);

// Where one entity type lives: its table and the ordered (payload key, column)
// pairs, every column being the key in snake case.
struct EntityMapping {
    struct Column {
        std::string json;
        std::string column;
        bool operator==(const Column&) const = default;
    };

    std::string table;
    std::vector<Column> columns;
    // False for the fourteen server-owned tables, which the device never edits.
    bool editable = false;
};

class DatabaseSyncStore final : public SyncStore {
public:
    explicit DatabaseSyncStore(AppDatabase database, const Clock& clock = SystemClock::shared());
    ~DatabaseSyncStore() override;

    const AppDatabase& database() const { return database_; }

    // Outbox.
    std::vector<PushChange> pendingChanges(std::int64_t limit) override;
    void removeOutboxChange(const std::vector<std::string>& idempotencyKeys) override;
    void recordOutboxFailure(const std::vector<std::string>& idempotencyKeys, const std::string& error) override;
    std::int64_t pendingChangeCount() override;
    // The same row as enqueueOutboxChange, in a write of its own.
    void enqueue(const PushChange& change);
    // An outbox row that holds no change of an editable record (outboxChangeOf)
    // is never sent: pendingChanges sets it aside, its columns as they were
    // stored, and the rest of the outbox goes on. The record it names takes the
    // server's version again.
    struct SetAsideChange {
        std::string entityType;  // as stored; not necessarily a kind this client knows
        std::string entityId;
        std::string operation;
        std::string reason;      // why it could not be read
        std::string setAsideAt;
        bool operator==(const SetAsideChange&) const = default;
    };
    // The rows set aside so far, oldest first.
    std::vector<SetAsideChange> setAsideChanges() const;

    // Push results.
    void markAccepted(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision) override;
    void markConflict(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision,
                      const std::optional<std::string>& message) override;
    // One write for the whole reply. The changes it refuses are kept (the
    // user's values and the server's message) in refused_change, beside the
    // row marked as a conflict, until the user applies them again or lets
    // them go (RefusedChangeRepository).
    void applyPushOutcome(const PushOutcome& outcome) override;
    std::int64_t conflictCount() override;
    // A database failure in words: a full disk, a file that may not be
    // written, in use, unreadable or damaged.
    std::optional<std::string> userSentence(const std::exception& failure) const override;

    // Pull application: one write per page (or per group of pages) together
    // with the cursor; a change that fails is skipped and logged, the rest of
    // the page lands.
    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& nextCursor) override;
    // Several pages in one write with the last page's cursor, as if applied
    // one after the other: a commit (the log synced to the disk) for several
    // pages rather than one each. Nothing of them lands when the write fails.
    void applyPulledPages(const std::vector<PullResponse>& pages) override;
    // The pages one write takes at most: a first sync commits once for this
    // many pages, and other writes wait at most that long for a turn.
    static constexpr std::size_t kPulledPagesPerWrite = 4;
    std::size_t pulledPagesPerWrite() const override { return kPulledPagesPerWrite; }

    // Cursor.
    std::optional<std::string> currentCursor() override;
    void ensureCursorCoverage(const std::vector<SyncEntityType>& entityTypes) override;

    // The fixed mapping, built once per process: one entry per entity type, in
    // the order customer, contact, draftInvoice, invoiceLine, creditNote, ...
    static const std::vector<std::pair<SyncEntityType, EntityMapping>>& entityMappings();
    static const EntityMapping* mapping(SyncEntityType entityType);
    // Every entity type with a mapping, in declaration order.
    static std::vector<SyncEntityType> supportedEntityTypes();
    // The fourteen tables that pulls overwrite without a conflict check and
    // that push results never mark as conflicts.
    static const std::set<std::string, std::less<>>& serverOwnedTables();
    static bool isServerOwnedTable(std::string_view table);

    // The value bound for one column: text as text, an integral number within
    // the signed 64-bit range as INTEGER, any other number as REAL, a Boolean
    // as 1 or 0, an array or object as its compact JSON text, null as NULL.
    static DatabaseValue databaseValue(const JSONValue& value);

    // The coverage text of a set of entity types: raw values, duplicates
    // collapsed, sorted by character code, joined by ",".
    static std::string coverageText(const std::vector<SyncEntityType>& entityTypes);

private:
    // One pulled page: its changes and the cursor after it.
    struct PulledPage {
        const std::vector<PullChange>* changes;
        const std::string* nextCursor;
    };
    // The pages, in order, each with its cursor (the last one's is stored),
    // in one write.
    void applyInOneWrite(const std::vector<PulledPage>& pages);

    AppDatabase database_;
    const Clock* clock_;
    // The coverage text of the last coverage check: the kinds the coming
    // pulls ask for, stored with the cursor row when a page creates it.
    mutable std::mutex coverageMutex_;
    std::optional<std::string> requestedCoverage_;

public:
    struct PullStatements;

private:
    // Used under the database's write lock only.
    std::unique_ptr<PullStatements> pullStatements_;
};

}  // namespace brevanto
