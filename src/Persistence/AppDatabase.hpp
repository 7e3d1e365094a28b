#pragma once
// The client's one open local database. Making one brings the schema up to
// date first (24 migrations), so no reader ever sees an old schema. Copies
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
    // mode, migrates it and marks its files as excluded from backups. Throws
    // DatabaseError; deletes and renames nothing.
    static AppDatabase openOnDisk(const std::filesystem::path& path);
    // A fresh, empty, migrated in-memory database; separate on every call.
    static AppDatabase makeInMemory();

    // The 24 migrations, in order.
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

// Creates the folder that holds `databasePath` (and its parents) and makes it
// owner-only (0700), also when it exists already. Throws
// std::filesystem::filesystem_error.
void prepareDatabaseFolder(const std::filesystem::path& databasePath);

// How the application's database came to be open.
struct DatabaseOpening {
    AppDatabase database;
    bool inMemory = false;
    // Where a damaged file was moved (its "-wal" and "-shm" beside it).
    std::optional<std::filesystem::path> setAsidePath;
    // The failure that made the database fall back to memory.
    std::optional<std::string> failure;
};

// Opens the application's database at `path`. A file that SQLite reports as
// damaged or as no database is renamed aside with its companions (never
// deleted) and a fresh file is made; any other failure (busy, locked, full,
// unreadable) leaves the file untouched, is reported in `failure` and gives an
// in-memory database so that the application can still start.
DatabaseOpening openApplicationDatabase(const std::filesystem::path& path);

}  // namespace brevanto
