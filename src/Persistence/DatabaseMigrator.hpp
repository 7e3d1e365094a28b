#pragma once
// Applies an ordered list of named migrations once each. The identifiers of
// applied migrations are kept in the table brevanto_migrations; each migration
// runs in its own transaction together with the recording of its identifier,
// so a failing statement leaves neither its changes nor its identifier behind.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

class DatabaseConnection;
class DatabaseWriter;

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
    void migrate(DatabaseWriter& writer, std::optional<std::string_view> upTo = std::nullopt) const;

    static std::set<std::string> appliedIdentifiers(DatabaseConnection& db);

    const std::vector<Migration>& migrations() const { return migrations_; }

private:
    std::vector<Migration> migrations_;
};

}  // namespace brevanto
