#pragma once
// A record kept here after the server deleted it is made again under a new id
// (RefusedChangeRepository, "Lokale versie behouden"); the old id is
// remembered with the new one in the same write (remade_record), so that what
// still names the old id (an open page, a link) shows the new record.
#include <optional>
#include <string>

#include "Domain/SyncVocabulary.hpp"

namespace brevanto {

class DatabaseConnection;

// Writes that `oldId` was made again as `newId`, on the caller's write.
void rememberRemadeIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& oldId,
                      const std::string& newId);
// The id the record was made again under, following a record remade more
// than once to the newest; none for a record never remade.
std::optional<std::string> remadeIdIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);

}  // namespace brevanto
