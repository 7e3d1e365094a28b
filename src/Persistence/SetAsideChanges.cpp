/*
 * Recovers unsent outbox changes from a database file that was set aside and queues them again in
 * the current database. Reading opens the file without altering it, decodes row by row and counts
 * what cannot be used. Each decoded change is cut down to the keys an editor sends. Requeueing
 * then groups the changes by record, folds each group into one change, and applies it to the row
 * and the outbox in a savepoint of its own. Invoice totals are recalculated last, once the lines
 * are in place.
 */
#include "Persistence/SetAsideChanges.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "Domain/RawValue.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Support/Log.hpp"
#include "Support/ProgramFiles.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace fs = std::filesystem;

// Apart from the other files of this library, which a unity build joins.
namespace setaside {
namespace {

// --- Reading the file --------------------------------------------------------

class Connection {
public:
    explicit Connection(const std::string& uri) {
        if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and it has to be closed. The
            // null left behind makes every Statement on this connection unready, so the failure
            // shows at the first step.
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Owns one prepared statement. A null connection or a failed prepare leaves it unready and step()
// then returns SQLITE_ERROR, so callers can check the step alone. The column readers need a
// current row.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ready() const { return statement_ != nullptr; }
    // SQLITE_ROW, SQLITE_DONE or the failure.
    int step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
    sqlite3_stmt* get() const { return statement_; }

    // Gives a value only for a column stored as TEXT; numbers and blobs are not converted. The
    // length is asked for after the text, as SQLite advises, and keeps any zero bytes inside it.
    std::optional<std::string> text(int column) const {
        if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::nullopt;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    bool isInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// "file:" with the characters a URI gives a meaning of their own escaped.
std::string uriOf(const fs::path& path, const char* query) {
    // For a file "/data/a?b.db" and the query "?mode=ro" this gives "file:/data/a%3fb.db?mode=ro".
    // Unescaped, the first question mark would end the path and "b.db" would be read as part of
    // the query.
    std::string uri = "file:";
    for (const char c : fs::absolute(path).string()) {
        switch (c) {
            case '%': uri += "%25"; break;
            case '?': uri += "%3f"; break;
            case '#': uri += "%23"; break;
            default: uri += c;
        }
    }
    return uri + query;
}

// A private copy of a file and its write-ahead log, gone with the value: a
// log is only read through its shared-memory index, which a reader writes.
class PrivateCopy {
public:
    explicit PrivateCopy(const fs::path& path) {
        folder_ = fs::temp_directory_path() / ("brevanto-set-aside-" + makeUUID());
        makePrivateFolder(folder_);
        file_ = folder_ / "copy.sqlite";
        fs::copy_file(path, file_);
        // The log must carry the copy's name plus "-wal", or SQLite would not find it and the
        // changes still in it would be missing.
        fs::copy_file(path.string() + "-wal", file_.string() + "-wal");
    }
    ~PrivateCopy() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    const fs::path& file() const { return file_; }

private:
    fs::path folder_;
    fs::path file_;
};

// A column of the current row as it is stored (a BLOB as its bytes).
DatabaseValue valueOf(const Statement& row, int column) {
    switch (sqlite3_column_type(row.get(), column)) {
        case SQLITE_NULL: return DatabaseValue();
        case SQLITE_INTEGER: return DatabaseValue(row.integer(column));
        case SQLITE_FLOAT: return DatabaseValue(sqlite3_column_double(row.get(), column));
        default: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row.get(), column));
            // SQLite returns a null pointer for a blob of length zero, and a std::string may not
            // be built from null, hence the "" in its place.
            return DatabaseValue(std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row.get(), column))));
        }
    }
}

// The nine positions follow the SELECT in readOutbox and the member order of StoredOutboxRow. All
// are DatabaseValue, so a swapped pair would compile and fill the wrong members.
StoredOutboxRow storedRowOf(const Statement& row) {
    return {valueOf(row, 0), valueOf(row, 1), valueOf(row, 2), valueOf(row, 3), valueOf(row, 4),
            valueOf(row, 5), valueOf(row, 6), valueOf(row, 7), valueOf(row, 8)};
}

