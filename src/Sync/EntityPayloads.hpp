#pragma once

// The payload schema of every synchronised entity type, for code that treats
// payloads key by key (the sync store's key-to-column mapping) rather than as
// typed records.

#include <string_view>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct PayloadKey {
    std::string_view key;
    CodingValueKind valueKind;
    FieldPresence presence;

    friend bool operator==(const PayloadKey&, const PayloadKey&) = default;
};

// The fields of the entity type's payload record, in declaration order
// (`revision` and `syncState` included where the record has them).
[[nodiscard]] const std::vector<PayloadKey>& payloadKeys(SyncEntityType type);

// Keys that arrive in pulled payloads and are kept in the entity's table although
// its payload record declares no field for them: `language` of a customer, five
// keys of the organisation settings, two of an incoming invoice. Empty for the rest.
[[nodiscard]] const std::vector<PayloadKey>& undeclaredTableKeys(SyncEntityType type);

}  // namespace brevanto
