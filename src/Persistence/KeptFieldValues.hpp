#pragma once
// What a record's kept changes hold, field by field, beside what its row
// holds now: the conflict banners show both, so that the user chooses
// seeing the two versions.
#include <optional>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"

namespace brevanto {

class DatabaseConnection;

struct KeptFieldValue {
    std::string field;                  // the record's key ("projectDescription")
    std::optional<std::string> kept;    // the kept value as text; none for an empty one
    std::optional<std::string> stored;  // the row's value as text; none for an empty one
    bool operator==(const KeptFieldValue&) const = default;
};

// Every field the kept changes of the record hold (its newest kept value),
// in the order first kept; nothing for a record without them or a kept
// deletion. On the caller's read.
std::vector<KeptFieldValue> keptFieldValuesIn(DatabaseConnection& db, SyncEntityType entityType,
                                              const std::string& entityId);

}  // namespace brevanto
