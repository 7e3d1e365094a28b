/*
 * Checks how the database file is found, opened, brought up to date and, where it cannot be used,
 * replaced or left alone. Tests of older files build one by running the migrator up to a named
 * migration, add rows with plain SQL, close it by leaving the scope, and then open it the normal
 * way to see what the remaining migrations made of it. AppDatabase::openOnDisk throws on failure,
 * while openApplicationDatabase reports what happened in its result and still hands over a
 * database, in memory if need be. The lock tests hold a write transaction on a second thread and
 * use promises to fix the order of events.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <set>
#include <string>

#include "PersistenceTestSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

namespace brevanto {
namespace {

using testing::TemporaryFolder;

// Compared as an exact set, so a migration that adds or drops a table has to change this list too.
const std::set<std::string> kAllTables = {
    "customer",         "contact_person",   "draft_invoice",      "invoice_line",        "credit_note",
    "outbox_change",    "sync_cursor",      "pending_action",     "invoice_payment",     "invoice_reminder",
    "invoice_template", "org_settings",     "org_variable",       "email_template",      "app_notification",
    "invoice_schedule", "incoming_invoice", "mirabo_rule",        "proposal",            "proposal_recipient",
    "proposal_share_link", "bank_account",  "bank_transaction",   "pending_upload",
    "refused_change",   "database_owner",   "pulled_deletion",    "passed_server_version",
    "set_aside_change", "remade_record",    "kept_server_values",
};

// Leaves out SQLite's own tables and the migrator's bookkeeping table, so that what remains can be
// compared with kAllTables.
std::set<std::string> tablesOf(const AppDatabase& db) {
    return db.read([](DatabaseConnection& c) {
        std::set<std::string> names;
        for (const Row& row : c.fetchAll("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                         "'sqlite_%' AND name <> 'brevanto_migrations'")) {
            names.insert(row.get<std::string>("name"));
        }
        return names;
    });
}

// Rowids rise with each insert, so this order is the order in which the migrations were recorded.
std::vector<std::string> appliedInOrder(const AppDatabase& db) {
    return db.read([](DatabaseConnection& c) {
        std::vector<std::string> ids;
        for (const Row& row : c.fetchAll("SELECT identifier FROM brevanto_migrations ORDER BY rowid")) {
            ids.push_back(row.get<std::string>("identifier"));
        }
        return ids;
    });
}

// The expected list comes from the program's own migrations, in their declared order, to be
// compared with what appliedInOrder finds in a file.
std::vector<std::string> identifiers() {
    std::vector<std::string> ids;
    for (const auto& m : AppDatabase::migrations()) ids.push_back(m.identifier);
    return ids;
}

TEST(AppDatabaseOpening, NewFileGetsWalModeAllMigrationsAndTwentyNineTables) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    auto db = AppDatabase::openOnDisk(path);

    EXPECT_EQ(db.read([](DatabaseConnection& c) { return c.fetchValue<std::string>("PRAGMA journal_mode"); }),
              "wal");
    // SQLite keeps this setting per connection and not in the file, so this shows that the
    // connection used for reading had it switched on.
    EXPECT_EQ(db.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("PRAGMA foreign_keys"); }), 1);
    EXPECT_EQ(tablesOf(db), kAllTables);
    EXPECT_EQ(appliedInOrder(db), identifiers());

    std::size_t statements = 0;
    for (const auto& m : AppDatabase::migrations()) statements += m.statements.size();
    // Both totals are pinned by hand: a new migration changes them, and also the 34 that other
    // tests here expect after opening.
    EXPECT_EQ(AppDatabase::migrations().size(), 34u);
    EXPECT_EQ(statements, 141u);

    // The -wal and -shm files are there because db is still open; SQLite normally removes them
    // when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(::stat((path.string() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
        char value[16] = {};
        // getxattr gives the length of the value without a terminator, or -1 on failure. Any
        // failure other than missing support becomes an empty string below, which differs from
        // "false" and fails the test.
        const auto size = ::getxattr((path.string() + suffix).c_str(), "user.xdg.robots.backup", value, sizeof value);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) continue;  // no user attributes here
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0))), "false") << suffix;
    }
}

TEST(AppDatabaseOpening, SecondOpenRunsNoMigrationAndKeepsRows) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    std::int64_t schemaVersion = 0;
    {
        auto db = AppDatabase::openOnDisk(path);
        db.write([](DatabaseConnection& c) {
            c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES ('a', 'markPaid', 'i', 't')");
        });
        // SQLite raises schema_version at every change of the schema. The same number after the
        // second open means that no statement creating or altering a table ran in between.
        schemaVersion = *db.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("PRAGMA schema_version"); });
    }
    auto again = AppDatabase::openOnDisk(path);
    EXPECT_EQ(again.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("PRAGMA schema_version"); }),
              schemaVersion);
    EXPECT_EQ(appliedInOrder(again).size(), 34u);
    // The insert above gave no payload, so this is the column's default, and it also shows that
    // the row outlived the second open.
    EXPECT_EQ(again.read([](DatabaseConnection& c) { return c.fetchValue<std::string>("SELECT payload FROM pending_action"); }),
              "{}");
}

// A file of the build before the deletion history: its settled tombstones
// are deletions the server made, known from the start, so that a pull over
// older pages does not bring those records back; a tombstone still waiting
// to be sent is not one.
TEST(AppDatabaseOpening, TombstonesOfAnOlderFileCountAsKnownDeletions) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        // Opened through DatabaseWriter, since AppDatabase::openOnDisk would run every migration
        // at once and leave no older file to test.
        auto writer = DatabaseWriter::openPool(path);
        AppDatabase::migrator().migrate(*writer, "v26_pull_history");
        writer->write([](DatabaseConnection& c) {
            // Three customers, one for each case: "weg" is deleted and settled, "wacht" is deleted
            // but its tombstone is still to be sent, and "blijft" is not deleted.
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, deleted_at, "
                      "revision, sync_state) VALUES ('weg', 'o', 'Weg BV', 't', 't', 't', 7, 'synced'), "
                      "('wacht', 'o', 'Wacht BV', 't', 't', 't', 3, 'tombstoned'), "
                      "('blijft', 'o', 'Blijft BV', 't', 't', NULL, 4, 'synced')");
        });
    }
    auto db = AppDatabase::openOnDisk(path);
    const auto known = db.read([](DatabaseConnection& c) {
        std::vector<std::string> rows;
        for (const Row& row : c.fetchAll("SELECT entity_type, entity_id, server_revision FROM pulled_deletion"))
            rows.push_back(row.get<std::string>("entity_type") + " " + row.get<std::string>("entity_id") + " " +
                           std::to_string(row.get<std::int64_t>("server_revision")));
        return rows;
    });
    // Only "weg" is carried over, with its own revision, 7, as the revision of the deletion.
    EXPECT_EQ(known, std::vector<std::string>{"customer weg 7"});
}

// A file of the build before kept changes said why they are kept: an
// editor's kept value is one that met a newer version, an edit kept when the
// server deleted its record is one of a deletion (known from the deletion at
// its revision), and everything else, whatever its words, a refusal.
TEST(AppDatabaseOpening, KeptChangesOfAnEarlierBuildGainTheirReason) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        AppDatabase::migrator().migrate(*writer, "v27_local_state_bookkeeping");
        writer->write([](DatabaseConnection& c) {
            // Each kept change gets the same server revision, 5, so the rows differ only in key,
            // record and message.
            const auto keep = [&](const char* key, const char* id, const char* message) {
                c.execute("INSERT INTO refused_change (idempotency_key, entity_type, entity_id, operation, payload, "
                          "queued_at, server_revision, message) VALUES (?, 'customer', ?, 'update', '{}', 't', 5, ?)",
                          {std::string(key), std::string(id), std::string(message)});
            };
            keep("k-editor", "c-1", RefusedChangeRepository::kChangedElsewhereMessage);
            keep("k-deleted", "c-2", RefusedChangeRepository::kDeletedElsewhereMessage);
            // The same words as k-deleted, but c-3 has no row in pulled_deletion. The message
            // alone must not make it a deletion, so it ends as refused.
            keep("k-words", "c-3", RefusedChangeRepository::kDeletedElsewhereMessage);
            keep("k-server", "c-4", "Conflict: revisie 6");
            // The revision matches the 5 of the kept change for c-2; this row is what turns
            // k-deleted into deletedElsewhere.
            c.execute("INSERT INTO pulled_deletion (entity_type, entity_id, server_revision) VALUES ('customer', 'c-2', 5)");
        });
    }
    auto db = AppDatabase::openOnDisk(path);
    const auto reasons = db.read([](DatabaseConnection& c) {
        std::vector<std::string> rows;
        for (const Row& row : c.fetchAll("SELECT idempotency_key, reason FROM refused_change ORDER BY idempotency_key"))
            rows.push_back(row.get<std::string>("idempotency_key") + " " + row.get<std::string>("reason"));
        return rows;
    });
    // In order of the keys, as the query sorts them, not in the order of insertion.
    EXPECT_EQ(reasons, (std::vector<std::string>{"k-deleted deletedElsewhere", "k-editor changedElsewhere",
                                                 "k-server refused", "k-words refused"}));
}

TEST(AppDatabaseOpening, DatabaseAtMigrationTenGainsExactlyElevenToTwentyEight) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        AppDatabase::migrator().migrate(*writer, "v10_pending_upload");
        writer->write([](DatabaseConnection& c) {
            // These rows are written under the old schema, so that the later migrations have data
            // to carry along and not just empty tables.
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) "
                      "VALUES ('c1', 'o', 'Bakker BV', 't', 't')");
            c.execute("INSERT INTO invoice_schedule (id, organization_id, customer_id, created_at, updated_at) "
                      "VALUES ('s1', 'o', 'c1', 't', 't')");
        });
        const auto applied = writer->read([](DatabaseConnection& c) { return DatabaseMigrator::appliedIdentifiers(c); });
        EXPECT_EQ(applied.size(), 10u);
        // Makes sure that the file really is an older one: a column that is there after the full
        // migration must still be missing here.
        EXPECT_FALSE(writer->read([](DatabaseConnection& c) {
            auto columns = c.columnNames("customer");
            return std::find(columns.begin(), columns.end(), "avatar_url") != columns.end();
        }));
    }
    auto db = AppDatabase::openOnDisk(path);
    const auto applied = appliedInOrder(db);
    const auto all = identifiers();
    // Has to hold before the next comparison, which steps ten places into the list.
    ASSERT_EQ(applied.size(), 34u);
    // The first ten were there already; the other 24 must follow in their declared order, with
    // none left out or run twice.
    EXPECT_EQ(std::vector<std::string>(applied.begin() + 10, applied.end()),
              std::vector<std::string>(all.begin() + 10, all.end()));

    auto row = db.read([](DatabaseConnection& c) { return c.fetchOne("SELECT * FROM invoice_schedule WHERE id = 's1'"); });
    ASSERT_TRUE(row);
    // The row was inserted with just its ids and times, so the values below are what the schema
    // and the later migrations give an existing schedule that never set them.
    EXPECT_EQ(row->get<std::string>("schedule_type"), "hourly");
    EXPECT_EQ(row->get<std::string>("billing_moment"), "advance");
    EXPECT_EQ(row->get<std::string>("lines"), "[]");
    EXPECT_EQ(row->get<std::int64_t>("auto_send"), 0);
    EXPECT_EQ(row->get<std::int64_t>("review_window_hours"), 0);
    EXPECT_EQ(row->get<std::string>("indexation_mode"), "none");
    EXPECT_EQ(row->get<std::string>("indexation_anchor"), "jan_1");
    EXPECT_FALSE(row->get<std::optional<std::int64_t>>("indexation_percent_bps"));
    EXPECT_FALSE(row->get<std::optional<std::string>>("deleted_at"));
    auto customer = db.read([](DatabaseConnection& c) { return c.fetchOne("SELECT * FROM customer"); });
    EXPECT_EQ(customer->get<std::string>("company_name"), "Bakker BV");
    // Columns without a default stay null for a customer from before the upgrade, whose own values
    // are kept.
    EXPECT_FALSE(customer->get<std::optional<std::string>>("language"));
    EXPECT_FALSE(customer->get<std::optional<std::string>>("avatar_url"));
}

TEST(AppDatabaseOpening, FailingMigrationRollsBackOnlyItselfAndTheNextOpenResumesThere) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        AppDatabase::migrator().migrate(*writer, "v12_invoice_standalone_credit");
        // A column in the way makes the fourth statement of migration 13 fail
        // after the first three ran.
        writer->exclusively([](DatabaseConnection& c) { c.execute("ALTER TABLE draft_invoice ADD COLUMN internal_note TEXT"); });
    }
    try {
        AppDatabase::openOnDisk(path);
        // Reached only if the open went through, which would mean that the column in the way no
        // longer stops the migration.
        FAIL() << "the migration should have failed";
    } catch (const DatabaseError& error) {
        // The message has to name the column, which ties the failure to the obstacle set up above
        // and not to some other error.
        EXPECT_NE(std::string(error.what()).find("internal_note"), std::string::npos) << error.what();
    }
    {
        // Again without AppDatabase, so that the file is seen as the failed open left it and no
        // migration is tried.
        auto writer = DatabaseWriter::openPool(path);
        writer->exclusively([](DatabaseConnection& c) {
            const auto applied = DatabaseMigrator::appliedIdentifiers(c);
            // The twelve earlier migrations stay recorded; only the failing one is undone.
            EXPECT_EQ(applied.size(), 12u);
            EXPECT_FALSE(applied.count("v13_invoice_editor_fields"));
            const auto columns = c.columnNames("draft_invoice");
            // Added by the statements that ran before the failure. SQLite can roll back changes of
            // the schema too, so none of the three may remain.
            for (const char* column : {"template_id", "invoice_email", "ideal_enabled"}) {
                EXPECT_EQ(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
            }
            // With the obstacle gone the next open can run migration 13 from its first statement.
            // Had its columns stayed behind, adding them again would fail.
            c.execute("ALTER TABLE draft_invoice DROP COLUMN internal_note");
        });
    }
    auto db = AppDatabase::openOnDisk(path);
    EXPECT_EQ(appliedInOrder(db).size(), 34u);
    EXPECT_EQ(tablesOf(db), kAllTables);
}

TEST(AppDatabaseOpening, TablesWithoutBookkeepingFailAtTheFirstCreate) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        // The file has a table but no record of any migration, so all of them count as still to
        // run, and creating customer meets the one already there. The open must throw and not take
        // that table for its own.
        writer->exclusively([](DatabaseConnection& c) { c.execute("CREATE TABLE customer (id TEXT)"); });
    }
    EXPECT_THROW(AppDatabase::openOnDisk(path), DatabaseError);
}

TEST(AppDatabaseOpening, MissingFolderFailsAndCreatesNothing) {
    TemporaryFolder folder;
    // Opening a database does not make its folder; that is left to prepareDatabaseFolder, which
    // has to run first.
    const auto path = folder.path() / "absent" / "brevanto.sqlite";
    EXPECT_THROW(AppDatabase::openOnDisk(path), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST(AppDatabaseOpening, InMemoryDatabasesAreMigratedAndIndependent) {
    auto first = AppDatabase::makeInMemory();
    auto second = AppDatabase::makeInMemory();
    EXPECT_EQ(tablesOf(first), kAllTables);
    first.write([](DatabaseConnection& c) {
        c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES ('a', 'markPaid', 'i', 't')");
    });
    // Returns a plain number: count(*) gives one row even for an empty table, so the optional
    // holds a value.
    auto count = [](const AppDatabase& db) {
        return *db.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("SELECT count(*) FROM pending_action"); });
    };
    EXPECT_EQ(count(first), 1);
    // A row written to the first must not show in the second, as it would if both used one shared
    // in-memory database.
    EXPECT_EQ(count(second), 0);
}

TEST(AppDatabaseSchema, ConstraintsAndDefaultsOfTheBookkeepingTables) {
    auto db = AppDatabase::makeInMemory();
    // Tells whether a statement was refused for breaking a constraint. A statement that succeeds
    // stays written, so the order of the calls below matters: later ones run into the rows of
    // earlier ones.
    auto fails = [&](const std::string& sql) {
        try {
            db.write([&](DatabaseConnection& c) { c.execute(sql); });
        } catch (const DatabaseError& error) {
            return error.resultCode() == SQLITE_CONSTRAINT;
        }
        return false;
    };
    // The table holds a single row: id 2 is refused outright, id 1 is accepted once, and a second
    // id 1 is a duplicate.
    EXPECT_TRUE(fails("INSERT INTO sync_cursor (id, device_id) VALUES (2, '')"));
    EXPECT_FALSE(fails("INSERT INTO sync_cursor (id, device_id) VALUES (1, '')"));
    EXPECT_TRUE(fails("INSERT INTO sync_cursor (id, device_id) VALUES (1, '')"));
    EXPECT_FALSE(fails("INSERT INTO pending_upload (id, file_name, mime_type, source, relative_path, idempotency_key, "
                       "created_at) VALUES ('u1', 'a.pdf', 'application/pdf', 'share', 'x/a.pdf', 'k', 't')"));
    // Differs from u1 in id, file name and path but has the same idempotency key, "k", and that
    // alone is enough to refuse it.
    EXPECT_TRUE(fails("INSERT INTO pending_upload (id, file_name, mime_type, source, relative_path, idempotency_key, "
                      "created_at) VALUES ('u2', 'b.pdf', 'application/pdf', 'share', 'x/b.pdf', 'k', 't')"));
    // A transaction with no more than its ids and times is incomplete, and the schema itself
    // refuses it.
    EXPECT_TRUE(fails("INSERT INTO bank_transaction (id, organization_id, created_at, updated_at) VALUES ('b', 'o', 't', 't')"));
    EXPECT_FALSE(fails("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
                       "payload, client_timestamp, created_at) VALUES ('k', 'customer', 'c', 'create', 1, '{}', 't', 't')"));

    // Only u1 was accepted, so this one row shows the defaults of the columns its insert left out.
    auto upload = db.read([](DatabaseConnection& c) { return c.fetchOne("SELECT * FROM pending_upload"); });
    EXPECT_EQ(upload->get<std::string>("status"), "wachtend");
    EXPECT_EQ(upload->get<std::int64_t>("attempts"), 0);
    EXPECT_EQ(upload->get<std::int64_t>("submit_done"), 0);
    EXPECT_EQ(db.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("SELECT attempts FROM outbox_change"); }), 0);

    const auto indexes = db.read([](DatabaseConnection& c) {
        std::set<std::string> names;
        // The prefix leaves out the indexes SQLite makes by itself for keys, whose names start
        // with sqlite_autoindex.
        for (const Row& row : c.fetchAll("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"))
            names.insert(row.get<std::string>("name"));
        return names;
    });
    EXPECT_EQ(indexes.size(), 38u);
    EXPECT_TRUE(indexes.count("idx_pending_upload_idempotency"));
    EXPECT_EQ(db.read([](DatabaseConnection& c) {
                  // The column is quoted because UNIQUE is a keyword in SQL. The value 1 means
                  // that the index refuses duplicates, which is what kept u2 out above.
                  return c.fetchValue<std::int64_t>("SELECT \"unique\" FROM pragma_index_list('pending_upload') "
                                                    "WHERE name = 'idx_pending_upload_idempotency'");
              }),
              1);
}

TEST(DatabaseLocation, FollowsXdgDataHomeAndMakesAnOwnerOnlyFolderButKeepsTheModeOfOneThatIsThere) {
    // The two values of the environment are passed in as arguments, so the rules can be tested
    // without changing the environment of the process.
    EXPECT_EQ(databasePathIn("/data", "/home/anna"), std::filesystem::path("/data/Brevanto/brevanto.sqlite"));
    EXPECT_EQ(databasePathIn(nullptr, "/home/anna"),
              std::filesystem::path("/home/anna/.local/share/Brevanto/brevanto.sqlite"));
    // An empty or a relative value counts as not set, as the XDG rules ask, and the path falls
    // back to the home folder.
    EXPECT_EQ(databasePathIn("", "/home/anna"), std::filesystem::path("/home/anna/.local/share/Brevanto/brevanto.sqlite"));
    EXPECT_EQ(databasePathIn("relative", "/home/anna"),
              std::filesystem::path("/home/anna/.local/share/Brevanto/brevanto.sqlite"));

    TemporaryFolder folder;
    // Made owner-only whatever the umask, parents included.
    const auto path = databasePathIn((folder.path() / "data").c_str(), "/nowhere");
    // With a umask of 0 no permission bits are taken away, so an owner-only folder can come only
    // from the mode the code itself sets. The umask holds for the whole process, so the old one is
    // put back straight after the call.
    const mode_t umask = ::umask(0);
    prepareDatabaseFolder(path);
    ::umask(umask);
    struct stat info {};
    // Both the folder of the database and its parent were missing, so both are new and must be
    // 0700.
    for (const auto& made : {path.parent_path(), path.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_NO_THROW(AppDatabase::openOnDisk(path));

    // A mode the user gave the folder stays: nothing here widens or narrows it.
    for (const mode_t mode : {0755u, 0500u}) {
        // 0755 is wider and 0500 narrower than the 0700 of a new folder, so a correction in either
        // direction would show.
        ASSERT_EQ(::chmod(path.parent_path().c_str(), mode), 0);
        prepareDatabaseFolder(path);
        ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode);
    }
    ::chmod(path.parent_path().c_str(), 0700);
}

TEST(ApplicationDatabaseOpening, DamagedFileIsSetAsideWithItsCompanionsNeverDeleted) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    // A SQLite file starts with a fixed header; a page full of "x" has none, so SQLite cannot take
    // it for a database.
    const std::string garbage(4096, 'x');
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is opened.
    std::ofstream(path) << garbage;
    std::ofstream(path.string() + "-wal") << "old wal";

    auto opening = openApplicationDatabase(path);
    ASSERT_TRUE(opening.setAsidePath) << opening.failure.value_or("");
    EXPECT_FALSE(opening.inMemory);
    EXPECT_FALSE(opening.failure);
    std::ifstream kept(*opening.setAsidePath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
    // The companion moves along under the new name plus "-wal". If it stayed behind, it would lie
    // beside the fresh database as if it were its own log.
    EXPECT_TRUE(std::filesystem::exists(opening.setAsidePath->string() + "-wal"));
    EXPECT_EQ(tablesOf(opening.database), kAllTables);
    EXPECT_FALSE(opening.database.writer()->isInMemory());
}

// Another program that holds the file for a moment while the client starts
// (and has to bring the file up to date) is waited for: the session gets its
// file, not a session without storage.
TEST(AppDatabaseOpening, AMomentsLockOfAnotherProgramIsWaitedFor) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        // Stops short of the newest migration, so that opening the file has to write and therefore
        // needs the lock. A file already up to date might open without meeting it.
        AppDatabase::migrator().migrate(*writer, "v26_pull_history");
    }
    auto other = DatabaseWriter::openPool(path);
    std::promise<void> holding;
    std::thread holder([&] {
        other->write([&](DatabaseConnection& c) {
            // A delete takes the write lock even when the table is empty. The promise is set after
            // it, so the main thread goes on only once the lock is held.
            c.execute("DELETE FROM pending_action");
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
    });
    holding.get_future().wait();
    auto opening = openApplicationDatabase(path);
    // Joined before the checks, since destroying a thread that was not joined ends the whole
    // program.
    holder.join();
    EXPECT_FALSE(opening.inMemory) << opening.failure.value_or("");
    EXPECT_EQ(opening.problem, DatabaseProblem::none);
}

TEST(ApplicationDatabaseOpening, LockedFileIsLeftAloneAndReported) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto writer = DatabaseWriter::openPool(path);
        // An older file once more, so that opening it needs the write lock and does not just read.
        AppDatabase::migrator().migrate(*writer, "v22_portal_display_settings");
        writer->write([](DatabaseConnection& c) {
            c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES ('a', 'markPaid', 'i', 't')");
        });
    }
    // A second instance holds the write lock.
    auto other = DatabaseWriter::openPool(path);
    // Two signals: holding tells the main thread that the lock is taken, and release tells the
    // holder that it may finish.
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        other->write([&](DatabaseConnection& c) {
            c.execute("UPDATE pending_action SET attempts = 1");
            holding.set_value();
            // The transaction stays open until openApplicationDatabase has returned, so no amount
            // of waiting in there can get the lock.
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    auto opening = openApplicationDatabase(path);
    // Has to come before the join: the holder waits for this signal, and joining first would block
    // both threads for good.
    release.set_value();
    holder.join();

    EXPECT_TRUE(opening.inMemory);
    // The checks below read the text of the failure, so it has to be there.
    ASSERT_TRUE(opening.failure);
    EXPECT_EQ(opening.problem, DatabaseProblem::inUse) << *opening.failure;
    EXPECT_FALSE(opening.setAsidePath);
    // The holder's update has been committed by now. Reading 1 shows that the file is still in its
    // place, with the other program's change in it.
    auto reopened = AppDatabase::openOnDisk(path);
    EXPECT_EQ(reopened.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("SELECT attempts FROM pending_action"); }),
              1);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
    }
}

// Reads the whole file as raw bytes, for comparison before and after. A file that cannot be opened
// gives an empty string.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the set-id and sticky bits as well as the permissions. A path that cannot be read gives 0,
// which matches none of the modes expected here.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Runs `check` as a user without privileges (file modes do not hold for
// root): in a child that drops to "nobody" when the tests run as root. The
// check's result is its exit status.
bool runUnprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    // The child works on a copy of the memory, so nothing the check stores in captured variables
    // gets back to the test; only the exit status does.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because once the user is dropped the process may no longer change
        // its group. Leaving through _exit skips the exit handlers and buffered output copied from
        // the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was ended by a signal, or that could not drop its privileges and left with 3,
    // counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A database file the user may only read opens read-only without a word in
// SQLite; it must be a failure to open (in-memory fallback), and neither the
// file nor its folder may have their modes changed.
TEST(ApplicationDatabaseOpening, ReadOnlyFileFallsBackToMemoryAndKeepsItsMode) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        auto db = AppDatabase::openOnDisk(path);
        db.write([](DatabaseConnection& c) {
            c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES ('a', 'markPaid', 'i', 't')");
        });
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder is open to everyone, so the unprivileged user could create or rename files in it.
    // What stands in the way is then the mode of the file alone.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string before = contentsOf(path);

    // The whole judgement is made inside the check, because the opening may exist only in the
    // child. The text of the failure is part of it, so that another cause of the fallback does not
    // pass.
    EXPECT_TRUE(runUnprivileged([&] {
        auto opening = openApplicationDatabase(path);
        return opening.inMemory && opening.failure && !opening.setAsidePath &&
               opening.failure->find("only be read") != std::string::npos;
    }));
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(modeOf(folder.path()), 0777u);
    EXPECT_EQ(contentsOf(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
    }
}

// Another program's SQLite database in our file's place gets none of our
// tables: it is set aside byte for byte and a fresh database takes its place.
TEST(ApplicationDatabaseOpening, ForeignDatabaseIsSetAsideUntouched) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    {
        sqlite3* db = nullptr;
        // Made with the plain SQLite interface, so that the file carries no trace of this
        // program's bookkeeping.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); "
                                   "INSERT INTO notes (body) VALUES ('boodschappen');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the contents are read, so that the bytes compared later are those of a
        // finished file.
        sqlite3_close(db);
    }
    const std::string before = contentsOf(path);

    auto opening = openApplicationDatabase(path);
    ASSERT_TRUE(opening.setAsidePath) << opening.failure.value_or("");
    EXPECT_FALSE(opening.inMemory);
    // Equal bytes show that not even a migration table was added before the file was found to be
    // someone else's.
    EXPECT_EQ(contentsOf(*opening.setAsidePath), before);
    EXPECT_EQ(tablesOf(opening.database), kAllTables);

    // An empty file and a file with only our bookkeeping are ours to migrate.
    TemporaryFolder other;
    const auto empty = other.file("brevanto.sqlite");
    // Opening the stream creates the file and nothing is written to it. SQLite takes a file of
    // zero bytes for a new database, so there is nothing to set aside.
    std::ofstream(empty).flush();
    auto fresh = openApplicationDatabase(empty);
    EXPECT_FALSE(fresh.setAsidePath);
    EXPECT_EQ(tablesOf(fresh.database), kAllTables);
}

}  // namespace
}  // namespace brevanto
