// The entity mapping and the application of pulled pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "DatabaseSyncStoreTestsSupport.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Sync/EntityPayloads.hpp"
#include "Support/Log.hpp"

namespace brevanto::testing {
namespace {

using T = SyncEntityType;

class PullTest : public SyncStoreTest {
protected:
    void apply(std::vector<PullChange> changes, const std::string& cursor = "cursor-2") {
        store->applyPulledChanges(changes, cursor);
    }
    void insertContact(const std::string& id, const std::string& syncState) {
        exec(
            "INSERT INTO contact_person (id, contact_id, name, email, phone, created_at, sync_state, revision) "
            "VALUES (?, 'cust-1', 'Anna', 'anna@example.nl', '0612345678', 'c', ?, 2)",
            {id, syncState});
    }
    static JSONValue::Object contactPayload(const std::string& id) {
        return {{"id", JSONValue(id)},
                {"contactId", JSONValue("cust-9")},
                {"name", JSONValue("Bert")},
                {"createdAt", JSONValue("2026-02-02T00:00:00.000Z")}};
    }
};

TEST(EntityMappingTest, CoversEveryDataColumnOfEveryMigratedTable) {
    // Catches a misspelt key (no such column) and a forgotten one alike.
    AppDatabase database = AppDatabase::makeInMemory();
    const std::set<std::string> storeOwned = {"revision", "sync_state", "local_modified_at", "last_sync_error"};
    ASSERT_EQ(DatabaseSyncStore::entityMappings().size(), 20u);
    for (const auto& [type, mapping] : DatabaseSyncStore::entityMappings()) {
        const auto tableColumns =
            database.read([&, &table = mapping.table](DatabaseConnection& db) { return db.columnNames(table); });
        ASSERT_FALSE(tableColumns.empty()) << mapping.table;
        std::set<std::string> mapped;
        for (const auto& pair : mapping.columns) {
            EXPECT_TRUE(std::find(tableColumns.begin(), tableColumns.end(), pair.column) != tableColumns.end())
                << mapping.table << "." << pair.column;
            EXPECT_TRUE(mapped.insert(pair.column).second) << "twice: " << pair.column;
        }
        for (const auto& column : tableColumns) {
            if (!storeOwned.contains(column)) {
                EXPECT_TRUE(mapped.contains(column)) << mapping.table << "." << column;
            }
        }
        EXPECT_EQ(mapping.columns.front().json, "id") << mapping.table;
    }
}

TEST(EntityMappingTest, PullsExactlyTheKeysOfTheWirePayload) {
    // The pulled keys come from the record's field table and the wire keys
    // from the payload's: a field on one side only (or marked local by
    // mistake) shows here. The payload's revision and sync state are the
    // store's own columns, never pulled into the row.
    for (const auto& [type, mapping] : DatabaseSyncStore::entityMappings()) {
        SCOPED_TRACE(mapping.table);
        std::set<std::string> pulled;
        for (const auto& pair : mapping.columns) pulled.insert(pair.json);
        std::set<std::string> wire;
        for (const auto& key : payloadKeys(type)) wire.emplace(key.key);
        for (const auto& key : undeclaredTableKeys(type)) wire.emplace(key.key);
        wire.erase("revision");
        wire.erase("syncState");
        EXPECT_EQ(pulled, wire);
    }
}

template <typename R>
void expectPushedKeysOnTheWire(SyncEntityType type) {
    SCOPED_TRACE(std::string(R::databaseTableName));
    std::set<std::string> declared;
    for (const auto& key : payloadKeys(type)) declared.emplace(key.key);
    std::set<std::string> pushed;
    for (const FieldMap& map : {createFieldMap(R{}), updateFieldMap(R{})}) {
        for (const auto& [key, value] : map) pushed.insert(key);
    }
    EXPECT_FALSE(pushed.empty());
    for (const auto& key : pushed) {
        EXPECT_TRUE(declared.contains(key)) << key << " is sent but the payload has no such field";
        EXPECT_FALSE(isBookkeepingKey(key)) << key << " is the store's to write";
    }
}

TEST(EntityMappingTest, LocalEditsSendOnlyPayloadFieldsTheUserCanChange) {
    expectPushedKeysOnTheWire<CustomerRecord>(T::customer);
    expectPushedKeysOnTheWire<ContactPersonRecord>(T::contact);
    expectPushedKeysOnTheWire<DraftInvoiceRecord>(T::draftInvoice);
    expectPushedKeysOnTheWire<InvoiceLineRecord>(T::invoiceLine);
    expectPushedKeysOnTheWire<InvoiceScheduleRecord>(T::invoiceSchedule);
}

TEST(EntityMappingTest, TablesOrderAndOwnership) {
    const auto& mappings = DatabaseSyncStore::entityMappings();
    EXPECT_EQ(mappings[0].first, T::customer);
    EXPECT_EQ(mappings[1].first, T::contact);
    EXPECT_EQ(mappings[2].first, T::draftInvoice);
    EXPECT_EQ(mappings[19].first, T::bankTransaction);
    EXPECT_EQ(DatabaseSyncStore::mapping(T::contact)->table, "contact_person");

    const auto supported = DatabaseSyncStore::supportedEntityTypes();
    EXPECT_TRUE(std::equal(supported.begin(), supported.end(), kAllSyncEntityTypes.begin(), kAllSyncEntityTypes.end()));

    std::set<std::string> editable;
    for (const auto& [type, mapping] : mappings) {
        EXPECT_EQ(DatabaseSyncStore::isServerOwnedTable(mapping.table), !mapping.editable);
        if (mapping.editable) editable.insert(mapping.table);
    }
    EXPECT_EQ(editable, (std::set<std::string>{"customer", "contact_person", "draft_invoice", "invoice_line",
                                               "credit_note", "invoice_schedule"}));
    EXPECT_EQ(DatabaseSyncStore::serverOwnedTables().size(), 14u);
}

TEST(DatabaseValueTest, ConvertsEachJSONCase) {
    struct Case {
        JSONValue json;
        DatabaseValue expected;
    };
    const std::vector<Case> cases = {
        {JSONValue("tekst"), DatabaseValue("tekst")},
        {JSONValue(3), DatabaseValue(std::int64_t{3})},
        {JSONValue(3.0), DatabaseValue(std::int64_t{3})},
        {JSONValue(-0.0), DatabaseValue(std::int64_t{0})},
        {JSONValue(2.5), DatabaseValue(2.5)},
        {JSONValue(INT64_MIN), DatabaseValue(std::int64_t{INT64_MIN})},
        {JSONValue(9223372036854775808.0), DatabaseValue(9223372036854775808.0)},
        {JSONValue(1e300), DatabaseValue(1e300)},
        {JSONValue(true), DatabaseValue(std::int64_t{1})},
        {JSONValue(false), DatabaseValue(std::int64_t{0})},
        {JSONValue(), DatabaseValue()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatabaseSyncStore::databaseValue(c.json), c.expected) << c.json.serialize();
    }

    const JSONValue nested(JSONValue::Object{{"b", JSONValue(JSONValue::Array{JSONValue(1), JSONValue("x")})},
                                             {"a", JSONValue()}});
    const DatabaseValue stored = DatabaseSyncStore::databaseValue(nested);
    ASSERT_NE(stored.text(), nullptr);
    EXPECT_EQ(JSONValue::parse(*stored.text()), nested);
    EXPECT_EQ(stored.text()->find('\n'), std::string::npos);  // compact

    const JSONValue unencodable(JSONValue::Array{JSONValue(std::nan(""))});
    EXPECT_EQ(DatabaseSyncStore::databaseValue(unencodable), DatabaseValue(std::string()));
}

TEST_F(PullTest, UpsertCreatesAndOverwritesSyncedRows) {
    auto payload = customerPayload("cust-1", "Server BV");
    payload["unknownKey"] = JSONValue("ignored");
    payload["revision"] = JSONValue(99);
    payload["syncState"] = JSONValue("localOnly");
    payload["archived"] = JSONValue(true);
    payload["defaultHourlyRate"] = JSONValue(9500.0);
    apply({pullChange(T::customer, "cust-1", payload, 4)});

    auto created = row("SELECT * FROM customer WHERE id = 'cust-1'");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->get<std::string>("company_name"), "Server BV");
    EXPECT_EQ(created->get<std::int64_t>("revision"), 4);
    EXPECT_EQ(created->get<std::string>("sync_state"), "synced");
    EXPECT_EQ(created->get<std::int64_t>("archived"), 1);
    EXPECT_EQ(*created->find("default_hourly_rate"), DatabaseValue(std::int64_t{9500}));

