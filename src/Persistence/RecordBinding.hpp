#pragma once
// How a record type binds to its table. A record is a plain aggregate that
// lists its fields once, in declaration order, as (key, member) pairs:
//
//   struct CustomerRecord {
//       std::string id; ...
//       static constexpr std::string_view databaseTableName = "customer";
//       static constexpr auto recordFields() {
//           return std::tuple{recordField("id", &CustomerRecord::id), ...};
//       }
//       bool operator==(const CustomerRecord&) const = default;
//   };
//
// A key is the field name; its column is the key in snake case (an underscore
// before every upper-case letter, lower-cased). A field of type std::optional<>
// is optional (absent = NULL), any other is required. Field types: std::string,
// std::int64_t, bool (stored 0/1), double.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/Row.hpp"

namespace brevanto {

// How a field travels between this device and the server. Every field a
// pull brings is in the pull's column list; the pushed ones are also in the
// payloads of this device's own creates and updates (a field without a value
// is left out).
enum class FieldSync : unsigned char {
    pulled,          // comes with a pull; no local write sends it (the default)
    pushed,          // pulled, and sent by a local create and update
    pushedOnCreate,  // pulled, and sent by a local create only (a parent id an update never moves)
    pushedOnUpdate,  // pulled, and sent by a local update only
    local,           // this device's own bookkeeping: never pulled or pushed
};

template <typename R, typename M>
struct RecordField {
    std::string_view key;
    M R::*member;
    FieldSync sync = FieldSync::pulled;
};

template <typename R, typename M>
constexpr RecordField<R, M> recordField(std::string_view key, M R::*member, FieldSync sync = FieldSync::pulled) {
    return {key, member, sync};
}

// The keys a pull of R's entity fills, in field declaration order.
template <typename R>
const std::vector<std::string>& pulledKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        const auto add = [&](const auto& f) {
            if (f.sync != FieldSync::local) result.emplace_back(f.key);
        };
        std::apply([&](const auto&... f) { (add(f), ...); }, R::recordFields());
        return result;
    }();
    return keys;
}

// organizationId -> organization_id, and back.
std::string snakeCase(std::string_view key);
std::string camelCase(std::string_view column);

// The columns of a record type, in field declaration order.
template <typename R>
const std::vector<std::string>& recordColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> result;
        std::apply([&](const auto&... f) { (result.push_back(snakeCase(f.key)), ...); }, R::recordFields());
        return result;
    }();
    return columns;
}

namespace detail {

template <typename M>
void decodeField(M& target, const DatabaseValue* value, std::string_view recordType, std::string_view key) {
    if constexpr (IsOptional<M>::value) {
        if (value == nullptr || value->isNull()) {
            target = std::nullopt;
        } else {
            target = decodeDatabaseValue<typename M::value_type>(*value, recordType, key);
        }
    } else {
        if (value == nullptr) throw RecordDecodingError(std::string(recordType), std::string(key), "key missing");
        if (value->isNull()) throw RecordDecodingError(std::string(recordType), std::string(key), "NULL");
        target = decodeDatabaseValue<M>(*value, recordType, key);
    }
}

// The row's column names as keys (camel case).
std::vector<std::string> rowKeys(const Row& row);
// The value under a key; the first column of that key wins.
const DatabaseValue* findKey(const Row& row, const std::vector<std::string>& keys, std::string_view key);

std::string quoted(std::string_view identifier);

}  // namespace detail

namespace detail {

template <typename R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<decltype(R::recordFields())>;

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// For each field of R, the index of its column among the row's columns (the
// first column of that key), or kNoColumn.
std::vector<std::string> columnKeys(const std::vector<std::string>& columns);

template <typename R>
std::array<std::size_t, fieldCount<R>> fieldColumns(const std::vector<std::string>& columns) {
    const auto keys = columnKeys(columns);
    std::array<std::size_t, fieldCount<R>> at{};
    std::size_t field = 0;
    std::apply(
        [&](const auto&... f) {
            ((at[field++] = [&] {
                 for (std::size_t i = 0; i < keys.size(); ++i)
                     if (keys[i] == f.key) return i;
                 return kNoColumn;
             }()),
             ...);
        },
        R::recordFields());
    return at;
}

template <typename R>
R decodeAt(const Row& row, const std::array<std::size_t, fieldCount<R>>& at) {
    R record{};
    std::size_t field = 0;
    std::apply(
        [&](const auto&... f) {
            ((detail::decodeField(record.*(f.member), at[field] == kNoColumn ? nullptr : &row[at[field]],
                                  R::databaseTableName, f.key),
              ++field),
             ...);
        },
        R::recordFields());
    return record;
}

template <typename M>
void decodeFieldInPlace(M& target, const RowView& row, std::size_t column, std::string_view recordType,
                        std::string_view key) {
    if (column == kNoColumn) return decodeField(target, nullptr, recordType, key);
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>) {
        // Text into a text field: the one copy the record needs.
        if (row.isText(column)) {
            target = std::string(row.text(column));
            return;
        }
    }
    const DatabaseValue value = row.value(column);
    decodeField(target, &value, recordType, key);
}

template <typename R>
R decodeInPlace(const RowView& row, const std::array<std::size_t, fieldCount<R>>& at) {
    R record{};
    std::size_t field = 0;
    std::apply(
        [&](const auto&... f) {
            ((decodeFieldInPlace(record.*(f.member), row, at[field], R::databaseTableName, f.key), ++field), ...);
        },
        R::recordFields());
    return record;
}

}  // namespace detail

