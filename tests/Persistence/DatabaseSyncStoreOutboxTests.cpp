// The outbox: queueing inside a caller's write, batches in queue order, removal
// and failure bookkeeping.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "DatabaseSyncStoreTestsSupport.hpp"
#include "Persistence/DatabaseError.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;

// Drives the outbox_change table through its two writers, enqueueOutboxChange on a caller's
// connection and store->enqueue, and reads it back through pendingChanges or plain SQL. The SQL
// serves two ends: it shows columns a PushChange does not carry, such as attempts and created_at,
// and it plants contents the writers would not produce. Both writers take created_at from the
// fixture's clock, which stands still until a test advances it, so a test decides whether rows
// share a stamp. Reading is not passive: pendingChanges moves a row it cannot read into
// set_aside_change, so a test that needs such a row as stored must fetch it first.
class OutboxTest : public SyncStoreTest {
protected:
    // Opens the write that enqueueOutboxChange insists on; called without a transaction it throws
    // std::logic_error.
    void enqueueInWrite(const PushChange& change) {
        database.write([&](DatabaseConnection& db) { enqueueOutboxChange(change, db, clock); });
    }
    // The default limit lies above the 250 rows that the largest test queues, so a call without an
    // argument returns every sendable key in batch order.
    std::vector<std::string> pendingKeys(std::int64_t limit = 1000) {
        std::vector<std::string> keys;
        for (const auto& change : store->pendingChanges(limit)) keys.push_back(change.idempotencyKey);
        return keys;
    }
};

// Whole but for what no editor of the record writes: the push sends what the
// resend of a set-aside file's changes sends (outboxChangeOf).
TEST_F(OutboxTest, QueuedChangeReadsBackWithTheFieldsItsEditorsWrite) {
    PushChange change = pushChange("k-1", "cust-1", SyncEntityType::invoiceLine, SyncOperation::create);
    change.baseServerRevision.reset();
    change.clientRevision = 1;
    // companyName is no field of an invoice line, so the list must come back as description alone.
    change.changedFields = std::vector<std::string>{"description", "companyName"};
    // Three of the five keys survive the read. The null override is one of them: an explicit null
    // is a value to send, not an absent key, while organizationId and tags are dropped.
    change.payload = JSONValue(JSONValue::Object{{"description", JSONValue("Uren")},
                                                 {"quantityHundredths", JSONValue(150)},
                                                 {"vatTreatmentOverride", JSONValue()},
                                                 {"organizationId", JSONValue("org-2")},
                                                 {"tags", JSONValue(JSONValue::Array{JSONValue(true)})}});
    enqueueInWrite(change);

    // The limit is far above the one queued row, so the size check also shows that the extra
    // fields do not get the whole change set aside.
    const auto batch = store->pendingChanges(200);
    ASSERT_EQ(batch.size(), 1u);
    const PushChange& read = batch[0];
    EXPECT_EQ(read.entityType, SyncEntityType::invoiceLine);
    EXPECT_EQ(read.entityId, "cust-1");
    EXPECT_EQ(read.operation, SyncOperation::create);
    EXPECT_EQ(read.clientRevision, 1);
    EXPECT_EQ(read.baseServerRevision, std::nullopt);
    EXPECT_EQ(read.changedFields, std::optional(std::vector<std::string>{"description"}));
    EXPECT_EQ(read.payload, JSONValue(JSONValue::Object{{"description", JSONValue("Uren")},
                                                        {"quantityHundredths", JSONValue(150)},
                                                        {"vatTreatmentOverride", JSONValue()}}));
    EXPECT_EQ(read.clientTimestamp, change.clientTimestamp);
    EXPECT_EQ(read.idempotencyKey, "k-1");

    // Read with SQL because these columns belong to the queue's own bookkeeping. A fresh row
    // starts at zero attempts with a NULL error, not an empty text.
    auto stored = row("SELECT entity_type, operation, attempts, last_error, created_at FROM outbox_change");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get<std::string>("entity_type"), "invoiceLine");
    EXPECT_EQ(stored->get<std::string>("operation"), "create");
    EXPECT_EQ(stored->get<std::int64_t>("attempts"), 0);
    EXPECT_TRUE(stored->find("last_error")->isNull());
    EXPECT_EQ(stored->get<std::string>("created_at"), "2026-03-01T09:15:00.123Z");
}

TEST_F(OutboxTest, BothWritersStampCreatedAtWithMilliseconds) {
    // One row goes through the free function with the clock passed in, the other through the store
    // with the clock it holds. Stamps cut to whole seconds would make rows queued within one
    // second look simultaneous.
    enqueueInWrite(pushChange("k-repo", "a"));
    store->enqueue(pushChange("k-own", "b"));
    EXPECT_EQ(value<std::string>("SELECT created_at FROM outbox_change WHERE idempotency_key = 'k-repo'"),
              "2026-03-01T09:15:00.123Z");
    EXPECT_EQ(value<std::string>("SELECT created_at FROM outbox_change WHERE idempotency_key = 'k-own'"),
              "2026-03-01T09:15:00.123Z");
}

