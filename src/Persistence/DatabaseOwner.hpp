#pragma once
// Whose records the local database holds. The file records the organisation
// and the user of the session that filled it; a session of anybody else must
// not read or push them, so a sign-in that finds another owner's file asks
// before it wipes it (as an organisation switch does).
//
//   const auto holding = database.read(readDatabaseHolding);
//   if (holding.servesSessionOf(owner)) database.write([&](auto& db) { recordDatabaseOwner(db, owner); });
#include <cstdint>
#include <optional>
#include <string>

namespace brevanto {

class DatabaseConnection;

struct DatabaseOwner {
    std::string organizationId;
    std::string userId;
    bool operator==(const DatabaseOwner&) const = default;
};

// What a new session finds in the file.
struct DatabaseHolding {
    std::optional<DatabaseOwner> owner;     // nothing: a file from before owners were recorded, or a new one
    bool holdsRecords = false;               // any row besides the schema's bookkeeping
    std::int64_t unsyncedChanges = 0;        // outbox entries the server has not had
    std::optional<std::string> organizationName;  // the organisation's name as its settings row gives it

    // Whether a session of `session` may use the file as it is: it is that
    // owner's, or it holds nothing at all. A file with records and no owner
    // is nobody's known: it is not taken for the session's.
    bool servesSessionOf(const std::optional<DatabaseOwner>& session) const;
};

DatabaseHolding readDatabaseHolding(DatabaseConnection& db);
// Records `owner` as the file's (replacing a former record).
void recordDatabaseOwner(DatabaseConnection& db, const DatabaseOwner& owner);

}  // namespace brevanto