    // Two changes of one entity in one page: the later one wins; a JSON null
    // clears a nullable column.
    exec("UPDATE customer SET city = 'Utrecht'");
    auto second = customerPayload("cust-1", "Tweede BV");
    second["city"] = JSONValue();
    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Eerste BV"), 5),
           pullChange(T::customer, "cust-1", second, 6)});
    auto updated = row("SELECT company_name, city, revision, archived FROM customer WHERE id = 'cust-1'");
    EXPECT_EQ(updated->get<std::string>("company_name"), "Tweede BV");
    EXPECT_TRUE(updated->find("city")->isNull());
    EXPECT_EQ(updated->get<std::int64_t>("revision"), 6);
    EXPECT_EQ(updated->get<std::int64_t>("archived"), 1);  // key absent: kept
}

TEST_F(PullTest, PartialPayloadWritesOnlyItsColumns) {
    insertContact("cp-1", "synced");
    apply({pullChange(T::contact, "cp-1", contactPayload("cp-1"), 8)});
    auto contact = row("SELECT * FROM contact_person WHERE id = 'cp-1'");
    EXPECT_EQ(contact->get<std::string>("contact_id"), "cust-9");
    EXPECT_EQ(contact->get<std::string>("name"), "Bert");
    EXPECT_EQ(contact->get<std::string>("email"), "anna@example.nl");
    EXPECT_EQ(contact->get<std::string>("phone"), "0612345678");
    EXPECT_EQ(contact->get<std::int64_t>("revision"), 8);
}

