#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/StorageFailure.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "Domain/ServerMessage.hpp"
#include "Persistence/BankRecords.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OwnValues.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/ProposalRecords.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Persistence/SetAsideChanges.hpp"
#include "Support/Calendar.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

namespace {

// ---------------------------------------------------------------------------
// The fixed entity mapping: per entity type its record, whose pulled fields
// (all but the local bookkeeping, see FieldSync) are the payload keys, in
// field order (also the column order of the pull's insert statements).

struct MappingSource {
    SyncEntityType type;
    std::string_view table;
    bool editable;
    const std::vector<std::string>* keys;
};

template <typename R>
MappingSource source(SyncEntityType type, bool editable) {
    return {type, R::databaseTableName, editable, &pulledKeys<R>()};
}

std::vector<MappingSource> mappingSources() {
    using T = SyncEntityType;
    return {
        source<CustomerRecord>(T::customer, true),
        source<ContactPersonRecord>(T::contact, true),
        source<DraftInvoiceRecord>(T::draftInvoice, true),
        source<InvoiceLineRecord>(T::invoiceLine, true),
        source<CreditNoteRecord>(T::creditNote, true),
        source<InvoicePaymentRecord>(T::invoicePayment, false),
        source<InvoiceReminderRecord>(T::invoiceReminder, false),
        source<InvoiceTemplateRecord>(T::invoiceTemplate, false),
        source<OrgSettingsRecord>(T::orgSettings, false),
        source<OrgVariableRecord>(T::orgVariable, false),
        source<EmailTemplateRecord>(T::emailTemplate, false),
        source<InvoiceScheduleRecord>(T::invoiceSchedule, true),
        source<AppNotificationRecord>(T::appNotification, false),
        source<IncomingInvoiceRecord>(T::incomingInvoice, false),
        source<MiraboRuleRecord>(T::miraboRule, false),
        source<ProposalRecord>(T::proposal, false),
        source<ProposalRecipientRecord>(T::proposalRecipient, false),
        source<ProposalShareLinkRecord>(T::proposalShareLink, false),
        source<BankAccountRecord>(T::bankAccount, false),
        source<BankTransactionRecord>(T::bankTransaction, false),
    };
}

// Identifiers are always quoted ("key" and "type" are SQL words). They come
// only from the fixed mapping, which holds no quote character.
std::string quotedIdentifier(std::string_view identifier) {
    std::string out;
    out.reserve(identifier.size() + 2);
    out.push_back('"');
    out.append(identifier);
    out.push_back('"');
    return out;
}

// "2026-03-01T09:15:00Z": UTC, whole seconds.
std::string momentWithoutFraction(TimePoint moment) {
    const std::string text = formatMoment(moment);  // yyyy-MM-ddTHH:mm:ss.SSSZ
    return text.substr(0, 19) + "Z";
}

std::string encodeChangedFields(const std::vector<std::string>& fields) {
    JSONValue::Array array;
    array.reserve(fields.size());
    for (const auto& field : fields) array.emplace_back(field);
    return JSONValue(std::move(array)).serialize();
}

void writeOutboxRow(const PushChange& change, DatabaseConnection& db, const std::string& createdAt) {
    // Encode first, so that an encoding failure writes nothing.
    const std::string payload = change.payload.serialize();
    const std::optional<std::string> changedFields =
        change.changedFields ? std::optional(encodeChangedFields(*change.changedFields)) : std::nullopt;
    db.execute(
        "INSERT OR REPLACE INTO outbox_change\n"
        "(idempotency_key, entity_type, entity_id, operation, client_revision,\n"
        " base_server_revision, changed_fields, payload, client_timestamp, created_at)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {change.idempotencyKey, raw(change.entityType), change.entityId, raw(change.operation), change.clientRevision,
         change.baseServerRevision, changedFields, payload, change.clientTimestamp, createdAt});
}

void requireTransaction(DatabaseConnection& db) {
    if (!db.isInsideTransaction()) {
        throw std::logic_error("enqueueOutboxChange must run inside the caller's write transaction");
    }
}

// ---------------------------------------------------------------------------
// Pull application.

// A change that cannot be applied; it is logged and skipped, the page goes on.
struct SkippedChange {
    std::string reason;
};

// Applies one change in a savepoint of its own on `db`: why it was left out
// (skipped, or a value the database refused), or nothing when it went in.
// Any other failure ends the write.
template <typename Apply>
std::optional<std::string> applyInSavepoint(DatabaseConnection& db, Apply apply) {
    try {
        db.inSavepoint([&](DatabaseConnection&) { apply(); });
        return std::nullopt;
    } catch (const SkippedChange& skip) {
        return skip.reason;
    } catch (const DatabaseError& error) {
        if (!error.isValueFailure()) throw;
        return error.sqliteMessage();
    }
}


// What a change failure in the one-statement attempt of a page leads to: the
// attempt is rolled back and the page applied again change by change.
struct PageNeedsSavepoints {};

// Pulled versions numbered below the rows they met are not followed (a pull
// over older pages, or a server that numbers a record lower again).
void logLowerRevisions(std::int64_t count) {
    if (count > 0)
        Log::info(LogCategory::sync, std::to_string(count) +
                                         " opgehaalde versies met een lager revisienummer dan de lokale rij overgeslagen.");
}

std::string skippedChangeLine(const PullChange& change, const std::string& reason) {
    return "Pulled change skipped: " + std::string(raw(change.entityType)) + " " + change.entityId + " (" +
           std::string(raw(change.operation)) + ", revision " + std::to_string(change.serverRevision) + "): " + reason;
}

// ---------------------------------------------------------------------------
// A record's local sync state.
//
// An editable row is in one of the states below. sync_state names it; the
// outbox (outbox_change), the kept changes (refused_change), the server
// versions a pull passed over (passed_server_version) and the deletions the
// server made (pulled_deletion) hold what it waits for.
//
//   state                              sync_state     outbox    kept  passed_server_version
//   synced                             synced         -         -     -
//   created here, not yet sent         localOnly      create..  -     -
//   edited here                        pendingUpload  update..  -     -
//   deleted here                       tombstoned     ..delete  -     -
//   deleted here, met a newer version  conflict       ..delete  -     newer than the row
//   deletion refused                   conflict       -         yes   any (the row deleted)
//   edit met a newer server version    conflict       yes       -     newer than the row
//   a choice waits (a kept change)     conflict       any       yes   any
//   deleted there while an edit waited conflict       -         yes   - (pulled_deletion at or above the row)
//   let go, the server's version due   pendingUpload  -         -     due, let_go (with the fields let go)
//   deleted on both sides              synced         -         -     - (a tombstone)
//
// Two rules hold every state together: a row holds local values (a pull does
// not write over it) exactly when an outbox entry of it waits
// (holdsLocalValues), and a choice waits exactly when a kept change of it is
// stored. Every road but the pull's upsert of a row holding nothing local
// ends in settleLocalSyncStateIn, the one writer of sync_state and
// last_sync_error, which reads the state from those tables:
//
//   road                          what it does
//   a local write                 queues its change (enqueueOutboxChange); a kept change stays a choice; a
//                                 local delete settles the kept changes of the record (they go with it)
//   push accepted                 the entry goes; the row takes the accepted revision
//   push refused                  the entry becomes a kept change; the server's version is due
//   pull above the row            taken unless the row holds local values (then passed over and remembered:
//                                 an edit meeting a newer version); a field it leaves out keeps its value, but
//                                 one kept or let go here, which the server holds empty
//   pull at the row's revision    taken when nothing of the row waits (the device's own accepted change comes
//                                 back with what the server stamped on it), or when that version is due
//   pull below the row            skipped (a record numbered lower again is logged)
//   pulled delete                 the row goes, unless an edit of it waits: then that edit is kept, and the
//                                 choice is to make the record again or to let it go with the record; over a
//                                 row deleted here the deletion is settled: what waited to delete it, or a
//                                 kept deletion, goes, and the tombstone is synced
//   keep ("Lokale versie behouden")  the kept values are queued again as one change; of a record the server
//                                 deleted, they are made again as a new record under an id of its own (no
//                                 server need take a deleted id back), what refers to it here following it,
//                                 and the old row is a settled tombstone
//   let go ("Serverversie laden", discard)  kept and queued changes go; a record the server never had keeps
//                                 its create; a row holding local values keeps showing them and waits for the
//                                 server's version (a deletion alone, with no newer version known, is back
//                                 as the server holds it); with no newer version known, the let-go fields
//                                 take the server's values kept at the row's first local edit
//                                 (kept_server_values) and nothing waits; a record deleted there goes
//   start of a pass               a local state with nothing queued and nothing due is settled, a conflict
//                                 with nothing to choose on keeps its values as a choice; a wait the last
//                                 pass's pull went over without the version settles on what the row shows;
//                                 a due version a pull passed over is applied, as pulled, by the coming pull

// The SQL form of holdsLocalValues for the row of `table` with entity type
// parameter `typeParameter`: an outbox entry of it waits. A synced row never
// has one (settleLocalSyncStateIn), so the pulled rows, nearly all synced, pay
// no outbox lookup.
std::string holdsLocalValuesCondition(const std::string& table, const std::string& typeParameter) {
    return "(" + table + ".sync_state IS NOT 'synced' AND EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = " +
           typeParameter + " AND o.entity_id = " + table + ".id))";
}

// What a row's local sync state is decided from: the row, its newest kept
// change, its queued changes and the server version it waits for, read in
// one statement. As made, nothing waits for the row.
struct LocalStateFacts {
    std::int64_t revision = 0;
    bool deleted = false;
    std::string state;
    std::optional<std::string> keptReason;
    bool queued = false;
    bool queuesCreate = false;
    struct Passed {
        std::int64_t serverRevision = 0;
        bool due = false;
        bool letGo = false;
    };
    std::optional<Passed> passed;
};

