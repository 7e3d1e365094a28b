// The outbox of a damaged file set aside: read without a byte of the file or
// its log changing, every row that holds no usable change counted, and its
// changes queued again on the records as they are now.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/SetAsideChanges.hpp"
#include "PersistenceTestSupport.hpp"
#include "Support/Clock.hpp"
#include "support/StartFiles.hpp"

namespace brevanto {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

void queueRow(DatabaseConnection& c, const std::string& key, const std::string& type, const std::string& id,
              const std::string& operation, const std::string& payload, const DatabaseValue& changedFields = {}) {
    c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
              "base_server_revision, changed_fields, payload, client_timestamp, created_at) "
              "VALUES (?, ?, ?, ?, 2, 1, ?, ?, 't', ?)",
              {key, type, id, operation, changedFields, payload, "2026-12-01T10:00:0" + key.substr(1, 1) + ".000Z"});
}

// The files earlier starts set aside, newest first (a second one of the same
// second after the first, the tenth after the ninth), without their
// companions, other files or folders.
TEST(SetAsideChanges, TheFilesSetAsideAreListedNewestFirst) {
    TemporaryFolder folder;
    const fs::path database = folder.path() / "brevanto.sqlite";
    for (const char* name :
         {"brevanto.sqlite.damaged-20261201T100000Z", "brevanto.sqlite.damaged-20261201T100000Z-wal",
          "brevanto.sqlite.damaged-20261201T100000Z-shm", "brevanto.sqlite.damaged-20261203T090000Z",
          "brevanto.sqlite.damaged-20261201T100000Z-2", "brevanto.sqlite.damaged-20261201T100000Z-10",
          "brevanto.sqlite.damaged-20261201T100000Z-9", "brevanto.sqlite", "brevanto.sqlite-wal",
          "andere.sqlite.damaged-20261209T000000Z"})
        std::ofstream(folder.path() / name) << "x";
    fs::create_directory(folder.path() / "brevanto.sqlite.damaged-20261210T000000Z");
    std::vector<std::string> names;
    for (const auto& path : setAsideFilesBeside(database)) names.push_back(path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"brevanto.sqlite.damaged-20261203T090000Z",
                                               "brevanto.sqlite.damaged-20261201T100000Z-10",
                                               "brevanto.sqlite.damaged-20261201T100000Z-9",
                                               "brevanto.sqlite.damaged-20261201T100000Z-2",
                                               "brevanto.sqlite.damaged-20261201T100000Z"}));
    EXPECT_TRUE(setAsideFilesBeside(folder.path() / "missing" / "brevanto.sqlite").empty());
}