TEST_F(OutboxTest, RequeueingAKeyStartsTheRowAfresh) {
    enqueueInWrite(pushChange("k-1", "first"));
    // Gives the row one attempt and an error text first; without them the zero and the NULL below
    // would hold even if re-queueing kept the old bookkeeping.
    store->recordOutboxFailure({"k-1"}, "server error");
    // Moves the stamp from 09:15:00.123 to 09:15:05.123, so a created_at kept from the first
    // queueing would show.
    clock.advance(5s);
    enqueueInWrite(pushChange("k-1", "second"));

    // The key identifies the row: queueing it again replaces the content instead of adding a
    // second row.
    EXPECT_EQ(store->pendingChangeCount(), 1);
    auto stored = row("SELECT entity_id, attempts, last_error, created_at FROM outbox_change");
    EXPECT_EQ(stored->get<std::string>("entity_id"), "second");
    EXPECT_EQ(stored->get<std::int64_t>("attempts"), 0);
    EXPECT_TRUE(stored->find("last_error")->isNull());
    EXPECT_EQ(stored->get<std::string>("created_at"), "2026-03-01T09:15:05.123Z");
}

TEST_F(OutboxTest, BatchIsTheOldestRowsInQueueOrder) {
    // 250 rows, one millisecond apart, queued newest-key-first so that key
    // order and time order disagree.
    for (int i = 0; i < 250; ++i) {
        store->enqueue(pushChange("key-" + std::to_string(1000 - i), "c"));
        // Advancing after each row gives every row its own stamp, so this test does not lean on
        // the tie-break for equal times.
        clock.advance(1ms);
    }
    const auto keys = pendingKeys(200);
    // Stops the test here on a wrong size, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(keys.size(), 200u);
    EXPECT_EQ(keys.front(), "key-1000");
    // The last key is what tells the orders apart. Row i has key 1000 - i, so the 200th oldest, i
    // = 199, is key-801. Sorted as text the batch would also begin with key-1000, but it would end
    // with key-949.
    EXPECT_EQ(keys.back(), "key-801");
}

TEST_F(OutboxTest, ChangesQueuedInTheSameMillisecondKeepInsertionOrder) {
    // A create and its update in one millisecond: the random keys would sort
    // the update first.
    database.write([&](DatabaseConnection& db) {
        // The clock does not move during this write, so all three rows carry the same created_at
        // and only the order of insertion can separate them.
        enqueueOutboxChange(pushChange("f-create", "cust-1", SyncEntityType::customer, SyncOperation::create), db,
                            clock);
        enqueueOutboxChange(pushChange("a-update", "cust-1"), db, clock);
        enqueueOutboxChange(pushChange("0-update", "cust-1"), db, clock);
    });
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"f-create", "a-update", "0-update"}));

    // A re-queued key goes to the back of its millisecond.
    enqueueInWrite(pushChange("f-create", "cust-1", SyncEntityType::customer, SyncOperation::create));
    // The clock still has not moved, so the new row has the same stamp as the one it replaced. It
    // comes last because replacing counts as a new insertion; an update in place would have kept
    // it first.
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"a-update", "0-update", "f-create"}));
}

TEST_F(OutboxTest, ChangedFieldsColumnReadsBack) {
    // A NULL column and an empty list are different answers: NULL reads back as nullopt, "[]" as a
    // list with no names in it.
    struct Case {
        DatabaseValue stored;
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {DatabaseValue(), std::nullopt},
        {DatabaseValue("[]"), std::vector<std::string>{}},
        {DatabaseValue("[\"companyName\",\"city\"]"), std::vector<std::string>{"companyName", "city"}},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM outbox_change");
        store->enqueue(pushChange("k", "c"));
        // Written past the store so that the exact column text is under test. No WHERE is needed,
        // as the table was emptied and holds this one row.
        exec("UPDATE outbox_change SET changed_fields = ?", {c.stored});
        const auto batch = store->pendingChanges(10);
        ASSERT_EQ(batch.size(), 1u);
        EXPECT_EQ(batch[0].changedFields, c.expected);
    }
}