std::optional<LocalStateFacts> localStateFactsIn(DatabaseConnection& db, const std::string& table,
                                                 SyncEntityType entityType, const std::string& entityId) {
    const auto row = db.fetchOne(
        "SELECT r.revision, r.deleted_at IS NOT NULL AS deleted, r.sync_state,\n"
        "    (SELECT k.message FROM refused_change k WHERE k.entity_type = ?1 AND k.entity_id = ?2\n"
        "     ORDER BY k.queued_at DESC, k.rowid DESC LIMIT 1) AS kept_reason,\n"
        "    (SELECT MAX(o.operation = ?3) FROM outbox_change o WHERE o.entity_type = ?1 AND o.entity_id = ?2) AS queues_create,\n"
        "    p.server_revision AS passed_revision, p.due AS passed_due, p.let_go AS passed_let_go\n"
        "FROM " + table + " r LEFT JOIN passed_server_version p ON p.entity_type = ?1 AND p.entity_id = r.id\n"
        "WHERE r.id = ?2",
        {raw(entityType), entityId, raw(SyncOperation::create)});
    if (!row) return std::nullopt;
    LocalStateFacts facts;
    facts.revision = row->get<std::int64_t>("revision");
    facts.deleted = row->get<std::int64_t>("deleted") != 0;
    facts.state = row->get<std::optional<std::string>>("sync_state").value_or("");
    facts.keptReason = row->get<std::optional<std::string>>("kept_reason");
    const auto queuesCreate = row->get<std::optional<std::int64_t>>("queues_create");
    facts.queued = queuesCreate.has_value();
    facts.queuesCreate = queuesCreate.value_or(0) != 0;
    if (const auto passedRevision = row->get<std::optional<std::int64_t>>("passed_revision"))
        facts.passed = LocalStateFacts::Passed{*passedRevision, row->get<std::int64_t>("passed_due") != 0,
                                               row->get<std::int64_t>("passed_let_go") != 0};
    return facts;
}

// The one writer of sync_state and last_sync_error, from what `facts` read of
// the row (see settleLocalSyncStateIn below).
void settleLocalSyncStateIn(DatabaseConnection& db, const std::string& table, const std::string& entityId,
                            const LocalStateFacts& facts, std::optional<std::int64_t> acceptedRevision) {
    const auto revision = acceptedRevision.value_or(facts.revision);
    // The revision goes in the same statement as the state: an accepted change writes its row once.
    const DatabaseValue newRevision(acceptedRevision);
    const std::string& current = facts.state;

    // A choice waits: the newest kept change's reason is the row's.
    if (facts.keptReason) {
        db.execute("UPDATE " + table +
                       " SET sync_state = 'conflict', last_sync_error = ?, revision = COALESCE(?, revision)"
                       " WHERE id = ?",
                   {*facts.keptReason, newRevision, entityId});
        return;
    }
    if (facts.queued) {
        // An edit that met a newer server version keeps the reason it has.
        if (facts.passed && !facts.passed->due && facts.passed->serverRevision > revision) {
            db.execute("UPDATE " + table + " SET sync_state = 'conflict', revision = COALESCE(?, revision) WHERE id = ?",
                       {newRevision, entityId});
            return;
        }
        // A record made here stays "localOnly" until the server has it, also
        // once a choice on it is settled; any other edited row is
        // "pendingUpload". The reason of a failed attempt stays with it.
        const bool madeHere =
            current == raw(SyncState::localOnly) || (facts.queuesCreate && current == raw(SyncState::conflict));
        const SyncState state = facts.deleted ? SyncState::tombstoned
                                : madeHere    ? SyncState::localOnly
                                              : SyncState::pendingUpload;
        if (current == raw(SyncState::conflict))
            db.execute("UPDATE " + table +
                           " SET sync_state = ?, last_sync_error = NULL, revision = COALESCE(?, revision) WHERE id = ?",
                       {std::string(raw(state)), newRevision, entityId});
        else
            db.execute("UPDATE " + table + " SET sync_state = ?, revision = COALESCE(?, revision) WHERE id = ?",
                       {std::string(raw(state)), newRevision, entityId});
        return;
    }
    // Values let go wait for the server's version; they are not synced yet.
    const bool waits = facts.passed && facts.passed->due && facts.passed->letGo;
    db.execute("UPDATE " + table +
                   " SET sync_state = ?, last_sync_error = NULL, revision = COALESCE(?, revision) WHERE id = ?",
               {std::string(raw(waits ? SyncState::pendingUpload : SyncState::synced)), newRevision, entityId});
}

// --- Server versions a pull passed over --------------------------------------

// A pull that meets a row holding local edits leaves the row as it is and
// remembers the server's version it passed over, as pulled, with the cursor
// its page began at; once the edits are let go (or settled by the server),
// the row is to take the server's version (due): the coming pull applies the
// version kept (replay) and goes on from where it stands. A version due that
// no pull kept (one at the row's own revision, or passed before versions were
// kept) makes the pull go over the pages from that cursor again (rewind), or
// from the beginning when no page is known.

// The statement that remembers, for a row of `table` holding local values, the
// server version a page passed over: arguments entity type, id, the
// version's revision, the cursor the page began at and the change as pulled
// (the newest one passed is kept). A row without local edits, or holding a
// newer revision, leaves nothing.
std::string rememberPassedVersionStatement(const std::string& table) {
    return "INSERT INTO passed_server_version\n"
           "(entity_type, entity_id, server_revision, from_cursor, cursor_order, rewind, due, server_change)\n"
           "SELECT ?1, " + table + ".id, ?3, ?4, (SELECT COALESCE(MAX(cursor_order), 0) + 1 FROM passed_server_version), 1, 0, ?5\n"
           "FROM " + table + " WHERE " + table + ".id = ?2 AND " + table + ".revision <= ?3\n"
           "AND " + holdsLocalValuesCondition(table, "?1") + "\n"
           "ON CONFLICT(entity_type, entity_id) DO UPDATE SET\n"
           "    server_change = CASE WHEN excluded.server_revision >= server_revision THEN excluded.server_change\n"
           "                         ELSE server_change END,\n"
           "    server_revision = max(server_revision, excluded.server_revision),\n"
           "    from_cursor = CASE WHEN rewind = 1 THEN from_cursor ELSE excluded.from_cursor END,\n"
           "    cursor_order = CASE WHEN rewind = 1 THEN cursor_order ELSE excluded.cursor_order END,\n"
           "    rewind = 1, due = 0";
}

// The row is to take the server's version at `serverRevision` or later, also
// at the revision it holds. `mayBePassed`: that version may lie behind the
// cursor; when no pull remembered passing it, the pull then starts from the
// beginning.
// `letGo`: the row's own values were let go, and it shows them as waiting
// until that version lands.
void wantServerVersion(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                       std::int64_t serverRevision, bool mayBePassed, bool letGo = false,
                       const std::vector<std::string>& letGoFields = {}) {
    if (letGo) {
        // The fields let go, with those let go before that the version has not settled yet.
        std::vector<std::string> fields;
        if (const auto stored = db.fetchValue<std::string>(
                "SELECT let_go_fields FROM passed_server_version WHERE entity_type = ? AND entity_id = ?",
                {raw(entityType), entityId}))
            fields = decodeChangedFields(*stored).value_or(std::vector<std::string>{});
        for (const auto& field : letGoFields)
            if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
        db.execute(
            "INSERT INTO passed_server_version\n"
            "(entity_type, entity_id, server_revision, from_cursor, cursor_order, rewind, due, let_go, let_go_fields)\n"
            "VALUES (?, ?, ?, NULL, (SELECT COALESCE(MAX(cursor_order), 0) + 1 FROM passed_server_version), ?, 1, 1, ?)\n"
            "ON CONFLICT(entity_type, entity_id) DO UPDATE SET\n"
            "    server_revision = max(server_revision, excluded.server_revision), due = 1, let_go = 1,\n"
            "    let_go_fields = excluded.let_go_fields",
            {raw(entityType), entityId, serverRevision, std::int64_t{mayBePassed ? 1 : 0}, encodeChangedFields(fields)});
        return;
    }
    db.execute(
        "INSERT INTO passed_server_version\n"
        "(entity_type, entity_id, server_revision, from_cursor, cursor_order, rewind, due, let_go)\n"
        "VALUES (?, ?, ?, NULL, (SELECT COALESCE(MAX(cursor_order), 0) + 1 FROM passed_server_version), ?, 1, ?)\n"
        "ON CONFLICT(entity_type, entity_id) DO UPDATE SET\n"
        "    server_revision = max(server_revision, excluded.server_revision), due = 1,\n"
        "    let_go = max(let_go, excluded.let_go)",
        {raw(entityType), entityId, serverRevision, std::int64_t{mayBePassed ? 1 : 0}, std::int64_t{letGo ? 1 : 0}});
}

// A due version that a pull passed over and kept as pulled is applied from
// there by the coming pull (replay), which goes on from where it stands. For
// any other, the coming pull starts again at the earliest place where a due
// version was passed over (once for each), or at the beginning when that
// place is not known. A cursor already cleared stays so.
void rewindForDueVersions(DatabaseConnection& db) {
    // Nearly every pass has none.
    if (db.fetchValue<std::int64_t>("SELECT EXISTS (SELECT 1 FROM passed_server_version WHERE due = 1 AND rewind = 1)")
            .value_or(0) == 0)
        return;
    db.execute("UPDATE passed_server_version SET replay = 1, rewind = 0\n"
               "WHERE due = 1 AND rewind = 1 AND server_change IS NOT NULL");
    const auto due = db.fetchOne(
        "SELECT from_cursor FROM passed_server_version WHERE due = 1 AND rewind = 1\n"
        "ORDER BY from_cursor IS NOT NULL, cursor_order LIMIT 1");
    if (!due) return;
    const auto cursor = due->get<std::optional<std::string>>("from_cursor");
    db.execute("UPDATE passed_server_version SET rewind = 0 WHERE due = 1 AND rewind = 1");
    db.execute("UPDATE sync_cursor SET cursor_token = ? WHERE id = 1 AND cursor_token IS NOT NULL", {cursor});
}

