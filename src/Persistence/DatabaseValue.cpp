/*
 * Turns SQLite values into C++ types and reports failures as typed errors. Row::find yields a
 * value that decodeDatabaseValue can read: it tests which alternative is stored and returns a
 * copy, or ends in wrongKind, which throws RecordDecodingError. DatabaseError keeps the codes and
 * the statement of a failed call, and its two tests sort failures by resultCode_ alone.
 */
#include "Persistence/DatabaseValue.hpp"

#include <sqlite3.h>

#include <string>

#include "Persistence/DatabaseError.hpp"
#include "Persistence/Row.hpp"

namespace brevanto {

std::string_view DatabaseValue::storageClassName() const {
    // The cases follow the order of the alternatives in Storage, so reordering that variant means
    // changing them too.
    switch (storage_.index()) {
        case 0: return "NULL";
        case 1: return "INTEGER";
        case 2: return "REAL";
        default: return "TEXT";
    }
}

namespace {
// Being [[noreturn]], it lets each decoder end without a return. A NULL where text is needed gives
// "expected TEXT, found NULL".
[[noreturn]] void wrongKind(const DatabaseValue& value, std::string_view context, std::string_view key,
                            std::string_view expected) {
    throw RecordDecodingError(std::string(context), std::string(key),
                              "expected " + std::string(expected) + ", found " +
                                  std::string(value.storageClassName()));
}
}  // namespace

template <>
std::string decodeDatabaseValue<std::string>(const DatabaseValue& value, std::string_view context,
                                             std::string_view key) {
    if (const auto* text = value.text()) return *text;
    wrongKind(value, context, key, "TEXT");
}

template <>
std::int64_t decodeDatabaseValue<std::int64_t>(const DatabaseValue& value, std::string_view context,
                                               std::string_view key) {
    // A REAL is not converted, so 3.0 is refused here.
    if (const auto* integer = value.integer()) return *integer;
    wrongKind(value, context, key, "INTEGER");
}

template <>
bool decodeDatabaseValue<bool>(const DatabaseValue& value, std::string_view context, std::string_view key) {
    // Every non-zero integer reads as true: 2 decodes like 1.
    if (const auto* integer = value.integer()) return *integer != 0;
    wrongKind(value, context, key, "INTEGER 0 or 1");
}

template <>
double decodeDatabaseValue<double>(const DatabaseValue& value, std::string_view context, std::string_view key) {
    if (const auto* real = value.real()) return *real;
    // A whole number may arrive as INTEGER, so 3 becomes 3.0; beyond 2^53 the conversion may
    // round.
    if (const auto* integer = value.integer()) return static_cast<double>(*integer);
    wrongKind(value, context, key, "REAL");
}

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DatabaseValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const DatabaseValue* Row::find(std::string_view column) const {
    // Names and values pair up by index, so columns_ needs at least as many entries as values_.
    // With duplicate names the first one wins.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if ((*columns_)[i] == column) return &values_[i];
    }
    return nullptr;
}

bool Row::operator==(const Row& other) const {
    // Compares the name lists themselves, not the shared pointers, so rows of separate queries can
    // be equal.
    return *columns_ == *other.columns_ && values_ == other.values_;
}

// The base class is initialised first, so the text is built before message and sql are moved from.
DatabaseError::DatabaseError(int resultCode, int extendedCode, std::string message, std::string sql, int systemErrno)
    : std::runtime_error(sql.empty() ? "SQLite error " + std::to_string(resultCode) + ": " + message
                                     : "SQLite error " + std::to_string(resultCode) + ": " + message +
                                           " - while executing `" + sql + "`"),
      resultCode_(resultCode),
      extendedCode_(extendedCode),
      systemErrno_(systemErrno),
      sqliteMessage_(std::move(message)),
      sql_(std::move(sql)) {}

bool DatabaseError::isCorruption() const {
    constexpr int kCorrupt = 11;  // SQLITE_CORRUPT
    constexpr int kNotADatabase = 26;  // SQLITE_NOTADB
    // Only the primary code matches: an extended one such as 267 (11 + 256) would not.
    return resultCode_ == kCorrupt || resultCode_ == kNotADatabase;
}

bool DatabaseError::isValueFailure() const {
    switch (resultCode_) {
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return true;
        default:
            return false;
    }
}

RecordDecodingError::RecordDecodingError(std::string recordType, std::string key, std::string reason)
    : std::runtime_error("could not decode " + recordType + "." + key + ": " + reason),
      recordType_(std::move(recordType)),
      key_(std::move(key)) {}

}  // namespace brevanto