// A file that ended without its log being written back (a kill, a power
// cut): its last changes are only in the log beside it.
TEST(SetAsideChanges, TheOutboxOfAFileWithItsLogIsReadAndNothingOfItChanges) {
    TemporaryFolder folder;
    const fs::path live = folder.path() / "live.sqlite";
    const fs::path aside = folder.path() / "aside.sqlite";
    auto db = std::make_optional(AppDatabase::openOnDisk(live));
    db->write([](DatabaseConnection& c) {
        recordDatabaseOwner(c, {"org-1", "user-1"});
        queueRow(c, "k1", "customer", "c-1", "create", R"({"companyName":"Een"})");
        queueRow(c, "k2", "customer", "c-2", "update", R"({"city":"Delft"})", std::string(R"(["city"])"));
        // Rows that hold no change the client could send again.
        queueRow(c, "k3", "bankTransaction", "b-1", "update", "{}");  // a record only the server changes
        queueRow(c, "k4", "customer", "c-3", "rename", "{}");
        queueRow(c, "k5", "customer", "c-4", "update", "[1, 2]");
        queueRow(c, "k6", "customer", "c-5", "update", "{}", std::string("geen lijst"));
        queueRow(c, "k7", "customer", "", "update", "{}");
    });
    // Copied while open: the changes are in the log, not yet in the file.
    fs::copy_file(live, aside);
    fs::copy_file(live.string() + "-wal", aside.string() + "-wal");
    ASSERT_GT(fs::file_size(aside.string() + "-wal"), 0u);
    const std::string file = test::fileBytes(aside), log = test::fileBytes(aside.string() + "-wal");

    EXPECT_EQ(countWaitingChanges(aside), 7);
    const auto outbox = readSetAsideOutbox(aside);
    ASSERT_TRUE(outbox.has_value());
    EXPECT_EQ(outbox->owner, (DatabaseOwner{"org-1", "user-1"}));
    ASSERT_EQ(outbox->changes.size(), 2u);
    EXPECT_EQ(outbox->changes[0].entityId, "c-1");
    EXPECT_EQ(outbox->changes[0].operation, SyncOperation::create);
    EXPECT_EQ(outbox->changes[1].entityId, "c-2");
    EXPECT_EQ(outbox->changes[1].baseServerRevision, 1);
    EXPECT_EQ(outbox->changes[1].changedFields, (std::vector<std::string>{"city"}));
    EXPECT_EQ(outbox->unreadable, 5);

    EXPECT_EQ(test::fileBytes(aside), file);
    EXPECT_EQ(test::fileBytes(aside.string() + "-wal"), log);
    EXPECT_FALSE(fs::exists(aside.string() + "-shm")) << "an index made beside the file";
    // Neither does a file without a log get one (closed: the log is written back).
    db.reset();
    const fs::path closed = folder.path() / "closed.sqlite";
    fs::copy_file(live, closed);
    EXPECT_EQ(countWaitingChanges(closed), 7);
    EXPECT_EQ(readSetAsideOutbox(closed)->changes.size(), 2u);
    EXPECT_FALSE(fs::exists(closed.string() + "-wal"));
    EXPECT_FALSE(fs::exists(closed.string() + "-shm"));
    // Nor is anything there to read in a file that is not there.
    EXPECT_FALSE(readSetAsideOutbox(folder.path() / "missing.sqlite").has_value());
}

PushChange change(const std::string& id, SyncOperation operation, std::optional<std::int64_t> base,
                  JSONValue::Object payload) {
    PushChange c = makeLocalChange(SyncEntityType::customer, id, operation, base.value_or(0) + 1, base, std::nullopt,
                                   std::move(payload), SystemClock::shared());
    return c;
}

TEST(SetAsideChanges, EachRecordsChangesAreQueuedAgainOnTheRecordAsItIsNow) {
    auto db = AppDatabase::makeInMemory();
    db.write([](DatabaseConnection& c) {
        for (const auto& [id, name, revision] : {std::tuple{"present", "A", 5}, {"same", "Zelfde", 2}, {"doomed", "D", 4}})
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, "
                      "sync_state) VALUES (?, 'org-1', ?, 't', 't', ?, 'synced')",
                      {std::string(id), std::string(name), revision});
    });
    const std::vector<PushChange> changes{
        change("present", SyncOperation::update, 3, {{"companyName", JSONValue("B")}}),
        change("same", SyncOperation::update, 1, {{"companyName", JSONValue("Zelfde")}}),
        change("gone", SyncOperation::update, 5, {{"companyName", JSONValue("Weg")}}),
        change("doomed", SyncOperation::delete_, 4, {}),
        change("new-1", SyncOperation::create, std::nullopt, {{"companyName", JSONValue("Nieuw")}}),
        change("new-2", SyncOperation::create, std::nullopt, {{"city", JSONValue("Zonder naam")}}),
        change("present", SyncOperation::update, 3, {{"city", JSONValue("Utrecht")}}),
    };
    const auto outcome = db.write([&](DatabaseConnection& c) {
        return requeueSetAsideChanges(c, changes, "org-1", SystemClock::shared());
    });
    EXPECT_EQ(outcome, (RequeueOutcome{.queued = 4, .alreadyThere = 1, .recordGone = 1, .unusable = 1}));

    db.read([](DatabaseConnection& c) {
        // The two changes of one record go as one, on the revision they were
        // made on, not the one pulled since: what changed there meanwhile
        // comes back from the server as a conflict.
        const auto present = c.fetchOne(
            "SELECT operation, base_server_revision, client_revision, changed_fields, payload FROM outbox_change "
            "WHERE entity_id = 'present'");
        ASSERT_TRUE(present.has_value());
        EXPECT_EQ(present->get<std::string>("operation"), "update");
        EXPECT_EQ(present->get<std::int64_t>("base_server_revision"), 3);
        EXPECT_EQ(present->get<std::int64_t>("client_revision"), 4);
        EXPECT_EQ(present->get<std::string>("changed_fields"), R"(["companyName","city"])");
        EXPECT_EQ(c.fetchValue<std::string>("SELECT company_name || ' ' || city || ' ' || sync_state FROM customer "
                                            "WHERE id = 'present'"),
                  "B Utrecht pendingUpload");
        EXPECT_EQ(c.fetchValue<std::string>("SELECT sync_state FROM customer WHERE id = 'doomed'"), "tombstoned");
        EXPECT_EQ(c.fetchValue<std::string>("SELECT operation FROM outbox_change WHERE entity_id = 'doomed'"), "delete");
        EXPECT_EQ(c.fetchValue<std::string>("SELECT organization_id || ' ' || company_name || ' ' || sync_state "
                                            "FROM customer WHERE id = 'new-1'"),
                  "org-1 Nieuw localOnly");
        EXPECT_EQ(c.fetchValue<std::string>("SELECT operation FROM outbox_change WHERE entity_id = 'new-1'"), "create");
        // Nothing of what was not queued.
        EXPECT_EQ(c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM outbox_change"), 3);
        EXPECT_FALSE(c.fetchOne("SELECT 1 FROM customer WHERE id IN ('gone', 'new-2')").has_value());
        EXPECT_EQ(c.fetchValue<std::string>("SELECT sync_state FROM customer WHERE id = 'same'"), "synced");
    });
}

