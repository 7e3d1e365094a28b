#pragma once

// The generic JSON tree of the sync layer: payloads travel through the outbox and
// over the wire as JSONValue, and free-form fields inside records (a template's
// layout `config`, an incoming invoice's `extractedLines`) are held as one.
//
// Numbers: an integral number that fits in a signed 64-bit integer is held exactly
// as an integer (bank transaction numbers exceed 2^53) and written back as one;
// any other number is a double. Integers and doubles compare numerically, so the
// JSON numbers 1 and 1.0 are equal values.
//
// A JSONValue is an immutable value: arrays and objects are shared between copies
// and never changed in place, so copies may be handed between threads freely.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brevanto {

// Writing a JSONValue as text failed (a non-finite number has no JSON form).
class JSONEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JSONMembers;

class JSONValue {
public:
    enum class Kind { string, number, boolean, array, object, null };

    using Array = std::vector<JSONValue>;
    // Keys are unique; members are kept in key order.
    using Object = JSONMembers;

    JSONValue() noexcept = default;  // null
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(bool value) noexcept : storage_(value) {}
    // No pointer other than text becomes a value (it would silently turn into a bool).
    template <typename T>
    JSONValue(const T*) = delete;
    JSONValue(double value) noexcept;
    template <std::integral I>
        requires(!std::is_same_v<I, bool>)
    JSONValue(I value) noexcept {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (value > static_cast<std::uint64_t>(INT64_MAX)) {
                storage_ = static_cast<double>(value);
                return;
            }
        }
        storage_ = static_cast<std::int64_t>(value);
    }
    JSONValue(Array elements);
    JSONValue(Object members);

    // Reads one JSON document. Throws DecodingError (dataCorrupted) for text that is
    // not JSON.
    [[nodiscard]] static JSONValue parse(std::string_view text);
    // Compact JSON text. Throws JSONEncodingError for a non-finite number.
    [[nodiscard]] std::string serialize() const;

    [[nodiscard]] Kind kind() const noexcept;
    [[nodiscard]] bool isNull() const noexcept { return kind() == Kind::null; }
    [[nodiscard]] bool isString() const noexcept { return kind() == Kind::string; }
    [[nodiscard]] bool isNumber() const noexcept { return kind() == Kind::number; }
    [[nodiscard]] bool isBool() const noexcept { return kind() == Kind::boolean; }
    [[nodiscard]] bool isArray() const noexcept { return kind() == Kind::array; }
    [[nodiscard]] bool isObject() const noexcept { return kind() == Kind::object; }

    // Typed views; each is empty (nullptr / nullopt) when the value is of another kind.
    [[nodiscard]] const std::string* stringValue() const noexcept;
    [[nodiscard]] std::optional<bool> boolValue() const noexcept;
    // Any number, as the nearest double.
    [[nodiscard]] std::optional<double> numberValue() const noexcept;
    // A number that is integral and within the signed 64-bit range, exactly.
    [[nodiscard]] std::optional<std::int64_t> integerValue() const noexcept;
    // True when the number is held as an exact integer (see integerValue).
    [[nodiscard]] bool isInteger() const noexcept;
    [[nodiscard]] const Array* arrayValue() const noexcept;
    [[nodiscard]] const Object* objectValue() const noexcept;

    // The member under `key` of an object; nullptr when absent or not an object.
    [[nodiscard]] const JSONValue* find(std::string_view key) const noexcept;

    friend bool operator==(const JSONValue& lhs, const JSONValue& rhs) noexcept;

    // Short human-readable name of a kind, for error messages.
    [[nodiscard]] static std::string_view kindName(Kind kind) noexcept;

private:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Object>>;
    Storage storage_;
};

// The members of a JSON object: unique keys in key order, side by side in one
// block. A pulled page holds tens of thousands of small objects, and a node of
// its own for every member made reading, looking up and freeing them slow.
// Looking a key up is a binary search; adding one member at a time moves the
// members after it, which suits the small objects that code builds by hand (a
// document read as text is sorted once, when its object closes).
class JSONMembers {
public:
    using value_type = std::pair<std::string, JSONValue>;
    using Storage = std::vector<value_type>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;
    using size_type = std::size_t;

    JSONMembers() = default;
    // As with a map, the first of two members with the same key is kept.
    JSONMembers(std::initializer_list<value_type> members) : JSONMembers(Storage(members), false) {}
    // Members in any order; of two with the same key the last is kept (as a
    // JSON document that repeats a key reads).
    [[nodiscard]] static JSONMembers fromMembers(Storage members) { return JSONMembers(std::move(members), true); }

    [[nodiscard]] iterator begin() noexcept { return members_.begin(); }
    [[nodiscard]] iterator end() noexcept { return members_.end(); }
    [[nodiscard]] const_iterator begin() const noexcept { return members_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return members_.end(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return members_.begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return members_.end(); }
    [[nodiscard]] size_type size() const noexcept { return members_.size(); }
    [[nodiscard]] bool empty() const noexcept { return members_.empty(); }
    void clear() noexcept { members_.clear(); }

    [[nodiscard]] iterator find(std::string_view key) noexcept {
        const auto at = lowerBound(key);
        return at != members_.end() && at->first == key ? at : members_.end();
    }
    [[nodiscard]] const_iterator find(std::string_view key) const noexcept {
        return const_cast<JSONMembers&>(*this).find(key);
    }
    [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != end(); }
    [[nodiscard]] size_type count(std::string_view key) const noexcept { return contains(key) ? 1 : 0; }
    [[nodiscard]] JSONValue& at(std::string_view key);
    [[nodiscard]] const JSONValue& at(std::string_view key) const { return const_cast<JSONMembers&>(*this).at(key); }

    // The member under `key`, added as null when absent.
    JSONValue& operator[](std::string_view key) { return try_emplace(std::string(key)).first->second; }

    // Adds the member unless its key is present; the bool says whether it was added.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(std::string key, Args&&... args) {
        const auto at = lowerBound(key);
        if (at != members_.end() && at->first == key) return {at, false};
        return {members_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                 std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }
    template <typename V>
    std::pair<iterator, bool> emplace(std::string key, V&& value) {
        return try_emplace(std::move(key), std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(value_type member) {
        return try_emplace(std::move(member.first), std::move(member.second));
    }
    // Adds the member, or replaces the value of the one with the same key.
    template <typename V>
    std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
        auto [at, added] = try_emplace(std::move(key));
        at->second = JSONValue(std::forward<V>(value));
        return {at, added};
    }
    size_type erase(std::string_view key) {
        const auto at = find(key);
        if (at == members_.end()) return 0;
        members_.erase(at);
        return 1;
    }
    iterator erase(const_iterator at) { return members_.erase(at); }

    friend bool operator==(const JSONMembers& lhs, const JSONMembers& rhs) noexcept {
        return lhs.members_ == rhs.members_;
    }

private:
    JSONMembers(Storage members, bool lastWins);
    [[nodiscard]] iterator lowerBound(std::string_view key) noexcept {
        return std::lower_bound(members_.begin(), members_.end(), key,
                                [](const value_type& member, std::string_view k) { return member.first < k; });
    }

    Storage members_;
};

}  // namespace brevanto
