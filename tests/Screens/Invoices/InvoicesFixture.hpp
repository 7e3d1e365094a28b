#pragma once
// A migrated database file in a temporary folder with a clock that stands
// still (15 June 2025 in Amsterdam), rows seeded by SQL, and a wait for the
// live queries' deliveries.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "App/AppTestSupport.hpp"
#include "App/BackgroundWork.hpp"
#include "APIClient/TokenStore.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/PersistenceTestSupport.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {

// An access token whose payload is `payloadJson` (signature not checked by the client).
inline std::string accessToken(const std::string& payloadJson) {
    const auto part = [](const std::string& text) {
        return QByteArray::fromStdString(text)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    return part(R"({"alg":"HS256","typ":"JWT"})") + "." + part(payloadJson) + ".c2ln";
}

class InvoicesDatabaseTest : public ui::test::ScreenTest {
protected:
    InvoicesDatabaseTest()
        : clock(*parseMoment("2025-06-15T10:00:00.000Z")),
          database(AppDatabase::openOnDisk(folder.file("brevanto.sqlite"))) {}
    // What the test's screens left running when they went (a list's lookup of
    // its newest year, still queued on a busy machine) ends while the clock
    // and the database it reads are still there, not in the next test.
    ~InvoicesDatabaseTest() override { WorkSynchronizer::process().waitAll(); }

    std::int64_t exec(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    template <typename T>
    std::optional<T> value(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<T>(sql, arguments); });
    }

    void insertCustomer(const std::string& id, const std::string& companyName) {
        exec("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state) "
             "VALUES (?, 'org-1', ?, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', 1, 'synced')",
             {id, companyName});
    }

    struct Invoice {
        std::string id;
        std::string status = "sent";
        std::string issueDate = "2025-06-10";
        std::optional<std::string> dueDate;
        std::int64_t totalCents = 0;
        std::optional<std::string> customerId;
        std::optional<std::string> invoiceNumber;
        std::optional<std::string> localDraftNumber;
        std::string syncState = "synced";
    };
    void insertInvoice(const Invoice& i) {
        exec("INSERT INTO draft_invoice (id, organization_id, customer_id, invoice_number, local_draft_number, status, "
             "issue_date, due_date, vat_treatment, subtotal_cents, vat_cents, total_cents, created_at, updated_at, "
             "revision, sync_state) VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?, 'nl_21', ?, 0, ?, "
             "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', 1, ?)",
             {i.id, i.customerId, i.invoiceNumber, i.localDraftNumber, i.status, i.issueDate, i.dueDate, i.totalCents,
              i.totalCents, i.syncState});
    }

    TemporaryFolder folder;
    ManualClock clock;
    AppDatabase database;
};

}  // namespace brevanto::testing
