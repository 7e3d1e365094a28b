/*
 * Gives repository tests a real database to act on and a way to look at what a write left in it. A
 * test derived from the fixture acts through the two repositories, which share one database and
 * one clock, then reads rows back with stored or value and queued changes with outbox. Seeding
 * goes by plain SQL past the repositories, so it queues nothing and can set up states such as a
 * conflict or a given revision. The clock stands at one moment until a test moves it, which makes
 * timestamps exact values to compare with.
 */
#pragma once
// A migrated database file in a temporary folder, a clock that stands still,
// the invoice and customer repositories over them, and helpers to seed rows
// and read back the outbox.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "PersistenceTestSupport.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto::testing {

// The parse result is dereferenced unchecked, so the text must be one that parseMoment accepts,
// such as "2025-01-14T23:30:00.000Z".
inline TimePoint moment(const char* text) { return *parseMoment(text); }

// One outbox row as stored.
struct OutboxRow {
    std::string entityType;
    std::string entityId;
    std::string operation;
    std::int64_t clientRevision = 0;
    std::optional<std::int64_t> baseServerRevision;
    // Empty when the column is NULL, as for a create or a delete; that differs from a list without
    // names.
    std::optional<std::vector<std::string>> changedFields;
    JSONValue payload;
    std::string clientTimestamp;
    std::string idempotencyKey;
};

class RepositoryTest : public ::testing::Test {
protected:
    RepositoryTest()
        : clock(moment("2025-03-14T09:26:53.589Z")),
          database(AppDatabase::openOnDisk(folder.file("brevanto.sqlite"))),
          invoices(database, clock),
          customers(database, clock) {}

    std::int64_t exec(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    template <typename T>
    std::optional<T> value(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<T>(sql, arguments); });
    }
    // The table name comes from the record type and is joined into the text, since SQL cannot bind
    // a table name; the id is bound. Nothing filters on deleted_at, so tombstones are returned
    // too.
    template <typename R>
    std::optional<R> stored(const std::string& id) {
        return database.read([&](DatabaseConnection& db) {
            return db.fetchRecord<R>("SELECT * FROM " + std::string(R::databaseTableName) + " WHERE id = ?", {id});
        });
    }

    // Every outbox row in the order it was queued.
    std::vector<OutboxRow> outbox() {
        return database.read([](DatabaseConnection& db) {
            std::vector<OutboxRow> rows;
            for (const Row& row : db.fetchAll(
                     "SELECT entity_type, entity_id, operation, client_revision, base_server_revision, "
                     "changed_fields, payload, client_timestamp, idempotency_key FROM outbox_change ORDER BY rowid")) {
                OutboxRow out;
                out.entityType = row.get<std::string>("entity_type");
                out.entityId = row.get<std::string>("entity_id");
                out.operation = row.get<std::string>("operation");
                out.clientRevision = row.get<std::int64_t>("client_revision");
                out.baseServerRevision = row.get<std::optional<std::int64_t>>("base_server_revision");
                // NULL leaves the field empty. Otherwise the text has to be a JSON array of
                // strings, such as ["dueDate","status"], because the array and its elements are
                // dereferenced unchecked.
                if (auto names = row.get<std::optional<std::string>>("changed_fields")) {
                    const JSONValue parsed = JSONValue::parse(*names);
                    std::vector<std::string> list;
                    for (const auto& name : *parsed.arrayValue()) list.push_back(*name.stringValue());
                    out.changedFields = list;
                }
                out.payload = JSONValue::parse(row.get<std::string>("payload"));
                out.clientTimestamp = row.get<std::string>("client_timestamp");
                out.idempotencyKey = row.get<std::string>("idempotency_key");
                rows.push_back(std::move(out));
            }
            return rows;
        });
    }
    // COUNT(*) gives one row even for an empty table, so the dereference has a value.
    std::size_t outboxCount() { return static_cast<std::size_t>(*value<std::int64_t>("SELECT COUNT(*) FROM outbox_change")); }

    void insertCustomer(const std::string& id, const std::string& companyName,
                        const std::optional<std::string>& city = std::nullopt, bool archived = false,
                        const std::optional<std::string>& deletedAt = std::nullopt,
                        const std::string& syncState = "synced", std::int64_t revision = 3) {
        // The bound values follow the question marks, where revision comes before sync_state
        // although the parameters have them the other way round.
        exec("INSERT INTO customer (id, organization_id, company_name, city, archived, deleted_at, created_at, "
             "updated_at, revision, sync_state) VALUES (?, 'org-1', ?, ?, ?, ?, '2025-01-01T00:00:00.000Z', "
             "'2025-01-01T00:00:00.000Z', ?, ?)",
             {id, companyName, city, archived, deletedAt, revision, syncState});
    }

    // The defaults let a test name just the members it cares about, as in {.id = "inv-1",
    // .revision = 7}; designated initialisers have to keep the order of declaration.
    struct InvoiceSeed {
        std::string id{};
        std::string status = "draft";
        std::string issueDate = "2025-03-01";
        std::optional<std::string> dueDate{};
        std::optional<std::string> customerId{};
        std::optional<std::string> invoiceNumber{};
        std::optional<std::string> referenceNumber{};
        std::optional<std::string> projectDescription{};
        std::optional<std::string> deletedAt{};
        std::string createdAt = "2025-03-01T10:00:00.000Z";
        std::string vatTreatment = "nl_21";
        std::string syncState = "synced";
        std::int64_t revision = 3;
        std::int64_t totalCents = 12100;  // a credit note's is negative
    };
    void insertInvoice(const InvoiceSeed& s) {
        // createdAt is bound twice, for created_at and updated_at. Subtotal and VAT are not
        // seeded, so the total need not agree with them until the totals are recalculated.
        exec("INSERT INTO draft_invoice (id, organization_id, customer_id, invoice_number, status, issue_date, "
             "due_date, reference_number, project_description, vat_treatment, deleted_at, created_at, updated_at, "
             "revision, sync_state, total_cents) VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {s.id, s.customerId, s.invoiceNumber, s.status, s.issueDate, s.dueDate, s.referenceNumber,
              s.projectDescription, s.vatTreatment, s.deletedAt, s.createdAt, s.createdAt, s.revision, s.syncState,
              s.totalCents});
    }

    // Members are built in this order and destroyed in reverse: the folder has to exist before the
    // database file is opened in it, and the repositories go before the database and clock they
    // were built over.
    TemporaryFolder folder;
    ManualClock clock;
    AppDatabase database;
    InvoiceRepository invoices;
    CustomerRepository customers;
};

// The ids of a list (a vector or a shared list), in order.
template <typename Items>
std::vector<std::string> idsOf(const Items& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// An empty list gives an object without members, which is the payload of a delete.
inline JSONValue object(JSONValue::Object members) { return JSONValue(std::move(members)); }

}  // namespace brevanto::testing