// A server version a row was to take that the pass after the wait began did
// not bring (a server need not echo a device's own accepted change, may no
// longer have the record, or named a revision it never serves) is waited for
// no longer: the two sync endpoints ask for no single record, so the row
// settles on what it shows and takes any later version of the record as a
// synced row does. A wait whose pull is still to come (rewind), a row whose
// own change still waits, or one a choice waits on, goes on waiting.
void settleUnansweredWaits(DatabaseConnection& db) {
    const auto waits = db.fetchAll(
        "SELECT p.entity_type, p.entity_id FROM passed_server_version p WHERE p.due = 1 AND p.rewind = 0 AND p.replay = 0\n"
        "AND NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = p.entity_type AND o.entity_id = p.entity_id)\n"
        "AND NOT EXISTS (SELECT 1 FROM refused_change r WHERE r.entity_type = p.entity_type AND r.entity_id = p.entity_id)");
    for (const Row& wait : waits) {
        const auto type = fromRaw<SyncEntityType>(wait.get<std::string>("entity_type"));
        const auto id = wait.get<std::string>("entity_id");
        db.execute("DELETE FROM passed_server_version WHERE entity_type = ? AND entity_id = ?",
                   {wait.get<std::string>("entity_type"), id});
        if (type) settleLocalSyncStateIn(db, *type, id);
    }
}

// Rows that say they hold a local edit while no outbox entry of theirs is left
// would never be pushed again (older versions removed an accepted change's
// entry and marked its row in two writes, and a stop in between left the row
// so). Their change reached the server: they are marked synced and take the
// server's version with the next pull. A conflict with nothing queued and
// nothing kept (left so by older versions) offers the user no choice: its
// values become a kept change the user chooses on. Both are found through
// the tables' sync_state index, so a pass with nothing to repair pays a few
// index lookups.
void repairRowsWithoutOutbox(DatabaseConnection& db, const Clock& clock) {
    std::int64_t repaired = 0;
    for (const auto& [type, mapping] : DatabaseSyncStore::entityMappings()) {
        if (!mapping.editable) continue;
        const std::string table = quotedIdentifier(mapping.table);
        // A row waiting for the server's version after its values were let
        // go is in a state of its own, not left over.
        const auto rows = db.fetchAll(
            "SELECT id, revision FROM " + table + "\n"
            "WHERE sync_state <> 'synced' AND sync_state IN ('pendingUpload', 'localOnly', 'tombstoned')\n"
            "AND NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = ?1 AND o.entity_id = " + table + ".id)\n"
            "AND NOT EXISTS (SELECT 1 FROM passed_server_version p WHERE p.entity_type = ?1 AND p.entity_id = " + table +
            ".id AND p.due = 1 AND p.let_go = 1)",
            {raw(type)});
        for (const Row& row : rows) {
            const auto id = row.get<std::string>("id");
            wantServerVersion(db, type, id, row.get<std::int64_t>("revision"), true);
            settleLocalSyncStateIn(db, type, id);
            ++repaired;
        }
    }
    repaired += RefusedChangeRepository::keepLeftOverConflictsIn(db, clock);
    if (repaired > 0) {
        Log::info(LogCategory::sync, std::to_string(repaired) +
                                         " rijen zonder wachtende wijziging hersteld; de volgende sync haalt hun serverversie op.");
    }
}

// --- Push results, on the caller's write --------------------------------------

void removeOutboxRows(const std::vector<std::string>& keys, DatabaseConnection& db) {
    for (const auto& key : keys) db.execute("DELETE FROM outbox_change WHERE idempotency_key = ?", {key});
}

void countOutboxFailure(const std::vector<std::string>& keys, const std::string& error, DatabaseConnection& db) {
    for (const auto& key : keys) {
        db.execute(
            "UPDATE outbox_change\n"
            "SET attempts = attempts + 1, last_error = ?\n"
            "WHERE idempotency_key = ?",
            {error, key});
    }
}

// The entity's changes still queued were based on the revision before the
// one the server just gave (they were made while the push was in flight, or
// left out of its batch): they now build on the accepted revision, as a change
// made after it would. A change without a base (a create, or one meant to
// overwrite whatever the server holds) is left as it is.
void rebaseQueuedChanges(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision,
                         DatabaseConnection& db) {
    db.execute(
        "UPDATE outbox_change SET base_server_revision = ?, client_revision = ?\n"
        "WHERE entity_type = ? AND entity_id = ? AND base_server_revision IS NOT NULL AND base_server_revision < ?",
        {serverRevision, nextRevision(serverRevision), raw(entityType), entityId, serverRevision});
}

void markRowAccepted(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision,
                     DatabaseConnection& db) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr) return;
    const std::string table = quotedIdentifier(found->table);
    if (!found->editable) {
        db.execute("UPDATE " + table + " SET revision = ?, sync_state = 'synced' WHERE id = ?",
                   {serverRevision, entityId});
        return;
    }
    // Nearly always nothing else of the record waits (no queued change, no
    // kept change, no server version): then the row is synced at the
    // accepted revision, known without reading the row, and written once.
    const bool othersWait =
        db.fetchValue<std::int64_t>(
              "SELECT EXISTS (SELECT 1 FROM outbox_change WHERE entity_type = ?1 AND entity_id = ?2)\n"
              "    OR EXISTS (SELECT 1 FROM refused_change WHERE entity_type = ?1 AND entity_id = ?2)\n"
              "    OR EXISTS (SELECT 1 FROM passed_server_version WHERE entity_type = ?1 AND entity_id = ?2)",
              {raw(entityType), entityId})
            .value_or(1) != 0;
    if (!othersWait) {
        settleLocalSyncStateIn(db, table, entityId, LocalStateFacts{}, serverRevision);
        return;
    }
    // A version the pull passed over while the change waited: the server
    // built the accepted revision on it, so the row takes that revision's
    // version when it comes (and the passed one again when it is the
    // accepted one or newer, already behind the cursor).
    db.execute(
        "UPDATE passed_server_version SET due = 1,\n"
        "    rewind = CASE WHEN server_revision >= ?1 THEN rewind ELSE 0 END,\n"
        "    server_revision = max(server_revision, ?1)\n"
        "WHERE entity_type = ?2 AND entity_id = ?3",
        {serverRevision, raw(entityType), entityId});
    // A newer change of the entity still waiting builds on the accepted revision.
    rebaseQueuedChanges(entityType, entityId, serverRevision, db);
    settleLocalSyncStateIn(db, entityType, entityId, serverRevision);
}

// The server's reason as the row and the refused change keep it: bounded, so
// that a reply of any length cannot fill the database or the banner with it.
std::string conflictText(std::int64_t serverRevision, const std::optional<std::string>& message) {
    return message ? boundedServerMessage(*message) : "revision " + std::to_string(serverRevision) + " op server";
}

// A refused change is a choice: its kept change (keepRefusedChanges) gives
// the row its state and reason. A refusal that no queued change of the row
// met keeps what the row holds as the change refused.
void markRowConflict(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision,
                     const std::optional<std::string>& message, DatabaseConnection& db, const Clock& clock) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr || !found->editable) return;
    const bool kept = db.fetchValue<std::int64_t>(
                          "SELECT EXISTS (SELECT 1 FROM refused_change WHERE entity_type = ? AND entity_id = ?)",
                          {raw(entityType), entityId})
                          .value_or(0) != 0;
    if (!kept) RefusedChangeRepository::keepRowValuesIn(db, entityType, entityId, conflictText(serverRevision, message), clock);
    settleLocalSyncStateIn(db, entityType, entityId);
}

bool takeKeptServerValuesIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                            const std::vector<std::string>& letGoFields);

// A refused change leaves the row to the server's version: the one the
// refusal names, or a later one. A refusal that names a revision the row
// holds already (the revision an accepted change of this device gave it) is
// of a version the pull may have skipped as this device's own; the pull of
// this pass goes over it again.
void wantServerVersionAfterRefusal(const PushConflictItem& item, DatabaseConnection& db) {
    const EntityMapping* found = DatabaseSyncStore::mapping(item.entityType);
    if (found == nullptr || !found->editable) return;
    const auto revision = db.fetchValue<std::int64_t>(
        "SELECT revision FROM " + quotedIdentifier(found->table) + " WHERE id = ?", {item.entityId});
    if (!revision) return;
    const bool atRowsRevision = *revision >= item.serverRevision && item.serverRevision > 0;
    // With no newer version known, the server's values the row held at its
    // revision are that version: the refused fields show them at once, and
    // nothing is pulled again for them. A record the server deleted has no
    // such version: the row keeps the user's values beside its deletion.
    if (atRowsRevision && !deletedOnServerIn(db, item.entityType, item.entityId) &&
        takeKeptServerValuesIn(db, item.entityType, item.entityId,
                               RefusedChangeRepository::keptFieldsIn(db, item.entityType, item.entityId)))
        return;
    wantServerVersion(db, item.entityType, item.entityId, item.serverRevision, atRowsRevision);
}

