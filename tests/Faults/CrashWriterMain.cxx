// The child of the crash-safety test: writes through the repositories and
// applies pulled pages on one database file until it is killed.
//
//   faults_crash_writer <database file> <seed> [<server> <access token> <refresh token>]
//   faults_crash_writer <database file> <seed> grouped|die-inside-group
//
// With a server (the stand-in on loopback), the pulled pages are real: in
// place of the made-up pages the writer runs sync passes beside its edits
// (push, then pull, the server sending the device's own changes back), each
// reported as "pass" with the status it ended in.
//
// Local edits: customers created, invoices drafted, lines added and deleted
// (each with its outbox entry and, for lines, the invoice totals). Pulled
// pages: page k (k = 1, 2, ...) holds customers "pull-<k>-<i>" and bank
// transactions "pull-bank-<k>-<i>", applied with the cursor "page-<k>". The
// pages follow on from the stored cursor, so a page is applied only after the
// page before it. "grouped" applies two or three pages in one write, as a
// first sync does; "die-inside-group" begins with such a write of two pages
// and kills itself (SIGKILL) inside it, once the first page's rows are
// written and before the second page's first row.
//
// Each write is reported on standard output as soon as it has returned, one
// line "commit <kind> <id> <value>" (tab-separated): "customer" (id, company
// name), "draft" (id, "-"), "line" (id, description), "lineDeleted" (id, "-")
// and "page" (page number, cursor). The test holds the file to every reported
// commit after each kill.
#include <sqlite3.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "CrashWriterPages.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Sync/SyncEngine.hpp"

using namespace brevanto;

namespace {

std::vector<std::string> column(DatabaseConnection& db, const std::string& sql) {
    std::vector<std::string> out;
    for (const Row& row : db.fetchAll(sql)) out.push_back(row[0].isNull() ? "" : decodeDatabaseValue<std::string>(row[0], "value", "id"));
    return out;
}

void report(const char* kind, const std::string& id, const std::string& value) {
    std::printf("commit\t%s\t%s\t%s\n", kind, id.c_str(), value.c_str());
}

void dieHere(sqlite3_context*, int, sqlite3_value**) { std::raise(SIGKILL); }

// The writer connection dies at the first row of `page`: a function of its
// own, called by a trigger that lives on that connection only.
void dieAtPage(AppDatabase& database, std::int64_t page) {
    database.write([&](DatabaseConnection& db) {
        if (sqlite3_create_function_v2(db.handle(), "die_here", 0, SQLITE_UTF8, nullptr, &dieHere, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot add die_here");
        db.execute("CREATE TEMP TRIGGER die_inside_group BEFORE INSERT ON main.customer WHEN NEW.id = '" +
                   crashWriterCustomerId(page, 0) + "' BEGIN SELECT die_here(); END");
    });
}

}  // namespace

int main(int argc, char** argv) {
    const bool grouped =
        argc == 4 && (std::strcmp(argv[3], "grouped") == 0 || std::strcmp(argv[3], "die-inside-group") == 0);
    const bool dieInsideGroup = grouped && std::strcmp(argv[3], "die-inside-group") == 0;
    if (argc != 3 && argc != 6 && !grouped) {
        std::fprintf(stderr,
                     "usage: faults_crash_writer <database file> <seed> [<server> <access> <refresh> | grouped | "
                     "die-inside-group]\n");
        return 2;
    }
    try {
        AppDatabase database = AppDatabase::openOnDisk(argv[1]);
        std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
        CustomerRepository customers(database);
        InvoiceRepository invoices(database);
        auto store = std::make_shared<DatabaseSyncStore>(database);
        std::unique_ptr<SyncEngine> engine;
        if (argc == 6) {
            auto tokens = std::make_shared<InMemoryTokenStore>(TokenPair{argv[4], argv[5], 3600});
            auto client = std::make_shared<SyncAPIClient>(argv[3], tokens, kCrashWriterDeviceId,
                                                          std::make_shared<CurlHTTPTransport>());
            engine = std::make_unique<SyncEngine>(
                kCrashWriterDeviceId, store, client,
                std::vector<SyncEntityType>{SyncEntityType::customer, SyncEntityType::draftInvoice,
                                            SyncEntityType::invoiceLine});
        }
        std::setvbuf(stdout, nullptr, _IOLBF, 0);

        if (dieInsideGroup) dieAtPage(database, crashWriterPageOf(store->currentCursor()) + 2);
        for (std::int64_t step = 0;; ++step) {
            const auto pick = dieInsideGroup && step == 0 ? 9 : random() % 10;
            if (pick < 2) {
                CustomerRecord customer;
                customer.organizationId = "org-1";
                customer.companyName = "Klant " + std::to_string(step);
                customer.city = "Utrecht";
                const auto created = customers.createCustomer(customer);
                report("customer", created.id, created.companyName);
            } else if (pick < 3) {
                const auto draft = invoices.createDraft("org-1", std::nullopt);
                report("draft", draft.id, "-");
            } else if (pick < 6) {
                const auto open = database.read([](DatabaseConnection& db) {
                    return column(db, "SELECT id FROM draft_invoice WHERE deleted_at IS NULL ORDER BY created_at DESC LIMIT 3");
                });
                if (open.empty()) continue;
                const auto& invoiceId = open[random() % open.size()];
                const auto line =
                    invoices.addLine(invoiceId, VatTreatment::nl21, "Werkzaamheden " + std::to_string(step),
                                     LineMode::qtyPrice, std::int64_t(100 + random() % 900),
                                     std::int64_t(500 + random() % 50000), std::nullopt, std::nullopt, step);
                report("line", line.id, line.description);
            } else if (pick < 7) {
                const auto lines = database.read([](DatabaseConnection& db) {
                    return db.fetchRecords<InvoiceLineRecord>(
                        "SELECT * FROM invoice_line WHERE deleted_at IS NULL ORDER BY sort_order DESC LIMIT 5");
                });
                if (lines.empty()) continue;
                const auto& line = lines[random() % lines.size()];
                invoices.deleteLine(line);
                report("lineDeleted", line.id, "-");
            } else if (engine) {
                engine->sync(SyncTrigger::manual);
                std::string ended = describe(engine->status());
                for (char& c : ended) {
                    if (c == '\n' || c == '\t') c = ' ';
                }
                report("pass", std::to_string(step), ended);
            } else if (grouped) {
                const std::int64_t first = crashWriterPageOf(store->currentCursor()) + 1;
                const std::int64_t count = dieInsideGroup ? 2 : 2 + std::int64_t(random() % 2);
                std::vector<PullResponse> pages;
                for (std::int64_t page = first; page < first + count; ++page)
                    pages.push_back(PullResponse{crashWriterCursor(page), "", true, crashWriterPage(page)});
                store->applyPulledPages(pages);
                for (std::int64_t page = first; page < first + count; ++page)
                    report("page", std::to_string(page), crashWriterCursor(page));
            } else {
                const std::int64_t page = crashWriterPageOf(store->currentCursor()) + 1;
                store->applyPulledChanges(crashWriterPage(page), crashWriterCursor(page));
                report("page", std::to_string(page), crashWriterCursor(page));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash writer failed: %s\n", error.what());
        return 1;
    }
}
