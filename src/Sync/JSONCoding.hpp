#pragma once

// Typed JSON decoding and encoding of records, shared by every layer.
//
// A record is a declaration: it lists its fields once, as (key, member) pairs with
// a presence rule, in a static `codingFields()` table:
//
//     struct PushAcceptedItem {
//         SyncEntityType entityType;
//         std::string entityId;
//         std::int64_t serverRevision;
//         static const CodingFields<PushAcceptedItem>& codingFields();
//     };
//
//     const CodingFields<PushAcceptedItem>& PushAcceptedItem::codingFields() {
//         static const CodingFields<PushAcceptedItem> fields{
//             field::required<&PushAcceptedItem::entityType>("entityType"),
//             field::required<&PushAcceptedItem::entityId>("entityId"),
//             field::required<&PushAcceptedItem::serverRevision>("serverRevision"),
//         };
//         return fields;
//     }
//
// and then `decodeJSON<PushAcceptedItem>(value)` / `encodeJSON(item)` work, as does
// nesting the record (or a list of it) inside another.
//
// Presence rules (namespace field):
//   required<&R::m>(key)   key must be present and not null (a JSONValue member
//                          accepts null as a value); always written.
//   optional<&R::m>(key)   std::optional member; a missing key and null both mean
//                          absent; an absent value is left out when writing.
//   nullable<&R::m>(key)   like optional, but an absent value is written as null.
//   patch<&R::m>(key)      Patch<T> member with three states: key absent, null, value;
//                          written back in the same state.
// No rule supplies a default, and keys a record does not declare are ignored.
//
// Member types: std::string, integers (exact; 12.5 or 2^64 fail for an integer),
// bool, double, JSONValue (free JSON), enumerations with raw values (RawEnum), nested
// records with codingFields(), std::vector of any of these. Other types plug in by
// specialising JSONCoder<T>.
//
// Failures are DecodingError with the kind and the key path of the failing value
// ("changes[3].entityType").

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// One step of a key path: an object key or an array index.
using CodingKey = std::variant<std::string, std::size_t>;

class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, std::vector<CodingKey> codingPath, std::string debugDescription);

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // The path from the decoded root to the failing value; for keyNotFound it ends
    // with the missing key.
    [[nodiscard]] const std::vector<CodingKey>& codingPath() const noexcept { return codingPath_; }
    // The path written as "changes[3].entityType"; empty for the root.
    [[nodiscard]] std::string pathString() const;
    [[nodiscard]] const std::string& debugDescription() const noexcept { return debugDescription_; }

    [[nodiscard]] static std::string_view kindName(Kind kind) noexcept;
    [[nodiscard]] static std::string formatPath(std::span<const CodingKey> path);

private:
    Kind kind_;
    std::vector<CodingKey> codingPath_;
    std::string debugDescription_;
};

// The path of the value being decoded, kept as cheap views while decoding goes well
// and copied into a DecodingError only when it fails. Keys point into the records'
// static field tables or into the decoded value, both of which outlive the decoding.
class CodingPath {
public:
    using Step = std::variant<std::string_view, std::size_t>;

    void push(Step step) { steps_.push_back(step); }
    void pop() noexcept { steps_.pop_back(); }

    [[noreturn]] void fail(DecodingError::Kind kind, std::string debugDescription) const;
    // typeMismatch naming the expected kind and the kind that was found.
    [[noreturn]] void failType(std::string_view expected, const JSONValue& found) const;

private:
    std::vector<Step> steps_;
};

class CodingPathStep {
public:
    CodingPathStep(CodingPath& path, CodingPath::Step step) : path_(path) { path_.push(step); }
    ~CodingPathStep() { path_.pop(); }
    CodingPathStep(const CodingPathStep&) = delete;
    CodingPathStep& operator=(const CodingPathStep&) = delete;

private:
    CodingPath& path_;
};

// What JSON form a member takes; lets other layers (the sync store's key-to-column
// mapping, row decoding) treat a field by its kind without decoding it.
enum class CodingValueKind { string, integer, boolean, number, enumeration, freeJSON, object, array };

