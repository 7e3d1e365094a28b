#include "Persistence/AppDatabase.hpp"
#include "Persistence/StorageFailure.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <set>
#include <system_error>

#include "Persistence/DatabaseError.hpp"
#include "Persistence/SetAsideChanges.hpp"
#include "Support/Log.hpp"
#include "Support/ProgramFiles.hpp"

namespace brevanto {

AppDatabase::AppDatabase(std::shared_ptr<DatabaseWriter> writer) : writer_(std::move(writer)) {
    migrator().migrate(*writer_);
}

namespace {

// Looks at an existing file on a read-only connection, before the pool
// switches its journal mode, so that the file stays as it was when it is not
// ours to open:
// - a damaged page (behind a sound header, which SQLite alone does not
//   notice until a read meets it) counts as a damaged file;
// - a database of another program in our file's place (tables of its own and
//   no bookkeeping of ours) counts as no database of ours: migrating it would
//   add our tables to someone else's data;
// - a database that records migrations this build does not know was made by a
//   newer version: NewerDatabaseError.
// A file SQLite cannot open or read for another reason (locked, unreadable) is
// left to the pool to report.
void inspectExistingFile(const std::filesystem::path& path, bool checkPages) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 || error) return;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto fail = [&](int code, std::string text) {
        sqlite3_close(db);
        throw DatabaseError(code, code, std::move(text));
    };
    const auto isDamage = [](int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; };
    if (opened != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        if (isDamage(code)) fail(code, sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 2000);

    // Reads every page's structure (not the indexes' contents): some 30 to
    // 60 ms for 16 MB (50,000 records), which a start would wait for.
    sqlite3_stmt* statement = nullptr;
    int code = checkPages ? sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) : SQLITE_OK;
    std::string firstProblem;
    if (checkPages && code == SQLITE_OK) {
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            const std::string line = text != nullptr ? text : "";
            if (line != "ok" && firstProblem.empty()) firstProblem = line;
        }
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    if (code != SQLITE_OK) code = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    if (isDamage(code)) fail(code, sqlite3_errmsg(db));
    if (code != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    if (!firstProblem.empty()) fail(SQLITE_CORRUPT, "the database failed its check: " + firstProblem);

    std::int64_t bookkeeping = -1;
    std::int64_t tables = 0;
    const std::string counts = "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                               std::string(DatabaseMigrator::kBookkeepingTable) +
                               "'), (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\')";
    if (sqlite3_prepare_v2(db, counts.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        bookkeeping = sqlite3_column_int64(statement, 0);
        tables = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    if (bookkeeping == 0 && tables > 0) {
        fail(SQLITE_NOTADB, "the file is a database of another program (no migration bookkeeping)");
    }

    std::set<std::string> applied;
    if (bookkeeping == 1) {
        const std::string identifiers = "SELECT identifier FROM " + std::string(DatabaseMigrator::kBookkeepingTable);
        if (sqlite3_prepare_v2(db, identifiers.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (text != nullptr) applied.insert(text);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    AppDatabase::migrator().refuseUnknown(applied);
}

std::filesystem::path closeRecordOf(const std::filesystem::path& path) { return path.string() + "-closed"; }

std::optional<std::string> fileState(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    const auto time = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " + std::to_string(status.st_size) +
           " " + time(status.st_mtim) + " " + time(status.st_ctim);
}

}  // namespace

void AppDatabase::recordCleanClose(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path.string() + "-wal", error) || error) return;
    const auto state = fileState(path);
    if (!state) return;
    const std::string text = *state + "\n";
    const auto record = closeRecordOf(path);
    const std::string temporary = record.string() + ".tmp";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    if (!written || ::rename(temporary.c_str(), record.c_str()) != 0) ::unlink(temporary.c_str());
}

bool AppDatabase::unchangedSinceCleanClose(const std::filesystem::path& path) {
    const int file = ::open(closeRecordOf(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char buffer[256];
    const ssize_t length = ::read(file, buffer, sizeof buffer);
    ::close(file);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) return false;
    std::error_code error;
    if (std::filesystem::exists(path.string() + "-wal", error) || error) return false;
    const auto state = fileState(path);
    return state && std::string(buffer, static_cast<std::size_t>(length)) == *state + "\n";
}

AppDatabase AppDatabase::openOnDisk(const std::filesystem::path& path, std::optional<std::int64_t> maxPageCount) {
    const bool untouched = unchangedSinceCleanClose(path);
    // Gone before anything can be written: a run that does not close leaves no record.
    std::error_code ignored;
    std::filesystem::remove(closeRecordOf(path), ignored);
    inspectExistingFile(path, !untouched);
    auto writer = DatabaseWriter::openPool(path);
    if (maxPageCount) {
        writer->exclusively([&](DatabaseConnection& c) {
            c.execute("PRAGMA max_page_count = " + std::to_string(*maxPageCount));
        });
    }
    AppDatabase database(std::move(writer));
    database.writer_->keepWriteAheadLogOnClose(false);
    database.writer_->whenClosed([path] { recordCleanClose(path); });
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
    // documents and the pending uploads: made owner-only; one that is there
    // keeps the mode its user gave it.
    makePrivateFolder(folder);
}

namespace {

constexpr std::string_view kSetAsideMark = ".damaged-";

std::filesystem::path setAsideName(const std::filesystem::path& path) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path.string() + std::string(kSetAsideMark) + stamp;
    std::filesystem::path candidate = base;
    for (int n = 2; std::filesystem::exists(candidate); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

}  // namespace

std::vector<std::filesystem::path> setAsideFilesBeside(const std::filesystem::path& databasePath) {
    namespace fs = std::filesystem;
    const std::string prefix = databasePath.filename().string() + std::string(kSetAsideMark);
    // The stamp, then the number a second file of the same second got (none: 1).
    std::vector<std::pair<std::pair<std::string, long>, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(databasePath.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.ends_with("-wal") || name.ends_with("-shm")) continue;
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string stamp = name.substr(prefix.size());
        long number = 1;
        if (const auto dash = stamp.find('-'); dash != std::string::npos) {
            try {
                number = std::stol(stamp.substr(dash + 1));
            } catch (const std::exception&) {
                number = 0;
            }
            stamp.resize(dash);
        }
        found.push_back({{stamp, number}, it->path()});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

namespace {

// Moves the file and its companions to `target` (+ "-wal", "-shm").
void setAside(const std::filesystem::path& path, const std::filesystem::path& target) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path from = path.string() + suffix;
        if (std::filesystem::exists(from)) std::filesystem::rename(from, target.string() + suffix);
    }
}

}  // namespace

namespace {

bool writable(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

// What the start tells of a failure of SQLite, from its one classification.
DatabaseProblem problemOf(StorageFailure failure) {
    switch (failure) {
        case StorageFailure::diskFull: return DatabaseProblem::diskFull;
        case StorageFailure::readOnly: return DatabaseProblem::readOnly;
        case StorageFailure::inUse: return DatabaseProblem::inUse;
        case StorageFailure::diskFault:
        case StorageFailure::damaged: return DatabaseProblem::unreadable;
        case StorageFailure::other: break;
    }
    return DatabaseProblem::other;
}

DatabaseProblem problemOfErrno(int value) {
    switch (value) {
        case EACCES:
        case EPERM:
        case EROFS: return DatabaseProblem::readOnly;
        case ENOSPC:
        case EDQUOT: return DatabaseProblem::diskFull;
        default: return DatabaseProblem::other;
    }
}

}  // namespace

std::optional<std::uintmax_t> freeSpaceIn(const std::filesystem::path& folder) {
    struct statvfs stats {};
    if (::statvfs(folder.c_str(), &stats) != 0) return std::nullopt;
    return static_cast<std::uintmax_t>(stats.f_bavail) * static_cast<std::uintmax_t>(stats.f_frsize);
}

DatabaseProblem databaseProblem(const std::exception_ptr& failure, const std::filesystem::path& path,
                                const FreeSpaceProbe& freeSpace) {
    if (!failure) return DatabaseProblem::none;
    DatabaseProblem problem = DatabaseProblem::other;
    try {
        std::rethrow_exception(failure);
    } catch (const NewerDatabaseError&) {
        return DatabaseProblem::newerVersion;
    } catch (const DatabaseError& error) {
        // SQLite reports a full disk met while growing the shared memory or
        // syncing as an I/O error (or, making the file, as one it cannot
        // open): the system's own error, or the disk's room, tells them apart
        // from a file that cannot be read.
        problem = problemOf(classifyStorageFailure(error.resultCode(), error.systemErrno()));
        if (problem == DatabaseProblem::diskFull) return problem;
        if ((error.resultCode() & 0xff) == SQLITE_IOERR) {
            const auto room = freeSpace ? freeSpace(path.parent_path()) : freeSpaceIn(path.parent_path());
            if (room && *room < kRoomToOpenDatabase) return DatabaseProblem::diskFull;
        }
    } catch (const std::filesystem::filesystem_error& error) {
        problem = problemOfErrno(error.code().value());
    } catch (const std::system_error& error) {
        problem = problemOfErrno(error.code().value());
    } catch (...) {
    }
    // A file that cannot be made or opened: a folder or a file the user may
    // not write says more than SQLite's code does.
    if (problem == DatabaseProblem::unreadable || problem == DatabaseProblem::other ||
        problem == DatabaseProblem::readOnly) {
        std::error_code error;
        const auto folder = path.parent_path();
        const bool file = std::filesystem::is_regular_file(path, error);
        if (file && ::access(path.c_str(), R_OK) != 0) return DatabaseProblem::unreadable;
        if (std::filesystem::is_directory(folder, error) && !writable(folder)) return DatabaseProblem::readOnly;
        if (file && !writable(path)) return DatabaseProblem::readOnly;
    }
    return problem;
}

bool isDatabaseFileHeld(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 || error) return false;
    sqlite3* db = nullptr;
    bool held = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // No busy timeout: a lock held elsewhere answers at once.
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master", -1, &statement, nullptr);
        if (code == SQLITE_OK) code = sqlite3_step(statement);
        held = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return held;
}

DatabaseOpening openApplicationDatabase(const std::filesystem::path& path, const DatabaseOpeningOptions& options) {
    const auto inMemory = [&](const std::exception_ptr& failure, std::optional<std::filesystem::path> setAside,
                              std::optional<std::int64_t> waiting) {
        DatabaseOpening opening{.database = AppDatabase::makeInMemory(), .inMemory = true, .setAsidePath = std::move(setAside)};
        opening.setAsideUnsyncedChanges = waiting;
        opening.problem = databaseProblem(failure, path, options.freeSpace);
        try {
            std::rethrow_exception(failure);
        } catch (const NewerDatabaseError& error) {
            opening.newerVersion = error.version();
            opening.knownVersion = error.knownVersion();
            opening.failure = error.what();
        } catch (const std::exception& error) {
            opening.failure = error.what();
        } catch (...) {
            opening.failure = "unknown failure";
        }
        Log::console("AppDatabase", "opening the database failed: " + *opening.failure);
        return opening;
    };
    // A file left as it is (a newer version's, one that cannot be written) gets
    // no companions of ours: the write-ahead log and shared-memory files the
    // attempt made beside it go again (a log only while empty).
    const auto companion = [&](const char* suffix) { return std::filesystem::path(path.string() + suffix); };
    std::error_code probe;
    const bool hadLog = std::filesystem::exists(companion("-wal"), probe);
    const bool hadShared = std::filesystem::exists(companion("-shm"), probe);
    const auto removeOwnCompanions = [&](const std::filesystem::path& file) {
        const auto beside = [&](const char* suffix) { return std::filesystem::path(file.string() + suffix); };
        std::error_code ignored;
        if (!hadLog && std::filesystem::file_size(beside("-wal"), ignored) == 0 && !ignored)
            std::filesystem::remove(beside("-wal"), ignored);
        if (!hadShared && !std::filesystem::exists(beside("-wal"), ignored))
            std::filesystem::remove(beside("-shm"), ignored);
    };
    if (isDatabaseFileHeld(path)) {
        return inMemory(std::make_exception_ptr(DatabaseError(SQLITE_BUSY, SQLITE_BUSY,
                                                              "database is locked by another connection")),
                        std::nullopt, std::nullopt);
    }
    try {
        return DatabaseOpening{.database = AppDatabase::openOnDisk(path, options.maxPageCount)};
    } catch (const DatabaseError& error) {
        if (!error.isCorruption()) {
            removeOwnCompanions(path);
            return inMemory(std::current_exception(), std::nullopt, std::nullopt);
        }
    } catch (...) {
        removeOwnCompanions(path);
        return inMemory(std::current_exception(), std::nullopt, std::nullopt);
    }
    // A damaged file: moved aside with its companions, and a fresh one made.
    std::optional<std::filesystem::path> target;
    std::optional<std::int64_t> waiting;
    try {
        target = setAsideName(path);
        setAside(path, *target);
        // The file goes aside as it was: what the check's reading made beside it goes.
        removeOwnCompanions(*target);
        waiting = countWaitingChanges(*target);
        Log::console("AppDatabase", "damaged database moved aside to " + target->string() + " (" +
                                        (waiting ? std::to_string(*waiting) : std::string("unknown")) +
                                        " changes not yet sent)");
        DatabaseOpening opening{.database = AppDatabase::openOnDisk(path, options.maxPageCount), .setAsidePath = target};
        opening.setAsideUnsyncedChanges = waiting;
        return opening;
    } catch (...) {
        if (target && !std::filesystem::exists(*target)) target.reset();
        return inMemory(std::current_exception(), target, waiting);
    }
}

}  // namespace brevanto
