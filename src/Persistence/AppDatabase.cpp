#include "Persistence/AppDatabase.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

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

AppDatabase AppDatabase::openOnDisk(const std::filesystem::path& path) {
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
