#include "Persistence/RepositorySupport.hpp"

#include <array>

#include "Domain/RawValue.hpp"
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
    for (const auto& column : mapping.columns) {
        const auto found = payload.find(column.json);
        if (found == payload.end() || column.column == "id") continue;
        assignments += quoted(column.column) + " = ?, ";
        values.push_back(DatabaseSyncStore::databaseValue(found->second));
    }
    values.emplace_back(entityId);
    db.execute("UPDATE " + quoted(mapping.table) + " SET " + assignments +
                   "sync_state = CASE sync_state WHEN 'localOnly' THEN 'localOnly' ELSE 'pendingUpload' END, "
                   "last_sync_error = NULL WHERE id = ?",
               values);
}

RecordGoneError::RecordGoneError(std::string table, std::string id)
    : std::runtime_error("Dit record bestaat niet meer (" + table + " " + id + ")"),
      table_(std::move(table)),
      id_(std::move(id)) {}

std::string nowStamp(const Clock& clock) { return formatMoment(clock.now()); }

std::string amsterdamToday(const Clock& clock) { return amsterdamDayString(clock.now()); }

std::string pendingSyncState(std::string_view current) {
    if (current == raw(SyncState::localOnly)) return std::string(current);
    return std::string(raw(SyncState::pendingUpload));
}

std::int64_t nextRevision(std::int64_t revision) { return checkedAdd(revision, 1); }

bool isBookkeepingKey(std::string_view key) {
    static constexpr std::array<std::string_view, 9> keys{
        "id",       "createdAt", "updatedAt",        "deletedAt",       "revision",
        "syncState", "serverModifiedAt", "localModifiedAt", "lastSyncError",
    };
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace brevanto
