// Local writes: 10,000 invoice-line edits through InvoiceRepository (each one
// write with the line row, its outbox entry and the invoice's new totals),
// spread over 100 draft invoices. Two floors: the same work done bare (in one
// transaction per edit and with prepared statements: the line row, the outbox
// row with its JSON payload, the invoice's lines read back and summed, the
// invoice's totals updated; random UUIDs as line ids and idempotency keys, as
// the product's, so that rows land at the same spread of places in their
// tables; foreign keys checked, as on the product's connections), and bare
// inserts of the line rows alone. The product's writes run with synchronous
// FULL, as do the floors; LocalWrites_InvoiceRepositoryNormalSync is the same
// work with NORMAL (the setting before), for what FULL costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Domain/Money.hpp"
#include "Support/UUID.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseWriter.hpp"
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

// Depends on i alone, so each benchmark writes the same values. Quantities run from 100 to 999 and
// prices from 2,500 to 22,499. For i = 250: week 43 (250 % 52 + 1), quantity 100 + 9,250 % 900 =
// 350, price 2,500 + 32,750 % 20,000 = 15,250.
Line lineFor(int i) {
    return {"Ontwerp en bouw, week " + std::to_string(i % 52 + 1), 100 + (i * 37) % 900, 2500 + (i * 131) % 20000};
}

// The product's writes (synchronous FULL, each edit on the disk when it
// returns); with `normal`, as the writer ran before, with synchronous NORMAL
// (an edit survives a crash but not a power cut), for the cost of FULL.
void localWritesThroughRepository(benchmark::State& state, bool normal) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        // Held by pointer so that it can be closed by hand inside the untimed stretch at the end
        // of the pass, before the folder it lives in goes out of scope.
        auto database = std::make_unique<AppDatabase>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        // SQLite keeps this setting per connection and not in the file, so it has to be made on
        // the writer's own connection, before the first edit.
        if (normal) database->writer()->exclusively([](DatabaseConnection& db) { db.execute("PRAGMA synchronous = NORMAL"); });
        InvoiceRepository invoices(*database);
        std::vector<std::string> ids;
        // The drafts are made while the clock is paused; only the line edits count.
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
    // The rate multiplies kEdits by the number of iterations and divides by the measured time: two
    // passes taking 4 s together would show 20,000 / 4 = 5,000 writes per second.
    state.counters["writes_per_s"] = benchmark::Counter(kEdits, benchmark::Counter::kIsIterationInvariantRate);
}

void LocalWrites_InvoiceRepository(benchmark::State& state) { localWritesThroughRepository(state, false); }
void LocalWrites_InvoiceRepositoryNormalSync(benchmark::State& state) { localWritesThroughRepository(state, true); }

