/*
 * Converts field keys to column names and back, matches a row's columns to keys, and quotes
 * identifiers for the SQL built from them.
 */
#include "Persistence/RecordBinding.hpp"

#include <cctype>

namespace brevanto {

std::string snakeCase(std::string_view key) {
    std::string column;
    column.reserve(key.size() + 4);
    for (char c : key) {
        // Each capital gets its own underscore, so invoiceID becomes invoice_i_d, which camelCase
        // turns back into invoiceID.
        if (c >= 'A' && c <= 'Z') {
            column += '_';
            column += static_cast<char>(c - 'A' + 'a');
        } else {
            column += c;
        }
    }
    return column;
}

std::string camelCase(std::string_view column) {
    std::string key;
    key.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        const char c = column[i];
        // An underscore stays unless a letter follows: line_2 is unchanged and a__b gives a_B. The
        // cast matters because isalpha is undefined for negative char values.
        if (c == '_' && i + 1 < column.size() && std::isalpha(static_cast<unsigned char>(column[i + 1]))) {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(column[++i])));
        } else {
            key += c;
        }
    }
    return key;
}

namespace detail {

std::vector<std::string> rowKeys(const Row& row) {
    std::vector<std::string> keys;
    keys.reserve(row.size());
    for (const auto& column : row.columnNames()) keys.push_back(camelCase(column));
    return keys;
}

std::vector<std::string> columnKeys(const std::vector<std::string>& columns) {
    std::vector<std::string> keys;
    keys.reserve(columns.size());
    for (const auto& column : columns) keys.push_back(camelCase(column));
    return keys;
}

// Needs keys in the row's column order, since an index into one is used on the other; the pointer
// is into the row and must not outlive it.
const DatabaseValue* findKey(const Row& row, const std::vector<std::string>& keys, std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return &row[i];
    }
    return nullptr;
}

std::string quoted(std::string_view identifier) {
    std::string result = "\"";
    for (char c : identifier) {
        // An embedded quote is doubled so it cannot end the identifier early: a"b becomes "a""b".
        if (c == '"') result += '"';
        result += c;
    }
    result += '"';
    return result;
}

}  // namespace detail
}  // namespace brevanto
