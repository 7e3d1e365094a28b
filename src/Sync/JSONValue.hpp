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

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace brevanto {

// Writing a JSONValue as text failed (a non-finite number has no JSON form).
class JSONEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JSONValue {
public:
    enum class Kind { string, number, boolean, array, object, null };

    using Array = std::vector<JSONValue>;
    // Keys are unique; members keep no order of their own.
    using Object = std::map<std::string, JSONValue, std::less<>>;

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

}  // namespace brevanto