// Copies the outbox rows of the refused changes of an editable table, with
// the server's revision and message, so that the user's values outlive the
// pulled version that wins the row.
void keepRefusedChanges(const PushOutcome& outcome, DatabaseConnection& db) {
    if (outcome.conflictKeys.empty()) return;
    for (const auto& key : outcome.conflictKeys) {
        const auto row = db.fetchOne("SELECT entity_type, entity_id FROM outbox_change WHERE idempotency_key = ?", {key});
        if (!row) continue;
        const auto type = fromRaw<SyncEntityType>(row->get<std::string>("entity_type"));
        const EntityMapping* found = type ? DatabaseSyncStore::mapping(*type) : nullptr;
        if (found == nullptr || !found->editable) continue;
        const std::string id = row->get<std::string>("entity_id");
        const auto item = std::find_if(outcome.conflicts.begin(), outcome.conflicts.end(), [&](const PushConflictItem& c) {
            return c.entityType == *type && c.entityId == id;
        });
        if (item == outcome.conflicts.end()) continue;
        // Refused on a record the server deleted (a server need not make a
        // deleted id again): what happened is that deletion, not a version
        // to show.
        // The reason is stored beside the words: the banners choose their
        // sentence by it, whatever the server's words say.
        const bool deleted = deletedOnServerIn(db, *type, id);
        const std::string message = deleted ? std::string(kDeletedElsewhereReason)
                                            : conflictText(item->serverRevision, item->message);
        db.execute(
            "INSERT OR REPLACE INTO refused_change\n"
            "(idempotency_key, entity_type, entity_id, operation, changed_fields, payload, queued_at,\n"
            " server_revision, message, reason)\n"
            "SELECT idempotency_key, entity_type, entity_id, operation, changed_fields, payload, created_at, ?, ?, ?\n"
            "FROM outbox_change WHERE idempotency_key = ?",
            {item->serverRevision, message, std::string(deleted ? "deletedElsewhere" : "refused"), key});
    }
}

}  // namespace

// What applying pages needs again and again, kept for the store's life (the
// schema does not change under an open store): each table's statement texts,
// the upsert text of each payload shape and each table's NOT NULL columns.
struct DatabaseSyncStore::PullStatements {
    struct Table {
        std::string deleteRow, rememberPassed;
        // For a table with tombstones: a row this device already deleted
        // stays as its tombstone, settled on the deletion's revision (see
        // PageApplier::apply).
        std::string deleteLiveRow, settleTombstone;
        std::optional<bool> hasTombstones;
        std::optional<std::set<std::string, std::less<>>> notNull;
        std::map<std::string, std::string, std::less<>> upserts;  // by payload shape
    };
    std::map<const EntityMapping*, Table> tables;

    Table& of(const EntityMapping& mapping) {
        auto found = tables.find(&mapping);
        if (found != tables.end()) return found->second;
        const std::string table = quotedIdentifier(mapping.table);
        Table made;
        // A delete older than the version the row holds (the record was made
        // again since) leaves the row.
        made.deleteRow = "DELETE FROM " + table + " WHERE id = ? AND revision <= ?";
        // A row with an edit waiting, or a choice, stays: the edit is kept
        // as one made on a record deleted elsewhere (PageApplier::apply).
        made.deleteLiveRow = "DELETE FROM " + table + " WHERE id = ?1 AND deleted_at IS NULL AND revision <= ?2\n"
                             "AND sync_state IS NOT 'conflict' AND NOT " + holdsLocalValuesCondition(table, "?3");
        made.settleTombstone = "UPDATE " + table +
                               " SET revision = ?1 WHERE id = ?2 AND deleted_at IS NOT NULL AND revision <= ?1\n"
                               "AND NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = ?3 AND o.entity_id = ?2 "
                               "AND o.operation = 'create')";
        made.rememberPassed = rememberPassedVersionStatement(table);
        return tables.emplace(&mapping, std::move(made)).first->second;
    }
};

namespace {

class PageApplier {
public:
    PageApplier(DatabaseConnection& db, DatabaseSyncStore::PullStatements& statements, const Clock& clock)
        : db_(db), statements_(statements), clock_(&clock) {
        for (const Row& row : db_.fetchAll("SELECT entity_type, entity_id FROM passed_server_version"))
            passed_.emplace(row.get<std::string>("entity_type"), row.get<std::string>("entity_id"));
        for (const Row& row : db_.fetchAll("SELECT DISTINCT entity_type, entity_id FROM refused_change")) {
            kept_.emplace(row.get<std::string>("entity_type"), row.get<std::string>("entity_id"));
            if (row.get<std::string>("entity_type") == raw(SyncEntityType::invoiceLine)) ++keepsLinesKept_;
        }
    }

    // Before the write's pages: the server versions passed over that rows
    // are now to take (rewindForDueVersions), applied as pulled, each as the
    // page that passed it would apply it again. A stored change that cannot
    // be read or applied is logged and dropped: the next pass goes over the
    // pages from where it was passed, as for a version not kept.
    void replayPassedVersions() {
        if (passed_.empty()) return;
        const auto replays = db_.fetchAll(
            "SELECT entity_type, entity_id, from_cursor, server_change FROM passed_server_version WHERE replay = 1");
        for (const Row& replay : replays) {
            db_.execute("UPDATE passed_server_version SET replay = 0 WHERE entity_type = ? AND entity_id = ?",
                        {replay.get<std::string>("entity_type"), replay.get<std::string>("entity_id")});
            std::optional<std::string> reason;
            try {
                const auto change = decodeJSON<PullChange>(JSONValue::parse(replay.get<std::string>("server_change")));
                reason = applyInSavepoint(db_, [&] { apply(change, replay.get<std::optional<std::string>>("from_cursor")); });
                if (!reason) continue;
            } catch (const DatabaseError&) {
                throw;
            } catch (const std::exception& error) {
                reason = error.what();
            }
            Log::error(LogCategory::sync, "Passed server version not applied: " + replay.get<std::string>("entity_type") +
                                              " " + replay.get<std::string>("entity_id") + ": " + *reason);
            // The next pass goes over its pages again, as for a version not kept.
            db_.execute("UPDATE passed_server_version SET rewind = 1, server_change = NULL\n"
                        "WHERE entity_type = ? AND entity_id = ?",
                        {replay.get<std::string>("entity_type"), replay.get<std::string>("entity_id")});
        }
    }

    // Applies one change of the page that began at `pageCursor`. A pulled
    // change moves a row only forward: a version at or below the revision the
    // row holds is skipped in every state (unless the row is due to take the
    // server's version, see passed_server_version), and so is a version of a
    // record deleted at a later revision. An editable row that holds local
    // edits (a local state, or a conflict whose change still waits in the
    // outbox) keeps them: the version passed over is remembered, and a newer
    // one marks the row as a conflict. Each change writes with one statement
    // (and a skipped one reads its row), so a failing change leaves nothing
    // behind (SQLite undoes a failed statement on its own); a SkippedChange
    // is thrown before anything is written.
    void apply(const PullChange& change, const std::optional<std::string>& pageCursor) {
        const EntityMapping* mapping = DatabaseSyncStore::mapping(change.entityType);
        if (mapping == nullptr) return;
        auto& table = statements_.of(*mapping);

        if (change.operation == SyncOperation::delete_) {
            deletionsKnown_[std::string(raw(change.entityType))] = true;
            db_.execute(
                "INSERT INTO pulled_deletion (entity_type, entity_id, server_revision) VALUES (?, ?, ?)\n"
                "ON CONFLICT(entity_type, entity_id) DO UPDATE SET\n"
                "    server_revision = max(server_revision, excluded.server_revision)",
                {raw(change.entityType), change.entityId, change.serverRevision});
            // A row this device deleted itself keeps its tombstone when the
            // deletion comes back (its own, or the same one made elsewhere):
            // the tombstone is what tells a line deleted here, which the
            // editor's undo brings back, from one deleted elsewhere, which
            // stays deleted. The two statements touch disjoint rows.
            if (mapping->editable && hasTombstones(*mapping, table)) {
                const std::string type(raw(change.entityType));
                if (db_.execute(table.deleteLiveRow, {change.entityId, change.serverRevision, type}) == 0) {
                    if (RefusedChangeRepository::keepEditOfRecordDeletedElsewhereIn(db_, change.entityType,
                                                                                    change.entityId, change.serverRevision)) {
                        kept_.emplace(type, change.entityId);
                        if (change.entityType == SyncEntityType::invoiceLine) ++keepsLinesKept_;
                        // A line kept on its invoice counts in its totals while the choice waits.
                        if (change.entityType == SyncEntityType::invoiceLine) totalLater(lineInvoice(change.entityId));
                    } else if (db_.execute(table.settleTombstone, {change.serverRevision, change.entityId, type}) > 0) {
                        // Deleted on both sides: what waited to delete it, or
                        // a deletion kept, has nothing left to do.
                        db_.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {type, change.entityId});
                        db_.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {type, change.entityId});
                        kept_.erase({type, change.entityId});
                        settleLocalSyncStateIn(db_, change.entityType, change.entityId);
                    }
                }
            } else {
                db_.execute(table.deleteRow, {change.entityId, change.serverRevision});
            }
            forgetPassedVersion(change);
            return;
        }

        const JSONValue::Object* payload = change.payload.objectValue();
        const JSONValue* id = payload != nullptr ? change.payload.find("id") : nullptr;
        const bool regular = id != nullptr && id->stringValue() != nullptr && *id->stringValue() == change.entityId;

        if (mapping->editable && !regular && holdsLocalValuesIn(db_, change.entityType, change.entityId)) {
            // Not applied in any case; a row with local values still learns
            // that the server moved on.
            passOver(change, table, pageCursor);
            return;
        }

        if (payload == nullptr) return;
        if (id == nullptr || id->stringValue() == nullptr) throw SkippedChange{"payload has no text id"};
        if (*id->stringValue() != change.entityId) throw SkippedChange{"payload id differs from the entity id"};

