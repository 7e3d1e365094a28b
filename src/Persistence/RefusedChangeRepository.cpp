#include "Persistence/RefusedChangeRepository.hpp"

#include <algorithm>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/RepositorySupport.hpp"

namespace brevanto {

namespace {

std::vector<std::string> changedFieldsOf(const std::optional<std::string>& text) {
    std::vector<std::string> fields;
    if (!text) return fields;
    try {
        const JSONValue value = JSONValue::parse(*text);
        if (const auto* array = value.arrayValue()) {
            for (const auto& element : *array) {
                if (const auto* field = element.stringValue()) fields.push_back(*field);
            }
        }
    } catch (const std::exception&) {
    }
    return fields;
}

std::vector<RefusedChange> fetch(DatabaseConnection& db, const std::string& where, const StatementArguments& arguments) {
    std::vector<RefusedChange> changes;
    for (const Row& row : db.fetchAll("SELECT * FROM refused_change " + where + " ORDER BY queued_at, rowid", arguments)) {
        const auto type = fromRaw<SyncEntityType>(row.get<std::string>("entity_type"));
        const auto operation = fromRaw<SyncOperation>(row.get<std::string>("operation"));
        if (!type || !operation) continue;
        RefusedChange change;
        change.idempotencyKey = row.get<std::string>("idempotency_key");
        change.entityType = *type;
        change.entityId = row.get<std::string>("entity_id");
        change.operation = *operation;
        change.changedFields = changedFieldsOf(row.get<std::optional<std::string>>("changed_fields"));
        try {
            change.payload = JSONValue::parse(row.get<std::string>("payload"));
        } catch (const std::exception&) {
            change.payload = JSONValue(JSONValue::Object{});
        }
        change.queuedAt = row.get<std::string>("queued_at");
        change.serverRevision = row.get<std::int64_t>("server_revision");
        change.message = row.get<std::string>("message");
        changes.push_back(std::move(change));
    }
    return changes;
}

}  // namespace

RefusedChangeRepository::RefusedChangeRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

std::vector<RefusedChange> RefusedChangeRepository::all() const {
    return database_.read([](DatabaseConnection& db) { return fetch(db, "", {}); });
}

std::vector<RefusedChange> RefusedChangeRepository::of(SyncEntityType entityType, const std::string& entityId) const {
    return database_.read([&](DatabaseConnection& db) {
        return fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    });
}

RefusedChangeRepository::Outcome RefusedChangeRepository::applyAgain(SyncEntityType entityType,
                                                                     const std::string& entityId) {
    return database_.write([&](DatabaseConnection& db) { return applyAgainIn(db, entityType, entityId, *clock_); });
}

RefusedChangeRepository::Outcome RefusedChangeRepository::applyAgainIn(DatabaseConnection& db,
                                                                       SyncEntityType entityType,
                                                                       const std::string& entityId,
                                                                       const Clock& clock) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return Outcome::nothingKept;
    const std::string table = detail::quoted(mapping->table);
    {
        const auto kept = fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        if (kept.empty()) return Outcome::nothingKept;
        const auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM " + table + " WHERE id = ?", {entityId});
        if (!stored) return Outcome::recordGone;
        // The change builds on the newest revision known of the record: the
        // row's, or the one the server named in its refusal when its version
        // has not been pulled yet. Either way the user's values go on top of
        // what the server holds, and the server takes them.
        std::int64_t revision = *stored;
        for (const RefusedChange& change : kept) revision = std::max(revision, change.serverRevision);

        // The kept changes become one, together with the record's changes
        // queued since (made after the refused ones, on the revision before the
        // refusal, so they would be refused in turn): the later value of a
        // field wins, and a delete among them deletes the record.
        std::vector<std::pair<SyncOperation, JSONValue>> changes;
        for (const RefusedChange& change : kept) changes.emplace_back(change.operation, change.payload);
        const auto queued = db.fetchAll(
            "SELECT operation, payload FROM outbox_change WHERE entity_type = ? AND entity_id = ?\n"
            "ORDER BY created_at, rowid",
            {raw(entityType), entityId});
        bool foldsQueued = true;
        for (const Row& row : queued) foldsQueued = foldsQueued && row.get<std::string>("operation") != "create";
        if (foldsQueued) {
            for (const Row& row : queued) {
                const auto operation = fromRaw<SyncOperation>(row.get<std::string>("operation"));
                JSONValue value;
                try {
                    value = JSONValue::parse(row.get<std::string>("payload"));
                } catch (const std::exception&) {
                    value = JSONValue(JSONValue::Object{});
                }
                changes.emplace_back(operation.value_or(SyncOperation::update), std::move(value));
            }
            db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        }
        const bool deletes = std::any_of(changes.begin(), changes.end(),
                                         [](const auto& c) { return c.first == SyncOperation::delete_; });
        JSONValue::Object payload;
        std::vector<std::string> fields;
        for (const auto& [operation, value] : changes) {
            const auto* object = value.objectValue();
            if (object == nullptr) continue;
            for (const auto& [key, field] : *object) {
                if (key == "id") continue;
                payload[key] = field;
                if (std::find(fields.begin(), fields.end(), key) == fields.end()) fields.push_back(key);
            }
        }
        const std::string now = nowStamp(clock);
        if (deletes) {
            db.execute("UPDATE " + table +
                           " SET deleted_at = ?, sync_state = 'tombstoned', last_sync_error = NULL WHERE id = ?",
                       {now, entityId});
            payload.clear();
            fields.clear();
        } else {
            writePayloadOnRow(db, *mapping, entityId, payload);
        }
        enqueueOutboxChange(
            makeLocalChange(entityType, entityId, deletes ? SyncOperation::delete_ : SyncOperation::update,
                            nextRevision(revision), revision,
                            deletes ? std::nullopt : std::optional<std::vector<std::string>>(fields), std::move(payload),
                            clock),
            db, clock);
        db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        if (entityType == SyncEntityType::invoiceLine) {
            if (const auto invoice =
                    db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entityId})) {
                InvoiceRepository::recalculateTotals(*invoice, db);
            }
        }
        return Outcome::queued;
    }
}

void RefusedChangeRepository::drop(SyncEntityType entityType, const std::string& entityId) {
    database_.write([&](DatabaseConnection& db) { dropIn(db, entityType, entityId); });
}

void RefusedChangeRepository::dropIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return;
    const std::string table = detail::quoted(mapping->table);
    // The next pull brings the server's version onto a row that still holds
    // local values.
    DatabaseSyncStore::letLocalChangesGoIn(db, entityType, entityId);
    db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    // The user chose the server's version over every local change of the
    // record, also those queued after the refused one.
    db.execute("DELETE FROM outbox_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
    db.execute("UPDATE " + table + " SET sync_state = 'synced', last_sync_error = NULL WHERE id = ?", {entityId});
}

}  // namespace brevanto
