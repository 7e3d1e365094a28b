#include "Persistence/DatabaseConnection.hpp"

#include <sqlite3.h>

#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "Persistence/DatabaseError.hpp"

namespace brevanto {

struct DatabaseConnection::Impl {
    // A prepared statement kept for reuse, with the tables it reads (recorded
    // by the authorizer when it was prepared).
    struct CachedStatement {
        std::unique_ptr<SQLite::Statement> statement;
        // The same statement's SQLite handle, for reading rows in place.
        sqlite3_stmt* handle = nullptr;
        std::set<std::string> readTables;
    };
    static constexpr std::size_t kStatementCacheLimit = 128;

    Role role;
    std::unique_ptr<SQLite::Database> database;
    std::set<std::string>* readTracking = nullptr;
    std::set<std::string>* preparing = nullptr;
    std::set<std::string> changedTables;
    ChangedRows changedRows;
    // Looked up by the statement's text on every call: hashed, because the
    // texts of one table's statements share long beginnings.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> statements;
    // Column names per table, valid for the schema version they were read at.
    struct TableColumns {
        std::int64_t schemaVersion = -1;
        std::vector<std::string> names;
    };
    std::map<std::string, TableColumns, std::less<>> tableColumns;
    int savepointDepth = 0;
    // The table a DROP TABLE being prepared removes: its own delete check must
    // pass, or SQLite would skip the drop.
    std::string droppingTable;

    sqlite3* db() const { return database->getHandle(); }

    // The prepared statement of `sql`, reset and unbound; its read tables are
    // added to the tracked ones.
    SQLite::Statement& statement(std::string_view sql) {
        auto it = statements.find(sql);
        if (it == statements.end()) {
            if (statements.size() >= kStatementCacheLimit) statements.clear();
            CachedStatement cached;
            preparing = &cached.readTables;
            try {
                cached.statement = std::make_unique<SQLite::Statement>(*database, std::string(sql));
            } catch (...) {
                preparing = nullptr;
                throw;
            }
            preparing = nullptr;
            cached.handle = newestHandle(sql);
            it = statements.emplace(std::string(sql), std::move(cached)).first;
        }
        if (readTracking != nullptr) readTracking->insert(it->second.readTables.begin(), it->second.readTables.end());
        lastHandle = it->second.handle;
        return *it->second.statement;
    }

