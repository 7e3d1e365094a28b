/*
 * Gives each test its own database file and a sync store on top of it, with a clock fixed at one
 * moment. Tests seed rows with direct SQL, act through the store and read the rows back with
 * direct SQL, so a row can be checked without relying on the store's own reading. The change
 * builders supply complete push and pull messages whose defaults fit the seeded customer rows.
 */
#pragma once
// A sync store over a migrated database file in a temporary folder, with a
// clock that stands still, and small helpers to seed and read rows.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "PersistenceTestSupport.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto::testing {

// The text must parse: the result is dereferenced without a check, so this is for literals.
inline TimePoint momentOf(const char* text) { return *parseMoment(text); }

class SyncStoreTest : public ::testing::Test {
protected:
    SyncStoreTest()
        : clock(momentOf("2026-03-01T09:15:00.123Z")),
          database(AppDatabase::openOnDisk(folder.file("brevanto.sqlite"))),
          store(std::make_shared<DatabaseSyncStore>(database, clock)) {}

    // Each call is a write of its own, committed before it returns, so the store and later reads
    // see the seeded row.
    std::int64_t exec(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    template <typename T>
    std::optional<T> value(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<T>(sql, arguments); });
    }
    std::optional<Row> row(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchOne(sql, arguments); });
    }

    // A customer row with its NOT NULL columns and the given state.
    void insertCustomer(const std::string& id, const std::string& syncState, const std::string& name = "Lokaal BV",
                        std::int64_t revision = 3) {
        exec(
            "INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state, "
            "last_sync_error) VALUES (?, 'org-1', ?, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?, ?, "
            "'oude fout')",
            {id, name, revision, syncState});
    }
    // The fallback text is no sync state, so a missing row shows up as such in a failed
    // comparison.
    std::string customerState(const std::string& id) {
        return value<std::string>("SELECT sync_state FROM customer WHERE id = ?", {id}).value_or("<no row>");
    }

    static PushChange pushChange(const std::string& key, const std::string& entityId,
                                 SyncEntityType type = SyncEntityType::customer,
                                 SyncOperation operation = SyncOperation::update) {
        PushChange change;
        change.entityType = type;
        change.entityId = entityId;
        change.operation = operation;
        change.clientRevision = 4;
        // The same number as insertCustomer's default revision, so the change builds on the row as
        // seeded.
        change.baseServerRevision = 3;
        change.changedFields = std::vector<std::string>{"companyName"};
        change.payload = JSONValue(JSONValue::Object{{"companyName", JSONValue("Nieuw BV")}});
        change.clientTimestamp = "2026-03-01T09:14:59.000Z";
        change.idempotencyKey = key;
        return change;
    }

    // Revision 7 is above the 3 that insertCustomer seeds, so by default the change is newer than
    // the local row.
    static PullChange pullChange(SyncEntityType type, const std::string& entityId, JSONValue::Object payload,
                                 std::int64_t serverRevision = 7, SyncOperation operation = SyncOperation::update) {
        return PullChange{type, entityId, operation, serverRevision, "2026-03-01T09:00:00.000Z",
                          JSONValue(std::move(payload))};
    }
    // A full customer payload as the server sends it.
    static JSONValue::Object customerPayload(const std::string& id, const std::string& name) {
        // createdAt equals that of a row from insertCustomer, while updatedAt lies a month later.
        return {{"id", JSONValue(id)},
                {"organizationId", JSONValue("org-1")},
                {"companyName", JSONValue(name)},
                {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")},
                {"updatedAt", JSONValue("2026-02-01T00:00:00.000Z")}};
    }

    // Members are built in this order: the database needs the folder for its path, and the store
    // needs the database and the clock. They are destroyed in reverse, so the database goes before
    // its folder does.
    TemporaryFolder folder;
    ManualClock clock;
    AppDatabase database;
    std::shared_ptr<DatabaseSyncStore> store;
};

}  // namespace brevanto::testing
