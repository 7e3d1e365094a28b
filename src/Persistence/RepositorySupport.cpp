/*
 * Builds outbox changes from local edits and brings a record's waiting changes back together as
 * one. Rows of outbox_change are read oldest first into PushChange values, and foldChanges merges
 * such a list into one set of values, touched fields and a base revision, where the order of the
 * list decides which value wins. Database work runs on the caller's connection and opens no
 * transaction here.
 */
#include "Persistence/RepositorySupport.hpp"

#include <array>

#include "Domain/RawValue.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Support/Calendar.hpp"
#include "Support/Checked.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

PushChange makeLocalChange(SyncEntityType entityType, std::string entityId, SyncOperation operation,
                           std::int64_t clientRevision, std::optional<std::int64_t> baseServerRevision,
                           std::optional<std::vector<std::string>> changedFields, JSONValue::Object payload,
                           const Clock& clock) {
    PushChange change;
    change.entityType = entityType;
    change.entityId = std::move(entityId);
    change.operation = operation;
    change.clientRevision = clientRevision;
    change.baseServerRevision = baseServerRevision;
    change.changedFields = std::move(changedFields);
    change.payload = JSONValue(std::move(payload));
    change.clientTimestamp = formatMoment(clock.now());
    change.idempotencyKey = makeUUID();
    return change;
}

void writePayloadOnRow(DatabaseConnection& db, const EntityMapping& mapping, const std::string& entityId,
                       const JSONValue::Object& payload) {
    const auto quoted = [](const std::string& identifier) { return "\"" + identifier + "\""; };
    std::string assignments;
    StatementArguments values;
    // Walks the mapping's columns, not the payload's keys: a key without a column is passed over,
    // and a column without a key keeps its stored value. Only mapping names enter the SQL text;
    // the values are bound.
    for (const auto& column : mapping.columns) {
        const auto found = payload.find(column.json);
        if (found == payload.end() || column.column == "id") continue;
        assignments += quoted(column.column) + " = ?, ";
        values.push_back(DatabaseSyncStore::databaseValue(found->second));
    }
    if (assignments.empty()) return;
    // Drops the trailing comma and space left by the last column. With two columns the id is bound
    // third, which matches the place of the WHERE parameter.
    assignments.resize(assignments.size() - 2);
    values.emplace_back(entityId);
    db.execute("UPDATE " + quoted(mapping.table) + " SET " + assignments + " WHERE id = ?", values);
}

// Take a create with name A and city B, then an update that sends name C and names both name and
// city as changed. The payload ends as name C alone, while fields holds both. A key in fields but
// not in the payload is thus a field that was emptied.
FoldedChange foldChanges(const std::vector<PushChange>& changes) {
    FoldedChange folded;
    const auto touch = [&](const std::string& key) {
        if (std::find(folded.fields.begin(), folded.fields.end(), key) == folded.fields.end())
            folded.fields.push_back(key);
    };
    for (const PushChange& change : changes) {
        if (&change == &changes.front()) folded.creates = change.operation == SyncOperation::create;
        if (!folded.base && change.operation != SyncOperation::create) folded.base = change.baseServerRevision;
        folded.deletes = folded.deletes || change.operation == SyncOperation::delete_;
        if (const auto* object = change.payload.objectValue()) {
            for (const auto& [key, value] : *object) {
                if (isBookkeepingKey(key)) continue;
                folded.payload[key] = value;
                touch(key);
            }
        }
        // A field the change names without sending a value was emptied.
        for (const auto& key : change.changedFields.value_or(std::vector<std::string>{})) {
            if (isBookkeepingKey(key)) continue;
            const auto* object = change.payload.objectValue();
            if (object == nullptr || !object->contains(key)) folded.payload.erase(key);
            touch(key);
        }
    }
    // Done after the loop, so a delete anywhere in the list wins, even over changes behind it.
    // creates and base keep what the loop found.
    if (folded.deletes) {
        folded.payload.clear();
        folded.fields.clear();
    }
    return folded;
}

std::vector<PushChange> queuedChangesOf(DatabaseConnection& db, SyncEntityType entityType,
                                        const std::string& entityId) {
    // rowid breaks ties between changes with the same created_at, so that foldChanges gets a fixed
    // order.
    const auto rows = db.fetchAll(
        "SELECT operation, base_server_revision, changed_fields, payload FROM outbox_change\n"
        "WHERE entity_type = ? AND entity_id = ? ORDER BY created_at, rowid",
        {std::string(raw(entityType)), entityId});
    std::vector<PushChange> changes;
    for (const Row& row : rows) {
        PushChange change;
        change.entityType = entityType;
        change.entityId = entityId;
        change.operation = fromRaw<SyncOperation>(row.get<std::string>("operation")).value_or(SyncOperation::update);
        change.baseServerRevision = row.get<std::optional<std::int64_t>>("base_server_revision");
        try {
            change.payload = JSONValue::parse(row.get<std::string>("payload"));
            if (const auto text = row.get<std::optional<std::string>>("changed_fields")) {
                std::vector<std::string> fields;
                const JSONValue named = JSONValue::parse(*text);
                if (const auto* array = named.arrayValue()) {
                    for (const auto& field : *array)
                        if (const auto* name = field.stringValue()) fields.push_back(*name);
                }
                change.changedFields = std::move(fields);
            }
        } catch (const std::exception&) {
            // changedFields is set last, so text that fails to parse in either column leaves a
            // change without values or named fields; its operation and base revision still count.
            change.payload = JSONValue(JSONValue::Object{});
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::vector<PushChange> takeQueuedChanges(DatabaseConnection& db, SyncEntityType entityType,
                                          const std::string& entityId) {
    auto changes = queuedChangesOf(db, entityType, entityId);
    // An empty result means either that nothing was queued or that a create waits; in the second
    // case the rows are still in the outbox.
    for (const PushChange& change : changes)
        if (change.operation == SyncOperation::create) return {};
    db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?",
               {std::string(raw(entityType)), entityId});
    return changes;
}

// The base is built before the members, so the message reads both strings before they are moved
// from.
RecordGoneError::RecordGoneError(std::string table, std::string id)
    : std::runtime_error("Dit record bestaat niet meer (" + table + " " + id + ")"),
      table_(std::move(table)),
      id_(std::move(id)) {}

std::string nowStamp(const Clock& clock) { return formatMoment(clock.now()); }

// The day can differ from the UTC date in nowStamp: 23:30 UTC on 14 March 2025 is 00:30 in
// Amsterdam, which gives 2025-03-15.
std::string amsterdamToday(const Clock& clock) { return amsterdamDayString(clock.now()); }

std::string pendingSyncState(std::string_view current) {
    if (current == raw(SyncState::localOnly)) return std::string(current);
    return std::string(raw(SyncState::pendingUpload));
}

std::int64_t nextRevision(std::int64_t revision) { return checkedAdd(revision, 1); }

bool isBookkeepingKey(std::string_view key) {
    // Matching is exact, in the camel case of the JSON keys, so a column name such as updated_at
    // is not recognised. The size must follow the list: a spare entry would be an empty text and
    // match an empty key.
    static constexpr std::array<std::string_view, 9> keys{
        "id",       "createdAt", "updatedAt",        "deletedAt",       "revision",
        "syncState", "serverModifiedAt", "localModifiedAt", "lastSyncError",
    };
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace brevanto