    // The handle of the statement just prepared from `sql`: SQLite lists a
    // connection's statements newest first; the text is checked all the same.
    sqlite3_stmt* newestHandle(std::string_view sql) const {
        for (sqlite3_stmt* handle = sqlite3_next_stmt(db(), nullptr); handle != nullptr;
             handle = sqlite3_next_stmt(db(), handle)) {
            const char* text = sqlite3_sql(handle);
            if (text != nullptr && std::string_view(text) == sql) return handle;
        }
        return nullptr;
    }
    // The handle of the statement statement() returned last (nullptr if unknown).
    sqlite3_stmt* lastHandle = nullptr;
};

namespace {

// The system's error is kept for the failures that come from the file system
// (a full disk behind an I/O error); for others SQLite's last one may be stale.
DatabaseError translate(const SQLite::Exception& error, std::string_view sql, sqlite3* db = nullptr) {
    int systemErrno = 0;
    switch (error.getErrorCode() & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
            if (db != nullptr) systemErrno = sqlite3_system_errno(db);
            break;
        default: break;
    }
    return DatabaseError(error.getErrorCode(), error.getExtendedErrorCode(), error.what(), std::string(sql),
                         systemErrno);
}

// Read tables feed observation. On a connection that writes, deletes are asked
// to run row by row (SQLITE_IGNORE turns off the truncate optimisation, which
// would skip the update hook), so every changed table is seen.
int authorize(void* context, int action, const char* third, const char*, const char*, const char*) {
    auto* impl = static_cast<DatabaseConnection::Impl*>(context);
    if (action == SQLITE_READ && third != nullptr) {
        if (impl->readTracking != nullptr) impl->readTracking->insert(third);
        if (impl->preparing != nullptr) impl->preparing->insert(third);
    }
    if ((action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) && third != nullptr) {
        impl->droppingTable = third;
        return SQLITE_OK;
    }
    if (action == SQLITE_DELETE && impl->role != DatabaseConnection::Role::reader && third != nullptr &&
        std::string_view(third).rfind("sqlite_", 0) != 0) {
        if (impl->droppingTable == third) {
            impl->droppingTable.clear();
            return SQLITE_OK;
        }
        return SQLITE_IGNORE;
    }
    return SQLITE_OK;
}

void didUpdate(void* context, int, const char*, const char* table, sqlite3_int64 rowid) {
    auto* impl = static_cast<DatabaseConnection::Impl*>(context);
    if (table == nullptr) return;
    impl->changedTables.insert(table);
    impl->changedRows.add(table, rowid);
}

void didRollback(void* context) {
    auto* impl = static_cast<DatabaseConnection::Impl*>(context);
    impl->changedTables.clear();
    impl->changedRows = {};
}

// Leaves a reused statement reset and unbound, whatever happened while it ran,
// so that it holds no lock and no stale argument.
class StatementUse {
public:
    explicit StatementUse(SQLite::Statement& statement) : statement_(statement) {}
    ~StatementUse() {
        statement_.tryReset();
        try {
            statement_.clearBindings();
        } catch (const SQLite::Exception&) {
        }
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    SQLite::Statement& statement_;
};

// Text is bound without a copy: the arguments outlive every use of the
// statement, whose bindings StatementUse clears before the call returns.
void bindAll(SQLite::Statement& statement, const StatementArguments& arguments) {
    int index = 1;
    for (const DatabaseValue& value : arguments) {
        if (const auto* integer = value.integer()) {
            statement.bind(index, static_cast<int64_t>(*integer));
        } else if (const auto* real = value.real()) {
            statement.bind(index, *real);
        } else if (const auto* text = value.text()) {
            statement.bindNoCopy(index, *text);
        } else {
            statement.bind(index);
        }
        ++index;
    }
}

DatabaseValue columnValue(SQLite::Statement& statement, int index) {
    SQLite::Column column = statement.getColumn(index);
    switch (column.getType()) {
        case SQLITE_INTEGER: return DatabaseValue(static_cast<std::int64_t>(column.getInt64()));
        case SQLITE_FLOAT: return DatabaseValue(column.getDouble());
        case SQLITE_NULL: return DatabaseValue();
        default: return DatabaseValue(column.getString());
    }
}

}  // namespace

DatabaseConnection::DatabaseConnection(const std::string& path, Role role) : impl_(std::make_unique<Impl>()) {
    impl_->role = role;
    // A connection is only ever used by one thread at a time (the writer under
    // its lock, each reader handed out to one caller), so SQLite need not lock
    // it on every call.
    const int flags = (role == Role::reader ? SQLite::OPEN_READWRITE : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) |
                      SQLite::OPEN_NOMUTEX;
    try {
        impl_->database = std::make_unique<SQLite::Database>(path, flags);
    } catch (const SQLite::Exception& error) {
        throw translate(error, {});
    }
    // Another program that reads or writes the file for a moment (a backup,
    // a viewer) is waited for; only a lock that lasts fails the statement.
    sqlite3_busy_timeout(impl_->db(), kBusyTimeoutMilliseconds);
    sqlite3_set_authorizer(impl_->db(), &authorize, impl_.get());
    if (role != Role::reader) {
        sqlite3_update_hook(impl_->db(), &didUpdate, impl_.get());
        sqlite3_rollback_hook(impl_->db(), &didRollback, impl_.get());
    }
    execute("PRAGMA foreign_keys = ON");
    if (role == Role::reader) execute("PRAGMA query_only = ON");
}

DatabaseConnection::~DatabaseConnection() {
    impl_->statements.clear();  // statements are finalised before their connection closes
}

std::int64_t DatabaseConnection::execute(std::string_view sql, const StatementArguments& arguments) {
    try {
        SQLite::Statement& statement = impl_->statement(sql);
        StatementUse use(statement);
        bindAll(statement, arguments);
        const auto before = sqlite3_total_changes64(impl_->db());
        while (statement.executeStep()) {
        }
        return sqlite3_total_changes64(impl_->db()) - before;
    } catch (const SQLite::Exception& error) {
        throw translate(error, sql, impl_->db());
    }
}

void DatabaseConnection::executeScript(std::string_view sql) {
    impl_->statements.clear();  // a script may change the schema under them
    try {
        impl_->database->exec(std::string(sql));
    } catch (const SQLite::Exception& error) {
        throw translate(error, sql, impl_->db());
    }
}

std::vector<Row> DatabaseConnection::fetchAll(std::string_view sql, const StatementArguments& arguments) {
    try {
        SQLite::Statement& statement = impl_->statement(sql);
        StatementUse use(statement);
        bindAll(statement, arguments);
        const int count = statement.getColumnCount();
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) names->emplace_back(statement.getColumnName(i));
        std::shared_ptr<const std::vector<std::string>> columns = std::move(names);
        std::vector<Row> rows;
        while (statement.executeStep()) {
            std::vector<DatabaseValue> values;
            values.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) values.push_back(columnValue(statement, i));
            rows.emplace_back(columns, std::move(values));
        }
        return rows;
    } catch (const SQLite::Exception& error) {
        throw translate(error, sql, impl_->db());
    }
}

namespace {

class StatementRow final : public RowView {
public:
    StatementRow(SQLite::Statement& statement, sqlite3_stmt* handle, const std::vector<std::string>& names)
        : statement_(statement), handle_(handle), names_(names) {}
    std::size_t size() const override { return names_.size(); }
    const std::vector<std::string>& columnNames() const override { return names_; }
    bool isText(std::size_t index) const override {
        if (handle_ != nullptr) return sqlite3_column_type(handle_, static_cast<int>(index)) == SQLITE_TEXT;
        return statement_.getColumn(static_cast<int>(index)).getType() == SQLITE_TEXT;
    }
    std::string_view text(std::size_t index) const override {
        if (handle_ != nullptr) {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, static_cast<int>(index)));
            return {data != nullptr ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(handle_, static_cast<int>(index)))};
        }
        SQLite::Column column = statement_.getColumn(static_cast<int>(index));
        const char* data = column.getText();
        return {data, static_cast<std::size_t>(column.getBytes())};
    }
    DatabaseValue value(std::size_t index) const override { return columnValue(statement_, static_cast<int>(index)); }

