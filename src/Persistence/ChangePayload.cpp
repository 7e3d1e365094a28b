/*
 * Two filters that narrow a field map to the payload of an outbox change; both build a new map and
 * leave their input as it was.
 */
#include "Persistence/ChangePayload.hpp"

#include <algorithm>

namespace brevanto {

JSONValue::Object compactPayload(const FieldMap& fields) {
    JSONValue::Object payload;
    for (const auto& [key, value] : fields) {
        if (value) payload.emplace(key, *value);
    }
    return payload;
}

FieldMap restrictToChangedFields(const FieldMap& fields, const std::vector<std::string>& changedFields) {
    FieldMap restricted;
    for (const auto& [key, value] : fields) {
        // An entry without a value is kept here when it is named; compactPayload drops it
        // afterwards.
        if (std::find(changedFields.begin(), changedFields.end(), key) != changedFields.end()) {
            restricted.emplace(key, value);
        }
    }
    return restricted;
}

}  // namespace brevanto
