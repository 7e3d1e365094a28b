#include "Persistence/AppDatabase.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "Persistence/DatabaseError.hpp"
#include "Support/Log.hpp"

namespace brevanto {

AppDatabase::AppDatabase(std::shared_ptr<DatabaseWriter> writer) : writer_(std::move(writer)) {
    migrator().migrate(*writer_);
}

namespace {

// A database of another program in our file's place: tables of its own and no
// bookkeeping of ours. Migrating it would add our tables to someone else's
// data, so it counts as no database of ours. It is read on a read-only
// connection before the pool switches the journal mode, so the file stays as
// it was. A file SQLite cannot read is left to the pool to report.
void refuseForeignDatabase(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 || error) return;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::int64_t bookkeeping = -1;
    std::int64_t tables = 0;
    if (opened == SQLITE_OK) {
        const std::string sql = "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                                std::string(DatabaseMigrator::kBookkeepingTable) +
                                "'), (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                "'sqlite\\_%' ESCAPE '\\')";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            bookkeeping = sqlite3_column_int64(statement, 0);
            tables = sqlite3_column_int64(statement, 1);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (bookkeeping == 0 && tables > 0) {
        throw DatabaseError(SQLITE_NOTADB, SQLITE_NOTADB,
                            "the file is a database of another program (no migration bookkeeping)");
    }
}

}  // namespace

AppDatabase AppDatabase::openOnDisk(const std::filesystem::path& path) {
    refuseForeignDatabase(path);
    AppDatabase database(DatabaseWriter::openPool(path));
    database.writer_->keepWriteAheadLogOnClose(false);
    excludeFromBackup(path);
    return database;
}

AppDatabase AppDatabase::makeInMemory() { return AppDatabase(DatabaseWriter::openInMemory()); }

void AppDatabase::excludeFromBackup(const std::filesystem::path& path) {
    static constexpr char kValue[] = "false";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path.string() + suffix;
        std::error_code error;
        if (!std::filesystem::exists(file, error)) continue;
        // Best effort: a file system without user attributes simply keeps none.
        (void)::setxattr(file.c_str(), "user.xdg.robots.backup", kValue, sizeof(kValue) - 1, 0);
    }
}

std::filesystem::path databasePathIn(const char* xdgDataHome, const char* home) {
    std::filesystem::path base;
    if (xdgDataHome != nullptr && *xdgDataHome != '\0' && std::filesystem::path(xdgDataHome).is_absolute()) {
        base = xdgDataHome;
    } else {
        base = std::filesystem::path(home != nullptr ? home : "") / ".local" / "share";
    }
    return base / "Brevanto" / "brevanto.sqlite";
}

std::filesystem::path defaultDatabasePath() {
    return databasePathIn(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

void prepareDatabaseFolder(const std::filesystem::path& databasePath) {
    const auto folder = databasePath.parent_path();
    // The folder is the application's own and holds the database, the cached
    // documents and the pending uploads: owner-only, also when it was made
    // earlier with the default mode.
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

namespace {

std::filesystem::path setAsideName(const std::filesystem::path& path) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::filesystem::path candidate = path.string() + ".damaged-" + stamp;
    for (int n = 2; std::filesystem::exists(candidate); ++n) {
        candidate = path.string() + ".damaged-" + stamp + "-" + std::to_string(n);
    }
    return candidate;
}

// Moves the file and its companions to `target` (+ "-wal", "-shm").
void setAside(const std::filesystem::path& path, const std::filesystem::path& target) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path from = path.string() + suffix;
        if (std::filesystem::exists(from)) std::filesystem::rename(from, target.string() + suffix);
    }
}

}  // namespace

DatabaseOpening openApplicationDatabase(const std::filesystem::path& path) {
    std::string failure;
    try {
        return DatabaseOpening{AppDatabase::openOnDisk(path), false, std::nullopt, std::nullopt};
    } catch (const DatabaseError& error) {
        failure = error.what();
        if (error.isCorruption()) {
            std::optional<std::filesystem::path> target;
            try {
                target = setAsideName(path);
                setAside(path, *target);
                Log::console("AppDatabase", "damaged database moved aside to " + target->string());
                return DatabaseOpening{AppDatabase::openOnDisk(path), false, target, std::nullopt};
            } catch (const std::exception& second) {
                failure = second.what();
                if (target && !std::filesystem::exists(*target)) target.reset();
                Log::console("AppDatabase", "opening the database failed: " + failure);
                return DatabaseOpening{AppDatabase::makeInMemory(), true, target, failure};
            }
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    Log::console("AppDatabase", "opening the database failed: " + failure);
    return DatabaseOpening{AppDatabase::makeInMemory(), true, std::nullopt, failure};
}

}  // namespace brevanto