TEST_F(PullTest, QuotedColumnsAndJSONDocumentsLand) {
    JSONValue::Object variable = {{"id", JSONValue("var-1")},     {"organizationId", JSONValue("org-1")},
                                  {"key", JSONValue("klantnaam")}, {"createdAt", JSONValue("c")},
                                  {"updatedAt", JSONValue("u")}};
    JSONValue::Object email = {{"id", JSONValue("em-1")},      {"organizationId", JSONValue("org-1")},
                               {"name", JSONValue("Factuur")}, {"type", JSONValue("factuur")},
                               {"createdAt", JSONValue("c")},  {"updatedAt", JSONValue("u")}};
    const JSONValue config(JSONValue::Object{{"blocks", JSONValue(JSONValue::Array{JSONValue("header")})}});
    JSONValue::Object invoiceTemplate = {{"id", JSONValue("tpl-1")}, {"orgId", JSONValue("org-1")},
                                         {"name", JSONValue("Standaard")}, {"config", config},
                                         {"createdAt", JSONValue("c")},    {"updatedAt", JSONValue("u")}};
    apply({pullChange(T::orgVariable, "var-1", variable), pullChange(T::emailTemplate, "em-1", email),
           pullChange(T::invoiceTemplate, "tpl-1", invoiceTemplate)});
    EXPECT_EQ(value<std::string>("SELECT \"key\" FROM org_variable WHERE id = 'var-1'"), "klantnaam");
    EXPECT_EQ(value<std::string>("SELECT \"type\" FROM email_template WHERE id = 'em-1'"), "factuur");
    EXPECT_EQ(JSONValue::parse(*value<std::string>("SELECT config FROM invoice_template")), config);
}

