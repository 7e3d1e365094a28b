#include "Persistence/DatabaseMigrator.hpp"

#include <stdexcept>

#include "Persistence/DatabaseWriter.hpp"

namespace brevanto {

std::set<std::string> DatabaseMigrator::appliedIdentifiers(DatabaseConnection& db) {
    std::set<std::string> applied;
    if (!db.tableExists(kBookkeepingTable)) return applied;
    for (const Row& row : db.fetchAll("SELECT identifier FROM " + std::string(kBookkeepingTable))) {
        applied.insert(row.get<std::string>("identifier"));
    }
    return applied;
}

void DatabaseMigrator::migrate(DatabaseWriter& writer, std::optional<std::string_view> upTo) const {
    if (upTo) {
        bool known = false;
        for (const auto& migration : migrations_) known = known || migration.identifier == *upTo;
        if (!known) throw std::invalid_argument("unknown migration " + std::string(*upTo));
    }
    writer.exclusively([&](DatabaseConnection& db) {
        db.execute("CREATE TABLE IF NOT EXISTS " + std::string(kBookkeepingTable) +
                   " (identifier TEXT NOT NULL PRIMARY KEY)");
        const auto applied = appliedIdentifiers(db);
        for (const auto& migration : migrations_) {
            if (!applied.count(migration.identifier)) {
                db.execute("BEGIN IMMEDIATE");
                for (const auto& statement : migration.statements) db.execute(statement);
                db.execute("INSERT INTO " + std::string(kBookkeepingTable) + " (identifier) VALUES (?)",
                           {migration.identifier});
                db.execute("COMMIT");
            }
            if (upTo && migration.identifier == *upTo) break;
        }
    });
}

}  // namespace brevanto
