#pragma once
// One SQLite value as the record and query layer binds and reads it: NULL,
// INTEGER (64-bit), REAL or TEXT.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevanto {

class DatabaseValue {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

    DatabaseValue() = default;  // NULL
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(std::nullopt_t) {}
    DatabaseValue(bool value) : storage_(std::int64_t{value ? 1 : 0}) {}
    template <std::integral I>
        requires(!std::same_as<I, bool> && (std::signed_integral<I> || sizeof(I) < sizeof(std::int64_t)))
    DatabaseValue(I value) : storage_(static_cast<std::int64_t>(value)) {}
    DatabaseValue(double value) : storage_(value) {}
    DatabaseValue(std::string value) : storage_(std::move(value)) {}
    DatabaseValue(std::string_view value) : storage_(std::string(value)) {}
    DatabaseValue(const char* value) : storage_(std::string(value)) {}
    template <typename T>
    DatabaseValue(const std::optional<T>& value) {
        if (value) *this = DatabaseValue(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const Storage& storage() const { return storage_; }

    // "NULL", "INTEGER", "REAL" or "TEXT"; for messages.
    std::string_view storageClassName() const;

    bool operator==(const DatabaseValue&) const = default;

private:
    Storage storage_;
};

// Positional arguments of one statement ("?" placeholders, in order).
using StatementArguments = std::vector<DatabaseValue>;

}  // namespace brevanto