TEST_F(PullTest, RowsWithUnsentEditsBecomeConflictsAndKeepTheirValues) {
    for (const std::string state : {"localOnly", "pendingUpload", "tombstoned"}) {
        const std::string id = "cust-" + state;
        insertCustomer(id, state, "Lokaal BV", 3);
        store->enqueue(pushChange("k-" + state, id));
        apply({pullChange(T::customer, id, customerPayload(id, "Server BV"), 9)}, "cursor-" + state);
        auto kept = row("SELECT company_name, revision, sync_state, last_sync_error FROM customer WHERE id = ?", {id});
        EXPECT_EQ(kept->get<std::string>("sync_state"), "conflict") << state;
        EXPECT_EQ(kept->get<std::string>("company_name"), "Lokaal BV") << state;
        EXPECT_EQ(kept->get<std::int64_t>("revision"), 3) << state;
        EXPECT_EQ(kept->get<std::string>("last_sync_error"), "oude fout") << state;
        EXPECT_EQ(store->currentCursor(), "cursor-" + state);
    }
}

// A row in conflict or failed takes the server's version: a conflict ends
// when a later pull brings the entity.
TEST_F(PullTest, ConflictAndFailedRowsTakeThePulledChange) {
    insertCustomer("cust-1", "conflict", "Lokaal BV", 3);
    insertCustomer("cust-2", "failed", "Lokaal BV", 3);
    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Server BV"), 9),
           pullChange(T::customer, "cust-2", customerPayload("cust-2", "Server BV"), 9)});
    for (const char* id : {"cust-1", "cust-2"}) {
        auto pulled = row("SELECT company_name, revision, sync_state FROM customer WHERE id = ?", {id});
        EXPECT_EQ(pulled->get<std::string>("sync_state"), "synced") << id;
        EXPECT_EQ(pulled->get<std::string>("company_name"), "Server BV") << id;
        EXPECT_EQ(pulled->get<std::int64_t>("revision"), 9) << id;
    }
    EXPECT_EQ(store->conflictCount(), 0);
}

// A pull moves a row only forward: a version below the revision the row
// holds is skipped whatever the row's state (a pull from the beginning goes
// over every record's history again); one at its revision is the same
// version and lands only on a row that nothing waits for (the device's own
// accepted change coming back with the server's stamps); a newer one still
// lands on a row without local edits.
TEST_F(PullTest, AVersionBelowTheRowsRevisionIsSkippedAndOneAtItLandsOnlyWhenNothingWaits) {
    for (const std::string state : {"synced", "conflict", "failed", "pendingUpload"}) {
        const std::string id = "cust-" + state;
        insertCustomer(id, state, "Nieuwste BV", 5);
        if (state == "pendingUpload") store->enqueue(pushChange("k-" + state, id));
        apply({pullChange(T::customer, id, customerPayload(id, "Eerste BV"), 1),
               pullChange(T::customer, id, customerPayload(id, "Zelfde BV"), 5)});
        auto kept = row("SELECT company_name, revision, sync_state FROM customer WHERE id = ?", {id});
        EXPECT_EQ(kept->get<std::string>("company_name"), state == "synced" ? "Zelfde BV" : "Nieuwste BV") << state;
        EXPECT_EQ(kept->get<std::int64_t>("revision"), 5) << state;
        EXPECT_EQ(kept->get<std::string>("sync_state"), state) << state;
    }
    apply({pullChange(T::customer, "cust-synced", customerPayload("cust-synced", "Volgende BV"), 6)});
    EXPECT_EQ(value<std::string>("SELECT company_name FROM customer WHERE id = 'cust-synced'"), "Volgende BV");
    EXPECT_EQ(value<std::int64_t>("SELECT revision FROM customer WHERE id = 'cust-synced'"), 6);
}