// As decodeRecords(db.fetchAll(sql, arguments)), decoding each row as it is
// stepped rather than from a copy.
// Runs a query and hands each row, decoded as a record, to `visit` as it is
// stepped (for a caller that keeps the records in a form of its own).
template <typename R, typename Visit>
void forEachRecord(DatabaseConnection& db, std::string_view sql, const StatementArguments& arguments, Visit&& visit) {
    std::optional<std::array<std::size_t, detail::fieldCount<R>>> at;
    db.forEachRow(sql, arguments, [&](const RowView& row) {
        if (!at) at = detail::fieldColumns<R>(row.columnNames());
        visit(detail::decodeInPlace<R>(row, *at));
    });
}

template <typename R>
std::vector<R> fetchRecordsStreaming(DatabaseConnection& db, std::string_view sql,
                                     const StatementArguments& arguments) {
    std::vector<R> records;
    forEachRecord<R>(db, sql, arguments, [&](R&& record) { records.push_back(std::move(record)); });
    return records;
}

// Decodes a record from a row, reading the fields in declaration order; row
// columns that are no field are ignored. Throws RecordDecodingError.
template <typename R>
R decodeRecord(const Row& row) {
    return detail::decodeAt<R>(row, detail::fieldColumns<R>(row.columnNames()));
}

// decodeRecord of every row, in order; the columns of the fields are looked up
// once for the rows of one query (which share their column names).
template <typename R>
std::vector<R> decodeRecords(const std::vector<Row>& rows) {
    std::vector<R> records;
    records.reserve(rows.size());
    const std::vector<std::string>* names = nullptr;
    std::array<std::size_t, detail::fieldCount<R>> at{};
    for (const Row& row : rows) {
        if (&row.columnNames() != names) {
            names = &row.columnNames();
            at = detail::fieldColumns<R>(row.columnNames());
        }
        records.push_back(detail::decodeAt<R>(row, at));
    }
    return records;
}

// Every field as (column, value) in declaration order; absent is NULL,
// booleans are 1 or 0.
template <typename R>
std::vector<std::pair<std::string, DatabaseValue>> encodeRecord(const R& record) {
    std::vector<std::pair<std::string, DatabaseValue>> encoded;
    const auto& columns = recordColumns<R>();
    std::size_t index = 0;
    std::apply([&](const auto&... f) { (encoded.emplace_back(columns[index++], DatabaseValue(record.*(f.member))), ...); },
               R::recordFields());
    return encoded;
}

// INSERT of every encoded column; a row with the same id makes it fail.
template <typename R>
void insertRecord(DatabaseConnection& db, const R& record) {
    const auto encoded = encodeRecord(record);
    std::string names;
    std::string marks;
    StatementArguments arguments;
    for (const auto& [column, value] : encoded) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += detail::quoted(column);
        marks += "?";
        arguments.push_back(value);
    }
    db.execute("INSERT INTO " + detail::quoted(R::databaseTableName) + " (" + names + ") VALUES (" + marks + ")",
               arguments);
}

// UPDATE of every encoded column the table has, except id, on the row with the
// record's id. Returns whether a row had that id. Columns without a field are
// left alone.
template <typename R>
bool updateRecord(DatabaseConnection& db, const R& record) {
    const auto tableColumns = db.columnNames(R::databaseTableName);
    auto hasColumn = [&](const std::string& column) {
        for (const auto& c : tableColumns)
            if (c == column) return true;
        return false;
    };
    std::string assignments;
    StatementArguments arguments;
    for (const auto& [column, value] : encodeRecord(record)) {
        if (column == "id" || !hasColumn(column)) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += detail::quoted(column) + " = ?";
        arguments.push_back(value);
    }
    if (assignments.empty()) {
        return db.fetchOne("SELECT 1 FROM " + detail::quoted(R::databaseTableName) + " WHERE id = ?", {record.id})
            .has_value();
    }
    arguments.emplace_back(record.id);
    return db.execute("UPDATE " + detail::quoted(R::databaseTableName) + " SET " + assignments + " WHERE id = ?",
                      arguments) > 0;
}

// Update by id, insert when no row has the id. Constraint failures propagate.
template <typename R>
void saveRecord(DatabaseConnection& db, const R& record) {
    if (!updateRecord(db, record)) insertRecord(db, record);
}

// DELETE of the row with that id; returns whether one was deleted.
template <typename R>
bool deleteRecord(DatabaseConnection& db, std::string_view id) {
    return db.execute("DELETE FROM " + detail::quoted(R::databaseTableName) + " WHERE id = ?", {id}) > 0;
}

// A hash over every field in declaration order.
template <typename R>
std::size_t hashRecord(const R& record) {
    std::size_t seed = 0;
    auto mix = [&seed](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        std::size_t h = 0;
        if constexpr (IsOptional<V>::value) {
            h = value ? std::hash<typename V::value_type>{}(*value) + 0x9e3779b9u : 0x51ed27u;
        } else {
            h = std::hash<V>{}(value);
        }
        seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    };
    std::apply([&](const auto&... f) { (mix(record.*(f.member)), ...); }, R::recordFields());
    return seed;
}

}  // namespace brevanto