// Returns absent when the table can neither be counted nor listed; an empty table gives an outbox
// without changes. For example, with 10 rows counted, 8 found and 1 of those not decodable, the
// result has 7 changes and unreadable is 1 + 2 = 3.
std::optional<SetAsideOutbox> readOutbox(sqlite3* db) {
    SetAsideOutbox outbox;
    {
        Statement owner(db, "SELECT organization_id, user_id FROM database_owner WHERE singleton = 1");
        if (owner.step() == SQLITE_ROW && owner.text(0) && owner.text(1))
            outbox.owner = DatabaseOwner{*owner.text(0), *owner.text(1)};
    }
    std::optional<std::int64_t> total;
    {
        Statement count(db, "SELECT COUNT(*) FROM outbox_change");
        if (count.step() == SQLITE_ROW) total = count.integer(0);
    }
    // The rows' places first, oldest first where the table can still be
    // sorted; then each row on its own, so that one unreadable row costs
    // only itself.
    std::vector<std::int64_t> rowids;
    for (const char* sql : {"SELECT rowid FROM outbox_change ORDER BY created_at, idempotency_key",
                            "SELECT rowid FROM outbox_change"}) {
        // Drops what a failed sorted attempt had collected, which the second query would otherwise
        // list twice.
        rowids.clear();
        Statement list(db, sql);
        int code = SQLITE_ERROR;
        while ((code = list.step()) == SQLITE_ROW) rowids.push_back(list.integer(0));
        // Only SQLITE_DONE means the list is complete. If the second query fails too, the rows it
        // had reached are still used, and the count below accounts for the others.
        if (code == SQLITE_DONE) break;
    }
    if (!total && rowids.empty()) return std::nullopt;
    Statement read(db,
                   "SELECT entity_type, entity_id, operation, client_revision, base_server_revision, changed_fields, "
                   "payload, client_timestamp, idempotency_key FROM outbox_change WHERE rowid = ?");
    if (!read.ready()) return std::nullopt;
    for (const std::int64_t rowid : rowids) {
        // A statement that has been stepped must be reset before SQLite accepts a new binding;
        // without this each later row would fail to bind.
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, rowid);
        if (read.step() != SQLITE_ROW) {
            ++outbox.unreadable;
            continue;
        }
        try {
            // Any exception from decoding costs this row alone: it is logged by its rowid,
            // counted, and the loop goes on.
            outbox.changes.push_back(outboxChangeOf(storedRowOf(read)));
        } catch (const std::exception& error) {
            Log::console("SetAsideChanges", "outbox row " + std::to_string(rowid) + " skipped: " + error.what());
            ++outbox.unreadable;
        }
    }
    // Rows that could be counted but not even found.
    const auto found = static_cast<std::int64_t>(rowids.size());
    if (total && *total > found) outbox.unreadable += *total - found;
    return outbox;
}

}  // namespace
}  // namespace setaside

namespace setaside {
namespace {

// Runs `read` on a read-only connection to the file at `path` that changes
// nothing of it: a plain read-only connection to a file in write-ahead-log
// mode makes a log and a shared-memory index beside it and writes the index.
template <typename T>
std::optional<T> readUnchanged(const fs::path& path, const std::function<std::optional<T>(sqlite3*)>& read) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    try {
        // A missing log sets `error`, and file_size then returns the largest value of its type,
        // which is above zero; the second test is what keeps that from counting as a log with
        // content.
        if (fs::file_size(path.string() + "-wal", error) > 0 && !error) {
            const PrivateCopy copy(path);
            // Declared after the copy and therefore destroyed before it, so the connection is
            // closed by the time the folder is removed.
            const Connection db(uriOf(copy.file(), "?mode=ro"));
            return read(db.get());
        }
        // Nothing in a log: the file alone, opened so that SQLite neither
        // locks it nor makes anything beside it.
        const Connection db(uriOf(path, "?mode=ro&immutable=1"));
        return read(db.get());
    } catch (const std::exception& failure) {
        Log::console("SetAsideChanges", std::string("the set-aside file could not be read: ") + failure.what());
        return std::nullopt;
    }
}

}  // namespace
}  // namespace setaside