// A record deleted on the server stays deleted when its older versions come
// again, on an editable and a server-owned table; made again at a later
// revision, it comes back.
TEST_F(PullTest, ADeletedRecordDoesNotComeBackWithItsOlderVersions) {
    const JSONValue::Object settings{{"id", JSONValue("os-1")}, {"organizationId", JSONValue("org-1")},
                                     {"orgName", JSONValue("Studio")}};
    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Weg BV"), 1),
           pullChange(T::orgSettings, "os-1", settings, 1),
           pullChange(T::customer, "cust-1", {}, 2, SyncOperation::delete_),
           pullChange(T::orgSettings, "os-1", {}, 2, SyncOperation::delete_)});
    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Weg BV"), 1),
           pullChange(T::orgSettings, "os-1", settings, 1)});
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM org_settings"), 0);

    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Terug BV"), 3)});
    EXPECT_EQ(value<std::string>("SELECT company_name FROM customer WHERE id = 'cust-1'"), "Terug BV");
    // An older deletion coming again leaves the record made since.
    apply({pullChange(T::customer, "cust-1", {}, 2, SyncOperation::delete_)});
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 1);
}

// Two newer versions in one page of a row whose edit waits in the outbox: the
// first marks the row as a conflict, and the second finds it a conflict with
// its edit still queued, so it keeps the local values too. A conflict whose
// refused change is only kept beside it (nothing queued) takes the version.
TEST_F(PullTest, ARowWhoseEditWaitsKeepsItsValuesOverTwoChangesOfOnePage) {
    insertCustomer("cust-1", "pendingUpload", "Lokaal BV", 3);
    store->enqueue(pushChange("k-1", "cust-1"));
    insertCustomer("cust-2", "conflict", "Lokaal BV", 3);
    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Server een"), 8),
           pullChange(T::customer, "cust-1", customerPayload("cust-1", "Server twee"), 9),
           pullChange(T::customer, "cust-2", customerPayload("cust-2", "Server twee"), 9)});
    auto waiting = row("SELECT company_name, revision, sync_state FROM customer WHERE id = 'cust-1'");
    EXPECT_EQ(waiting->get<std::string>("company_name"), "Lokaal BV");
    EXPECT_EQ(waiting->get<std::int64_t>("revision"), 3);
    EXPECT_EQ(waiting->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(value<std::string>("SELECT company_name FROM customer WHERE id = 'cust-2'"), "Server twee");
    // The version passed over is remembered with the cursor its page began at.
    auto passed = row("SELECT server_revision, from_cursor FROM passed_server_version WHERE entity_id = 'cust-1'");
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->get<std::int64_t>("server_revision"), 9);
    EXPECT_EQ(passed->get<std::optional<std::string>>("from_cursor"), std::nullopt);
}

TEST_F(PullTest, ServerOwnedRowsAreOverwrittenWhateverTheirState) {
    exec("INSERT INTO org_settings (id, organization_id, org_name, sync_state) VALUES ('os-1', 'org-1', 'Oud', "
         "'pendingUpload')");
    apply({pullChange(T::orgSettings, "os-1",
                      {{"id", JSONValue("os-1")}, {"organizationId", JSONValue("org-1")}, {"orgName", JSONValue("Nieuw")}},
                      3)});
    auto settings = row("SELECT org_name, sync_state, revision FROM org_settings");
    EXPECT_EQ(settings->get<std::string>("org_name"), "Nieuw");
    EXPECT_EQ(settings->get<std::string>("sync_state"), "synced");
    EXPECT_EQ(settings->get<std::int64_t>("revision"), 3);
}

