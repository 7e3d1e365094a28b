/*
 * Gives repository tests a fixture with its own database and a clock they move by hand. exec,
 * value and count go straight to SQL, so a test can set up or inspect a state without using the
 * repository it is testing. The insert helpers fill the required columns with fixed values and
 * leave the ones that tests vary to the caller. nextOf is for live queries, whose results arrive
 * after the write that causes them.
 */
#pragma once
// A migrated database file in a temporary folder with a clock that stands
// still, for the repository tests, and helpers to seed and read rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "PersistenceTestSupport.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto::testing::stores {

// The text must be a valid moment, because the parsed result is dereferenced without a check.
inline TimePoint moment(const char* text) { return *parseMoment(text); }

class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : clock(moment("2025-06-15T10:00:00.000Z")), database(AppDatabase::openOnDisk(folder.file("brevanto.sqlite"))) {}

    std::int64_t exec(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    // A NULL in the selected column comes back as an empty optional, which tests use to check that
    // a value is absent.
    template <typename T>
    std::optional<T> value(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<T>(sql, arguments); });
    }
    std::int64_t count(const std::string& table) {
        // COUNT(*) returns one row even for an empty table, so value_or only unwraps the result.
        // The table name is joined into the SQL because it can't be bound.
        return value<std::int64_t>("SELECT COUNT(*) FROM " + table).value_or(0);
    }

    // The three amounts are stored as given and not derived from one another, so a test that needs
    // them to add up must set all three.
    struct Invoice {
        std::string id;
        std::string status = "sent";
        std::string issueDate = "2025-06-10";
        std::optional<std::string> dueDate;
        std::int64_t subtotalCents = 0;
        std::int64_t vatCents = 0;
        std::int64_t totalCents = 0;
        std::optional<std::string> invoiceType;
        std::optional<std::string> paidAt;
        std::optional<std::string> deletedAt;
        std::optional<std::string> customerId;
        std::string updatedAt = "2025-06-10T08:00:00.000Z";
    };
    // The arguments follow the order of the question marks, not of the columns: organization, VAT
    // treatment and creation time are literals in between. The 15 columns therefore take 12
    // arguments.
    void insertInvoice(const Invoice& i) {
        exec(
            "INSERT INTO draft_invoice (id, organization_id, customer_id, status, issue_date, due_date, vat_treatment, "
            "subtotal_cents, vat_cents, total_cents, invoice_type, paid_at, deleted_at, created_at, updated_at) "
            "VALUES (?, 'org-1', ?, ?, ?, ?, 'nl_21', ?, ?, ?, ?, ?, ?, '2025-01-01T00:00:00.000Z', ?)",
            {i.id, i.customerId, i.status, i.issueDate, i.dueDate, i.subtotalCents, i.vatCents, i.totalCents,
             i.invoiceType, i.paidAt, i.deletedAt, i.updatedAt});
    }
    void insertPayment(const std::string& id, const std::string& invoiceId, std::int64_t cents) {
        exec(
            "INSERT INTO invoice_payment (id, invoice_id, organization_id, payment_date, amount_cents, created_at) "
            "VALUES (?, ?, 'org-1', '2025-06-01', ?, '2025-06-01T00:00:00.000Z')",
            {id, invoiceId, cents});
    }
    // createdAt is bound twice, so the row looks as if it was never changed after it was created.
    void insertBankTransaction(const std::string& id, const std::string& date, std::int64_t cents,
                               const std::optional<std::string>& direction,
                               const std::optional<std::string>& deletedAt = std::nullopt,
                               const std::string& createdAt = "2025-01-01T00:00:00.000Z") {
        exec(
            "INSERT INTO bank_transaction (id, organization_id, transaction_date, amount_cents, direction, deleted_at, "
            "created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?)",
            {id, date, cents, direction, deletedAt, createdAt, createdAt});
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // database file is opened in it, and the database goes before its folder.
    TemporaryFolder folder;
    ManualClock clock;
    AppDatabase database;
};

// Waits a little for a live query's next result.
template <typename Observation>
auto nextOf(Observation& observation) {
    return observation.nextFor(std::chrono::seconds(5));
}

}  // namespace brevanto::testing::stores
