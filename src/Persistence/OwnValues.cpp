/*
 * Remembers, in the temporary table own_value, which values a row's fields have held, and tells
 * later whether a row still holds one of them. remember copies the current column value; holds
 * compares the copies with the row as it is now. The base flag separates values noted for a push
 * change (0) from those noted as an edit base (1). A temporary table belongs to one connection, so
 * both sides must use the same one.
 */
#include "Persistence/OwnValues.hpp"

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Sync/SyncWire.hpp"
#include "Persistence/RecordBinding.hpp"

namespace brevanto {

namespace {

// The column `field` of the record type's row is stored in, if it is one.
const std::string* columnOf(const EntityMapping& mapping, const std::string& field) {
    // Matches on the JSON name but returns the column name. The pointer leads into the mapping and
    // is valid only as long as that is.
    for (const auto& column : mapping.columns)
        if (column.json == field && column.column != "id") return &column.column;
    return nullptr;
}

// `value` has no declared type: it holds the column's value as the row does
// (no affinity turns a text of digits into a number).
void makeTable(DatabaseConnection& db) {
    db.execute(
        "CREATE TEMP TABLE IF NOT EXISTS own_value (\n"
        "    entity_type TEXT NOT NULL,\n"
        "    entity_id TEXT NOT NULL,\n"
        "    field TEXT NOT NULL,\n"
        "    base INTEGER NOT NULL,\n"
        "    value\n"
        ")");
    // The temp prefix puts the index in the schema of its table. It isn't unique, since a field
    // can have several remembered values.
    db.execute("CREATE INDEX IF NOT EXISTS temp.idx_own_value ON own_value (entity_type, entity_id, field)");
}

// Lets a lookup answer "nothing remembered" instead of failing on a table that remember has not
// created yet.
bool tableMade(DatabaseConnection& db) {
    return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'own_value'").value_or(0) != 0;
}

void remember(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
              const std::vector<std::string>& fields, bool base) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable || fields.empty()) return;
    makeTable(db);
    const std::string table = detail::quoted(mapping->table);
    for (const auto& field : fields) {
        const std::string* column = columnOf(*mapping, field);
        if (column == nullptr) continue;
        // Qualified with the table name, because inside the subquery a bare column name could
        // resolve to a column of own_value.
        const std::string value = table + "." + detail::quoted(*column);
        // Copies from the stored row, so a missing row adds nothing. IS treats two NULLs as equal,
        // which keeps a remembered NULL from being added twice.
        db.execute("INSERT INTO own_value (entity_type, entity_id, field, base, value)\n"
                   "SELECT ?1, ?2, ?3, ?4, " + value + " FROM " + table + " WHERE id = ?2\n"
                   "AND NOT EXISTS (SELECT 1 FROM own_value o WHERE o.entity_type = ?1 AND o.entity_id = ?2\n"
                   "                AND o.field = ?3 AND o.base = ?4 AND o.value IS " + value + ")",
                   {std::string(raw(entityType)), entityId, field, std::int64_t(base ? 1 : 0)});
    }
}

// With orBase the test is base <= 1 and accepts both kinds; without it, base <= 0 accepts only
// pushed values. If "A" was remembered and the row now has "B", the answer is false, and true
// again once "A" is back. A missing row gives false through the join.
bool holds(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId, const std::string& field,
           bool orBase) {
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr || !mapping->editable || !tableMade(db)) return false;
    const std::string* column = columnOf(*mapping, field);
    if (column == nullptr) return false;
    const std::string table = detail::quoted(mapping->table);
    return db.fetchValue<std::int64_t>(
               "SELECT EXISTS (SELECT 1 FROM own_value o JOIN " + table + " r ON r.id = o.entity_id\n"
               "WHERE o.entity_type = ? AND o.entity_id = ? AND o.field = ? AND o.base <= ?\n"
               "AND o.value IS r." + detail::quoted(*column) + ")",
               {std::string(raw(entityType)), entityId, field, std::int64_t(orBase ? 1 : 0)})
               .value_or(0) != 0;
}

}  // namespace

void rememberOwnValuesIn(DatabaseConnection& db, const PushChange& change) {
    if (change.operation == SyncOperation::delete_) return;
    std::vector<std::string> fields;
    // A list that is present but empty still wins over the payload, and then nothing is
    // remembered. The payload supplies only field names; the values come from the row.
    if (change.changedFields) fields = *change.changedFields;
    else if (const auto* payload = change.payload.objectValue())
        for (const auto& [key, value] : *payload) fields.push_back(key);
    remember(db, change.entityType, change.entityId, fields, false);
}

// Notes the row as it is at this moment, so it catches the value before an edit only when called
// before that edit is written.
void rememberEditBaseIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                        const std::vector<std::string>& fields) {
    remember(db, entityType, entityId, fields, true);
}

bool holdsOwnValueIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                     const std::string& field) {
    return holds(db, entityType, entityId, field, false);
}

bool holdsKnownValueIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                       const std::string& field) {
    return holds(db, entityType, entityId, field, true);
}

}  // namespace brevanto