// A pulled delete removes a row nothing waits for; a row whose edit waits
// stays, with the edit kept as one of a record deleted elsewhere: the record
// shows as a conflict and the user chooses.
TEST_F(PullTest, DeleteRemovesTheRowUnlessAnEditOfItWaits) {
    insertCustomer("cust-1", "synced");
    insertCustomer("cust-2", "pendingUpload", "Lokaal BV", 3);
    store->enqueue(pushChange("k-2", "cust-2"));
    apply({pullChange(T::customer, "cust-1", {}, 5, SyncOperation::delete_),
           pullChange(T::customer, "cust-2", {}, 5, SyncOperation::delete_),
           pullChange(T::customer, "nobody", {}, 5, SyncOperation::delete_)});
    EXPECT_FALSE(row("SELECT 1 FROM customer WHERE id = 'cust-1'"));
    auto kept = row("SELECT company_name, sync_state, last_sync_error FROM customer WHERE id = 'cust-2'");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get<std::string>("company_name"), "Lokaal BV");
    EXPECT_EQ(kept->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(kept->get<std::string>("last_sync_error"), RefusedChangeRepository::kDeletedElsewhereMessage);
    EXPECT_EQ(value<std::string>("SELECT idempotency_key FROM refused_change WHERE entity_id = 'cust-2'"), "k-2");
    EXPECT_EQ(store->pendingChangeCount(), 0);
    EXPECT_EQ(store->conflictCount(), 1);
    EXPECT_EQ(store->currentCursor(), "cursor-2");
}

// A deletion that comes back for a row this device deleted itself (its own
// change, or the same one made elsewhere) leaves the tombstone: it is how the
// device still knows the row was deleted here. A conflict over it is settled.
TEST_F(PullTest, ADeleteOfARowDeletedHereKeepsItsTombstone) {
    insertCustomer("cust-1", "synced");
    insertCustomer("cust-2", "synced");
    insertCustomer("cust-3", "synced");
    exec("UPDATE customer SET deleted_at = '2026-11-02T09:00:00.000Z', local_modified_at = '2026-11-02T09:00:00.000Z' "
         "WHERE id IN ('cust-1', 'cust-2')");
    exec("UPDATE customer SET sync_state = 'conflict' WHERE id = 'cust-2'");
    apply({pullChange(T::customer, "cust-1", {}, 5, SyncOperation::delete_),
           pullChange(T::customer, "cust-2", {}, 5, SyncOperation::delete_),
           pullChange(T::customer, "cust-3", {}, 5, SyncOperation::delete_)});
    EXPECT_EQ(value<std::string>("SELECT group_concat(id || ':' || sync_state) FROM customer ORDER BY id"),
              "cust-1:synced,cust-2:synced");
    // A settled tombstone holds the server's revision of the deletion, as any synced row does.
    EXPECT_EQ(value<std::string>("SELECT group_concat(id || ':' || revision) FROM customer ORDER BY id"),
              "cust-1:5,cust-2:5");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer WHERE deleted_at IS NULL"), 0);
}

TEST_F(PullTest, NullForANotNullColumnKeepsTheValueOrTakesTheDefault) {
    insertCustomer("cust-1", "synced", "Bestaand BV");
    exec("UPDATE customer SET archived = 1");
    auto existing = customerPayload("cust-1", "x");
    existing["companyName"] = JSONValue();
    existing["archived"] = JSONValue();
    auto fresh = customerPayload("cust-2", "Nieuw BV");
    fresh["archived"] = JSONValue();
    apply({pullChange(T::customer, "cust-1", existing, 4), pullChange(T::customer, "cust-2", fresh, 4)});

    auto kept = row("SELECT company_name, archived, revision FROM customer WHERE id = 'cust-1'");
    EXPECT_EQ(kept->get<std::string>("company_name"), "Bestaand BV");
    EXPECT_EQ(kept->get<std::int64_t>("archived"), 1);
    EXPECT_EQ(kept->get<std::int64_t>("revision"), 4);
    EXPECT_EQ(value<std::int64_t>("SELECT archived FROM customer WHERE id = 'cust-2'"), 0);
}

