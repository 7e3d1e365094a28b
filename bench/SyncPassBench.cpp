// A sync pass over books of 80,000 rows (the realistic mix of pulled rows:
// 12,000 customers, 16,000 invoices, 36,000 lines, 16,000 bank transactions),
// with the server answering in the process at once, so that the figures are
// the client's own work on its database:
//
// - SyncPass_NothingToDo: a pass with an empty outbox and a pull that brings
//   nothing, as most passes are (on a timer, when the window becomes active);
//   its floor reads the outbox and the cursor and stores the pull's moment,
//   bare, as such a pass must at least.
// - SyncPass_Push255LineUpdates: a pass that pushes 255 queued line updates
//   (a full batch and one of 55), every one accepted, and pulls nothing; the
//   updates are queued through InvoiceRepository outside the timing. Its
//   floor takes the 255 outbox rows bare, and in one write deletes them and
//   stores each line's new revision and state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseWriter.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Sync/SyncEngine.hpp"
#include "Sync/SyncTransport.hpp"

using namespace brevanto;
using namespace brevanto::bench;

namespace {

constexpr std::int64_t kRows = 80'000;
constexpr int kLineUpdates = 255;
constexpr const char* kDeviceId = "0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e";

// A server that accepts every pushed change at the revision after its base
// and has nothing new to pull.
class AnsweringServer final : public SyncTransport {
public:
    PushResponse push(const PushRequest& request, const std::stop_token&) override {
        PushResponse response;
        for (const PushChange& change : request.changes)
            response.accepted.push_back({change.entityType, change.entityId, change.baseServerRevision.value_or(0) + 1});
        return response;
    }
    PullResponse pull(const std::optional<std::string>&, const std::vector<SyncEntityType>&, std::int64_t,
                      const std::stop_token&) override {
        PullResponse page;
        page.nextCursor = "cursor-1";
        page.serverTime = "2026-03-01T09:00:00.000Z";
        return page;
    }
};

// The books: 4,000 changes pulled page by page as a first sync lands them,
// copied under new ids (a copy's invoices refer to its customers, its lines to
// its invoices) up to 80,000 rows, and an engine that has made its first pass
// over them. Made once per process, for every benchmark.
struct Books {
    static constexpr std::int64_t kPulled = 4'000;
    BenchFolder folder;
    std::filesystem::path path = folder.file("books.sqlite");
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DatabaseSyncStore> store;
    std::unique_ptr<SyncEngine> engine;