        const auto& notNull = notNullColumns(*mapping, table);
        // One mark per mapping column ('-' absent, 'v' bound, 'k' a NOT NULL
        // column the payload sends as null), then whether the kept columns were
        // found stored: the statement text follows from it, so it is built once
        // per shape of payload.
        shape_.clear();
        shape_.push_back(mapping->editable ? 'e' : 's');
        values_.clear();
        std::string keptSelection;
        for (const auto& pair : mapping->columns) {
            const auto member = payload->find(pair.json);
            if (member == payload->end()) {
                shape_.push_back('-');
                continue;
            }
            if (member->second.isNull() && notNull.contains(pair.column)) {
                shape_.push_back('k');
                if (!keptSelection.empty()) keptSelection += ", ";
                keptSelection += quotedIdentifier(pair.column);
                continue;
            }
            shape_.push_back('v');
            values_.push_back(DatabaseSyncStore::databaseValue(member->second));
        }
        // A null for a NOT NULL column keeps the stored value, or gives the
        // column's default on a new row, rather than failing the change. The
        // stored value is bound again because SQLite checks NOT NULL on the row
        // to insert before it turns the insert into an update.
        bool keptStored = false;
        if (!keptSelection.empty()) {
            if (auto stored = db_.fetchOne("SELECT " + keptSelection + " FROM " + quotedIdentifier(mapping->table) +
                                               " WHERE id = ?",
                                           {change.entityId})) {
                keptStored = true;
                for (const DatabaseValue& value : stored->values()) values_.push_back(value);
            }
        }
        shape_.push_back(keptStored ? 'S' : '_');
        values_.emplace_back(change.serverRevision);
        values_.emplace_back(raw(SyncState::synced));
        // The guards' arguments, in the order the statement names them.
        const std::string type(raw(change.entityType));
        values_.emplace_back(type);
        if (mapping->editable) values_.emplace_back(type);

        const auto letGo = mapping->editable && !passed_.empty() ? letGoFields(change) : std::nullopt;
        // No version of a record deleted at this revision or later is taken.
        // That is looked up only where a deletion of this kind is known: a
        // first pull, and pages of new records, pay nothing for it.
        const bool deletedSince = deletionsKnown(type) && deletedAtOrAfter(type, change);
        const std::int64_t changed = deletedSince ? 0 : db_.execute(upsertStatement(*mapping, table), values_);
        if (changed > 0) {
            forgetPassedVersion(change);
            if (!mapping->editable) return;
            // A field the version leaves out keeps its value, but for one
            // whose value here is the user's (kept, or let go): the server's
            // value of it is unknown here, and a server leaves out what it
            // holds empty. A kept deletion is undone: the server has the record.
            const bool keptBeside = !kept_.empty() && kept_.contains({type, change.entityId});
            // The server's sums of a draft leave out a line of it deleted
            // there and kept here while the choice waits: the draft's sums are
            // those of the lines it shows.
            if (change.entityType == SyncEntityType::draftInvoice && keepsLinesKept_ != 0) totalLater(change.entityId);
            if (!keptBeside && !letGo) return;
            if (keptBeside)
                RefusedChangeRepository::takeServerVersionOverKeptIn(db_, change.entityType, change.entityId, *payload,
                                                                     *clock_);
            if (letGo) emptyFieldsLeftOut(*mapping, table, change.entityId, *payload, *letGo);
            // A choice still waits on a row with a kept change.
            if (keptBeside) settleLocalSyncStateIn(db_, change.entityType, change.entityId);
            return;
        }
        if (!mapping->editable || !passOver(change, table, pageCursor)) noteLowerRevision(*mapping, change);
    }

    // Whether a deletion of this kind of record is known (read once per
    // write, and known from the first pulled deletion on).
    bool deletionsKnown(const std::string& type) {
        auto found = deletionsKnown_.find(type);
        if (found != deletionsKnown_.end()) return found->second;
        const bool known =
            db_.fetchValue<std::int64_t>("SELECT EXISTS (SELECT 1 FROM pulled_deletion WHERE entity_type = ?)", {type})
                .value_or(0) != 0;
        return deletionsKnown_.emplace(type, known).first->second;
    }

    // Whether the server deleted the record at the change's revision or later.
    bool deletedAtOrAfter(const std::string& type, const PullChange& change) {
        return db_.fetchValue<std::int64_t>("SELECT EXISTS (SELECT 1 FROM pulled_deletion WHERE entity_type = ? AND "
                                            "entity_id = ? AND server_revision >= ?)",
                                            {type, change.entityId, change.serverRevision})
                   .value_or(0) != 0;
    }

    // How many pulled versions were numbered below the row they met.
    std::int64_t lowerRevisions() const { return lowerRevisions_; }

    // After the last change of the write: the drafts whose shown lines
    // differ from what the server summed take the sums of those lines.
    void finish() {
        for (const std::string& invoice : toTotal_) {
            const bool keptLine =
                db_.fetchValue<std::int64_t>(
                       "SELECT EXISTS (SELECT 1 FROM invoice_line l JOIN refused_change r ON r.entity_type = 'invoiceLine' "
                       "AND r.entity_id = l.id WHERE l.invoice_id = ? AND l.deleted_at IS NULL)",
                       {invoice})
                    .value_or(0) != 0;
            if (keptLine && RefusedChangeRepository::takesEditsIn(db_, SyncEntityType::draftInvoice, invoice))
                InvoiceRepository::recalculateTotals(invoice, db_);
        }
        toTotal_.clear();
    }

private:
    void totalLater(const std::optional<std::string>& invoice) {
        if (invoice) toTotal_.insert(*invoice);
    }

    std::optional<std::string> lineInvoice(const std::string& lineId) {
        return db_.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {lineId});
    }

    // A change the upsert left out: an older version, a deleted record, or a
    // row holding local edits, which keeps them. Only such a row holds a
    // revision below the change's (any other would have taken it).
    // True when the row holds local values and the version was remembered.
    bool passOver(const PullChange& change, DatabaseSyncStore::PullStatements::Table& table,
                  const std::optional<std::string>& pageCursor) {
        if (db_.execute(table.rememberPassed, {std::string(raw(change.entityType)), change.entityId,
                                                change.serverRevision, pageCursor, encodeJSON(change).serialize()}) == 0)
            return false;
        passed_.emplace(std::string(raw(change.entityType)), change.entityId);
        // An edit that met a newer version is a conflict.
        settleLocalSyncStateIn(db_, change.entityType, change.entityId);
        return true;
    }

    // A server that numbers a record lower than the version this device
    // holds is not followed: the row keeps the newer version. Counted for
    // one line in the log per write.
    void noteLowerRevision(const EntityMapping& mapping, const PullChange& change) {
        const auto stored = db_.fetchValue<std::int64_t>(
            "SELECT revision FROM " + quotedIdentifier(mapping.table) + " WHERE id = ?", {change.entityId});
        if (stored && *stored > change.serverRevision) ++lowerRevisions_;
    }

    // The fields whose values the row let go, when it waits for this version
    // after letting its own values go (none known of a wait stored before
    // they were kept: then nothing is taken as let go).
    std::optional<std::vector<std::string>> letGoFields(const PullChange& change) {
        if (!passed_.contains({std::string(raw(change.entityType)), change.entityId})) return std::nullopt;
        const auto wait = db_.fetchOne(
            "SELECT let_go, let_go_fields FROM passed_server_version WHERE entity_type = ? AND entity_id = ? AND due = 1",
            {std::string(raw(change.entityType)), change.entityId});
        if (!wait || wait->get<std::int64_t>("let_go") == 0) return std::nullopt;
        const auto fields = wait->get<std::optional<std::string>>("let_go_fields");
        return fields ? decodeChangedFields(*fields).value_or(std::vector<std::string>{}) : std::vector<std::string>{};
    }

    // The let-go fields the version leaves out are empty on the server.
    void emptyFieldsLeftOut(const EntityMapping& mapping, DatabaseSyncStore::PullStatements::Table& table,
                            const std::string& entityId, const JSONValue::Object& payload,
                            const std::vector<std::string>& letGo) {
        const auto& notNull = notNullColumns(mapping, table);
        std::string assignments;
        for (const auto& pair : mapping.columns) {
            if (pair.json == "id" || notNull.contains(pair.column) || isBookkeepingKey(pair.json)) continue;
            if (payload.find(pair.json) != payload.end()) continue;
            if (std::find(letGo.begin(), letGo.end(), pair.json) == letGo.end()) continue;
            if (!assignments.empty()) assignments += ", ";
            assignments += quotedIdentifier(pair.column) + " = NULL";
        }
        if (!assignments.empty())
            db_.execute("UPDATE " + quotedIdentifier(mapping.table) + " SET " + assignments + " WHERE id = ?", {entityId});
    }

    // The row holds this version or a newer one, or is gone: nothing passed
    // over before it is still to come.
    void forgetPassedVersion(const PullChange& change) {
        if (passed_.empty() || !passed_.contains({std::string(raw(change.entityType)), change.entityId})) return;
        db_.execute("DELETE FROM passed_server_version WHERE entity_type = ? AND entity_id = ? AND server_revision <= ?",
                    {std::string(raw(change.entityType)), change.entityId, change.serverRevision});
    }

    // The upsert of the current payload shape: bound columns in mapping order,
    // then the kept ones found stored, then revision and sync_state; then the
    // guards: an update only to a newer version than the row's (or to the one
    // the row is due to take), and, on an editable table, only of a row
    // without local edits. (A record deleted at this revision or later is
    // looked up before, see apply.)
    const std::string& upsertStatement(const EntityMapping& mapping, DatabaseSyncStore::PullStatements::Table& table) {
        const std::string& shape = shape_;
        auto found = table.upserts.find(shape);
        if (found != table.upserts.end()) return found->second;

        std::vector<std::string> columns;
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
            if (shape[i + 1] == 'v') columns.push_back(mapping.columns[i].column);
            if (shape[i + 1] == 'k') kept.push_back(mapping.columns[i].column);
        }
        if (shape.back() == 'S') columns.insert(columns.end(), kept.begin(), kept.end());
        columns.emplace_back("revision");
        columns.emplace_back("sync_state");

        const std::string quoted = quotedIdentifier(mapping.table);
        std::string columnList;
        std::string placeholders;
        std::string assignments;
        for (const auto& column : columns) {
            if (!columnList.empty()) {
                columnList += ", ";
                placeholders += ", ";
            }
            columnList += quotedIdentifier(column);
            placeholders += "?";
            if (column == "id") continue;
            if (!assignments.empty()) assignments += ", ";
            assignments += quotedIdentifier(column) + " = excluded." + quotedIdentifier(column);
        }
        // The row comes as VALUES: an INSERT from a SELECT may write several
        // rows, so SQLite would give each statement a journal of its own, a
        // copy of every page it touches.
        std::string sql = "INSERT INTO " + quoted + " (" + columnList + ")\nVALUES (" + placeholders + ")" +
                          "\nON CONFLICT(id) DO UPDATE SET " + assignments +
                          // A version at the row's own revision is the same
                          // version (the device's own accepted change coming
                          // back with what the server stamped on it): taken
                          // when nothing of the row waits.
                          "\nWHERE (excluded.revision > " + quoted + ".revision OR (excluded.revision = " + quoted +
                          ".revision AND " + quoted + ".sync_state IS 'synced')"
                          " OR EXISTS (SELECT 1 FROM passed_server_version p WHERE p.entity_type = ? AND "
                          "p.entity_id = excluded.id AND p.due = 1 AND p.server_revision <= excluded.revision))";
        if (shape.front() == 'e') sql += "\nAND NOT " + holdsLocalValuesCondition(quoted, "?");
        return table.upserts.emplace(shape, std::move(sql)).first->second;
    }

    bool hasTombstones(const EntityMapping& mapping, DatabaseSyncStore::PullStatements::Table& table) {
        if (!table.hasTombstones)
            table.hasTombstones =
                db_.fetchValue<std::int64_t>("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = 'deleted_at'",
                                             {mapping.table})
                    .value_or(0) > 0;
        return *table.hasTombstones;
    }

    const std::set<std::string, std::less<>>& notNullColumns(const EntityMapping& mapping,
                                                              DatabaseSyncStore::PullStatements::Table& table) {
        if (!table.notNull) {
            std::set<std::string, std::less<>> columns;
            for (const Row& row :
                 db_.fetchAll("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 1", {mapping.table})) {
                columns.insert(row.get<std::string>("name"));
            }
            table.notNull = std::move(columns);
        }
        return *table.notNull;
    }

    DatabaseConnection& db_;
    DatabaseSyncStore::PullStatements& statements_;
    const Clock* clock_;
    std::int64_t lowerRevisions_ = 0;
    std::map<std::string, bool, std::less<>> deletionsKnown_;
    // The records passed_server_version holds (few: rows with local edits
    // the pulls went past), so that an applied change of any other record
    // has nothing there to forget without asking.
    std::set<std::pair<std::string, std::string>> passed_;
    // The records with refused changes kept beside them (few), and how many
    // of them are lines.
    std::set<std::pair<std::string, std::string>> kept_;
    std::int64_t keepsLinesKept_ = 0;
    // Drafts to sum again once the write's changes are in (finish).
    std::set<std::string> toTotal_;
    // Reused from change to change.
    std::string shape_;
    StatementArguments values_;
};

}  // namespace