// A row that holds no change of an editable record is never sent and stops
// nothing: it is set aside as it was stored, its record takes the server's
// version again, and the batch is the rest, as full as the outbox allows.
TEST_F(OutboxTest, AnUnreadableRowIsSetAsideWithItsContentAndTheRestGoesOut) {
    // One column of a valid row is overwritten per case, and reason is the exact text
    // setAsideChanges must report for it.
    struct Case {
        const char* column;
        DatabaseValue stored;
        const char* reason;
    };
    // Each case fails at its own step. "Customer" differs from the stored name only in its
    // capital, so names are matched by case; "[1]" is valid JSON and a list, but its element is no
    // text.
    const std::vector<Case> cases = {
        {"payload", DatabaseValue("{not json"), "payload is no JSON"},
        {"payload", DatabaseValue("[1, 2]"), "payload is no object"},
        {"entity_type", DatabaseValue("Customer"), "no change of an editable record"},
        {"entity_type", DatabaseValue("invoicePayment"), "no change of an editable record"},
        {"operation", DatabaseValue("upsert"), "unknown operation"},
        {"changed_fields", DatabaseValue("not json"), "changed_fields is no JSON"},
        {"changed_fields", DatabaseValue("[1]"), "changed_fields holds a non-text"},
        {"changed_fields", DatabaseValue("{\"a\":\"b\"}"), "changed_fields is no list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.reason);
        // The cases reuse the same keys and ids, and a set-aside row left from the case before
        // would break the count of one below.
        for (const char* table : {"outbox_change", "set_aside_change", "customer", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        // The customer row gives the set-aside something to settle: it starts as pendingUpload and
        // must end as synced.
        insertCustomer("c-bad", "pendingUpload", "Lokaal", 3);
        store->enqueue(pushChange("k-0", "c-0"));
        clock.advance(std::chrono::milliseconds(1));
        // Queued between two good rows, so the reader has to get past it to reach k-2.
        store->enqueue(pushChange("k-bad", "c-bad"));
        clock.advance(std::chrono::milliseconds(1));
        store->enqueue(pushChange("k-2", "c-2"));
        exec(std::string("UPDATE outbox_change SET ") + c.column + " = ? WHERE idempotency_key = 'k-bad'", {c.stored});
        // Taken before the first read, because that read moves the row out of outbox_change.
        const auto stored = row("SELECT * FROM outbox_change WHERE idempotency_key = 'k-bad'");
        ASSERT_TRUE(stored);

        // With a limit of 2 the bad row would use up a place if the limit were applied before it
        // was set aside, and the batch would be k-0 alone.
        EXPECT_EQ(pendingKeys(2), (std::vector<std::string>{"k-0", "k-2"}));
        EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"k-0", "k-2"}));
        const auto aside = row("SELECT idempotency_key, entity_type, entity_id, operation, client_revision, "
                               "base_server_revision, changed_fields, payload, client_timestamp, created_at "
                               "FROM set_aside_change");
        ASSERT_TRUE(aside);
        // Columns are matched by name, and the overwritten one is among them, so the broken text
        // itself must have been kept unchanged.
        for (std::size_t i = 0; i < aside->size(); ++i)
            EXPECT_EQ((*aside)[i], *stored->find(aside->columnName(i))) << aside->columnName(i);
        const auto named = store->setAsideChanges();
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].entityId, "c-bad");
        EXPECT_EQ(named[0].reason, c.reason);
        // Nothing of the record waits any more: it is settled and takes the server's version.
        if (std::string(c.column) != "entity_type") {
            // The entity_type cases are left out because their stored type no longer names a
            // customer, so nothing ties the change to this row.
            EXPECT_EQ(row("SELECT sync_state FROM customer WHERE id = 'c-bad'")->get<std::string>("sync_state"), "synced");
            EXPECT_TRUE(row("SELECT 1 FROM passed_server_version WHERE entity_id = 'c-bad' AND due = 1"));
        }
    }
}

