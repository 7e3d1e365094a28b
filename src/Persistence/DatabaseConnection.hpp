#pragma once
// One SQLite connection as a write or read closure sees it. SQL is fixed text
// with "?" placeholders; every value goes in as a bound argument.
#include <cstdint>
#include <functional>
#include <map>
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
class DatabaseConnection;
template <typename R>
std::vector<R> fetchRecordsStreaming(DatabaseConnection& db, std::string_view sql,
                                     const StatementArguments& arguments);

// One result row while the query stands on it (DatabaseConnection::forEachRow):
// its values are read in place and are valid only during the visit.
class RowView {
public:
    virtual ~RowView() = default;
    virtual std::size_t size() const = 0;
    // The query's column names, the same for every row of one query.
    virtual const std::vector<std::string>& columnNames() const = 0;
    virtual bool isText(std::size_t index) const = 0;
    // The text of a TEXT value (bytes as stored).
    virtual std::string_view text(std::size_t index) const = 0;
    // The value as fetchAll gives it.
    virtual DatabaseValue value(std::size_t index) const = 0;
};

// The rows a write changed, by rowid, per table (as SQLite's update hook sees
// them). Past kLimit rows only the tables are kept and `complete` is false.
struct ChangedRows {
    static constexpr std::size_t kLimit = 512;
    std::map<std::string, std::set<std::int64_t>, std::less<>> tables;
    bool complete = true;

    void add(std::string_view table, std::int64_t rowid);
    void merge(const ChangedRows& other);
    // How many rowids are kept (a rowid changed twice counts once).
    std::size_t count() const;
    // The changed rows of `table`, or nullptr when none was changed.
    const std::set<std::int64_t>* rowsOf(std::string_view table) const;
};

class DatabaseConnection {
public:
    // How long a statement waits for a lock another program holds on the file.
    static constexpr int kBusyTimeoutMilliseconds = 5000;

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
    // Runs a query and hands each row to `visit` as it is stepped, without
    // copying it first. An exception from `visit` ends the query and propagates.
    void forEachRow(std::string_view sql, const StatementArguments& arguments,
                    const std::function<void(const RowView&)>& visit);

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
        return fetchRecordsStreaming<R>(*this, sql, arguments);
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
    ChangedRows takeChangedRows();
    void discardChangedTables();

    struct Impl;

private:
    std::string beginSavepoint();
    void releaseSavepoint(const std::string& name);
    void rollbackSavepoint(const std::string& name);

    std::unique_ptr<Impl> impl_;
};

}  // namespace brevanto
