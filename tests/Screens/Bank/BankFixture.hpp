#pragma once
// The bank screens on a temporary database and the stand-in server: an
// environment whose displayed sync status the test sets, that counts the
// sync-now requests, and helpers to seed bank rows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

inline constexpr const char* kBankDevice = "5f0c7a1e-2b3d-4e5f-9a8b-7c6d5e4f3a2b";

class TestBankEnvironment final : public BankEnvironment {
public:
    TestBankEnvironment(AppDatabase database, std::shared_ptr<SyncAPIClient> client)
        : database_(std::move(database)), client_(std::move(client)) {}

    std::optional<BankRepository> bank() const override { return BankRepository(database_); }
    std::optional<InvoiceRepository> invoices() const override { return InvoiceRepository(database_); }
    std::optional<CustomerRepository> customers() const override { return CustomerRepository(database_); }
    std::optional<MiraboRepository> mirabo() const override { return MiraboRepository(database_); }
    std::shared_ptr<const SyncAPIClient> apiClient() const override { return client_; }
    std::shared_ptr<SyncEngine> syncEngine() const override { return nullptr; }
    SyncDisplayStatus syncStatus() const override { return status_; }
    void syncNow(std::function<void()> done = {}) override {
        ++syncNowCount;
        if (done) done();
    }

    void setStatus(SyncDisplayStatus status) {
        const SyncDisplayStatus previous = status_;
        status_ = std::move(status);
        emit syncStatusChanged(previous, status_);
    }

    int syncNowCount = 0;

private:
    AppDatabase database_;
    std::shared_ptr<SyncAPIClient> client_;
    SyncDisplayStatus status_ = SyncDisplayStatus::synced();
};

class BankTest : public ui::test::ScreenTest {
protected:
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

    void exec(const std::string& sql, const StatementArguments& arguments = {}) {
        database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }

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
        database.write([&](DatabaseConnection& db) {
            for (int n = firstIndex; n < firstIndex + count; ++n) {
                char date[32];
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