// The fields of a change an editor writes for its kind and operation go out;
// what a crafted file adds (another organisation, a field only the server or
// the sync writes) does not.
TEST_F(OutboxTest, OnlyTheFieldsAnEditorWritesArePushed) {
    struct Case {
        SyncEntityType type;
        SyncOperation operation;
        const char* payload;
        const char* pushed;
    };
    // The filter depends on the operation as well as the type: invoiceId goes out when a line is
    // created but not when it is updated, and a delete sends an empty object whatever was stored.
    const std::vector<Case> cases = {
        {SyncEntityType::customer, SyncOperation::update,
         R"({"companyName":"Nieuw","organizationId":"org-2","revision":9,"syncState":"synced"})",
         R"({"companyName":"Nieuw"})"},
        {SyncEntityType::customer, SyncOperation::create, R"({"companyName":"Nieuw","id":"x","createdAt":"t"})",
         R"({"companyName":"Nieuw"})"},
        {SyncEntityType::draftInvoice, SyncOperation::update,
         R"({"dueDate":"2026-04-01","totalCents":1,"status":"paid"})", R"({"dueDate":"2026-04-01"})"},
        {SyncEntityType::invoiceLine, SyncOperation::update, R"({"description":"Uren","invoiceId":"inv-2"})",
         R"({"description":"Uren"})"},
        {SyncEntityType::invoiceLine, SyncOperation::create, R"({"description":"Uren","invoiceId":"inv-2"})",
         R"({"description":"Uren","invoiceId":"inv-2"})"},
        {SyncEntityType::customer, SyncOperation::delete_, R"({"companyName":"Nieuw"})", R"({})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        exec("DELETE FROM outbox_change");
        PushChange change = pushChange("k", "e-1", c.type, c.operation);
        change.payload = JSONValue::parse(c.payload);
        // Without a list of changed fields, only the filtering of the payload is at work here.
        change.changedFields.reset();
        store->enqueue(change);
        const auto batch = store->pendingChanges(10);
        // Extra fields are stripped from the change; they do not get it set aside.
        ASSERT_EQ(batch.size(), 1u);
        EXPECT_EQ(batch[0].payload, JSONValue::parse(c.pushed));
    }
}

TEST_F(OutboxTest, RemoveAndRecordFailureWorkPerKeyInOneWrite) {
    store->enqueue(pushChange("k-1", "a"));
    store->enqueue(pushChange("k-2", "b"));
    store->enqueue(pushChange("k-3", "c"));

    // A key without a row is passed over, and the others in the same call are still counted. After
    // the next call k-1 stands at two attempts with the later text, and k-2 keeps the first.
    store->recordOutboxFailure({"k-1", "k-2", "missing"}, "eerste");
    store->recordOutboxFailure({"k-1"}, "tweede");
    auto first = row("SELECT attempts, last_error FROM outbox_change WHERE idempotency_key = 'k-1'");
    EXPECT_EQ(first->get<std::int64_t>("attempts"), 2);
    EXPECT_EQ(first->get<std::string>("last_error"), "tweede");
    EXPECT_EQ(value<std::string>("SELECT last_error FROM outbox_change WHERE idempotency_key = 'k-2'"), "eerste");
    EXPECT_EQ(value<std::int64_t>("SELECT attempts FROM outbox_change WHERE idempotency_key = 'k-3'"), 0);

    // The unknown key stands between two real ones, so k-3 goes only if the removal carries on
    // past it.
    store->removeOutboxChange({"k-1", "missing", "k-3"});
    EXPECT_EQ(pendingKeys(), (std::vector<std::string>{"k-2"}));
    EXPECT_EQ(store->pendingChangeCount(), 1);
}

TEST_F(OutboxTest, EmptyKeyListsTouchNoStorage) {
    EXPECT_EQ(store->pendingChangeCount(), 0);
    // Without the table any statement would fail, so only an untouched
    // database lets these calls pass.
    exec("ALTER TABLE outbox_change RENAME TO outbox_change_gone");
    EXPECT_NO_THROW(store->removeOutboxChange({}));
    EXPECT_NO_THROW(store->recordOutboxFailure({}, "fout"));
    // The counterpart to the calls above: a list with a key does reach the renamed table and
    // fails, which shows that the rename would have caught them.
    EXPECT_THROW(store->removeOutboxChange({"k"}), DatabaseError);
}

TEST_F(OutboxTest, FailedCallerWriteLeavesNoOutboxRow) {
    EXPECT_THROW(database.write([&](DatabaseConnection& db) {
        // Queued before the failing insert, so there is a row for the rollback to take away. The
        // exception leaving the callback undoes both statements together.
        enqueueOutboxChange(pushChange("k-1", "cust-1"), db, clock);
        db.execute("INSERT INTO customer (id) VALUES ('cust-1')");  // NOT NULL columns missing
    }),
                 DatabaseError);
    EXPECT_EQ(store->pendingChangeCount(), 0);
}

TEST_F(OutboxTest, WriterRefusesToRunOutsideATransactionOrWithoutJSON) {
    // exclusively hands over the connection without opening a transaction. A row queued that way
    // would commit on its own, apart from the edit it describes.
    database.writer()->exclusively([&](DatabaseConnection& db) {
        EXPECT_THROW(enqueueOutboxChange(pushChange("k-1", "c"), db, clock), std::logic_error);
    });

    PushChange unencodable = pushChange("k-2", "c");
    // JSON has no way to write infinity, so encoding the payload throws.
    unencodable.payload =
        JSONValue(JSONValue::Object{{"amount", JSONValue(std::numeric_limits<double>::infinity())}});
    EXPECT_THROW(enqueueInWrite(unencodable), JSONEncodingError);
    EXPECT_THROW(store->enqueue(unencodable), JSONEncodingError);
    // Covers all three refusals: none of them left a row behind.
    EXPECT_EQ(store->pendingChangeCount(), 0);
}

}  // namespace
}  // namespace brevanto::testing
