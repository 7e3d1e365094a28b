#pragma once
// How a local-first write turns its fields into the payload of its outbox
// change. A write first builds a field map with one entry per JSON key it can
// send (a field without a value is an entry without a value), then:
//
//   create:  payload = compactPayload(map)
//   update:  payload = compactPayload(restrictToChangedFields(map, changedFields))
//   delete:  the empty object (no map)
//
// A field without a value is left out, never sent as null.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Sync/JSONValue.hpp"

namespace brevanto {

using FieldMap = std::map<std::string, std::optional<JSONValue>, std::less<>>;

// The entries that hold a value, unchanged.
JSONValue::Object compactPayload(const FieldMap& fields);

// The entries whose key equals (exactly, letter case included) one of the
// changed-field names; names without an entry add nothing.
FieldMap restrictToChangedFields(const FieldMap& fields, const std::vector<std::string>& changedFields);

// One field map entry: text as a string, an integer as a number, a Boolean as
// a bool; an absent optional as an entry without a value.
template <typename T>
std::optional<JSONValue> fieldValue(const T& value) {
    return JSONValue(value);
}
template <typename T>
std::optional<JSONValue> fieldValue(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return JSONValue(*value);
}

}  // namespace brevanto