TEST_F(PullTest, OneBadChangeIsSkippedAndTheRestOfThePageCommits) {
    ScopedLogCapture log;
    insertContact("cp-1", "synced");
    auto withoutContactId = contactPayload("cp-1");
    withoutContactId.erase("contactId");
    auto wrongId = customerPayload("other-customer", "Kaper BV");
    auto noId = customerPayload("x", "Zonder id");
    noId.erase("id");
    auto nullName = contactPayload("cp-new");
    nullName["name"] = JSONValue();

    apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Eerst BV")),
           pullChange(T::contact, "cp-1", withoutContactId),          // lacks a NOT NULL column
           pullChange(T::customer, "cust-victim", wrongId),           // payload id differs
           pullChange(T::customer, "cust-3", noId),                   // no id at all
           pullChange(T::contact, "cp-new", nullName),                // new row, required value null
           pullChange(T::customer, "cust-4", JSONValue::Object{}),    // nothing a new row needs
           pullChange(T::customer, "cust-5", customerPayload("cust-5", "Laatst BV"))},
          "cursor-after");

    EXPECT_EQ(store->currentCursor(), "cursor-after");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 2);
    EXPECT_EQ(value<std::string>("SELECT company_name FROM customer WHERE id = 'cust-5'"), "Laatst BV");
    EXPECT_EQ(value<std::string>("SELECT name FROM contact_person WHERE id = 'cp-1'"), "Anna");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM contact_person"), 1);

    const auto lines = log.messages(LogCategory::sync);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("contact cp-1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("customer cust-victim"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("differs"), std::string::npos) << lines[1];
    for (const auto& line : lines) EXPECT_EQ(line.find("Kaper"), std::string::npos) << "payload logged";
}

// A page with a failing change is applied again change by change: what the
// first attempt did (a conflict mark, rows written before the failure) lands
// once, as if the page had been applied change by change from the start.
TEST_F(PullTest, PageRetriedAfterAFailureLandsOnce) {
    ScopedLogCapture log;
    insertCustomer("cust-local", "pendingUpload", "Lokaal BV", 3);
    store->enqueue(pushChange("k-local", "cust-local"));
    insertContact("cp-1", "synced");
    auto withoutContactId = contactPayload("cp-1");
    withoutContactId.erase("contactId");
    apply({pullChange(T::customer, "cust-local", customerPayload("cust-local", "Server BV"), 9),
           pullChange(T::customer, "cust-1", customerPayload("cust-1", "Eerst BV")),
           pullChange(T::contact, "cp-1", withoutContactId),
           pullChange(T::customer, "cust-2", customerPayload("cust-2", "Daarna BV"))},
          "cursor-after");

    auto kept = row("SELECT company_name, revision, sync_state FROM customer WHERE id = 'cust-local'");
    EXPECT_EQ(kept->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(kept->get<std::string>("company_name"), "Lokaal BV");
    EXPECT_EQ(kept->get<std::int64_t>("revision"), 3);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer WHERE sync_state = 'synced'"), 2);
    EXPECT_EQ(value<std::string>("SELECT name FROM contact_person WHERE id = 'cp-1'"), "Anna");
    EXPECT_EQ(store->currentCursor(), "cursor-after");
    EXPECT_EQ(log.messages(LogCategory::sync).size(), 1u);
}

TEST_F(PullTest, PayloadThatIsNoObjectIsSkipped) {
    std::vector<PullChange> page;
    for (const JSONValue& payload :
         {JSONValue(JSONValue::Array{JSONValue("id")}), JSONValue("cust-1"), JSONValue(12), JSONValue()}) {
        page.push_back(PullChange{T::customer, "cust-1", SyncOperation::update, 3, "", payload});
    }
    page.push_back(pullChange(T::customer, "cust-2", customerPayload("cust-2", "Wel BV")));
    apply(page);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 1);
    EXPECT_EQ(store->currentCursor(), "cursor-2");
}

