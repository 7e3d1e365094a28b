#pragma once
// One result row, read by column name. Values decode strictly: a TEXT field
// needs TEXT, an integer or boolean field INTEGER (0 is false, any other
// integer true), a double REAL or INTEGER; nothing is converted or defaulted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Persistence/DatabaseError.hpp"
#include "Persistence/DatabaseValue.hpp"

namespace brevanto {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads one non-NULL value as T (std::string, std::int64_t, bool or double).
// Throws RecordDecodingError naming `context` and `key` when the kind differs.
template <typename T>
T decodeDatabaseValue(const DatabaseValue& value, std::string_view context, std::string_view key);
template <>
std::string decodeDatabaseValue<std::string>(const DatabaseValue&, std::string_view, std::string_view);
template <>
std::int64_t decodeDatabaseValue<std::int64_t>(const DatabaseValue&, std::string_view, std::string_view);
template <>
bool decodeDatabaseValue<bool>(const DatabaseValue&, std::string_view, std::string_view);
template <>
double decodeDatabaseValue<double>(const DatabaseValue&, std::string_view, std::string_view);

class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DatabaseValue> values);

    std::size_t size() const { return values_.size(); }
    const std::string& columnName(std::size_t index) const { return (*columns_)[index]; }
    const DatabaseValue& operator[](std::size_t index) const { return values_[index]; }
    const std::vector<std::string>& columnNames() const { return *columns_; }
    const std::vector<DatabaseValue>& values() const { return values_; }

    // The value of the first column of that exact name, or nullptr.
    const DatabaseValue* find(std::string_view column) const;
    bool hasColumn(std::string_view column) const { return find(column) != nullptr; }

    // Strict read of a column: missing or NULL fails. With T = std::optional<U>,
    // a missing column or NULL gives the absent value instead.
    template <typename T>
    T get(std::string_view column) const {
        const DatabaseValue* value = find(column);
        if constexpr (IsOptional<T>::value) {
            if (value == nullptr || value->isNull()) return std::nullopt;
            return decodeDatabaseValue<typename T::value_type>(*value, "row", column);
        } else {
            if (value == nullptr) throw RecordDecodingError("row", std::string(column), "column missing");
            if (value->isNull()) throw RecordDecodingError("row", std::string(column), "NULL");
            return decodeDatabaseValue<T>(*value, "row", column);
        }
    }

    bool operator==(const Row& other) const;

private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<DatabaseValue> values_;
};

}  // namespace brevanto