// Counts rows without decoding them, so the number can be higher than the changes
// readSetAsideOutbox returns. Absent means that the count failed; an empty outbox gives 0.
std::optional<std::int64_t> countWaitingChanges(const fs::path& path) {
    return setaside::readUnchanged<std::int64_t>(path, [](sqlite3* db) -> std::optional<std::int64_t> {
        setaside::Statement count(db, "SELECT COUNT(*) FROM outbox_change");
        if (count.step() != SQLITE_ROW) return std::nullopt;
        return count.integer(0);
    });
}

std::optional<SetAsideOutbox> readSetAsideOutbox(const fs::path& path) {
    return setaside::readUnchanged<SetAsideOutbox>(path, [](sqlite3* db) { return setaside::readOutbox(db); });
}

// --- Queueing again ----------------------------------------------------------

namespace setaside {
namespace {

using KeySet = std::set<std::string, std::less<>>;

KeySet keysOf(const FieldMap& fields) {
    KeySet keys;
    for (const auto& [key, value] : fields) keys.insert(key);
    return keys;
}

// The keys a local create or update of an R sends, as its editors write them.
template <typename R>
const KeySet& editorKeysOf(bool create) {
    static const KeySet onCreate = keysOf(createFieldMap(R{}));
    static const KeySet onUpdate = keysOf(updateFieldMap(R{}));
    return create ? onCreate : onUpdate;
}

// The keys an editor sends for `operation` on a record of `type`; none for a
// delete and for the records no editor of this device writes.
const KeySet& editorKeys(SyncEntityType type, SyncOperation operation) {
    static const KeySet none;
    if (operation == SyncOperation::delete_) return none;
    const bool create = operation == SyncOperation::create;
    using T = SyncEntityType;
    switch (type) {
        case T::customer: return editorKeysOf<CustomerRecord>(create);
        case T::contact: return editorKeysOf<ContactPersonRecord>(create);
        case T::draftInvoice: return editorKeysOf<DraftInvoiceRecord>(create);
        case T::invoiceLine: return editorKeysOf<InvoiceLineRecord>(create);
        case T::creditNote: return editorKeysOf<CreditNoteRecord>(create);
        case T::invoiceSchedule: return editorKeysOf<InvoiceScheduleRecord>(create);
        default: return none;
    }
}

}  // namespace
}  // namespace setaside

// Keeps the payload entries and field names found among the editor's keys. A delete has no such
// keys, so it ends with an empty object and, if it carried a list of fields, an empty list. A
// payload that was no object also becomes an empty one.
PushChange withEditorFields(PushChange change) {
    const auto& keys = setaside::editorKeys(change.entityType, change.operation);
    JSONValue::Object kept;
    if (const auto* payload = change.payload.objectValue()) {
        for (const auto& [key, value] : *payload)
            if (keys.contains(key)) kept.emplace(key, value);
    }
    change.payload = JSONValue(std::move(kept));
    if (change.changedFields) std::erase_if(*change.changedFields, [&](const std::string& key) { return !keys.contains(key); });
    return change;
}

namespace setaside {
namespace {

const std::string* textOf(const DatabaseValue& value, const char* what) {
    const std::string* text = value.text();
    if (text == nullptr) throw UnreadableChange(std::string(what) + " is no text");
    return text;
}

// NULL means that the change names no fields and gives an absent result. A list is taken whole or
// refused: ["lines", 1] throws because of its second element.
std::optional<std::vector<std::string>> changedFieldsOf(const DatabaseValue& value) {
    if (value.isNull()) return std::nullopt;
    JSONValue parsed;
    try {
        parsed = JSONValue::parse(*textOf(value, "changed_fields"));
    } catch (const std::exception&) {
        throw UnreadableChange("changed_fields is no JSON");
    }
    const auto* array = parsed.arrayValue();
    if (array == nullptr) throw UnreadableChange("changed_fields is no list");
    std::vector<std::string> fields;
    for (const auto& element : *array) {
        const auto* field = element.stringValue();
        if (field == nullptr) throw UnreadableChange("changed_fields holds a non-text");
        fields.push_back(*field);
    }
    return fields;
}

}  // namespace
}  // namespace setaside

