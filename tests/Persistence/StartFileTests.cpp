// A start meets a file it cannot use as it is: the client says why, sets a
// damaged file aside with the count of changes it still held for the server,
// and never writes into a file that is not its to change.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseError.hpp"
#include "PersistenceTestSupport.hpp"
#include "support/StartFiles.hpp"

namespace brevanto {
namespace {

using testing::TemporaryFolder;

// The check runs as a user without privileges when the tests run as root
// (file modes do not hold for root); its result is the child's exit status.
bool asUnprivilegedUser(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int64_t waitingIn(const std::filesystem::path& path) {
    return test::sqliteValue(path, "SELECT COUNT(*) FROM outbox_change");
}

TEST(StartFiles, ADamagedFileIsSetAsideWithTheCountOfChangesThatNeverReachedTheServer) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        std::optional<std::int64_t> waiting;  // what the set-aside file still tells
    };
    const std::vector<Case> cases{
        // The customer pages are damaged, the outbox's are sound: SQLite opens
        // this file without a word and only the check finds the damage.
        {"a damaged page behind a sound header", [](const auto& p) { test::damagePageOf(p, "customer"); }, 3},
        {"a damaged outbox page", [](const auto& p) { test::damagePageOf(p, "outbox_change"); }, std::nullopt},
        {"a file cut short", [](const auto& p) { test::truncateToHalf(p); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.file("brevanto.sqlite");
        test::writeDatabaseWithWaitingChanges(path, 3);
        ASSERT_EQ(waitingIn(path), 3);
        c.damage(path);
        // As a clean close leaves it: nothing beside it (the helpers' reads made an empty log).
        std::filesystem::remove(path.string() + "-wal");
        std::filesystem::remove(path.string() + "-shm");
        const std::string damaged = test::fileBytes(path);

        auto opening = openApplicationDatabase(path);
        ASSERT_TRUE(opening.setAsidePath) << opening.failure.value_or("");
        EXPECT_FALSE(opening.inMemory);
        EXPECT_EQ(test::fileBytes(*opening.setAsidePath), damaged) << "set aside byte for byte";
        // Nor is anything made beside it by reading it.
        EXPECT_FALSE(std::filesystem::exists(opening.setAsidePath->string() + "-wal"));
        EXPECT_FALSE(std::filesystem::exists(opening.setAsidePath->string() + "-shm"));
        if (c.waiting) EXPECT_EQ(opening.setAsideUnsyncedChanges, c.waiting);
        EXPECT_EQ(opening.database.read([](DatabaseConnection& db) {
            return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM customer");
        }), 0) << "a fresh file in its place";
    }
}

TEST(StartFiles, TheDamageCheckFindsWhatAPlainOpenMisses) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    test::writeDatabaseWithWaitingChanges(path, 3);
    test::damagePageOf(path, "customer");
    // SQLite itself opens the file and reads its outbox as if nothing were wrong.
    EXPECT_EQ(waitingIn(path), 3);
    EXPECT_THROW(AppDatabase::openOnDisk(path), DatabaseError);
}

// The page check reads every page; a file the client closed itself with an
// empty log, and that nothing has touched since, skips it at the next open.
// Whatever may have changed the file since is checked again, and the
// migrations are read in every case.
TEST(StartFiles, OnlyAFileClosedByTheClientAndUntouchedSinceSkipsThePageCheck) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&, std::optional<AppDatabase>& open)> after;
        bool skips;
    };
    using Open = std::optional<AppDatabase>;
    const std::vector<Case> cases{
        {"left alone", [](const auto&, Open&) {}, true},
        {"written by another program",
         [](const auto& p, Open&) { test::sqliteExec(p, "UPDATE customer SET company_name = 'x'"); }, false},
        {"a damaged page", [](const auto& p, Open&) { test::damagePageOf(p, "customer"); }, false},
        {"a log left beside it", [](const auto& p, Open&) { std::ofstream(p.string() + "-wal") << "frames"; }, false},
        {"open again, as a kill would leave it",
         [](const auto& p, Open& open) { open.emplace(AppDatabase::openOnDisk(p)); }, false},
        {"its record gone", [](const auto& p, Open&) { std::filesystem::remove(p.string() + "-closed"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.file("brevanto.sqlite");
        test::writeDatabaseWithWaitingChanges(path, 3);
        ASSERT_TRUE(AppDatabase::unchangedSinceCleanClose(path));
        struct stat record {};
        ASSERT_EQ(::stat((path.string() + "-closed").c_str(), &record), 0);
        EXPECT_EQ(record.st_mode & 0777, 0600u);
        Open open;
        c.after(path, open);
        EXPECT_EQ(AppDatabase::unchangedSinceCleanClose(path), c.skips);
    }

    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    test::writeDatabaseWithWaitingChanges(path, 3);
    test::markAsNewerVersion(path);
    AppDatabase::recordCleanClose(path);  // as a newer version leaves it
    ASSERT_TRUE(AppDatabase::unchangedSinceCleanClose(path));
    EXPECT_THROW(AppDatabase::openOnDisk(path), NewerDatabaseError);
}

// Files the client may not use: it runs in memory, says why, and leaves the
// file exactly as it was (its rows and its waiting changes with it).
TEST(StartFiles, AFileTheClientMayNotUseIsLeftAsItWasAndTheProblemNamed) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        DatabaseOpeningOptions options;
        DatabaseProblem problem;
        bool unprivileged = false;
    };
    const auto atMigrationTen = [](const std::filesystem::path& p) {
        std::filesystem::remove(p);
        auto writer = DatabaseWriter::openPool(p);
        AppDatabase::migrator().migrate(*writer, "v10_pending_upload");
        writer->write([](DatabaseConnection& c) {
            c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, "
                      "client_revision, payload, client_timestamp, created_at) "
                      "VALUES ('k', 'customer', 'c', 'create', 1, '{}', 't', 't')");
        });
        writer->keepWriteAheadLogOnClose(false);
    };
    std::vector<Case> cases{
        {"a newer version", [](const auto& p) { test::markAsNewerVersion(p); }, {}, DatabaseProblem::newerVersion},
        // The migrations this file lacks need pages a full disk does not give.
        {"a full disk", atMigrationTen, {}, DatabaseProblem::diskFull},
        {"a read-only file", [](const auto& p) { ::chmod(p.c_str(), 0444); }, {}, DatabaseProblem::readOnly, true},
        {"a read-only folder",
         [](const auto& p) {
             ::chmod(p.c_str(), 0644);  // a file that can be read, in a folder that cannot be written
             ::chmod(p.parent_path().c_str(), 0555);
         },
         {},
         DatabaseProblem::readOnly, true},
        {"an unreadable file", [](const auto& p) { ::chmod(p.c_str(), 0200); }, {}, DatabaseProblem::unreadable, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder.file("brevanto.sqlite");
        test::writeDatabaseWithWaitingChanges(path, 2);
        c.prepare(path);
        if (c.problem == DatabaseProblem::diskFull) c.options.maxPageCount = test::sqliteValue(path, "PRAGMA page_count");
        const std::int64_t waiting = waitingIn(path);
        ASSERT_GE(waiting, 1);
        ::chmod(folder.path().c_str(), c.name == std::string("a read-only folder") ? 0555 : 0777);
        const std::string before = test::fileBytes(path);

        const auto check = [&] {
            auto opening = openApplicationDatabase(path, c.options);
            if (!opening.inMemory || opening.setAsidePath || !opening.failure) return false;
            if (opening.problem != c.problem) {
                std::fprintf(stderr, "problem %d: %s\n", int(opening.problem), opening.failure->c_str());
                return false;
            }
            if (c.problem == DatabaseProblem::newerVersion) return opening.newerVersion == 90 &&
                   opening.knownVersion == static_cast<int>(AppDatabase::migrations().size());
            return true;
        };
        EXPECT_TRUE(c.unprivileged ? asUnprivilegedUser(check) : check());
        ::chmod(folder.path().c_str(), 0700);
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(test::fileBytes(path), before) << "not a byte written";
        EXPECT_EQ(waitingIn(path), waiting);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
    }
}