private:
    SQLite::Statement& statement_;
    sqlite3_stmt* handle_;
    const std::vector<std::string>& names_;
};

}  // namespace

void DatabaseConnection::forEachRow(std::string_view sql, const StatementArguments& arguments,
                                    const std::function<void(const RowView&)>& visit) {
    try {
        SQLite::Statement& statement = impl_->statement(sql);
        StatementUse use(statement);
        bindAll(statement, arguments);
        const int count = statement.getColumnCount();
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) names.emplace_back(statement.getColumnName(i));
        const StatementRow row(statement, impl_->lastHandle, names);
        while (statement.executeStep()) visit(row);
    } catch (const SQLite::Exception& error) {
        throw translate(error, sql, impl_->db());
    }
}

std::optional<Row> DatabaseConnection::fetchOne(std::string_view sql, const StatementArguments& arguments) {
    auto rows = fetchAll(sql, arguments);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<std::string> DatabaseConnection::columnNames(std::string_view table) {
    // Record writes ask for this with every update; the schema version (which
    // every schema change moves on) tells whether the names read before still hold.
    const std::int64_t version = fetchValue<std::int64_t>("PRAGMA schema_version").value_or(-1);
    auto cached = impl_->tableColumns.find(table);
    if (cached != impl_->tableColumns.end() && cached->second.schemaVersion == version) return cached->second.names;
    std::vector<std::string> names;
    for (const Row& row : fetchAll("SELECT name FROM pragma_table_info(?)", {table})) {
        names.push_back(row.get<std::string>("name"));
    }
    impl_->tableColumns[std::string(table)] = Impl::TableColumns{version, names};
    return names;
}

bool DatabaseConnection::tableExists(std::string_view table) {
    return fetchOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).has_value();
}

std::int64_t DatabaseConnection::lastInsertedRowID() const { return sqlite3_last_insert_rowid(impl_->db()); }

bool DatabaseConnection::isInsideTransaction() const { return sqlite3_get_autocommit(impl_->db()) == 0; }

DatabaseConnection::Role DatabaseConnection::role() const { return impl_->role; }

sqlite3* DatabaseConnection::handle() const { return impl_->db(); }

void DatabaseConnection::setReadTracking(std::set<std::string>* tables) { impl_->readTracking = tables; }

std::set<std::string> DatabaseConnection::takeChangedTables() { return std::exchange(impl_->changedTables, {}); }

ChangedRows DatabaseConnection::takeChangedRows() { return std::exchange(impl_->changedRows, {}); }

void DatabaseConnection::discardChangedTables() {
    impl_->changedTables.clear();
    impl_->changedRows = {};
}

void ChangedRows::add(std::string_view table, std::int64_t rowid) {
    if (!complete) return;
    auto it = tables.find(table);
    if (it == tables.end()) it = tables.emplace(std::string(table), std::set<std::int64_t>{}).first;
    it->second.insert(rowid);
    // Past the limit a bulk write costs no more bookkeeping than its tables.
    if (it->second.size() > kLimit || (tables.size() > 1 && count() > kLimit)) {
        tables.clear();
        complete = false;
    }
}

void ChangedRows::merge(const ChangedRows& other) {
    if (!complete) return;
    if (!other.complete || count() + other.count() > kLimit) {
        tables.clear();
        complete = false;
        return;
    }
    for (const auto& [table, rows] : other.tables) tables[table].insert(rows.begin(), rows.end());
}

std::size_t ChangedRows::count() const {
    std::size_t total = 0;
    for (const auto& entry : tables) total += entry.second.size();
    return total;
}

const std::set<std::int64_t>* ChangedRows::rowsOf(std::string_view table) const {
    const auto it = tables.find(table);
    return it == tables.end() ? nullptr : &it->second;
}

std::string DatabaseConnection::beginSavepoint() {
    std::string name = "brevanto_savepoint_" + std::to_string(++impl_->savepointDepth);
    try {
        execute("SAVEPOINT " + name);
    } catch (...) {
        --impl_->savepointDepth;
        throw;
    }
    return name;
}

void DatabaseConnection::releaseSavepoint(const std::string& name) {
    execute("RELEASE SAVEPOINT " + name);
    --impl_->savepointDepth;
}

void DatabaseConnection::rollbackSavepoint(const std::string& name) {
    --impl_->savepointDepth;
    try {
        execute("ROLLBACK TO SAVEPOINT " + name);
        execute("RELEASE SAVEPOINT " + name);
    } catch (const DatabaseError&) {
        // The enclosing transaction is already gone (SQLite rolled it back on
        // its own); the caller's error is the one that matters.
    }
}

}  // namespace brevanto