// The floor of the same work: per edit one transaction with the line row, its
// outbox row (payload and all) and the invoice's totals from its live lines.
void LocalWrites_SameWorkFloor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        const auto path = folder.file("b.sqlite");
        std::vector<std::string> ids;
        {
            // The product's own classes create the tables and the drafts, so the floor writes to
            // the same schema. The scope closes this database before the bare connection opens the
            // file.
            AppDatabase database = AppDatabase::openOnDisk(path);
            InvoiceRepository invoices(database);
            for (int i = 0; i < kInvoices; ++i) ids.push_back(invoices.createDraft("org-1", std::nullopt).id);
        }
        auto db = std::make_unique<BareConnection>(path);
        // SQLite applies this per connection and ignores it inside a transaction, so it must come
        // before the first BEGIN.
        db->execute("PRAGMA foreign_keys = ON");
        // Ten parameters: id, invoice, sort order, description, quantity, price, line total and
        // three timestamps. The other values are literals, so adding a column in the middle shifts
        // the bind numbers in the loop below.
        sqlite3_stmt* insert = db->prepare(
            "INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, quantity_hundredths, "
            "unit_price_cents, amount_cents, vat_treatment_override, line_total_cents, created_at, updated_at, "
            "local_modified_at, revision, sync_state) "
            "VALUES (?, ?, ?, ?, 'qty_price', ?, ?, NULL, NULL, ?, ?, ?, ?, 1, 'localOnly')");
        // Both the idempotency key and the entity id are new UUIDs for each edit, so the REPLACE
        // branch is not expected to run.
        sqlite3_stmt* outbox = db->prepare(
            "INSERT OR REPLACE INTO outbox_change (idempotency_key, entity_type, entity_id, operation, "
            "client_revision, base_server_revision, changed_fields, payload, client_timestamp, created_at) "
            "VALUES (?, 'invoiceLine', ?, 'create', 1, NULL, NULL, ?, ?, ?)");
        sqlite3_stmt* treatment = db->prepare("SELECT vat_treatment FROM draft_invoice WHERE id = ?");
        sqlite3_stmt* lines = db->prepare(
            "SELECT line_mode, quantity_hundredths, unit_price_cents, amount_cents, vat_treatment_override "
            "FROM invoice_line WHERE invoice_id = ? AND deleted_at IS NULL");
        sqlite3_stmt* totals =
            db->prepare("UPDATE draft_invoice SET subtotal_cents = ?, vat_cents = ?, total_cents = ? WHERE id = ?");
        // sqlite3_column_int64 gives 0 for NULL, so the column type is asked first to keep "no
        // value" apart from zero. The lines inserted here have a NULL amount_cents and come back
        // as nullopt for it.
        auto optionalInteger = [](sqlite3_stmt* statement, int column) -> std::optional<std::int64_t> {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
            return sqlite3_column_int64(statement, column);
        };
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const Line line = lineFor(i);
            const std::string& invoice = ids[i % kInvoices];
            const std::string id = makeUUID();
            const std::string now = "2026-03-01T09:00:00.000Z";
            // Hundredths times cents, divided by 100, gives cents: 350 * 15,250 / 100 = 53,375.
            // The integer division drops any remainder.
            const std::int64_t lineTotal = line.quantityHundredths * line.unitPriceCents / 100;
            // The JSON is joined by hand without escaping, which holds as long as lineFor's
            // descriptions contain no quotes, backslashes or control characters.
            const std::string payload = "{\"amountCents\":null,\"description\":\"" + line.description +
                                        "\",\"invoiceId\":\"" + invoice +
                                        "\",\"lineMode\":\"qty_price\",\"quantityHundredths\":" +
                                        std::to_string(line.quantityHundredths) + ",\"sortOrder\":" +
                                        std::to_string(i / kInvoices) + ",\"unitPriceCents\":" +
                                        std::to_string(line.unitPriceCents) + ",\"vatTreatmentOverride\":null}";
            // IMMEDIATE takes the write lock at the start and not at the first insert. The line,
            // its outbox row and the new totals then commit together.
            db->execute("BEGIN IMMEDIATE");
            bind(insert, 1, DatabaseValue(id));
            bind(insert, 2, DatabaseValue(invoice));
            bind(insert, 3, DatabaseValue(i / kInvoices));
            bind(insert, 4, DatabaseValue(line.description));
            bind(insert, 5, DatabaseValue(line.quantityHundredths));
            bind(insert, 6, DatabaseValue(line.unitPriceCents));
            bind(insert, 7, DatabaseValue(lineTotal));
            bind(insert, 8, DatabaseValue(now));
            bind(insert, 9, DatabaseValue(now));
            bind(insert, 10, DatabaseValue(now));
            db->step(insert);
            bind(outbox, 1, DatabaseValue(makeUUID()));
            bind(outbox, 2, DatabaseValue(id));
            bind(outbox, 3, DatabaseValue(payload));
            bind(outbox, 4, DatabaseValue(now));
            bind(outbox, 5, DatabaseValue(now));
            db->step(outbox);

            // The read-back runs after the insert in the same transaction, so the totals include
            // the line just added.
            bind(treatment, 1, DatabaseValue(invoice));
            VatTreatment invoiceTreatment = VatTreatment::nl21;
            if (sqlite3_step(treatment) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(treatment, 0));
                // A missing row, a NULL or an unrecognised text leaves the treatment at nl21. The
                // text belongs to the statement and must be converted before the reset below.
                if (text) invoiceTreatment = fromRaw<VatTreatment>(text).value_or(VatTreatment::nl21);
            }
            // Only one row was stepped, so the statement is still active. Without the reset it
            // would hold its read open past the COMMIT, and the next edit's bind would fail.
            sqlite3_reset(treatment);
            bind(lines, 1, DatabaseValue(invoice));
            std::int64_t subtotal = 0;
            std::int64_t vat = 0;
            // Reads all of the invoice's live lines again on each edit: one row for its first
            // edit, 100 for its last. That makes 5,050 rows per invoice and 505,000 per pass, so
            // this part grows with kEdits / kInvoices.
            while (sqlite3_step(lines) == SQLITE_ROW) {
                const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(lines, 0));
                const auto* override = reinterpret_cast<const char*>(sqlite3_column_text(lines, 4));
                // The text pointers stay valid only until the next step, so both are converted
                // here. An unrecognised mode counts as hoursRate, and a NULL override stays
                // nullopt.
                CalcLine calc{fromRaw<LineMode>(mode ? mode : "").value_or(LineMode::hoursRate),
                              optionalInteger(lines, 1), optionalInteger(lines, 2), optionalInteger(lines, 3),
                              override ? fromRaw<VatTreatment>(override) : std::nullopt};
                const LineTotals sums = calc.totals(invoiceTreatment);
                subtotal += sums.exclCents;
                // VAT is added up line by line, not worked out from the subtotal.
                vat += sums.vatCents;
            }
            sqlite3_reset(lines);
            bind(totals, 1, DatabaseValue(subtotal));
            bind(totals, 2, DatabaseValue(vat));
            bind(totals, 3, DatabaseValue(subtotal + vat));
            bind(totals, 4, DatabaseValue(invoice));
            db->step(totals);
            db->execute("COMMIT");
        }
        state.PauseTiming();
        // Statements are finalised while their connection is still open, since sqlite3_close
        // refuses to close one that has unfinalised statements.
        for (sqlite3_stmt* statement : {insert, outbox, treatment, lines, totals}) sqlite3_finalize(statement);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["writes_per_s"] = benchmark::Counter(kEdits, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps one transaction per edit, so the commit cost stays in the figure, but leaves out the
// outbox row, the read-back and the totals. The gap to the same-work floor is roughly what those
// cost.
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
        // Seven parameters here: the timestamps are literals, and the columns not named take their
        // defaults.
        sqlite3_stmt* insert = db->prepare(
            "INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, quantity_hundredths, "
            "unit_price_cents, line_total_cents, created_at, updated_at, revision, sync_state) "
            "VALUES (?, ?, ?, ?, 'qty_price', ?, ?, ?, '2026-03-01T09:00:00.000Z', '2026-03-01T09:00:00.000Z', 1, "
            "'localOnly')");
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const Line line = lineFor(i);
            db->execute("BEGIN IMMEDIATE");
            // Counted ids replace the UUIDs, so no time goes into making them. They repeat in
            // every pass without clashing because each pass has a new database.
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

// One iteration is a whole pass of 10,000 commits, so the count is fixed at two. Real time is used
// because the writes wait for the disk, which CPU time would not show.
BENCHMARK(LocalWrites_InvoiceRepository)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalWrites_InvoiceRepositoryNormalSync)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalWrites_SameWorkFloor)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LocalWrites_BareInsert)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