// A member whose key can be absent, hold null, or hold a value (partial updates).
template <typename T>
class Patch {
public:
    Patch() = default;  // absent
    Patch(std::nullptr_t) : state_(std::monostate{}) {}
    Patch(T value) : state_(std::move(value)) {}

    [[nodiscard]] static Patch absent() { return Patch(); }
    [[nodiscard]] static Patch null() { return Patch(nullptr); }

    [[nodiscard]] bool isAbsent() const noexcept { return state_.index() == 0; }
    [[nodiscard]] bool isNull() const noexcept { return state_.index() == 1; }
    [[nodiscard]] bool hasValue() const noexcept { return state_.index() == 2; }
    [[nodiscard]] const T& value() const { return std::get<2>(state_); }

    friend bool operator==(const Patch&, const Patch&) = default;

private:
    struct Absent {
        friend bool operator==(Absent, Absent) = default;
    };
    std::variant<Absent, std::monostate, T> state_;
};

template <typename R>
class CodingFields;

template <typename T>
concept CodingRecord = requires {
    { T::codingFields() } -> std::same_as<const CodingFields<T>&>;
};

// The coder of one member type. Specialise for further types.
template <typename T, typename = void>
struct JSONCoder;

template <>
struct JSONCoder<std::string> {
    static constexpr CodingValueKind valueKind = CodingValueKind::string;
    static std::string decode(const JSONValue& value, CodingPath& path) {
        if (const auto* text = value.stringValue()) return *text;
        path.failType("string", value);
    }
    static JSONValue encode(const std::string& value) { return JSONValue(value); }
};

// Integers are exact: a number with a fraction, or one outside the member's range,
// fails as dataCorrupted; a value of another kind as typeMismatch.
std::int64_t decodeJSONInteger(const JSONValue& value, CodingPath& path, std::int64_t min,
                               std::int64_t max);

template <std::integral I>
    requires(!std::is_same_v<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t)))
struct JSONCoder<I> {
    static constexpr CodingValueKind valueKind = CodingValueKind::integer;
    static I decode(const JSONValue& value, CodingPath& path) {
        return static_cast<I>(decodeJSONInteger(value, path, std::numeric_limits<I>::min(),
                                                std::numeric_limits<I>::max()));
    }
    static JSONValue encode(I value) { return JSONValue(static_cast<std::int64_t>(value)); }
};

template <>
struct JSONCoder<bool> {
    static constexpr CodingValueKind valueKind = CodingValueKind::boolean;
    static bool decode(const JSONValue& value, CodingPath& path) {
        if (auto flag = value.boolValue()) return *flag;
        path.failType("bool", value);
    }
    static JSONValue encode(bool value) { return JSONValue(value); }
};

template <>
struct JSONCoder<double> {
    static constexpr CodingValueKind valueKind = CodingValueKind::number;
    static double decode(const JSONValue& value, CodingPath& path) {
        if (auto number = value.numberValue()) return *number;
        path.failType("number", value);
    }
    static JSONValue encode(double value) { return JSONValue(value); }
};

// Free JSON: any value, null included, is taken as it stands.
template <>
struct JSONCoder<JSONValue> {
    static constexpr CodingValueKind valueKind = CodingValueKind::freeJSON;
    static JSONValue decode(const JSONValue& value, CodingPath&) { return value; }
    static JSONValue encode(const JSONValue& value) { return value; }
};

[[noreturn]] void failUnknownRawValue(CodingPath& path, std::string_view text);

// Enumerations with raw values: a JSON string holding exactly one raw value.
template <RawEnum E>
struct JSONCoder<E> {
    static constexpr CodingValueKind valueKind = CodingValueKind::enumeration;
    static E decode(const JSONValue& value, CodingPath& path) {
        const auto* text = value.stringValue();
        if (text == nullptr) path.failType("string", value);
        if (auto found = fromRaw<E>(*text)) return *found;
        failUnknownRawValue(path, *text);
    }
    static JSONValue encode(E value) { return JSONValue(raw(value)); }
};

