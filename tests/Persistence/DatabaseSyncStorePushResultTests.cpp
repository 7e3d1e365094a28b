// Push results on the entity rows: accepted, conflicting, and the conflict count.
#include <gtest/gtest.h>

#include "DatabaseSyncStoreTestsSupport.hpp"

namespace brevanto::testing {
namespace {

// The rows here fall into two kinds. Editable ones, such as customers, can hold a local change
// that waits for upload; bank transactions and settings belong to the server. This fixture adds a
// seed for the second kind.
class PushResultTest : public SyncStoreTest {
protected:
    void insertBankTransaction(const std::string& id, const std::string& syncState) {
        exec(
            "INSERT INTO bank_transaction (id, organization_id, transaction_date, created_at, updated_at, revision, "
            "sync_state) VALUES (?, 'org-1', '2026-01-02T00:00:00Z', 'c', 'u', 1, ?)",
            {id, syncState});
    }
};

TEST_F(PushResultTest, AcceptedEditableRowIsSyncedOnlyWhenNothingOfItIsQueued) {
    // Both customers start at revision 3 with the error 'oude fout', which insertCustomer always
    // writes, so the checks below can tell a cleared error from an untouched one.
    insertCustomer("cust-1", "localOnly");
    insertCustomer("cust-2", "pendingUpload");
    store->enqueue(pushChange("newer-edit", "cust-2"));

    store->markAccepted(SyncEntityType::customer, "cust-1", 5);
    store->markAccepted(SyncEntityType::customer, "cust-2", 6);

    auto first = row("SELECT revision, sync_state, last_sync_error FROM customer WHERE id = 'cust-1'");
    EXPECT_EQ(first->get<std::int64_t>("revision"), 5);
    EXPECT_EQ(first->get<std::string>("sync_state"), "synced");
    EXPECT_TRUE(first->find("last_sync_error")->isNull());

    // The queued edit is still to be sent, so the row takes revision 6 but keeps its pending state
    // and its old error. Marking it synced would hide the upload still to come.
    auto second = row("SELECT revision, sync_state, last_sync_error FROM customer WHERE id = 'cust-2'");
    EXPECT_EQ(second->get<std::int64_t>("revision"), 6);
    EXPECT_EQ(second->get<std::string>("sync_state"), "pendingUpload");
    EXPECT_EQ(second->get<std::string>("last_sync_error"), "oude fout");

    // A queued change of another entity type with the same id does not count.
    insertCustomer("shared-id", "pendingUpload");
    store->enqueue(pushChange("line-edit", "shared-id", SyncEntityType::invoiceLine));
    store->markAccepted(SyncEntityType::customer, "shared-id", 2);
    EXPECT_EQ(customerState("shared-id"), "synced");
}

TEST_F(PushResultTest, AcceptedServerOwnedRowIsAlwaysSynced) {
    exec("INSERT INTO org_settings (id, organization_id, sync_state) VALUES ('os-1', 'org-1', 'pendingUpload')");
    // The queue holds a change for this very row, which would keep a customer pending; here the
    // row becomes synced all the same.
    store->enqueue(pushChange("k", "os-1", SyncEntityType::orgSettings));
    store->markAccepted(SyncEntityType::orgSettings, "os-1", 9);
    auto settings = row("SELECT revision, sync_state FROM org_settings WHERE id = 'os-1'");
    EXPECT_EQ(settings->get<std::int64_t>("revision"), 9);
    EXPECT_EQ(settings->get<std::string>("sync_state"), "synced");
}

TEST_F(PushResultTest, ResultsForAMissingRowChangeNothing) {
    EXPECT_NO_THROW(store->markAccepted(SyncEntityType::invoiceLine, "nobody", 3));
    EXPECT_NO_THROW(store->markConflict(SyncEntityType::contact, "nobody", 3, std::nullopt));
    // An accepted result must not create the row it could not find.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM invoice_line"), 0);
}

TEST_F(PushResultTest, ConflictKeepsLocalValuesAndStoresTheMessage) {
    insertCustomer("cust-1", "pendingUpload", "Mijn naam", 3);
    insertCustomer("cust-2", "pendingUpload");
    // Without a message the store writes its own from the revision passed in: 12 gives 'revision
    // 12 op server'.
    store->markConflict(SyncEntityType::customer, "cust-1", 12, std::nullopt);
    store->markConflict(SyncEntityType::customer, "cust-2", 12, std::string("Klant is elders gewijzigd"));

    auto first = row("SELECT company_name, revision, sync_state, last_sync_error FROM customer WHERE id = 'cust-1'");
    EXPECT_EQ(first->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(first->get<std::string>("last_sync_error"), "revision 12 op server");
    // The 12 goes into the message only; the row's own revision stays 3.
    EXPECT_EQ(first->get<std::int64_t>("revision"), 3);
    EXPECT_EQ(first->get<std::string>("company_name"), "Mijn naam");
    EXPECT_EQ(value<std::string>("SELECT last_sync_error FROM customer WHERE id = 'cust-2'"),
              "Klant is elders gewijzigd");
}

TEST_F(PushResultTest, ConflictOnServerOwnedRowChangesNothing) {
    insertBankTransaction("bt-1", "synced");
    store->markConflict(SyncEntityType::bankTransaction, "bt-1", 4, std::string("nee"));
    EXPECT_EQ(value<std::string>("SELECT sync_state FROM bank_transaction WHERE id = 'bt-1'"), "synced");
}

TEST_F(PushResultTest, ConflictCountCoversTheEditableTablesOnly) {
    EXPECT_EQ(store->conflictCount(), 0);
    insertCustomer("cust-1", "conflict");
    insertCustomer("cust-2", "conflict");
    insertCustomer("cust-3", "pendingUpload");
    exec(
        "INSERT INTO invoice_line (id, invoice_id, description, line_mode, created_at, updated_at, sync_state, "
        "deleted_at) VALUES ('line-1', 'inv-1', 'Uren', 'fixed', 'c', 'u', 'conflict', '2026-01-01')");
    insertBankTransaction("bt-1", "conflict");
    // Two customers and the invoice line make 3. The line counts although its deleted_at is set;
    // the pending customer and the bank transaction in conflict add nothing.
    EXPECT_EQ(store->conflictCount(), 3);
}

}  // namespace
}  // namespace brevanto::testing