    Books() {
        database = std::make_unique<AppDatabase>(AppDatabase::openOnDisk(path));
        store = std::make_shared<DatabaseSyncStore>(*database);
        const auto changes = pulledChanges(kPulled);
        for (std::size_t at = 0; at < changes.size(); at += 500)
            store->applyPulledChanges({changes.begin() + at, changes.begin() + std::min(changes.size(), at + 500)},
                                      "seed");
        copyPulledRows();
        engine = std::make_unique<SyncEngine>(kDeviceId, store, std::make_shared<AnsweringServer>(),
                                              DatabaseSyncStore::supportedEntityTypes());
        pass();
    }
    // One pass; false when it did not end in step.
    bool pass() {
        engine->sync(SyncTrigger::manual);
        return engine->status().kind() == SyncEngineStatus::Case::idle;
    }

private:
    void copyPulledRows() {
        BareConnection db(path);
        db.execute("BEGIN");
        for (const char* table : {"customer", "draft_invoice", "invoice_line", "bank_transaction"}) {
            std::string columns, copied;
            sqlite3_stmt* info = db.prepare(std::string("SELECT name FROM pragma_table_info('") + table + "')");
            while (sqlite3_step(info) == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
                const bool key = name == "id" || name == "customer_id" || name == "invoice_id";
                columns += (columns.empty() ? "" : ", ") + name;
                copied += (copied.empty() ? "" : ", ") + (key ? name + " || '-' || ?1" : name);
            }
            sqlite3_finalize(info);
            sqlite3_stmt* insert = db.prepare(std::string("INSERT INTO ") + table + " (" + columns + ") SELECT " +
                                              copied + " FROM " + table + " WHERE id NOT LIKE '%-%-%'");
            for (std::int64_t copy = 1; copy < kRows / kPulled; ++copy) {
                bind(insert, 1, DatabaseValue(copy));
                db.step(insert);
            }
            sqlite3_finalize(insert);
        }
        db.execute("COMMIT");
    }
};

Books& sharedBooks() {
    static Books made;
    return made;
}

// Queues an update of the description of `count` lines, each through the
// line editor's repository write; the n-th round edits other lines. Outside
// the timing, so without waiting for the disk after each; the pass that is
// timed writes as the product does.
void queueLineUpdates(AppDatabase& database, int count, int round) {
    const auto synchronous = [&](const char* mode) {
        database.writer()->exclusively([&](DatabaseConnection& db) { db.execute(std::string("PRAGMA synchronous = ") + mode); });
    };
    synchronous("NORMAL");
    InvoiceRepository invoices(database);
    const auto lines = database.read([&](DatabaseConnection& db) {
        return db.fetchRecords<InvoiceLineRecord>("SELECT * FROM invoice_line ORDER BY id LIMIT ? OFFSET ?",
                                                  {std::int64_t(count), std::int64_t(count) * (round % 100)});
    });
    for (InvoiceLineRecord line : lines) {
        line.description = "Werkzaamheden, ronde " + std::to_string(round);
        invoices.updateLine(line, VatTreatment::nl21, {"description"});
    }
    synchronous("FULL");
}

void SyncPass_NothingToDo(benchmark::State& state) {
    Books& books = sharedBooks();
    for (auto _ : state) {
        if (!books.pass()) {
            state.SkipWithError(describe(books.engine->status()).c_str());
            return;
        }
    }
}

void SyncPass_NothingToDoFloor(benchmark::State& state) {
    Books& books = sharedBooks();
    BareConnection db(books.path);
    sqlite3_stmt* outbox = db.prepare("SELECT * FROM outbox_change ORDER BY created_at, rowid LIMIT 200");
    sqlite3_stmt* cursor = db.prepare("SELECT * FROM sync_cursor WHERE id = 1");
    sqlite3_stmt* stored = db.prepare("UPDATE sync_cursor SET last_pulled_at = ?1 WHERE id = 1");
    for (auto _ : state) {
        db.step(outbox);
        db.step(cursor);
        db.execute("BEGIN IMMEDIATE");
        bind(stored, 1, DatabaseValue(std::string("2026-03-01T09:00:00.000Z")));
        db.step(stored);
        db.execute("COMMIT");
    }
    sqlite3_finalize(outbox);
    sqlite3_finalize(cursor);
    sqlite3_finalize(stored);
}

void SyncPass_Push255LineUpdates(benchmark::State& state) {
    Books& books = sharedBooks();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queueLineUpdates(*books.database, kLineUpdates, ++round);
        state.ResumeTiming();
        if (!books.pass() || books.store->pendingChangeCount() != 0) {
            state.SkipWithError(describe(books.engine->status()).c_str());
            return;
        }
    }
    state.counters["changes_per_s"] = benchmark::Counter(kLineUpdates, benchmark::Counter::kIsIterationInvariantRate);
}

void SyncPass_Push255LineUpdatesFloor(benchmark::State& state) {
    Books& books = sharedBooks();
    BareConnection db(books.path);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queueLineUpdates(*books.database, kLineUpdates, ++round);
        state.ResumeTiming();
        sqlite3_stmt* outbox = db.prepare("SELECT idempotency_key, entity_id, base_server_revision FROM outbox_change "
                                          "ORDER BY created_at, rowid LIMIT 200");
        sqlite3_stmt* removed = db.prepare("DELETE FROM outbox_change WHERE idempotency_key = ?1");
        sqlite3_stmt* accepted =
            db.prepare("UPDATE invoice_line SET revision = ?1, sync_state = 'synced', last_sync_error = NULL WHERE id = ?2");
        while (true) {
            std::vector<std::pair<std::string, std::string>> taken;
            std::vector<std::int64_t> revisions;
            while (sqlite3_step(outbox) == SQLITE_ROW) {
                taken.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(outbox, 0)),
                                   reinterpret_cast<const char*>(sqlite3_column_text(outbox, 1)));
                revisions.push_back(sqlite3_column_int64(outbox, 2) + 1);
            }
            sqlite3_reset(outbox);
            if (taken.empty()) break;
            db.execute("BEGIN IMMEDIATE");
            for (std::size_t i = 0; i < taken.size(); ++i) {
                bind(removed, 1, DatabaseValue(taken[i].first));
                db.step(removed);
                bind(accepted, 1, DatabaseValue(revisions[i]));
                bind(accepted, 2, DatabaseValue(taken[i].second));
                db.step(accepted);
            }
            db.execute("COMMIT");
        }
        sqlite3_finalize(outbox);
        sqlite3_finalize(removed);
        sqlite3_finalize(accepted);
    }
    state.counters["changes_per_s"] = benchmark::Counter(kLineUpdates, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(SyncPass_NothingToDo)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncPass_NothingToDoFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncPass_Push255LineUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncPass_Push255LineUpdatesFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