TEST(StartFiles, TheMigratorWritesNothingIntoASchemaItDoesNotKnow) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    test::writeDatabaseWithWaitingChanges(path, 1);
    test::markAsNewerVersion(path);
    const std::string before = test::fileBytes(path);
    {
        auto writer = DatabaseWriter::openPool(path);
        try {
            AppDatabase::migrator().migrate(*writer);
            ADD_FAILURE() << "a newer schema was taken";
        } catch (const NewerDatabaseError& error) {
            EXPECT_EQ(error.version(), 90);
            EXPECT_EQ(error.knownVersion(), static_cast<int>(AppDatabase::migrations().size()));
            EXPECT_EQ(error.unknownIdentifiers(), std::vector<std::string>{"v90_customer_tax_office"});
        }
        EXPECT_THROW(AppDatabase{writer}, NewerDatabaseError);
    }
    EXPECT_EQ(test::sqliteValue(path, "SELECT COUNT(*) FROM brevanto_migrations"),
              static_cast<std::int64_t>(AppDatabase::migrations().size()) + 1);
    EXPECT_EQ(DatabaseMigrator::versionOf("v17_invoice_schedule_v2"), 17);
    EXPECT_EQ(DatabaseMigrator::versionOf("v3"), 3);
    EXPECT_EQ(DatabaseMigrator::versionOf("vx_later"), 0);
    EXPECT_EQ(DatabaseMigrator::versionOf("24_later"), 0);
}

TEST(StartFiles, EveryFailureToOpenNamesItsProblem) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    const auto of = [&](auto error) { return databaseProblem(std::make_exception_ptr(error), path); };
    EXPECT_EQ(of(DatabaseError(SQLITE_FULL, SQLITE_FULL, "database or disk is full")), DatabaseProblem::diskFull);
    EXPECT_EQ(of(DatabaseError(SQLITE_BUSY, SQLITE_BUSY, "database is locked")), DatabaseProblem::inUse);
    EXPECT_EQ(of(DatabaseError(SQLITE_LOCKED, SQLITE_LOCKED, "database table is locked")), DatabaseProblem::inUse);
    EXPECT_EQ(of(DatabaseError(SQLITE_READONLY, SQLITE_READONLY, "readonly")), DatabaseProblem::readOnly);
    EXPECT_EQ(of(DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open")), DatabaseProblem::unreadable);
    EXPECT_EQ(of(DatabaseError(SQLITE_IOERR, SQLITE_IOERR_READ, "disk I/O error")), DatabaseProblem::unreadable);
    EXPECT_EQ(of(std::filesystem::filesystem_error("mkdir", std::make_error_code(std::errc::no_space_on_device))),
              DatabaseProblem::diskFull);
    EXPECT_EQ(of(std::filesystem::filesystem_error("mkdir", std::make_error_code(std::errc::read_only_file_system))),
              DatabaseProblem::readOnly);
    EXPECT_EQ(of(std::runtime_error("odd")), DatabaseProblem::other);
    EXPECT_EQ(databaseProblem(nullptr, path), DatabaseProblem::none);
}

}  // namespace
}  // namespace brevanto