// The argument is a text and not a NULL column, so an absent result here means that it did not
// decode as a list of texts.
std::optional<std::vector<std::string>> decodeChangedFields(const std::string& text) {
    try {
        return setaside::changedFieldsOf(DatabaseValue(text));
    } catch (const UnreadableChange&) {
        return std::nullopt;
    }
}

// Throws UnreadableChange when the row cannot be turned into a change for an editable record:
// unknown type or operation, no entity id, or a base revision, field list or payload of the wrong
// kind. What passes is cut down by withEditorFields before it is returned.
PushChange outboxChangeOf(const StoredOutboxRow& row) {
    using namespace setaside;
    const auto* typeText = row.entityType.text();
    const auto type = typeText ? fromRaw<SyncEntityType>(*typeText) : std::nullopt;
    const EntityMapping* mapping = type ? DatabaseSyncStore::mapping(*type) : nullptr;
    if (mapping == nullptr || !mapping->editable) throw UnreadableChange("no change of an editable record");
    const auto* operationText = row.operation.text();
    const auto operation = operationText ? fromRaw<SyncOperation>(*operationText) : std::nullopt;
    if (!operation) throw UnreadableChange("unknown operation");
    PushChange change;
    change.entityType = *type;
    change.operation = *operation;
    change.entityId = row.entityId.text() ? *row.entityId.text() : "";
    if (change.entityId.empty()) throw UnreadableChange("no entity id");
    // NULL is allowed and leaves the base absent; any other value that is no integer refuses the
    // row, since requeueEntity builds the new change on this number.
    if (!row.baseServerRevision.isNull() && row.baseServerRevision.integer() == nullptr)
        throw UnreadableChange("base revision is no number");
    if (const auto* base = row.baseServerRevision.integer()) change.baseServerRevision = *base;
    // A client revision that is no integer does not refuse the row: the member keeps its default,
    // as do the timestamp and the idempotency key below when they are no text.
    if (const auto* revision = row.clientRevision.integer()) change.clientRevision = *revision;
    change.changedFields = changedFieldsOf(row.changedFields);
    try {
        change.payload = JSONValue::parse(*textOf(row.payload, "payload"));
    } catch (const UnreadableChange&) {
        // Passed on as it is, so that the log says "payload is no text"; the handler below would
        // replace it with "payload is no JSON".
        throw;
    } catch (const std::exception&) {
        throw UnreadableChange("payload is no JSON");
    }
    // A delete may have a payload of another kind, because withEditorFields replaces it with an
    // empty object.
    if (change.operation != SyncOperation::delete_ && change.payload.objectValue() == nullptr)
        throw UnreadableChange("payload is no object");
    if (const auto* timestamp = row.clientTimestamp.text()) change.clientTimestamp = *timestamp;
    if (const auto* key = row.idempotencyKey.text()) change.idempotencyKey = *key;
    return withEditorFields(std::move(change));
}