// ---------------------------------------------------------------------------

void enqueueOutboxChange(const PushChange& change, DatabaseConnection& db, const Clock& clock) {
    requireTransaction(db);
    writeOutboxRow(change, db, formatMoment(clock.now()));
    // What the change put on its row stays this device's own after it is sent.
    rememberOwnValuesIn(db, change);
    // Deleting a record here settles what waited for it: a kept change of a
    // record the user deleted has nothing left to choose on.
    if (change.operation == SyncOperation::delete_) {
        db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?",
                   {raw(change.entityType), change.entityId});
        // A record the server deleted already is gone on both sides: its
        // tombstone is settled, and nothing is left to send.
        if (deletedOnServerIn(db, change.entityType, change.entityId))
            db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?",
                       {raw(change.entityType), change.entityId});
    }
    settleLocalSyncStateIn(db, change.entityType, change.entityId);
}

bool holdsLocalValuesIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    return db.fetchValue<std::int64_t>(
               "SELECT EXISTS (SELECT 1 FROM outbox_change WHERE entity_type = ? AND entity_id = ?)",
               {raw(entityType), entityId})
               .value_or(0) != 0;
}

bool deletedOnServerIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr) return false;
    return db.fetchValue<std::int64_t>(
               "SELECT EXISTS (SELECT 1 FROM pulled_deletion d JOIN " + quotedIdentifier(found->table) +
                   " r ON r.id = d.entity_id\n"
                   "WHERE d.entity_type = ? AND d.entity_id = ? AND d.server_revision >= r.revision)",
               {raw(entityType), entityId})
               .value_or(0) != 0;
}

void settleLocalSyncStateIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                            std::optional<std::int64_t> acceptedRevision) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr || !found->editable) return;
    const std::string table = quotedIdentifier(found->table);
    if (const auto facts = localStateFactsIn(db, table, entityType, entityId))
        settleLocalSyncStateIn(db, table, entityId, *facts, acceptedRevision);
}

void chooseLocalValuesOverPassedVersionIn(DatabaseConnection& db, SyncEntityType entityType,
                                          const std::string& entityId) {
    db.execute("UPDATE passed_server_version SET due = 1, rewind = 0 WHERE entity_type = ? AND entity_id = ?",
               {raw(entityType), entityId});
}

namespace {

// The server's version of the record at the revision its row holds or later.
// That version may lie behind the cursor: the pull goes back to where one
// passed over it, or to the beginning when none did.
void wantServerVersionAtItsRevision(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                                    bool letGo, const std::vector<std::string>& letGoFields = {}) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr || !found->editable) return;
    const auto revision =
        db.fetchValue<std::int64_t>("SELECT revision FROM " + quotedIdentifier(found->table) + " WHERE id = ?", {entityId});
    if (!revision) return;
    wantServerVersion(db, entityType, entityId, *revision, true, letGo, letGoFields);
}

// The server's version of the let-go fields put back from the values the row
// held as synced at its first local edit (kept_server_values), when no newer
// version of the record is known: none passed over and kept, none a refusal
// named above the row's revision, none to be replayed. Then that version is
// the one at the row's revision, and nothing is to be pulled for it. False,
// with the row untouched, when those values are not kept for the row's
// revision (a row edited before they were kept) or leave a field out.
bool takeKeptServerValuesIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                            const std::vector<std::string>& letGoFields) {
    const EntityMapping* found = DatabaseSyncStore::mapping(entityType);
    if (found == nullptr || !found->editable || letGoFields.empty()) return false;
    const std::string table = quotedIdentifier(found->table);
    const auto known = db.fetchOne(
        "SELECT k.server_values,\n"
        "    EXISTS (SELECT 1 FROM passed_server_version p WHERE p.entity_type = ?1 AND p.entity_id = ?2\n"
        "            AND (p.server_change IS NOT NULL OR p.replay = 1 OR p.server_revision > r.revision)) AS newer\n"
        "FROM " + table + " r JOIN kept_server_values k ON k.entity_type = ?1 AND k.entity_id = r.id\n"
        "WHERE r.id = ?2 AND k.server_revision = r.revision AND r.sync_state IS NOT 'synced'",
        {raw(entityType), entityId});
    if (!known || known->get<std::int64_t>("newer") != 0) return false;
    const auto values = known->get<std::string>("server_values");
    std::string assignments;
    for (const auto& field : letGoFields) {
        const auto column = std::find_if(found->columns.begin(), found->columns.end(),
                                         [&](const EntityMapping::Column& c) { return c.json == field; });
        if (column == found->columns.end()) return false;
        const std::string path = "$." + quotedIdentifier(column->column);
        if (!db.fetchValue<std::string>("SELECT json_type(?, ?)", {values, path})) return false;
        assignments += (assignments.empty() ? "" : ", ") + quotedIdentifier(column->column) + " = json_extract(?1, '" +
                       path + "')";
    }
    db.execute("UPDATE " + table + " SET " + assignments + " WHERE id = ?2", {values, entityId});
    db.execute("DELETE FROM passed_server_version WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    // An invoice's sums follow the lines and the VAT treatment it shows.
    if (entityType == SyncEntityType::draftInvoice) InvoiceRepository::recalculateTotals(entityId, db);
    if (entityType == SyncEntityType::invoiceLine)
        if (const auto invoice = db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entityId}))
            InvoiceRepository::recalculateTotals(*invoice, db);
    return true;
}

}  // namespace

void awaitServerVersionIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                          const std::vector<std::string>& letGoFields) {
    if (takeKeptServerValuesIn(db, entityType, entityId, letGoFields)) return;
    wantServerVersionAtItsRevision(db, entityType, entityId, true, letGoFields);
}

void fetchServerVersionAgain(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                             const std::vector<std::string>& fields) {
    if (takeKeptServerValuesIn(db, entityType, entityId, fields)) return;
    wantServerVersionAtItsRevision(db, entityType, entityId, false);
}

DatabaseSyncStore::DatabaseSyncStore(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock), pullStatements_(std::make_unique<PullStatements>()) {}

DatabaseSyncStore::~DatabaseSyncStore() = default;

