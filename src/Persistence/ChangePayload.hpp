#pragma once
// How a local-first write turns its fields into the payload of its outbox
// change. A write first builds a field map with one entry per JSON key it can
// send (a field without a value is an entry without a value): the record's
// pushed fields (createFieldMap / updateFieldMap, from the FieldSync of its
// field table), then:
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

#include "Persistence/RecordBinding.hpp"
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

namespace detail {

template <typename R>
FieldMap pushedFieldMap(const R& record, FieldSync only) {
    FieldMap map;
    const auto add = [&](const auto& f) {
        if (f.sync == FieldSync::pushed || f.sync == only) {
            map.emplace(std::string(f.key), fieldValue(record.*(f.member)));
        }
    };
    std::apply([&](const auto&... f) { (add(f), ...); }, R::recordFields());
    return map;
}

}  // namespace detail

// Every field a local create of `record` can send.
template <typename R>
FieldMap createFieldMap(const R& record) {
    return detail::pushedFieldMap(record, FieldSync::pushedOnCreate);
}

// Every field a local update of `record` can send.
template <typename R>
FieldMap updateFieldMap(const R& record) {
    return detail::pushedFieldMap(record, FieldSync::pushedOnUpdate);
}

}  // namespace brevanto
