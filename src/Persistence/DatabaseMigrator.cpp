/*
 * Brings a database's schema forward by running, in list order, the migrations whose identifiers
 * its bookkeeping table lacks. The recorded identifiers are first compared with the list, and an
 * unlisted one raises an error before the first write. Each pending migration then commits
 * together with its own identifier, so a later run skips it and continues with the next.
 */
#include "Persistence/DatabaseMigrator.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "Persistence/DatabaseWriter.hpp"

namespace brevanto {

namespace {

std::string describeNewer(const std::vector<std::string>& unknown, int version, int knownVersion) {
    std::string text = "the database was made by a newer version (schema " + std::to_string(version) +
                       ", this build knows up to " + std::to_string(knownVersion) + "; unknown migrations:";
    for (const auto& identifier : unknown) text += " " + identifier;
    return text + ")";
}

}  // namespace

NewerDatabaseError::NewerDatabaseError(std::vector<std::string> unknownIdentifiers, int version, int knownVersion)
    : std::runtime_error(describeNewer(unknownIdentifiers, version, knownVersion)),
      unknownIdentifiers_(std::move(unknownIdentifiers)),
      version_(version),
      knownVersion_(knownVersion) {}

int DatabaseMigrator::versionOf(std::string_view identifier) {
    // "v24_notes" and plain "v24" give 24; "v24b", "notes" and a number too large for int give 0.
    if (identifier.size() < 2 || identifier.front() != 'v') return 0;
    int number = 0;
    const auto* begin = identifier.data() + 1;
    const auto* end = identifier.data() + identifier.size();
    const auto [last, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || last == begin || (last != end && *last != '_')) return 0;
    return number;
}

void DatabaseMigrator::refuseUnknown(const std::set<std::string>& applied) const {
    std::set<std::string> known;
    int knownVersion = 0;
    for (const auto& migration : migrations_) {
        known.insert(migration.identifier);
        knownVersion = std::max(knownVersion, versionOf(migration.identifier));
    }
    std::vector<std::string> unknown;
    int version = 0;
    for (const auto& identifier : applied) {
        // Only identifiers absent from the list count towards the version. With v1_a and v24_b
        // recorded and a list ending at v22_c, the error reports schema 24 against 22.
        if (known.count(identifier)) continue;
        unknown.push_back(identifier);
        version = std::max(version, versionOf(identifier));
    }
    if (!unknown.empty()) throw NewerDatabaseError(std::move(unknown), version, knownVersion);
}

std::set<std::string> DatabaseMigrator::appliedIdentifiers(DatabaseConnection& db) {
    std::set<std::string> applied;
    // A new database has no bookkeeping table, and selecting from it would throw; it counts as
    // having nothing applied.
    if (!db.tableExists(kBookkeepingTable)) return applied;
    for (const Row& row : db.fetchAll("SELECT identifier FROM " + std::string(kBookkeepingTable))) {
        applied.insert(row.get<std::string>("identifier"));
    }
    return applied;
}

void DatabaseMigrator::migrate(DatabaseWriter& writer, std::optional<std::string_view> upTo) const {
    // Checked before the writer is taken: an identifier that matches nothing would never reach the
    // break below, so every pending migration would run.
    if (upTo) {
        bool known = false;
        for (const auto& migration : migrations_) known = known || migration.identifier == *upTo;
        if (!known) throw std::invalid_argument("unknown migration " + std::string(*upTo));
    }
    writer.exclusively([&](DatabaseConnection& db) {
        // Before any statement: a schema this build does not know is not written to.
        refuseUnknown(appliedIdentifiers(db));
        db.execute("CREATE TABLE IF NOT EXISTS " + std::string(kBookkeepingTable) +
                   " (identifier TEXT NOT NULL PRIMARY KEY)");
        const auto applied = appliedIdentifiers(db);
        for (const auto& migration : migrations_) {
            if (!applied.count(migration.identifier)) {
                db.execute("BEGIN IMMEDIATE");
                for (const auto& statement : migration.statements) db.execute(statement);
                // Inserted before the COMMIT, so the schema change and its record become permanent
                // together.
                db.execute("INSERT INTO " + std::string(kBookkeepingTable) + " (identifier) VALUES (?)",
                           {migration.identifier});
                db.execute("COMMIT");
            }
            // Stands outside the pending check so that an already applied target also ends the
            // loop: with v1 and v2 applied and `upTo` v2, v3 does not run.
            if (upTo && migration.identifier == *upTo) break;
        }
    });
}

}  // namespace brevanto