namespace setaside {
namespace {

// What became of one record's changes. alreadyThere also covers a record that was created and
// deleted within the changes and has no live row here.
enum class Result { queued, alreadyThere, recordGone };

// The pointers refer to elements of the vector in requeueSetAsideChanges, which has to stay alive
// and keep its size while these are used.
struct EntityChanges {
    SyncEntityType type{};
    std::string id;
    std::vector<const PushChange*> changes;
};

// Whether the row holds every value of `payload` already.
bool holdsValues(DatabaseConnection& db, const EntityMapping& mapping, const std::string& id,
                 const JSONValue::Object& payload) {
    // Goes by the table's mapped columns, so payload keys without a column are not compared, and
    // neither is the id. Values are compared in the form databaseValue would store. A missing row
    // gives false at the first compared column; a payload with nothing to compare gives true.
    for (const auto& column : mapping.columns) {
        const auto found = payload.find(column.json);
        if (found == payload.end() || column.column == "id") continue;
        const auto row = db.fetchOne("SELECT " + detail::quoted(column.column) + " FROM " + detail::quoted(mapping.table) +
                                         " WHERE id = ?",
                                     {id});
        if (!row || !((*row)[0] == DatabaseSyncStore::databaseValue(found->second))) return false;
    }
    return true;
}

// A new row for a create from its payload, with what a device adds to a
// record of its own: its id, the organisation, its times.
void insertCreatedRow(DatabaseConnection& db, const EntityMapping& mapping, const std::string& id,
                      const JSONValue::Object& payload, const std::string& organizationId, const std::string& now) {
    const auto columns = db.columnNames(mapping.table);
    const auto has = [&](const std::string& name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    // Names, marks and values grow together. sync_state is a literal and takes no value, so after
    // one payload column there are three names, two question marks and two values.
    std::string names = "id, sync_state";
    std::string marks = "?, 'localOnly'";
    StatementArguments values{id};
    std::set<std::string> given{"id", "sync_state"};
    for (const auto& column : mapping.columns) {
        const auto found = payload.find(column.json);
        // The organisation is the session's, whatever the payload says.
        if (found == payload.end() || given.contains(column.column) || column.column == "organization_id") continue;
        names += ", " + detail::quoted(column.column);
        marks += ", ?";
        values.push_back(DatabaseSyncStore::databaseValue(found->second));
        given.insert(column.column);
    }
    const std::pair<const char*, std::string> added[] = {
        {"organization_id", organizationId}, {"created_at", now}, {"updated_at", now}, {"local_modified_at", now}};
    // Adds only columns that the table has and the payload did not fill, so a created_at from the
    // payload is kept and not replaced by `now`. Naming a column twice would make the INSERT fail.
    for (const auto& [name, value] : added) {
        if (!has(name) || given.contains(name)) continue;
        names += ", " + detail::quoted(name);
        marks += ", ?";
        values.emplace_back(value);
    }
    db.execute("INSERT INTO " + detail::quoted(mapping.table) + " (" + names + ") VALUES (" + marks + ")", values);
}

// Works in a fixed order: fold, look at the stored row, then delete, already there, create,
// update. Row and outbox are changed together, and the caller's savepoint surrounds both. Every
// result other than queued returns before anything is written.
Result requeueEntity(DatabaseConnection& db, const EntityChanges& entity, const std::string& organizationId,
                     const Clock& clock) {
    const EntityMapping& mapping = *DatabaseSyncStore::mapping(entity.type);
    const std::string table = detail::quoted(mapping.table);
    // The changes of one record become one: the later value of a field wins.
    std::vector<PushChange> changes;
    for (const PushChange* change : entity.changes) changes.push_back(*change);
    FoldedChange folded = foldChanges(changes);
    const bool creates = folded.creates;
    const bool deletes = folded.deletes;
    JSONValue::Object& payload = folded.payload;
    const std::vector<std::string>& fields = folded.fields;
    // The revision the first change that builds on one was made on.
    const std::optional<std::int64_t> base = folded.base;
    const auto stored = db.fetchOne("SELECT revision, deleted_at, sync_state FROM " + table + " WHERE id = ?",
                                    {entity.id});
    // Live means that the row exists, has no deleted_at and is not tombstoned. The indexes follow
    // the column order of the SELECT above.
    const bool present = stored && (*stored)[1].isNull() && (*stored)[2] != DatabaseValue(std::string("tombstoned"));
    const std::int64_t revision = present ? stored->get<std::int64_t>("revision") : 0;
    const std::string now = nowStamp(clock);

    // Deletes come before the comparison of values because holdsValues answers true for an empty
    // payload, and a live record would then be reported as already there and not be deleted.
    if (deletes) {
        if (!present) return creates ? Result::alreadyThere : Result::recordGone;
        // With a base of 4 and a stored revision of 7 the delete is queued on 4, the revision it
        // was made on; the stored revision serves only when no change named a base.
        const auto on = base ? *base : revision;
        db.execute("UPDATE " + table + " SET deleted_at = ? WHERE id = ?", {now, entity.id});
        enqueueOutboxChange(makeLocalChange(entity.type, entity.id, SyncOperation::delete_, nextRevision(on), on,
                                            std::nullopt, {}, clock),
                            db, clock);
        return Result::queued;
    }
    if (present && holdsValues(db, mapping, entity.id, payload)) return Result::alreadyThere;
    if (creates) {
        // A create stays a create: a record the server has already comes
        // back as a conflict, which the user settles as any other.
        if (present) writePayloadOnRow(db, mapping, entity.id, payload);
        else insertCreatedRow(db, mapping, entity.id, payload, organizationId, now);
        enqueueOutboxChange(makeLocalChange(entity.type, entity.id, SyncOperation::create, 1, std::nullopt,
                                            std::nullopt, std::move(payload), clock),
                            db, clock);
        return Result::queued;
    }
    // An update carries only some of the fields, so it cannot bring back a record that is no
    // longer live here.
    if (!present) return Result::recordGone;
    const auto on = base ? *base : revision;
    writePayloadOnRow(db, mapping, entity.id, payload);
    enqueueOutboxChange(makeLocalChange(entity.type, entity.id, SyncOperation::update, nextRevision(on), base,
                                        fields, std::move(payload), clock),
                        db, clock);
    return Result::queued;
}

}  // namespace
}  // namespace setaside

// Must run on a connection where savepoints and writes are allowed. Every change ends in exactly
// one of the four counts, always together with the others of its record: three changes folded into
// one queued update add 3 to queued.
RequeueOutcome requeueSetAsideChanges(DatabaseConnection& db, const std::vector<PushChange>& setAside,
                                      const std::string& organizationId, const Clock& clock) {
    using namespace setaside;
    // Whatever the file holds, only what an editor could have sent goes out again.
    std::vector<PushChange> changes;
    changes.reserve(setAside.size());
    // The vector is complete before the loop below takes addresses of its elements; adding to it
    // later could leave those pointers dangling.
    for (const PushChange& change : setAside) changes.push_back(withEditorFields(change));
    // Each record's changes in order, the records in the order of their first change.
    std::vector<EntityChanges> entities;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (const PushChange& change : changes) {
        const EntityMapping* mapping = DatabaseSyncStore::mapping(change.entityType);
        if (mapping == nullptr || !mapping->editable || change.payload.objectValue() == nullptr) continue;
        const auto key = std::make_pair(std::string(raw(change.entityType)), change.entityId);
        // entities.size() is the place the next record will take. The first record gets 0, the
        // second 1, and a later change of the first finds 0 again and joins its group.
        auto [at, added] = index.try_emplace(key, entities.size());
        if (added) entities.push_back({change.entityType, change.entityId, {}});
        entities[at->second].changes.push_back(&change);
    }
    RequeueOutcome outcome;
    // Starts with all changes and loses each group's count as the group is handled, so the ones
    // skipped above remain. With 5 changes, 1 skipped and groups of 3 and 1, it comes to 5 - 3 - 1
    // = 1; if the group of 1 then fails on a value, it is 2.
    outcome.unusable = static_cast<std::int64_t>(changes.size());
    std::set<std::string> invoices;
    for (const EntityChanges& entity : entities) {
        const auto count = static_cast<std::int64_t>(entity.changes.size());
        outcome.unusable -= count;
        try {
            // One savepoint for each record, so that a record which fails halfway can be undone
            // without losing those already queued.
            switch (db.inSavepoint([&](DatabaseConnection& c) { return requeueEntity(c, entity, organizationId, clock); })) {
                case Result::queued: outcome.queued += count; break;
                case Result::alreadyThere: outcome.alreadyThere += count; break;
                case Result::recordGone: outcome.recordGone += count; break;
            }
        } catch (const DatabaseError& error) {
            // A value the table does not accept concerns this record alone and the loop goes on.
            // Other database errors would meet the next record too, so they end the whole call.
            if (!error.isValueFailure()) throw;
            Log::console("SetAsideChanges", std::string(raw(entity.type)) + " " + entity.id + " not queued: " + error.what());
            outcome.unusable += count;
            continue;
        } catch (const JSONEncodingError&) {
            outcome.unusable += count;
            continue;
        }
        if (entity.type == SyncEntityType::invoiceLine) {
            // The invoice is read from the stored line, because the payload of an update need not
            // name it. A line without a row adds no invoice.
            if (auto invoice = db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entity.id}))
                invoices.insert(std::move(*invoice));
        }
    }
    // Done after all records, so that the totals see every line, and once for each invoice however
    // many of its lines came back.
    for (const auto& invoice : invoices) InvoiceRepository::recalculateTotals(invoice, db);
    return outcome;
}

}  // namespace brevanto