const std::vector<std::pair<SyncEntityType, EntityMapping>>& DatabaseSyncStore::entityMappings() {
    static const std::vector<std::pair<SyncEntityType, EntityMapping>> mappings = [] {
        std::vector<std::pair<SyncEntityType, EntityMapping>> built;
        for (const MappingSource& source : mappingSources()) {
            EntityMapping mapping;
            mapping.table = std::string(source.table);
            mapping.editable = source.editable;
            for (const std::string& key : *source.keys) mapping.columns.push_back({key, snakeCase(key)});
            built.emplace_back(source.type, std::move(mapping));
        }
        return built;
    }();
    return mappings;
}

const EntityMapping* DatabaseSyncStore::mapping(SyncEntityType entityType) {
    for (const auto& [type, mapping] : entityMappings()) {
        if (type == entityType) return &mapping;
    }
    return nullptr;
}

std::vector<SyncEntityType> DatabaseSyncStore::supportedEntityTypes() {
    std::vector<SyncEntityType> types;
    for (SyncEntityType type : kAllSyncEntityTypes) {
        if (mapping(type) != nullptr) types.push_back(type);
    }
    return types;
}

const std::set<std::string, std::less<>>& DatabaseSyncStore::serverOwnedTables() {
    static const std::set<std::string, std::less<>> tables = [] {
        std::set<std::string, std::less<>> owned;
        for (const auto& [type, mapping] : entityMappings()) {
            if (!mapping.editable) owned.insert(mapping.table);
        }
        return owned;
    }();
    return tables;
}

bool DatabaseSyncStore::isServerOwnedTable(std::string_view table) { return serverOwnedTables().contains(table); }

DatabaseValue DatabaseSyncStore::databaseValue(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::string:
            return DatabaseValue(*value.stringValue());
        case JSONValue::Kind::number:
            if (auto integer = value.integerValue()) return DatabaseValue(*integer);
            return DatabaseValue(*value.numberValue());
        case JSONValue::Kind::boolean:
            return DatabaseValue(*value.boolValue());
        case JSONValue::Kind::array:
        case JSONValue::Kind::object:
            try {
                return DatabaseValue(value.serialize());
            } catch (const JSONEncodingError&) {
                return DatabaseValue(std::string());
            }
        case JSONValue::Kind::null:
            break;
    }
    return DatabaseValue();
}

std::string DatabaseSyncStore::coverageText(const std::vector<SyncEntityType>& entityTypes) {
    std::set<std::string, std::less<>> rawValues;
    for (SyncEntityType type : entityTypes) rawValues.emplace(raw(type));
    std::string text;
    for (const auto& value : rawValues) {
        if (!text.empty()) text += ",";
        text += value;
    }
    return text;
}

// --- Outbox -----------------------------------------------------------------

void DatabaseSyncStore::enqueue(const PushChange& change) {
    database_.write([&](DatabaseConnection& db) { writeOutboxRow(change, db, formatMoment(clock_->now())); });
}

namespace {

StoredOutboxRow storedOutboxRowOf(const Row& row) {
    const auto at = [&](std::string_view column) { return row.find(column) ? *row.find(column) : DatabaseValue(); };
    return {at("entity_type"),    at("entity_id"), at("operation"),        at("client_revision"),
            at("base_server_revision"), at("changed_fields"), at("payload"), at("client_timestamp"),
            at("idempotency_key")};
}

// The fields of the update `rowid` about to be set aside that no other change
// of the record still waiting names (queued or kept as a choice): those the
// row may show as the server holds them. None when a change still waiting
// names no fields (a whole record), or the one set aside is no update naming
// its fields.
std::vector<std::string> fieldsOnlySetAsideIn(DatabaseConnection& db, std::int64_t rowid, const std::string& type,
                                              const std::string& id, const std::string* operation,
                                              const std::string* changedFields) {
    if (operation == nullptr || *operation != raw(SyncOperation::update) || changedFields == nullptr) return {};
    std::vector<std::string> fields = decodeChangedFields(*changedFields).value_or(std::vector<std::string>{});
    std::vector<std::string> waiting;
    for (const Row& other : db.fetchAll(
             "SELECT changed_fields FROM outbox_change WHERE entity_type = ?1 AND entity_id = ?2 AND rowid <> ?3\n"
             "UNION ALL SELECT changed_fields FROM refused_change WHERE entity_type = ?1 AND entity_id = ?2",
             {type, id, rowid})) {
        const auto* text = other[0].text();
        const auto decoded = text ? decodeChangedFields(*text) : std::nullopt;
        if (!decoded || decoded->empty()) return {};
        waiting.insert(waiting.end(), decoded->begin(), decoded->end());
    }
    std::erase_if(fields, [&](const std::string& field) {
        return std::find(waiting.begin(), waiting.end(), field) != waiting.end();
    });
    return fields;
}

// Moves the outbox row `rowid` to set_aside_change as it is stored, on the
// caller's write; the record it names, when it is one of an editable kind,
// asks for the server's version again (of the fields only this change held)
// and is settled without the change.
void setAsideOutboxRowIn(DatabaseConnection& db, std::int64_t rowid, const std::string& reason, const Clock& clock) {
    const auto row = db.fetchOne(
        "SELECT entity_type, entity_id, operation, changed_fields FROM outbox_change WHERE rowid = ?", {rowid});
    if (!row) return;
    const auto* typeText = (*row)[0].text();
    const auto* id = (*row)[1].text();
    const std::vector<std::string> fields =
        typeText && id ? fieldsOnlySetAsideIn(db, rowid, *typeText, *id, (*row)[2].text(), (*row)[3].text())
                       : std::vector<std::string>{};
    db.execute(
        "INSERT INTO set_aside_change\n"
        "(idempotency_key, entity_type, entity_id, operation, client_revision, base_server_revision,\n"
        " changed_fields, payload, client_timestamp, created_at, reason, set_aside_at)\n"
        "SELECT idempotency_key, entity_type, entity_id, operation, client_revision, base_server_revision,\n"
        "       changed_fields, payload, client_timestamp, created_at, ?, ? FROM outbox_change WHERE rowid = ?",
        {reason, formatMoment(clock.now()), rowid});
    db.execute("DELETE FROM outbox_change WHERE rowid = ?", {rowid});
    Log::info(LogCategory::sync, "Een wijziging in de wachtrij kon niet worden gelezen en is apart gezet: " +
                                     (typeText ? *typeText : "?") + " " + (id ? *id : "?") + " (" + reason + ").");
    const auto type = typeText ? fromRaw<SyncEntityType>(*typeText) : std::nullopt;
    const EntityMapping* mapping = type ? DatabaseSyncStore::mapping(*type) : nullptr;
    if (mapping == nullptr || !mapping->editable || id == nullptr) return;
    fetchServerVersionAgain(db, *type, *id, fields);
    settleLocalSyncStateIn(db, *type, *id);
}

}  // namespace

std::vector<PushChange> DatabaseSyncStore::pendingChanges(std::int64_t limit) {
    while (true) {
        std::vector<std::pair<std::int64_t, std::string>> unreadable;
        auto changes = database_.read([&](DatabaseConnection& db) {
            std::vector<PushChange> changes;
            // Queue order: the moment of queueing, then insertion order, so that two
            // changes of one entity queued in the same millisecond keep their order.
            for (const Row& row : db.fetchAll("SELECT rowid AS outbox_rowid, * FROM outbox_change\n"
                                              "ORDER BY created_at, rowid LIMIT ?",
                                              {limit})) {
                try {
                    changes.push_back(outboxChangeOf(storedOutboxRowOf(row)));
                } catch (const UnreadableChange& error) {
                    unreadable.emplace_back(row.get<std::int64_t>("outbox_rowid"), error.what());
                }
            }
            return changes;
        });
        if (unreadable.empty()) return changes;
        // Set aside, then read again: the batch is as full as the outbox allows.
        database_.write([&](DatabaseConnection& db) {
            for (const auto& [rowid, reason] : unreadable) setAsideOutboxRowIn(db, rowid, reason, *clock_);
        });
    }
}

std::vector<DatabaseSyncStore::SetAsideChange> DatabaseSyncStore::setAsideChanges() const {
    return database_.read([](DatabaseConnection& db) {
        std::vector<SetAsideChange> found;
        const auto text = [](const DatabaseValue& value) {
            if (const auto* t = value.text()) return *t;
            if (const auto* i = value.integer()) return std::to_string(*i);
            return std::string();
        };
        for (const Row& row : db.fetchAll("SELECT entity_type, entity_id, operation, reason, set_aside_at\n"
                                          "FROM set_aside_change ORDER BY set_aside_at, rowid"))
            found.push_back({text(row[0]), text(row[1]), text(row[2]), text(row[3]), text(row[4])});
        return found;
    });
}

void DatabaseSyncStore::removeOutboxChange(const std::vector<std::string>& idempotencyKeys) {
    if (idempotencyKeys.empty()) return;
    database_.write([&](DatabaseConnection& db) { removeOutboxRows(idempotencyKeys, db); });
}

void DatabaseSyncStore::recordOutboxFailure(const std::vector<std::string>& idempotencyKeys, const std::string& error) {
    if (idempotencyKeys.empty()) return;
    database_.write([&](DatabaseConnection& db) { countOutboxFailure(idempotencyKeys, error, db); });
}

std::int64_t DatabaseSyncStore::pendingChangeCount() {
    return database_.read([](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM outbox_change").value_or(0);
    });
}

// --- Push results -----------------------------------------------------------

void DatabaseSyncStore::markAccepted(SyncEntityType entityType, const std::string& entityId,
                                     std::int64_t serverRevision) {
    if (mapping(entityType) == nullptr) return;
    database_.write([&](DatabaseConnection& db) { markRowAccepted(entityType, entityId, serverRevision, db); });
}

void DatabaseSyncStore::markConflict(SyncEntityType entityType, const std::string& entityId,
                                     std::int64_t serverRevision, const std::optional<std::string>& message) {
    const EntityMapping* found = mapping(entityType);
    if (found == nullptr || !found->editable) return;
    database_.write(
        [&](DatabaseConnection& db) { markRowConflict(entityType, entityId, serverRevision, message, db, *clock_); });
}

