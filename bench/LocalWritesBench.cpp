// Local writes: 10,000 invoice-line edits through InvoiceRepository (each one
// write with the line row, its outbox entry and the invoice's new totals),
// spread over 100 draft invoices, against bare inserts of the same rows, one
// transaction per row.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/InvoiceRepository.hpp"

using namespace brevanto;
using namespace brevanto::bench;

namespace {

constexpr int kInvoices = 100;
constexpr int kEdits = 10'000;

struct Line {
    std::string description;
    std::int64_t quantityHundredths;
    std::int64_t unitPriceCents;
};

Line lineFor(int i) {
    return {"Ontwerp en bouw, week " + std::to_string(i % 52 + 1), 100 + (i * 37) % 900, 2500 + (i * 131) % 20000};
}

void LocalWrites_InvoiceRepository(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto database = std::make_unique<AppDatabase>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        InvoiceRepository invoices(*database);
        std::vector<std::string> ids;
        for (int i = 0; i < kInvoices; ++i) ids.push_back(invoices.createDraft("org-1", std::nullopt).id);
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const Line line = lineFor(i);
            invoices.addLine(ids[i % kInvoices], VatTreatment::nl21, line.description, LineMode::qtyPrice,
                             line.quantityHundredths, line.unitPriceCents, std::nullopt, std::nullopt, i / kInvoices);
        }
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    state.counters["writes_per_s"] = benchmark::Counter(kEdits, benchmark::Counter::kIsIterationInvariantRate);
}

void LocalWrites_BareInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        const auto path = folder.file("b.sqlite");
        std::vector<std::string> ids;
        {
            AppDatabase database = AppDatabase::openOnDisk(path);
            InvoiceRepository invoices(database);
            for (int i = 0; i < kInvoices; ++i) ids.push_back(invoices.createDraft("org-1", std::nullopt).id);
        }
        auto db = std::make_unique<BareConnection>(path);
        sqlite3_stmt* insert = db->prepare(
            "INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, quantity_hundredths, "
            "unit_price_cents, line_total_cents, created_at, updated_at, revision, sync_state) "
            "VALUES (?, ?, ?, ?, 'qty_price', ?, ?, ?, '2026-03-01T09:00:00.000Z', '2026-03-01T09:00:00.000Z', 1, "
            "'localOnly')");
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const Line line = lineFor(i);
            db->execute("BEGIN IMMEDIATE");
            bind(insert, 1, DatabaseValue("line-" + std::to_string(i)));
            bind(insert, 2, DatabaseValue(ids[i % kInvoices]));
            bind(insert, 3, DatabaseValue(i / kInvoices));
            bind(insert, 4, DatabaseValue(line.description));
            bind(insert, 5, DatabaseValue(line.quantityHundredths));
            bind(insert, 6, DatabaseValue(line.unitPriceCents));
            bind(insert, 7, DatabaseValue(line.quantityHundredths * line.unitPriceCents / 100));
            db->step(insert);
            db->execute("COMMIT");
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["writes_per_s"] = benchmark::Counter(kEdits, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(LocalWrites_InvoiceRepository)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalWrites_BareInsert)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
