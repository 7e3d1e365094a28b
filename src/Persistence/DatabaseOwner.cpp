/*
 * Reads from a database whose records it holds and decides whether a session may use them. The
 * reading combines the recorded owner, a search for any stored row, the outbox count and the
 * organisation name; recording an owner changes later answers.
 */
#include "Persistence/DatabaseOwner.hpp"

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseMigrator.hpp"

namespace brevanto {

bool DatabaseHolding::servesSessionOf(const std::optional<DatabaseOwner>& session) const {
    // An empty file suits any session, even an absent one. Once there are records, both owners
    // must be present and equal in organisation and user.
    if (!holdsRecords) return true;
    return owner && session && *owner == *session;
}

DatabaseHolding readDatabaseHolding(DatabaseConnection& db) {
    DatabaseHolding holding;
    for (const Row& row : db.fetchAll("SELECT organization_id, user_id FROM database_owner WHERE singleton = 1")) {
        holding.owner = DatabaseOwner{row.get<std::string>("organization_id"), row.get<std::string>("user_id")};
    }
    // The table names come from the schema itself, never from outside.
    const auto tables = db.fetchAll(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT IN (?, ?)",
        {std::string(DatabaseMigrator::kBookkeepingTable), std::string("database_owner")});
    for (const Row& row : tables) {
        const auto table = row.get<std::string>("name");
        std::string quoted = "\"";
        // Identifiers cannot be bound as arguments, so the name is quoted, with inner quotes
        // doubled: a"b becomes "a""b".
        for (const char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        if (db.fetchValue<std::int64_t>("SELECT EXISTS (SELECT 1 FROM " + quoted + ")").value_or(0) != 0) {
            holding.holdsRecords = true;
            // One row in one table settles the answer, so the remaining tables are not queried.
            break;
        }
    }
    holding.unsyncedChanges = db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM outbox_change").value_or(0);
    holding.organizationName =
        db.fetchValue<std::string>("SELECT org_name FROM org_settings WHERE org_name IS NOT NULL AND org_name != '' LIMIT 1");
    return holding;
}

void recordDatabaseOwner(DatabaseConnection& db, const DatabaseOwner& owner) {
    // The fixed key 1 makes a second call replace the first owner's row instead of adding another.
    db.execute("INSERT INTO database_owner (singleton, organization_id, user_id) VALUES (1, ?, ?) "
               "ON CONFLICT (singleton) DO UPDATE SET organization_id = excluded.organization_id, "
               "user_id = excluded.user_id",
               {owner.organizationId, owner.userId});
}

}  // namespace brevanto
