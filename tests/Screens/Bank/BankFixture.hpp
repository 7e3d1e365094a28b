/*
 * Gives the bank tests a real on-disk database in a temporary folder and a real HTTP client aimed
 * at a local server, and fakes just the sync side. SetUp stores issued tokens, creates the client
 * and wraps it with the database in a TestBankEnvironment, whose value() yields the bundle of
 * callbacks that a screen or model takes. Rows seeded through the fixture are the ones those
 * repositories read. A status change runs from setStatus straight into the registered callbacks,
 * on the caller's stack. Those callbacks point back into the environment object, so it has to
 * outlive whatever uses the bundle.
 */
#pragma once
// The bank screens on a temporary database and the stand-in server: an
// environment whose displayed sync status the test sets, that counts the
// sync-now requests, and helpers to seed bank rows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

// SetUp issues the tokens and creates the client under this same id, so both sides agree on the
// device.
inline constexpr const char* kBankDevice = "5f0c7a1e-2b3d-4e5f-9a8b-7c6d5e4f3a2b";

// The test's side of the bank environment: the displayed sync status it
// sets and the sync-now requests it counts.
class TestBankEnvironment {
public:
    TestBankEnvironment(AppDatabase database, std::shared_ptr<SyncAPIClient> client)
        : database_(std::move(database)), client_(std::move(client)) {}

    // The repository and client callbacks hold their own copies of the handles, while the status
    // and sync-now ones capture `this`. Calling it again gives another bundle that shares the same
    // status, listeners and counter.
    BankEnvironment value() {
        BankEnvironment made;
        made.bank = [database = database_]() -> std::optional<BankRepository> { return BankRepository(database); };
        made.invoices = [database = database_]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database); };
        made.customers = [database = database_]() -> std::optional<CustomerRepository> {
            return CustomerRepository(database);
        };
        made.mirabo = [database = database_]() -> std::optional<MiraboRepository> { return MiraboRepository(database); };
        made.client = [client = client_]() -> std::shared_ptr<const SyncAPIClient> { return client; };
        // A null engine: the bank code under test gets its sync signals from the status callbacks
        // and syncNow below.
        made.syncEngine = [] { return std::shared_ptr<SyncEngine>(); };
        made.syncStatus = [this] { return status_; };
        made.onSyncStatusChanged = [this](QObject* owner, BankEnvironment::StatusChange changed) {
            listeners_.push_back({owner, std::move(changed)});
        };
        // Completes at once, inside the call, without running a pass. A test that needs the
        // effects of a pass has to write the rows and set the status itself.
        made.syncNow = [this](std::function<void()> done) {
            ++syncNowCount;
            if (done) done();
        };
        return made;
    }

    // The new status is stored before the listeners run, so one that asks syncStatus() from its
    // callback already gets the new value. A callback must not register another listener, because
    // that would grow the vector while it is being walked.
    void setStatus(SyncDisplayStatus status) {
        const SyncDisplayStatus previous = status_;
        status_ = std::move(status);
        for (const auto& [owner, changed] : listeners_)
            if (owner) changed(previous, status_);
    }

    int syncNowCount = 0;

private:
    AppDatabase database_;
    std::shared_ptr<SyncAPIClient> client_;
    SyncDisplayStatus status_ = SyncDisplayStatus::synced();
    // QPointer turns null when its owner is destroyed, which lets setStatus skip listeners of
    // screens that a test has closed. Their entries stay in the list.
    std::vector<std::pair<QPointer<QObject>, BankEnvironment::StatusChange>> listeners_;
};

class BankTest : public ui::test::ScreenTest {
protected:
    // Declared before `database`, whose initializer needs the folder's path. Destruction runs the
    // other way round, so the database member goes before its folder is removed.
    QTemporaryDir folder;
    StandInServer server;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::unique_ptr<TestBankEnvironment> environment;

    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kBankDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        auto client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kBankDevice,
                                                      std::make_shared<CurlHTTPTransport>());
        environment = std::make_unique<TestBankEnvironment>(database, client);
    }

    // The environment the bank screens and models take.
    BankEnvironment bankEnvironment() { return environment->value(); }

    void exec(const std::string& sql, const StatementArguments& arguments = {}) {
        database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }

    // Defaults give a valid row once `id` is set; 12345 cents is 123.45. `createdAt` fills both
    // created_at and updated_at.
    struct Transaction {
        std::string id;
        std::string date = "2025-03-04T10:15:00Z";
        std::int64_t cents = 12345;
        std::optional<std::string> direction;
        std::optional<std::string> counterpartyName;
        std::optional<std::string> description;
        std::optional<std::string> matchedInvoiceId;
        std::optional<std::string> matchedIncomingInvoiceId;
        std::optional<std::string> category;
        std::optional<std::string> counterpartyIban;
        std::optional<std::string> matchConfidence;
        std::string createdAt = "2025-03-04T10:15:00Z";
    };
    void insert(const Transaction& t) {
        exec(
            "INSERT INTO bank_transaction (id, organization_id, transaction_date, amount_cents, direction, "
            "counterparty_name, description, matched_invoice_id, matched_incoming_invoice_id, category, "
            "counterparty_iban, match_confidence, created_at, updated_at) "
            "VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {t.id, t.date, t.cents, t.direction, t.counterpartyName, t.description, t.matchedInvoiceId,
             t.matchedIncomingInvoiceId, t.category, t.counterpartyIban, t.matchConfidence, t.createdAt, t.createdAt});
    }
    // `count` rows "t-<n>", newest first by n; `firstIndex` continues numbering.
    void insertMany(int count, int firstIndex = 0) {
        // The whole batch goes through one write call instead of one per row.
        database.write([&](DatabaseConnection& db) {
            for (int n = firstIndex; n < firstIndex + count; ++n) {
                char date[32];
                // Treats a year as 12 months of 28 days (336 rows), so each date exists and a
                // higher n is a later day. For n = 200 this gives 2000-08-05, for n = 1049 it
                // gives 2003-02-14.
                std::snprintf(date, sizeof date, "%04d-%02d-%02dT08:00:00Z", 2000 + n / 336, 1 + (n / 28) % 12, 1 + n % 28);
                db.execute(
                    "INSERT INTO bank_transaction (id, organization_id, transaction_date, amount_cents, "
                    "counterparty_name, created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, ?)",
                    {"t-" + std::to_string(n), std::string(date), std::int64_t{100 + n},
                     "Partij " + std::to_string(n), std::string(date), std::string(date)});
            }
            return 0;
        });
    }

};

}  // namespace brevanto::testing
