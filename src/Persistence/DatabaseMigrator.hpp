#pragma once
// Applies an ordered list of named migrations once each. The identifiers of
// applied migrations are kept in the table brevanto_migrations; each migration
// runs in its own transaction together with the recording of its identifier,
// so a failing statement leaves neither its changes nor its identifier behind.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

class DatabaseConnection;
class DatabaseWriter;

// A database that records migrations this build does not know: it was made
// or brought up to date by a newer version. Nothing is written into it.
class NewerDatabaseError : public std::runtime_error {
public:
    NewerDatabaseError(std::vector<std::string> unknownIdentifiers, int version, int knownVersion);
    const std::vector<std::string>& unknownIdentifiers() const { return unknownIdentifiers_; }
    // The newest version the file records ("v24_..." gives 24; 0 when no
    // identifier carries a number) and the newest this build knows.
    int version() const { return version_; }
    int knownVersion() const { return knownVersion_; }

private:
    std::vector<std::string> unknownIdentifiers_;
    int version_;
    int knownVersion_;
};

struct Migration {
    std::string identifier;
    std::vector<std::string> statements;  // run in order, without arguments
};

class DatabaseMigrator {
public:
    static constexpr std::string_view kBookkeepingTable = "brevanto_migrations";

    explicit DatabaseMigrator(std::vector<Migration> migrations) : migrations_(std::move(migrations)) {}

    // Applies, in order, every migration not yet recorded, up to and including
    // `upTo` when given. Holds the writer exclusively for the whole run. Stops
    // at the first failure and throws it; migrations committed before it stay.
    // A database that records a migration not in the list throws
    // NewerDatabaseError before anything is written.
    void migrate(DatabaseWriter& writer, std::optional<std::string_view> upTo = std::nullopt) const;

    static std::set<std::string> appliedIdentifiers(DatabaseConnection& db);
    // Throws NewerDatabaseError when `applied` holds an identifier not in the list.
    void refuseUnknown(const std::set<std::string>& applied) const;
    // The number a "v<number>_..." identifier starts with; 0 for any other.
    static int versionOf(std::string_view identifier);

    const std::vector<Migration>& migrations() const { return migrations_; }

private:
    std::vector<Migration> migrations_;
};

}  // namespace brevanto