// A record's changes go out as one the same way whichever road sends them:
// the set-aside resend and "Lokale versie behouden" (the kept change with the
// one queued after it). A later change that empties a field takes the
// earlier value out again.
TEST(SetAsideChanges, ARecordsChangesBecomeOneAlikeOnEveryRoad) {
    auto first = change("c-1", SyncOperation::update, 3, {{"city", JSONValue("Utrecht")}});
    first.changedFields = std::vector<std::string>{"city"};
    auto second = change("c-1", SyncOperation::update, 3, {{"companyName", JSONValue("B")}});
    second.changedFields = std::vector<std::string>{"companyName", "city"};
    const auto seeded = [] {
        auto db = AppDatabase::makeInMemory();
        db.write([](DatabaseConnection& c) {
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, "
                      "sync_state) VALUES ('c-1', 'org-1', 'A', 't', 't', 3, 'synced')");
        });
        return db;
    };
    const auto sent = [](const AppDatabase& db) {
        return db.read([](DatabaseConnection& c) {
            const auto row = c.fetchOne("SELECT changed_fields, payload FROM outbox_change");
            return row ? row->get<std::string>("changed_fields") + " " + row->get<std::string>("payload") : "<none>";
        });
    };

    auto resent = seeded();
    resent.write([&](DatabaseConnection& c) { return requeueSetAsideChanges(c, {first, second}, "org-1", SystemClock::shared()); });

    auto kept = seeded();
    kept.write([&](DatabaseConnection& c) {
        c.execute("INSERT INTO refused_change (idempotency_key, entity_type, entity_id, operation, changed_fields, "
                  "payload, queued_at, server_revision, message) VALUES ('k-1', 'customer', 'c-1', 'update', "
                  "'[\"city\"]', ?, '2026-12-01T10:00:00.000Z', 3, 'gewijzigd')",
                  {first.payload.serialize()});
        enqueueOutboxChange(second, c);
    });
    EXPECT_EQ(RefusedChangeRepository(kept).applyAgain(SyncEntityType::customer, "c-1"),
              RefusedChangeRepository::Outcome::queued);

    EXPECT_EQ(sent(resent), R"(["city","companyName"] {"companyName":"B"})");
    EXPECT_EQ(sent(kept), sent(resent));
}

}  // namespace
}  // namespace brevanto
