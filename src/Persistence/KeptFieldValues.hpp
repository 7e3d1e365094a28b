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

// Why a record's changes are kept, as the kept changes themselves say (never
// read from their message, which for a refusal holds the server's words).
enum class KeptChangeCause {
    refused,           // the server refused the change (its reason in `message`)
    changedElsewhere,  // an editor's value met a newer version of the field
    deletedElsewhere,  // the record was deleted on the server while edits waited
};

struct KeptChangeState {
    KeptChangeCause cause = KeptChangeCause::refused;
    std::string message;            // the newest kept change's reason
    std::vector<std::string> keys;  // the kept changes, oldest first: a new refusal is a new key
    bool operator==(const KeptChangeState&) const = default;
};

// The record's kept changes as one state: deleted elsewhere when any of them
// says so, else the newest one's cause. None for a record without them. On
// the caller's read.
std::optional<KeptChangeState> keptChangeStateIn(DatabaseConnection& db, SyncEntityType entityType,
                                                 const std::string& entityId);

// Every field the kept changes of the record hold (its newest kept value),
// in the order first kept; nothing for a record without them or a kept
// deletion. On the caller's read.
std::vector<KeptFieldValue> keptFieldValuesIn(DatabaseConnection& db, SyncEntityType entityType,
                                              const std::string& entityId);

}  // namespace brevanto
