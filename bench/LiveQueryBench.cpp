// Live query: with 1,000, 10,000 or 100,000 invoices (and their customers,
// lines and bank transactions) on file, the time from a committed one-row
// write to the invoice list the live query delivers again. Its floor is the
// same work bare: the write on one connection, then the changed row read on
// another. For reference, two ceilings: the write then the whole list query
// (as any reader after a commit, from an emptied page cache), and the bare
// list query alone on a connection whose cache stays warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BenchSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

using namespace brevanto;
using namespace brevanto::bench;

namespace {

using Books = InvoiceBooks;
Books& books(std::int64_t invoices) { return invoiceBooks(invoices); }

void LiveQuery_WriteToRedeliveredList(benchmark::State& state) {
    const Books& on = books(state.range(0));
    AppDatabase database = AppDatabase::openOnDisk(on.path);
    InvoiceRepository invoices(database);
    auto live = invoices.observeInvoiceList(InvoiceSegment::alle, "", std::nullopt);
    auto first = live.next();
    if (!first) state.SkipWithError("the live query delivered nothing");
    state.counters["listed"] = first ? double(first->size()) : 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::string id = on.invoiceToEdit(n++);
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE draft_invoice SET reference_number = ? WHERE id = ?", {"REF-" + std::to_string(n), id});
        });
        auto list = live.next();
        benchmark::DoNotOptimize(list);
    }
}

void LiveQuery_BareListQuery(benchmark::State& state) {
    BareConnection db(books(state.range(0)).path);
    sqlite3_stmt* query = db.prepare(
        "SELECT d.id, d.invoice_number, d.local_draft_number, d.status, d.issue_date, d.due_date, d.total_cents, "
        "d.sync_state, c.company_name FROM draft_invoice d LEFT JOIN customer c ON c.id = d.customer_id "
        "WHERE d.deleted_at IS NULL ORDER BY d.issue_date DESC, d.created_at DESC");
    std::int64_t rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 9; ++column) benchmark::DoNotOptimize(sqlite3_column_text(query, column));
            ++rows;
        }
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    state.counters["listed"] = double(rows) / double(state.iterations());
}

constexpr const char* kBareListSQL =
    "SELECT d.id, d.invoice_number, d.local_draft_number, d.status, d.issue_date, d.due_date, d.total_cents, "
    "d.sync_state, c.company_name FROM draft_invoice d LEFT JOIN customer c ON c.id = d.customer_id "
    "WHERE d.deleted_at IS NULL ORDER BY d.issue_date DESC, d.created_at DESC";
constexpr const char* kBareRowSQL =
    "SELECT d.id, d.invoice_number, d.local_draft_number, d.status, d.issue_date, d.due_date, d.total_cents, "
    "d.sync_state, c.company_name FROM draft_invoice d LEFT JOIN customer c ON c.id = d.customer_id "
    "WHERE d.deleted_at IS NULL AND d.id = ?";

// A one-row edit on one bare connection, then `sql` read on another (with the
// edited row's id bound when `bindsId`); "counter" counts the rows read.
void bareWriteThenRead(benchmark::State& state, const char* sql, bool bindsId, const char* counter) {
    const Books& on = books(state.range(0));
    BareConnection writer(on.path);
    BareConnection reader(on.path);
    sqlite3_stmt* update = writer.prepare("UPDATE draft_invoice SET reference_number = ? WHERE id = ?");
    sqlite3_stmt* query = reader.prepare(sql);
    std::int64_t n = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const std::string id = on.invoiceToEdit(n++);
        writer.execute("BEGIN IMMEDIATE");
        bind(update, 1, DatabaseValue("REF-" + std::to_string(n)));
        bind(update, 2, DatabaseValue(id));
        writer.step(update);
        writer.execute("COMMIT");
        reader.execute("BEGIN");
        if (bindsId) bind(query, 1, DatabaseValue(id));
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 9; ++column) benchmark::DoNotOptimize(sqlite3_column_text(query, column));
            ++rows;
        }
        sqlite3_reset(query);
        reader.execute("COMMIT");
    }
    sqlite3_finalize(update);
    sqlite3_finalize(query);
    state.counters[counter] = double(rows) / double(state.iterations());
}

void LiveQuery_BareWriteThenListQuery(benchmark::State& state) { bareWriteThenRead(state, kBareListSQL, false, "listed"); }

// The same-work floor of a one-row edit: the write on one connection, then
// the changed row alone read back on another (what a list that knows its
// rows has to read).
void LiveQuery_BareWriteThenReadRow(benchmark::State& state) { bareWriteThenRead(state, kBareRowSQL, true, "read"); }

// For reference: the list fetch the live query runs, on a plain read.
void LiveQuery_FetchInvoiceList(benchmark::State& state) {
    AppDatabase database = AppDatabase::openOnDisk(books(state.range(0)).path);
    const std::string today = amsterdamDayString(SystemClock::shared().now());
    for (auto _ : state) {
        auto list = database.read([&](DatabaseConnection& db) {
            return InvoiceRepository::fetchInvoiceList(db, InvoiceSegment::alle, "", std::nullopt, today);
        });
        benchmark::DoNotOptimize(list);
    }
}

}  // namespace

// Each size in turn, its figure beside its floors.
void sizes(benchmark::internal::Benchmark* b) { b->Arg(1'000)->Arg(10'000)->Arg(100'000); }
BENCHMARK(LiveQuery_WriteToRedeliveredList)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LiveQuery_BareWriteThenListQuery)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LiveQuery_BareWriteThenReadRow)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LiveQuery_BareListQuery)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LiveQuery_FetchInvoiceList)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_MAIN();
