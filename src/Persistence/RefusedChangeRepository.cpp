#include "Persistence/RefusedChangeRepository.hpp"

#include <algorithm>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RepositorySupport.hpp"

namespace brevanto {

namespace {

std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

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
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return Outcome::nothingKept;
    const std::string table = quoted(mapping->table);
    return database_.write([&](DatabaseConnection& db) {
        const auto kept = fetch(db, "WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        if (kept.empty()) return Outcome::nothingKept;
        const auto revision = db.fetchValue<std::int64_t>("SELECT revision FROM " + table + " WHERE id = ?", {entityId});
        if (!revision) return Outcome::recordGone;

        // The kept changes become one: the later value of a field wins, and a
        // delete among them deletes the record.
        const bool deletes = std::any_of(kept.begin(), kept.end(),
                                         [](const RefusedChange& c) { return c.operation == SyncOperation::delete_; });
        JSONValue::Object payload;
        std::vector<std::string> fields;
        for (const RefusedChange& change : kept) {
            const auto* object = change.payload.objectValue();
            if (object == nullptr) continue;
            for (const auto& [key, value] : *object) {
                if (key == "id") continue;
                payload[key] = value;
                if (std::find(fields.begin(), fields.end(), key) == fields.end()) fields.push_back(key);
            }
        }
        const std::string now = nowStamp(*clock_);
        if (deletes) {
            db.execute("UPDATE " + table +
                           " SET deleted_at = ?, sync_state = 'tombstoned', last_sync_error = NULL WHERE id = ?",
                       {now, entityId});
            payload.clear();
            fields.clear();
        } else {
            std::string assignments;
            StatementArguments values;
            for (const auto& column : mapping->columns) {
                const auto found = payload.find(column.json);
                if (found == payload.end() || column.column == "id") continue;
                assignments += quoted(column.column) + " = ?, ";
                values.push_back(DatabaseSyncStore::databaseValue(found->second));
            }
            values.emplace_back(entityId);
            db.execute("UPDATE " + table + " SET " + assignments +
                           "sync_state = 'pendingUpload', last_sync_error = NULL WHERE id = ?",
                       values);
        }
        enqueueOutboxChange(
            makeLocalChange(entityType, entityId, deletes ? SyncOperation::delete_ : SyncOperation::update,
                            nextRevision(*revision), *revision,
                            deletes ? std::nullopt : std::optional<std::vector<std::string>>(fields), std::move(payload),
                            *clock_),
            db, *clock_);
        db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        if (entityType == SyncEntityType::invoiceLine) {
            if (const auto invoice =
                    db.fetchValue<std::string>("SELECT invoice_id FROM invoice_line WHERE id = ?", {entityId})) {
                InvoiceRepository::recalculateTotals(*invoice, db);
            }
        }
        return Outcome::queued;
    });
}

void RefusedChangeRepository::drop(SyncEntityType entityType, const std::string& entityId) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable) return;
    const std::string table = quoted(mapping->table);
    database_.write([&](DatabaseConnection& db) {
        const auto newest = db.fetchValue<std::int64_t>(
            "SELECT MAX(server_revision) FROM refused_change WHERE entity_type = ? AND entity_id = ?",
            {raw(entityType), entityId});
        db.execute("DELETE FROM refused_change WHERE entity_type = ? AND entity_id = ?", {raw(entityType), entityId});
        db.execute("UPDATE " + table +
                       "\n"
                       "SET sync_state = CASE WHEN EXISTS (SELECT 1 FROM outbox_change WHERE entity_type = ? AND "
                       "entity_id = ?) THEN 'pendingUpload' ELSE 'synced' END,\n"
                       "    last_sync_error = NULL\n"
                       "WHERE id = ? AND sync_state = 'conflict'",
                   {raw(entityType), entityId, entityId});
        // The row still holds the refused values when the server's version
        // has not come yet: the next pull brings everything again.
        const auto revision = db.fetchValue<std::int64_t>("SELECT revision FROM " + table + " WHERE id = ?", {entityId});
        if (newest && revision && *revision < *newest) {
            db.execute("UPDATE sync_cursor SET cursor_token = NULL WHERE id = 1");
        }
    });
}

}  // namespace brevanto
