/*
 * Checks what callers may count on from the database: a write is one transaction, savepoints nest
 * inside it, reads cannot write, and a live query runs again after commits that touch the tables
 * it read. The parameterised tests run the same body on a file and in memory. The pool tests use a
 * file, because they set other threads or a second connection against an open write, with promises
 * fixing the moment at which that write is open. Most outcomes are read off as the number of rows
 * in pending_action.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "PersistenceTestSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseError.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

constexpr auto kPatience = 5s;  // only a failing test waits this long
// A passing test waits this out in full at each such check; a shorter time could miss a late
// delivery.
constexpr auto kQuiet = 150ms;  // how long "nothing arrives" is watched

// count(*) gives one row even for an empty table, so the result can be dereferenced.
std::int64_t actionCount(const AppDatabase& db) {
    return *db.read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("SELECT count(*) FROM pending_action"); });
}

// The id is the key, so a second call with the same id fails. The invoice id derives from it: 'a'
// gives 'inv-a'.
void addAction(DatabaseConnection& c, const std::string& id) {
    c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES (?, 'markPaid', ?, ?)",
              {id, "inv-" + id, "2025-03-04T09:15:02.317Z"});
}

// Each behaviour on both kinds of database.
class DatabaseKinds : public ::testing::TestWithParam<bool> {
protected:
    DatabaseKinds() : db(GetParam() ? AppDatabase::openOnDisk(folder.file("brevanto.sqlite")) : AppDatabase::makeInMemory()) {}
    // Declared before db, which takes its path from here while it is being constructed.
    TemporaryFolder folder;
    AppDatabase db;
};
INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, DatabaseKinds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnDisk" : "InMemory"; });

TEST_P(DatabaseKinds, WriteIsOneTransactionRolledBackOnAnException) {
    EXPECT_THROW(db.write([](DatabaseConnection& c) {
        addAction(c, "a");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(actionCount(db), 0);
    // A constraint failure in the middle undoes the earlier statements too.
    EXPECT_THROW(db.write([](DatabaseConnection& c) {
        // The first insert succeeds and the second breaks the key, so a count of 0 proves that the
        // first was undone with it.
        addAction(c, "a");
        addAction(c, "a");
    }),
                 DatabaseError);
    EXPECT_EQ(actionCount(db), 0);
    EXPECT_EQ(db.write([](DatabaseConnection& c) {
        addAction(c, "a");
        return c.execute("UPDATE pending_action SET attempts = attempts + 1");
    }),
              1);
    EXPECT_EQ(actionCount(db), 1);
}

// Column names are kept between calls; a schema change made since, on this
// connection or another, gives the new names.
TEST_P(DatabaseKinds, ColumnNamesFollowSchemaChanges) {
    db.write([](DatabaseConnection& c) { c.execute("CREATE TABLE note (id TEXT PRIMARY KEY, body TEXT)"); });
    // Asked inside a write, so that the names come from the writing connection, which also makes
    // the schema changes.
    auto names = [&] { return db.write([](DatabaseConnection& c) { return c.columnNames("note"); }); };
    EXPECT_EQ(names(), (std::vector<std::string>{"id", "body"}));
    db.write([](DatabaseConnection& c) { c.execute("ALTER TABLE note ADD COLUMN pinned INTEGER"); });
    EXPECT_EQ(names(), (std::vector<std::string>{"id", "body", "pinned"}));
    if (GetParam()) {
        // Another connection to the same file changes the table.
        auto other = AppDatabase::openOnDisk(folder.file("brevanto.sqlite"));
        other.write([](DatabaseConnection& c) { c.execute("ALTER TABLE note DROP COLUMN body"); });
    } else {
        db.write([](DatabaseConnection& c) { c.execute("ALTER TABLE note DROP COLUMN body"); });
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"id", "pinned"}));
}

TEST_P(DatabaseKinds, SavepointRollsBackOnlyItsOwnPart) {
    db.write([](DatabaseConnection& c) {
        addAction(c, "kept");
        // 'undone' goes in, then the second 'kept' fails on the key; the savepoint takes back
        // 'undone' while the outer 'kept' stays. The outer write goes on after the caught error
        // and, with 'second', commits 2 rows.
        EXPECT_THROW(c.inSavepoint([](DatabaseConnection& inner) {
            addAction(inner, "undone");
            addAction(inner, "kept");  // duplicate key
        }),
                     DatabaseError);
        c.inSavepoint([](DatabaseConnection& inner) { addAction(inner, "second"); });
    });
    EXPECT_EQ(actionCount(db), 2);
}

TEST_P(DatabaseKinds, ReadsCannotWriteAndWritesCannotNest) {
    EXPECT_THROW(db.read([](DatabaseConnection& c) { addAction(c, "a"); }), DatabaseError);
    // The inner write throws instead of waiting for the outer one, which cannot finish before the
    // inner one returns.
    EXPECT_THROW(db.write([&](DatabaseConnection&) { db.write([](DatabaseConnection&) {}); }), std::logic_error);
    db.write([](DatabaseConnection& c) { addAction(c, "a"); });  // the writer is still usable
    EXPECT_EQ(actionCount(db), 1);
}

TEST_P(DatabaseKinds, LiveQueryDeliversAtOnceThenAfterEachCommitButNotAfterARollback) {
    EXPECT_EQ(actionCount(db), 0);  // the query's statement is prepared and kept before it is observed
    // Which tables a query reads has to be known even when its statement was prepared earlier;
    // otherwise the writes below would not wake it.
    auto live = db.observe<std::int64_t>(
        [](DatabaseConnection& c) { return *c.fetchValue<std::int64_t>("SELECT count(*) FROM pending_action"); });
    EXPECT_EQ(live.nextFor(kPatience), 0);

    db.write([](DatabaseConnection& c) { addAction(c, "a"); });
    EXPECT_EQ(live.nextFor(kPatience), 1);

    EXPECT_THROW(db.write([](DatabaseConnection& c) {
        addAction(c, "b");
        throw std::runtime_error("rolled back");
    }),
                 std::runtime_error);
    // This commit touches another table and follows the rollback, so one quiet wait covers both
    // cases.
    db.write([](DatabaseConnection& c) { c.execute("INSERT INTO sync_cursor (id, device_id) VALUES (1, '')"); });
    EXPECT_EQ(live.nextFor(kQuiet), std::nullopt) << "neither a rollback nor another table re-runs the query";

    // An unchanged result is delivered again; a delete of every row is seen.
    db.write([](DatabaseConnection& c) { c.execute("UPDATE pending_action SET attempts = 3"); });
    EXPECT_EQ(live.nextFor(kPatience), 1);
    // SQLite can empty a table without reporting single rows when a DELETE has no WHERE, so this
    // form needs its own check.
    db.write([](DatabaseConnection& c) { c.execute("DELETE FROM pending_action"); });
    EXPECT_EQ(live.nextFor(kPatience), 0);

    live.stop();
    db.write([](DatabaseConnection& c) { addAction(c, "c"); });
    EXPECT_EQ(live.nextFor(kQuiet), std::nullopt);
}

TEST_P(DatabaseKinds, LiveQueryFollowsTheTablesOfItsLatestFetch) {
    auto live = db.observe<std::vector<std::string>>([](DatabaseConnection& c) {
        std::vector<std::string> names;
        for (const Row& row : c.fetchAll("SELECT p.id, u.file_name FROM pending_action p "
                                         "LEFT JOIN pending_upload u ON u.id = p.invoice_id ORDER BY p.id")) {
            names.push_back(row.get<std::string>("id") + ":" +
                            row.get<std::optional<std::string>>("file_name").value_or("-"));
        }
        return names;
    });
    EXPECT_EQ(live.nextFor(kPatience), std::vector<std::string>{});
    db.write([](DatabaseConnection& c) {
        c.execute("INSERT INTO pending_upload (id, file_name, mime_type, source, relative_path, idempotency_key, "
                  "created_at) VALUES ('inv-a', 'bon.pdf', 'application/pdf', 'share', 'x', 'k', 't')");
    });
    // The result is still empty, as there is no action to join to, yet the write to the joined
    // table has to run the query again.
    EXPECT_EQ(live.nextFor(kPatience), std::vector<std::string>{});
    db.write([](DatabaseConnection& c) { addAction(c, "a"); });
    // Action 'a' carries invoice id 'inv-a', which is the upload's id, so the join finds
    // 'bon.pdf'.
    EXPECT_EQ(live.nextFor(kPatience), std::vector<std::string>{"a:bon.pdf"});
}

TEST_P(DatabaseKinds, FailingFetchEndsTheLiveQueryWithItsError) {
    auto live = db.observe<std::int64_t>([](DatabaseConnection& c) {
        const auto count = *c.fetchValue<std::int64_t>("SELECT count(*) FROM pending_action");
        // The first fetch counts 0 rows and succeeds; the insert below makes the next one fail.
        if (count > 0) c.fetchAll("SELECT * FROM no_such_table");
        return count;
    });
    EXPECT_EQ(live.nextFor(kPatience), 0);
    db.write([](DatabaseConnection& c) { addAction(c, "a"); });
    // The error comes out of nextFor once. After that the query is over, so the next write gives
    // neither a value nor a second error.
    EXPECT_THROW(live.nextFor(kPatience), DatabaseError);
    db.write([](DatabaseConnection& c) { addAction(c, "b"); });
    EXPECT_EQ(live.nextFor(kQuiet), std::nullopt);
}

TEST(DatabaseWriterPool, ReadersSeeTheLastCommitWhileAWriteIsOpen) {
    TemporaryFolder folder;
    auto db = AppDatabase::openOnDisk(folder.file("brevanto.sqlite"));
    db.write([](DatabaseConnection& c) { addAction(c, "a"); });

    // 'written' tells that row b is inserted but not committed; 'finish' keeps the transaction
    // open until the reads are done.
    std::promise<void> written;
    std::promise<void> finish;
    std::thread writer([&] {
        db.write([&](DatabaseConnection& c) {
            addAction(c, "b");
            written.set_value();
            finish.get_future().wait();
        });
    });
    written.get_future().wait();
    // Five readers at once, none waiting for the open write.
    std::vector<std::future<std::int64_t>> reads;
    // As many reads as the pool has readers, each on its own thread; a read that waited for the
    // writer would miss the time limit.
    for (int i = 0; i < DatabaseWriter::kMaximumReaders; ++i) {
        reads.push_back(std::async(std::launch::async, [&] { return actionCount(db); }));
    }
    for (auto& read : reads) {
        ASSERT_EQ(read.wait_for(kPatience), std::future_status::ready);
        // Row b is not committed yet, so each reader counts 1.
        EXPECT_EQ(read.get(), 1);
    }
    finish.set_value();
    writer.join();
    EXPECT_EQ(actionCount(db), 2);
}

TEST(DatabaseWriterPool, AWriteFindingTheFileLockedFailsAtOnceWithBusy) {
    TemporaryFolder folder;
    const auto path = folder.file("brevanto.sqlite");
    auto db = AppDatabase::openOnDisk(path);
    // A separate database object on the same path, so the lock is met in the file and not in the
    // first object's own writer.
    auto other = AppDatabase::openOnDisk(path);
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        other.write([&](DatabaseConnection& c) {
            addAction(c, "held");
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    try {
        db.write([](DatabaseConnection& c) { addAction(c, "a"); });
        ADD_FAILURE() << "the write should have found the file locked";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_BUSY);
        EXPECT_FALSE(error.isCorruption());
    }
    release.set_value();
    holder.join();
    EXPECT_EQ(actionCount(db), 1);
}

TEST_P(DatabaseKinds, DropTableRemovesTheTableWhileDeletesStillReachTheChangeHook) {
    // Deletes on a writing connection are forced to run row by row; a drop must
    // not be caught by that and silently skipped.
    db.write([](DatabaseConnection& c) {
        c.execute("CREATE TABLE scratch (id TEXT)");
        c.execute("INSERT INTO scratch (id) VALUES ('x')");
    });
    db.write([](DatabaseConnection& c) { c.execute("DROP TABLE scratch"); });
    // sqlite_master lists the schema, so 0 means that the table itself is gone and not merely
    // emptied.
    EXPECT_EQ(*db.read([](DatabaseConnection& c) {
        return c.fetchValue<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE name = 'scratch'");
    }),
              0);
    db.write([](DatabaseConnection& c) { addAction(c, "a"); });
    EXPECT_EQ(db.write([](DatabaseConnection& c) { return c.execute("DELETE FROM pending_action"); }), 1);
    EXPECT_EQ(actionCount(db), 0);
}

}  // namespace
}  // namespace brevanto
