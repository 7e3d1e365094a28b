/*
 * Reads the refused_change rows of one record in two ways: as a single state (cause, message,
 * keys) and as a list of fields with kept and stored text. Both queries sort by queued_at and then
 * rowid, so rows come oldest first and a later row overwrites what an earlier one set. The two
 * functions share no state and only read, so either can be called without the other. The field
 * list is built in two passes: the payloads give the names and kept values, then the record's own
 * table gives the stored ones.
 */
#include "Persistence/KeptFieldValues.hpp"

#include <algorithm>

#include "Domain/RawValue.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

namespace {

// Brings a JSON value to the text form that the CAST in keptFieldValuesIn gives for a column, so
// that the two sides can be compared. Null and the empty string both become none; numbers, arrays
// and objects fall through to their serialized JSON.
std::optional<std::string> textOf(const JSONValue& value) {
    if (value.isNull()) return std::nullopt;
    if (const auto* text = value.stringValue()) return text->empty() ? std::nullopt : std::optional(*text);
    // A flag column is an INTEGER, which SQLite casts to "1" or "0"; writing true as "true" would
    // make equal values look different.
    if (const auto flag = value.boolValue()) return std::string(*flag ? "1" : "0");
    return value.serialize();
}

}  // namespace

// Folds the rows into one state in a single pass. Cause and message are overwritten by each row,
// so the newest wins, while the keys add up and a deletion is remembered apart. No rows gives
// nullopt, not a default state.
std::optional<KeptChangeState> keptChangeStateIn(DatabaseConnection& db, SyncEntityType entityType,
                                                 const std::string& entityId) {
    std::optional<KeptChangeState> state;
    bool deleted = false;
    for (const Row& row : db.fetchAll("SELECT idempotency_key, message, reason FROM refused_change WHERE entity_type = ? "
                                      "AND entity_id = ? ORDER BY queued_at, rowid",
                                      {raw(entityType), entityId})) {
        if (!state) state.emplace();
        const std::string reason = row.get<std::string>("reason");
        deleted = deleted || reason == "deletedElsewhere";
        // A deletedElsewhere row is set to refused here for the moment; the flag above corrects it
        // after the loop.
        state->cause = reason == "changedElsewhere" ? KeptChangeCause::changedElsewhere : KeptChangeCause::refused;
        state->message = row.get<std::string>("message");
        state->keys.push_back(row.get<std::string>("idempotency_key"));
    }
    // A deletion outranks newer rows. With the reasons deletedElsewhere and then changedElsewhere,
    // the loop ends on changedElsewhere and this line turns it into deletedElsewhere; the message
    // stays that of the newest row.
    if (state && deleted) state->cause = KeptChangeCause::deletedElsewhere;
    return state;
}

// Collects the kept values first and looks up the stored ones afterwards, so a field held by
// several kept changes costs one lookup. An entity type without a mapping has no table to compare
// with and gives an empty list.
std::vector<KeptFieldValue> keptFieldValuesIn(DatabaseConnection& db, SyncEntityType entityType,
                                              const std::string& entityId) {
    std::vector<KeptFieldValue> values;
    const EntityMapping* mapping = DatabaseSyncStore::mapping(entityType);
    if (mapping == nullptr) return values;
    for (const Row& row : db.fetchAll("SELECT operation, payload FROM refused_change WHERE entity_type = ? AND "
                                      "entity_id = ? ORDER BY queued_at, rowid",
                                      {raw(entityType), entityId})) {
        // A kept deletion adds no fields, but the record's other kept changes still do.
        if (row.get<std::string>("operation") == raw(SyncOperation::delete_)) continue;
        JSONValue payload;
        try {
            payload = JSONValue::parse(row.get<std::string>("payload"));
        } catch (const std::exception&) {
            // A payload that does not parse is passed over alone, so the remaining rows still show
            // their fields.
            continue;
        }
        const auto* object = payload.objectValue();
        if (object == nullptr) continue;
        for (const auto& member : *object) {
            const std::string& key = member.first;
            const JSONValue& value = member.second;
            if (isBookkeepingKey(key)) continue;
            // A linear search in a vector rather than a map keeps the fields in the order they
            // were first met.
            auto same = std::find_if(values.begin(), values.end(), [&](const KeptFieldValue& v) { return v.field == key; });
            // The iterator is taken from insert because growing the vector can invalidate the old
            // one.
            if (same == values.end()) same = values.insert(values.end(), KeptFieldValue{key, {}, {}});
            // Later rows overwrite, also with none: {"city":"A"} followed by
            // {"city":null,"street":"B"} gives city without a kept value, then street with "B".
            same->kept = textOf(value);
        }
    }
    for (KeptFieldValue& value : values) {
        const auto column = std::find_if(mapping->columns.begin(), mapping->columns.end(),
                                         [&](const EntityMapping::Column& c) { return c.json == value.field; });
        // A payload key without a column of its own stays in the list, with no stored value.
        if (column == mapping->columns.end()) continue;
        // Table and column names cannot be bound as SQL parameters, so they are quoted into the
        // statement and come from the mapping, not from the payload; the id is bound. The cast
        // lets one string read serve every column type.
        value.stored = db.fetchValue<std::string>("SELECT CAST(" + detail::quoted(column->column) + " AS TEXT) FROM " +
                                                      detail::quoted(mapping->table) + " WHERE id = ?",
                                                  {entityId});
        // Empty text counts as none, as in textOf, so an emptied field and an empty column compare
        // equal.
        if (value.stored && value.stored->empty()) value.stored.reset();
    }
    return values;
}

}  // namespace brevanto
