#pragma once
// What this device knows of a record's field values that nobody else made:
// each value one of its local changes wrote (queued, pushed or accepted: it
// stays this device's own), and each value one of its editors' writes was
// made over (the base the user changed). A field whose row holds such a
// value did not change elsewhere, whatever became of the outbox entry.
//
// The values live in a table of the writing connection (TEMP): for as long
// as the program runs, as an editor's base never outlives it, and written or
// rolled back with the write that made them. A value the write compares is
// the row's own column value, so nothing is converted on the way.
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"

namespace brevanto {

class DatabaseConnection;
struct PushChange;

// The values `change` (an update or a create) put on its row, as this
// device's own; on the caller's write, after the row was saved.
void rememberOwnValuesIn(DatabaseConnection& db, const PushChange& change);
// The values `fields` hold on the record's row now, as the base an edit of
// this device is made over; on the caller's write, before the edit is saved.
void rememberEditBaseIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                        const std::vector<std::string>& fields);
// Whether the row holds, in `field`, a value this device wrote itself.
bool holdsOwnValueIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                     const std::string& field);
// Whether the row holds, in `field`, a value this device wrote itself or a
// base one of its edits was made over: no one else's.
bool holdsKnownValueIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId,
                       const std::string& field);

}  // namespace brevanto