TEST_F(PullTest, EmptyPageCreatesTheCursorRow) {
    EXPECT_EQ(store->currentCursor(), std::nullopt);
    apply({}, "c-1");
    auto cursor = row("SELECT * FROM sync_cursor");
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->get<std::int64_t>("id"), 1);
    EXPECT_EQ(cursor->get<std::string>("device_id"), "");
    EXPECT_EQ(cursor->get<std::string>("cursor_token"), "c-1");
    EXPECT_EQ(cursor->get<std::string>("last_pulled_at"), "2026-03-01T09:15:00Z");

    exec("UPDATE sync_cursor SET covered_entity_types = 'customer', last_successful_sync_at = 'x'");
    clock.advance(std::chrono::seconds(61));
    apply({}, "c-2");
    cursor = row("SELECT * FROM sync_cursor");
    EXPECT_EQ(cursor->get<std::string>("cursor_token"), "c-2");
    EXPECT_EQ(cursor->get<std::string>("last_pulled_at"), "2026-03-01T09:16:01Z");
    EXPECT_EQ(cursor->get<std::string>("covered_entity_types"), "customer");
    EXPECT_EQ(cursor->get<std::string>("last_successful_sync_at"), "x");
}

TEST_F(PullTest, AFailureOfTheDatabaseItselfRollsBackThePage) {
    apply({}, "c-old");
    exec("CREATE TRIGGER refuse_cursor BEFORE UPDATE ON sync_cursor BEGIN SELECT RAISE(ABORT, 'schijf vol'); END");
    // Only a change's own failure is skipped; the cursor statement failing
    // fails the page as a whole, changes included.
    EXPECT_THROW(apply({pullChange(T::customer, "cust-1", customerPayload("cust-1", "Nieuw BV"))}, "c-new"),
                 DatabaseError);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 0);
    EXPECT_EQ(store->currentCursor(), "c-old");
}

// Several pages in one write land as the pages one after the other would:
// later pages win over earlier ones, a bad change of any page is skipped
// (the pages applied again change by change), and the last page's cursor is
// stored. A failure of the write itself leaves none of them.
TEST_F(PullTest, SeveralPagesInOneWriteLandAsThePagesOneAfterTheOther) {
    ScopedLogCapture log;
    auto wrongId = customerPayload("other-customer", "Kaper BV");
    const std::vector<PullResponse> pages{
        {"c-1", "", true,
         {pullChange(T::customer, "cust-1", customerPayload("cust-1", "Eerst BV"), 2),
          pullChange(T::customer, "cust-2", customerPayload("cust-2", "Twee BV"), 2)}},
        {"c-2", "", true,
         {pullChange(T::customer, "cust-1", customerPayload("cust-1", "Later BV"), 3),
          pullChange(T::customer, "cust-victim", wrongId)}},
        {"c-3", "", true, {pullChange(T::customer, "cust-2", customerPayload("cust-2", "Twee BV"), 2, SyncOperation::delete_)}},
    };

    store->applyPulledPages(pages);

    EXPECT_EQ(store->currentCursor(), "c-3");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 1);
    EXPECT_EQ(value<std::string>("SELECT company_name FROM customer WHERE id = 'cust-1'"), "Later BV");
    EXPECT_EQ(value<std::int64_t>("SELECT revision FROM customer WHERE id = 'cust-1'"), 3);
    ASSERT_EQ(log.messages(LogCategory::sync).size(), 1u);
    EXPECT_NE(log.messages(LogCategory::sync)[0].find("cust-victim"), std::string::npos);

    // The write fails at the last page's cursor: the page before it goes too.
    exec("CREATE TRIGGER refuse_cursor BEFORE UPDATE ON sync_cursor WHEN NEW.cursor_token = 'c-5' BEGIN SELECT "
         "RAISE(ABORT, 'schijf vol'); END");
    EXPECT_THROW(store->applyPulledPages({{"c-4", "", true, {pullChange(T::customer, "cust-4", customerPayload("cust-4", "Vier BV"))}},
                                          {"c-5", "", true, {pullChange(T::customer, "cust-5", customerPayload("cust-5", "Vijf BV"))}}}),
                 DatabaseError);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM customer"), 1);
    EXPECT_EQ(store->currentCursor(), "c-3");
}

}  // namespace
}  // namespace brevanto::testing