template <typename T>
struct JSONCoder<std::vector<T>> {
    static constexpr CodingValueKind valueKind = CodingValueKind::array;
    static std::vector<T> decode(const JSONValue& value, CodingPath& path) {
        const auto* elements = value.arrayValue();
        if (elements == nullptr) path.failType("array", value);
        std::vector<T> out;
        out.reserve(elements->size());
        for (std::size_t i = 0; i < elements->size(); ++i) {
            CodingPathStep step(path, i);
            out.push_back(JSONCoder<T>::decode((*elements)[i], path));
        }
        return out;
    }
    static JSONValue encode(const std::vector<T>& values) {
        JSONValue::Array out;
        out.reserve(values.size());
        for (const auto& element : values) out.push_back(JSONCoder<T>::encode(element));
        return JSONValue(std::move(out));
    }
};

// The member functions are defined in the class: clang 14 refuses their
// out-of-line definitions on a constrained partial specialisation.
template <CodingRecord R>
struct JSONCoder<R> {
    static constexpr CodingValueKind valueKind = CodingValueKind::object;
    static R decode(const JSONValue& value, CodingPath& path) {
        const auto* object = value.objectValue();
        if (object == nullptr) path.failType("object", value);
        R record{};
        for (const auto& field : R::codingFields()) {
            CodingPathStep step(path, field.key);
            const auto found = object->find(field.key);
            field.decodeInto(record, found == object->end() ? nullptr : &found->second, path);
        }
        return record;
    }
    static JSONValue encode(const R& record) {
        JSONValue::Object out;
        for (const auto& field : R::codingFields()) field.encodeInto(record, field.key, out);
        return JSONValue(std::move(out));
    }
};

enum class FieldPresence { required, optional, nullable, patch };

// One (key, member) entry of a record's table.
template <typename R>
struct CodingField {
    std::string_view key;
    FieldPresence presence;
    CodingValueKind valueKind;
    // `value` is nullptr when the key is missing.
    void (*decodeInto)(R& record, const JSONValue* value, CodingPath& path);
    void (*encodeInto)(const R& record, std::string_view key, JSONValue::Object& out);
};

template <typename R>
class CodingFields {
public:
    CodingFields(std::initializer_list<CodingField<R>> fields) : fields_(fields) {}

    [[nodiscard]] auto begin() const noexcept { return fields_.begin(); }
    [[nodiscard]] auto end() const noexcept { return fields_.end(); }
    [[nodiscard]] std::size_t size() const noexcept { return fields_.size(); }
    [[nodiscard]] const CodingField<R>& operator[](std::size_t i) const { return fields_[i]; }

    // The keys in declaration order.
    [[nodiscard]] std::vector<std::string_view> keys() const {
        std::vector<std::string_view> out;
        out.reserve(fields_.size());
        for (const auto& field : fields_) out.push_back(field.key);
        return out;
    }

private:
    std::vector<CodingField<R>> fields_;
};

namespace coding_detail {

template <typename M>
struct MemberPointer;
template <typename C, typename T>
struct MemberPointer<T C::*> {
    using Class = C;
    using Type = T;
};

template <typename T>
struct OptionalInner;
template <typename T>
struct OptionalInner<std::optional<T>> {
    using Type = T;
};

template <typename T>
struct PatchInner;
template <typename T>
struct PatchInner<Patch<T>> {
    using Type = T;
};

[[noreturn]] void failMissingKey(CodingPath& path);
[[noreturn]] void failNullValue(CodingPath& path, std::string_view expected);

template <typename T>
T decodeRequired(const JSONValue* value, CodingPath& path) {
    if (value == nullptr) failMissingKey(path);
    if constexpr (!std::is_same_v<T, JSONValue>) {
        if (value->isNull()) failNullValue(path, "value");
    }
    return JSONCoder<T>::decode(*value, path);
}

}  // namespace coding_detail

