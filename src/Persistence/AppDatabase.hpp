#pragma once
// The client's one open local database. Making one brings the schema up to
// date first (25 migrations), so no reader ever sees an old schema. Copies
// share the writer; its connections close when the last copy is gone.
//
//   auto db = AppDatabase::openOnDisk(defaultDatabasePath());
//   db.write([&](DatabaseConnection& c) { customer.save(c); c.execute("...", {a, b}); });
//   auto rows = db.read([](DatabaseConnection& c) {
//       return c.fetchRecords<CustomerRecord>("SELECT * FROM customer WHERE archived = ?", {false});
//   });
//   auto live = db.observe<std::vector<CustomerRecord>>([](DatabaseConnection& c) { ... });
//   while (auto customers = live.next(stopToken)) show(*customers);
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/DatabaseMigrator.hpp"
#include "Persistence/DatabaseObservation.hpp"
#include "Persistence/DatabaseWriter.hpp"

namespace brevanto {

class AppDatabase {
public:
    // Applies the migrations to `writer`; throws the first migration error.
    explicit AppDatabase(std::shared_ptr<DatabaseWriter> writer);

    // Opens (creating the file, not the folder) the database at `path` in WAL
    // mode, migrates it and marks its files as excluded from backups. An
    // existing file is checked first (PRAGMA quick_check, whose bookkeeping,
    // which migrations) on a read-only connection: a damaged file throws a
    // corruption DatabaseError, a file of a newer version NewerDatabaseError,
    // and neither is written. Throws DatabaseError; deletes and renames
    // nothing. `maxPageCount` caps the file's size in pages (as a full disk
    // would), for tests.
    // A file that this program closed with an empty log and that nobody has
    // touched since skips the page check (it would read every page of a file
    // that is known sound); the migrations are checked all the same.
    static AppDatabase openOnDisk(const std::filesystem::path& path,
                                  std::optional<std::int64_t> maxPageCount = std::nullopt);

    // The record of a clean close beside the file ("-closed"): the file's
    // device, inode, size and times once its last connection closed, with no
    // log left. Any write moves the times; every open removes the record, so a
    // run that ends without closing (a kill, a crash, a power cut) leaves none.
    static void recordCleanClose(const std::filesystem::path& path);
    static bool unchangedSinceCleanClose(const std::filesystem::path& path);
    // A fresh, empty, migrated in-memory database; separate on every call.
    static AppDatabase makeInMemory();

    // The 25 migrations, in order.
    static std::vector<Migration> migrations();
    static DatabaseMigrator migrator() { return DatabaseMigrator(migrations()); }

    // Sets the freedesktop attribute user.xdg.robots.backup to "false" on the
    // file and its "-wal" and "-shm" companions that exist; never fails.
    static void excludeFromBackup(const std::filesystem::path& path);

    const std::shared_ptr<DatabaseWriter>& writer() const { return writer_; }

    // One write transaction; rolled back when `fn` throws.
    template <typename Fn>
    auto write(Fn&& fn) const {
        return writer_->write(std::forward<Fn>(fn));
    }
    // One consistent read transaction.
    template <typename Fn>
    auto read(Fn&& fn) const {
        return writer_->read(std::forward<Fn>(fn));
    }
    // A live query of `fetch` (see DatabaseObservation).
    template <typename T>
    DatabaseObservation<T> observe(std::function<T(DatabaseConnection&)> fetch,
                                   typename DatabaseObservation<T>::Refresh refresh = {}) const {
        return DatabaseObservation<T>(writer_, std::move(fetch), std::move(refresh));
    }

private:
    std::shared_ptr<DatabaseWriter> writer_;
};

// $XDG_DATA_HOME/Brevanto/brevanto.sqlite, with ~/.local/share when
// XDG_DATA_HOME is unset, empty or not absolute.
std::filesystem::path defaultDatabasePath();
std::filesystem::path databasePathIn(const char* xdgDataHome, const char* home);

// Creates the folder that holds `databasePath` (and its missing parents)
// owner-only (0700); one that exists keeps its mode. Throws
// std::filesystem::filesystem_error.
void prepareDatabaseFolder(const std::filesystem::path& databasePath);

// Why the file could not be used, in the words the user is told.
enum class DatabaseProblem {
    none,
    readOnly,      // the folder or the file may not be written
    diskFull,      // no room on the disk
    inUse,         // another program holds the file locked
    unreadable,    // the file cannot be opened or read
    newerVersion,  // made by a newer version of the client
    other,
};

// The bytes this user may still write on the file system that holds `folder`
// (statvfs); none when that cannot be told.
using FreeSpaceProbe = std::function<std::optional<std::uintmax_t>(const std::filesystem::path& folder)>;
std::optional<std::uintmax_t> freeSpaceIn(const std::filesystem::path& folder);

// Less room than this on the data folder's disk counts as a full disk: the
// log, the shared memory and the migrations of a start need about that much.
inline constexpr std::uintmax_t kRoomToOpenDatabase = 1024 * 1024;

// The problem behind a failure to open the file at `path`: the error's own
// code, and for a failure to create or open a file the modes of the file and
// its folder. An I/O error is a full disk when the system said so (ENOSPC,
// EDQUOT) or when the folder's disk has no room left (`freeSpace`).
DatabaseProblem databaseProblem(const std::exception_ptr& failure, const std::filesystem::path& path,
                                const FreeSpaceProbe& freeSpace = freeSpaceIn);

// How the application's database came to be open.
struct DatabaseOpening {
    AppDatabase database;
    bool inMemory = false;
    // Where a damaged file was moved (its "-wal" and "-shm" beside it).
    std::optional<std::filesystem::path> setAsidePath;
    // The failure that made the database fall back to memory (technical text).
    std::optional<std::string> failure;
    DatabaseProblem problem = DatabaseProblem::none;
    // The changes the file set aside still held for the server (its outbox),
    // when that file could still be read.
    std::optional<std::int64_t> setAsideUnsyncedChanges;
    // For a newer file: its version and the newest this build knows.
    std::optional<int> newerVersion;
    std::optional<int> knownVersion;
};

// The damaged files set aside beside the database at `databasePath`
// ("brevanto.sqlite.damaged-<UTC stamp>[-n]"), newest first; their "-wal"
// and "-shm" companions are not listed. Nothing when the folder cannot be read.
std::vector<std::filesystem::path> setAsideFilesBeside(const std::filesystem::path& databasePath);

struct DatabaseOpeningOptions {
    std::optional<std::int64_t> maxPageCount;  // see AppDatabase::openOnDisk
    FreeSpaceProbe freeSpace;                   // none: freeSpaceIn
};

// Whether another connection (another program) holds the file at `path` so
// that it cannot be read now, asked at once rather than after the busy
// timeout; false for a file that is missing or fails for another reason.
bool isDatabaseFileHeld(const std::filesystem::path& path);

// Opens the application's database at `path`. A file that SQLite reports as
// damaged or as no database, or that fails its check, is renamed aside with
// its companions (never deleted) and a fresh file is made; any other failure
// (busy, locked, full, read-only, unreadable, a newer version) leaves the file
// untouched, is reported in `failure` and `problem` and gives an in-memory
// database so that the application can still start. A file another program
// holds so that it cannot be read is reported (inUse) at once.
DatabaseOpening openApplicationDatabase(const std::filesystem::path& path, const DatabaseOpeningOptions& options = {});

}  // namespace brevanto