void DatabaseSyncStore::applyPushOutcome(const PushOutcome& outcome) {
    if (outcome.empty()) return;
    database_.write([&](DatabaseConnection& db) {
        // The refused changes are kept before any outbox row leaves: an entity
        // both accepted and refused in one reply loses its rows with the
        // accepted ones.
        keepRefusedChanges(outcome, db);
        // A rebased change is a new request: the server answers a key it has
        // seen with the answer it gave, so it goes under a key of its own.
        for (const auto& [key, revision] : outcome.rebasedKeys) {
            db.execute(
                "UPDATE outbox_change SET base_server_revision = ?, client_revision = ?, idempotency_key = ?\n"
                "WHERE idempotency_key = ?",
                {revision, nextRevision(revision), makeUUID(), key});
        }
        removeOutboxRows(outcome.acceptedKeys, db);
        for (const auto& item : outcome.accepted) markRowAccepted(item.entityType, item.entityId, item.serverRevision, db);
        for (const auto& item : outcome.conflicts) {
            markRowConflict(item.entityType, item.entityId, item.serverRevision, item.message, db, *clock_);
            wantServerVersionAfterRefusal(item, db);
        }
        removeOutboxRows(outcome.conflictKeys, db);
        if (outcome.failure) countOutboxFailure(outcome.failedKeys, *outcome.failure, db);
        rewindForDueVersions(db);
    });
}

std::int64_t DatabaseSyncStore::conflictCount() {
    return database_.read([](DatabaseConnection& db) {
        std::int64_t total = 0;
        for (const auto& [type, mapping] : entityMappings()) {
            if (!mapping.editable) continue;
            // The first term is the partial index's own: without it the table is scanned.
            total += db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM " + quotedIdentifier(mapping.table) +
                                                 " WHERE sync_state <> 'synced' AND sync_state = 'conflict'")
                         .value_or(0);
        }
        return total;
    });
}

// --- Pull application -------------------------------------------------------

void DatabaseSyncStore::applyPulledChanges(const std::vector<PullChange>& changes, const std::string& nextCursor) {
    applyInOneWrite({PulledPage{&changes, &nextCursor}});
}

void DatabaseSyncStore::applyPulledPages(const std::vector<PullResponse>& pages) {
    if (pages.empty()) return;
    std::vector<PulledPage> changes;
    changes.reserve(pages.size());
    for (const PullResponse& page : pages) changes.push_back({&page.changes, &page.nextCursor});
    applyInOneWrite(changes);
}

void DatabaseSyncStore::applyInOneWrite(const std::vector<PulledPage>& pages) {
    const std::string& nextCursor = *pages.back().nextCursor;
    std::optional<std::string> coverage;
    {
        std::lock_guard lock(coverageMutex_);
        coverage = requestedCoverage_;
    }
    // The page that creates the row records the kinds its cursor covers, so
    // the next coverage check finds them and keeps the cursor; an existing
    // row keeps the coverage it has.
    const auto moveCursor = [&](DatabaseConnection& db) {
        db.execute(
            "INSERT INTO sync_cursor (id, device_id, cursor_token, last_pulled_at, covered_entity_types)\n"
            "VALUES (1, '', ?, ?, ?)\n"
            "ON CONFLICT(id) DO UPDATE SET\n"
            "    cursor_token = excluded.cursor_token,\n"
            "    last_pulled_at = excluded.last_pulled_at",
            {nextCursor, momentWithoutFraction(clock_->now()), coverage});
    };
    // First the whole of the pages with one statement per change, in one transaction
    // with no savepoint open (under a savepoint SQLite keeps a copy of every
    // page a change touches, to be able to go back to it). Only when a change
    // fails is that transaction rolled back and the page applied again with a
    // savepoint per change, skipping (and logging) the failing ones.
    std::vector<std::string> skipped;
    std::int64_t lowerRevisions = 0;
    try {
        database_.write([&](DatabaseConnection& db) {
            skipped.clear();
            PageApplier applier(db, *pullStatements_, *clock_);
            applier.replayPassedVersions();
            // Each page began where the one before it ended; the first where
            // the stored cursor stands.
            auto pageCursor = db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1");
            for (const PulledPage& page : pages) {
                for (const PullChange& change : *page.changes) {
                    try {
                        applier.apply(change, pageCursor);
                    } catch (const SkippedChange& skip) {
                        skipped.push_back(skippedChangeLine(change, skip.reason));
                    } catch (const DatabaseError& error) {
                        if (!error.isValueFailure()) throw;
                        throw PageNeedsSavepoints{};
                    }
                }
                pageCursor = *page.nextCursor;
            }
            applier.finish();
            lowerRevisions = applier.lowerRevisions();
            moveCursor(db);
        });
        for (const auto& line : skipped) Log::error(LogCategory::sync, line);
        logLowerRevisions(lowerRevisions);
        return;
    } catch (const PageNeedsSavepoints&) {
    }
    database_.write([&](DatabaseConnection& db) {
        PageApplier applier(db, *pullStatements_, *clock_);
        applier.replayPassedVersions();
        auto pageCursor = db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1");
        for (const PulledPage& page : pages) {
            for (const PullChange& change : *page.changes) {
                if (const auto reason = applyInSavepoint(db, [&] { applier.apply(change, pageCursor); }))
                    Log::error(LogCategory::sync, skippedChangeLine(change, *reason));
            }
            pageCursor = *page.nextCursor;
        }
        applier.finish();
        lowerRevisions = applier.lowerRevisions();
        moveCursor(db);
    });
    logLowerRevisions(lowerRevisions);
}

// --- Cursor -----------------------------------------------------------------

std::optional<std::string> DatabaseSyncStore::currentCursor() {
    return database_.read([](DatabaseConnection& db) {
        return db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1");
    });
}

void DatabaseSyncStore::ensureCursorCoverage(const std::vector<SyncEntityType>& entityTypes) {
    std::set<std::string, std::less<>> requested;
    for (SyncEntityType type : entityTypes) requested.emplace(raw(type));
    const std::string requestedText = coverageText(entityTypes);
    {
        std::lock_guard lock(coverageMutex_);
        requestedCoverage_ = requestedText;
    }

    database_.write([&](DatabaseConnection& db) {
        repairRowsWithoutOutbox(db, *clock_);
        const auto storedText = db.fetchValue<std::string>("SELECT covered_entity_types FROM sync_cursor WHERE id = 1");
        const auto cursor = db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1");

        std::set<std::string, std::less<>> stored;
        if (storedText) {
            std::string_view rest = *storedText;
            while (true) {
                const auto comma = rest.find(',');
                const std::string_view piece = rest.substr(0, comma);
                if (!piece.empty()) stored.emplace(piece);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        const bool missing = std::any_of(requested.begin(), requested.end(),
                                         [&](const std::string& type) { return !stored.contains(type); });

        if (missing && cursor) {
            db.execute(
                "UPDATE sync_cursor\n"
                "SET cursor_token = NULL, covered_entity_types = ?\n"
                "WHERE id = 1",
                {requestedText});
        } else if (!storedText || stored != requested) {
            const auto rows = db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM sync_cursor WHERE id = 1").value_or(0);
            if (rows >= 1) {
                db.execute("UPDATE sync_cursor SET covered_entity_types = ? WHERE id = 1", {requestedText});
            }
        }
        // Rows whose local edits were let go since the last pass take the
        // server's version with this pass's pull; those the last pass's pull
        // went over without it wait no longer.
        settleUnansweredWaits(db);
        rewindForDueVersions(db);
    });
}

}  // namespace brevanto

namespace brevanto {

std::optional<std::string> DatabaseSyncStore::userSentence(const std::exception& failure) const {
    if (dynamic_cast<const RecordDecodingError*>(&failure) != nullptr) {
        return "Brevanto kon een record in de lokale gegevens niet lezen. Probeer het later opnieuw; blijft het "
               "misgaan, stuur dan een diagnoserapport naar de klantenservice.";
    }
    const auto* error = dynamic_cast<const DatabaseError*>(&failure);
    if (error == nullptr) return std::nullopt;
    switch (classifyStorageFailure(error->resultCode(), error->systemErrno())) {
        case StorageFailure::diskFull:
            return "De schijf is vol: Brevanto kon de synchronisatie niet in de lokale gegevens opslaan. Maak ruimte "
                   "vrij op de schijf en synchroniseer opnieuw; je wijzigingen blijven bewaard tot ze verstuurd zijn.";
        case StorageFailure::readOnly:
            return "De lokale gegevens mogen niet meer worden beschreven (alleen-lezen). Geef je eigen gebruiker "
                   "schrijfrechten op de map met je gegevens en start Brevanto opnieuw.";
        case StorageFailure::inUse:
            return "De lokale gegevens waren bezet door een ander programma. Sluit dat programma (of een tweede "
                   "Brevanto) en synchroniseer opnieuw.";
        case StorageFailure::diskFault:
            return "Brevanto kon de lokale gegevens niet lezen of schrijven (een fout van de schijf). Controleer de "
                   "schijf en start Brevanto opnieuw.";
        case StorageFailure::damaged:
            return "De lokale gegevens zijn beschadigd. Start Brevanto opnieuw: het beschadigde bestand wordt dan "
                   "apart gezet (niet verwijderd) en je gegevens worden opnieuw van de server gehaald.";
        case StorageFailure::other: break;
    }
    return "Brevanto kon de synchronisatie niet in de lokale gegevens opslaan. Probeer het later opnieuw; "
           "blijft het misgaan, stuur dan een diagnoserapport naar de klantenservice.";
}

}  // namespace brevanto