// The presence rules of a record's fields (see the top of this file).
namespace field {

template <auto Member>
CodingField<typename coding_detail::MemberPointer<decltype(Member)>::Class> required(
    std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    using T = typename coding_detail::MemberPointer<decltype(Member)>::Type;
    return {key, FieldPresence::required, JSONCoder<T>::valueKind,
            [](R& record, const JSONValue* value, CodingPath& path) {
                record.*Member = coding_detail::decodeRequired<T>(value, path);
            },
            [](const R& record, std::string_view k, JSONValue::Object& out) {
                out.insert_or_assign(std::string(k), JSONCoder<T>::encode(record.*Member));
            }};
}

template <auto Member>
CodingField<typename coding_detail::MemberPointer<decltype(Member)>::Class> optional(
    std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    using T = typename coding_detail::OptionalInner<
        typename coding_detail::MemberPointer<decltype(Member)>::Type>::Type;
    return {key, FieldPresence::optional, JSONCoder<T>::valueKind,
            [](R& record, const JSONValue* value, CodingPath& path) {
                if (value == nullptr || value->isNull()) {
                    record.*Member = std::nullopt;
                } else {
                    record.*Member = JSONCoder<T>::decode(*value, path);
                }
            },
            [](const R& record, std::string_view k, JSONValue::Object& out) {
                if (const auto& member = record.*Member) {
                    out.insert_or_assign(std::string(k), JSONCoder<T>::encode(*member));
                }
            }};
}

template <auto Member>
CodingField<typename coding_detail::MemberPointer<decltype(Member)>::Class> nullable(
    std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    using T = typename coding_detail::OptionalInner<
        typename coding_detail::MemberPointer<decltype(Member)>::Type>::Type;
    return {key, FieldPresence::nullable, JSONCoder<T>::valueKind,
            [](R& record, const JSONValue* value, CodingPath& path) {
                if (value == nullptr || value->isNull()) {
                    record.*Member = std::nullopt;
                } else {
                    record.*Member = JSONCoder<T>::decode(*value, path);
                }
            },
            [](const R& record, std::string_view k, JSONValue::Object& out) {
                const auto& member = record.*Member;
                out.insert_or_assign(std::string(k),
                                     member ? JSONCoder<T>::encode(*member) : JSONValue());
            }};
}

template <auto Member>
CodingField<typename coding_detail::MemberPointer<decltype(Member)>::Class> patch(
    std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    using P = typename coding_detail::MemberPointer<decltype(Member)>::Type;
    using T = typename coding_detail::PatchInner<P>::Type;
    return {key, FieldPresence::patch, JSONCoder<T>::valueKind,
            [](R& record, const JSONValue* value, CodingPath& path) {
                if (value == nullptr) {
                    record.*Member = P::absent();
                } else if (value->isNull()) {
                    record.*Member = P::null();
                } else {
                    record.*Member = P(JSONCoder<T>::decode(*value, path));
                }
            },
            [](const R& record, std::string_view k, JSONValue::Object& out) {
                const P& member = record.*Member;
                if (member.isNull()) {
                    out.insert_or_assign(std::string(k), JSONValue());
                } else if (member.hasValue()) {
                    out.insert_or_assign(std::string(k), JSONCoder<T>::encode(member.value()));
                }
            }};
}

}  // namespace field

// Decodes a value of any codable type (record, list, scalar) from a JSONValue.
template <typename T>
T decodeJSON(const JSONValue& value) {
    CodingPath path;
    return JSONCoder<T>::decode(value, path);
}

template <typename T>
JSONValue encodeJSON(const T& value) {
    return JSONCoder<T>::encode(value);
}

// Decodes from JSON text; text that is not JSON fails as dataCorrupted.
template <typename T>
T decodeJSONText(std::string_view text) {
    return decodeJSON<T>(JSONValue::parse(text));
}

template <typename T>
std::string encodeJSONText(const T& value) {
    return encodeJSON(value).serialize();
}

}  // namespace brevanto
