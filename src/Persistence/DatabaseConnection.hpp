#pragma once
// One SQLite connection as a write or read closure sees it. SQL is fixed text
// with "?" placeholders; every value goes in as a bound argument.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Persistence/DatabaseValue.hpp"
#include "Persistence/Row.hpp"

struct sqlite3;

namespace brevanto {

// Decodes a record from a row; defined in Persistence/RecordBinding.hpp.
template <typename R>
R decodeRecord(const Row& row);
template <typename R>
std::vector<R> decodeRecords(const std::vector<Row>& rows);

class DatabaseConnection {
public:
    enum class Role { writer, reader, memory };

    // Opens a connection. `path` ":memory:" gives a fresh in-memory database.
    DatabaseConnection(const std::string& path, Role role);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Runs one statement and returns the number of rows it changed.
    std::int64_t execute(std::string_view sql, const StatementArguments& arguments = {});
    // Runs several statements separated by ";" without arguments.
    void executeScript(std::string_view sql);

    std::vector<Row> fetchAll(std::string_view sql, const StatementArguments& arguments = {});
    std::optional<Row> fetchOne(std::string_view sql, const StatementArguments& arguments = {});

    // The first column of the first row as T; absent when there is no row or
    // the value is NULL.
    template <typename T>
    std::optional<T> fetchValue(std::string_view sql, const StatementArguments& arguments = {}) {
        auto row = fetchOne(sql, arguments);
        if (!row || row->size() == 0 || (*row)[0].isNull()) return std::nullopt;
        return decodeDatabaseValue<T>((*row)[0], "value", row->columnName(0));
    }

    // Every row decoded as a record (by column name).
    template <typename R>
    std::vector<R> fetchRecords(std::string_view sql, const StatementArguments& arguments = {}) {
        return decodeRecords<R>(fetchAll(sql, arguments));
    }
    template <typename R>
    std::optional<R> fetchRecord(std::string_view sql, const StatementArguments& arguments = {}) {
        auto row = fetchOne(sql, arguments);
        if (!row) return std::nullopt;
        return decodeRecord<R>(*row);
    }

    // Runs `fn` under its own savepoint inside the current transaction: an
    // exception rolls back what `fn` did (only that) and propagates.
    template <typename Fn>
    auto inSavepoint(Fn&& fn) -> std::invoke_result_t<Fn&, DatabaseConnection&> {
        using Result = std::invoke_result_t<Fn&, DatabaseConnection&>;
        const std::string name = beginSavepoint();
        if constexpr (std::is_void_v<Result>) {
            try {
                fn(*this);
            } catch (...) {
                rollbackSavepoint(name);
                throw;
            }
            releaseSavepoint(name);
        } else {
            std::optional<Result> result;
            try {
                result.emplace(fn(*this));
            } catch (...) {
                rollbackSavepoint(name);
                throw;
            }
            releaseSavepoint(name);
            return std::move(*result);
        }
    }

    // Column names of a table in table order (empty for an unknown table).
    std::vector<std::string> columnNames(std::string_view table);
    bool tableExists(std::string_view table);

    std::int64_t lastInsertedRowID() const;
    bool isInsideTransaction() const;
    Role role() const;
    sqlite3* handle() const;

    // Bookkeeping for the writer and for observation (used by DatabaseWriter).
    void setReadTracking(std::set<std::string>* tables);
    std::set<std::string> takeChangedTables();
    void discardChangedTables();

    struct Impl;

private:
    std::string beginSavepoint();
    void releaseSavepoint(const std::string& name);
    void rollbackSavepoint(const std::string& name);

    std::unique_ptr<Impl> impl_;
};

}  // namespace brevanto
