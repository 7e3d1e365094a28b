// Pull application: 100,000 pulled changes (customers, invoices, invoice lines,
// bank transactions) applied through DatabaseSyncStore in pages of 500, against
// a bare prepared-statement upsert loop into the same tables and columns, one
// transaction per page. Both start from a freshly migrated, empty file.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Support/Log.hpp"

using namespace brevanto;
using namespace brevanto::bench;

namespace {

constexpr std::int64_t kChanges = 100'000;
constexpr std::int64_t kPageSize = 500;

const std::vector<std::vector<PullChange>>& pages() {
    static const auto split = [] {
        const auto changes = pulledChanges(kChanges);
        std::vector<std::vector<PullChange>> out;
        for (std::size_t at = 0; at < changes.size(); at += kPageSize)
            out.emplace_back(changes.begin() + at, changes.begin() + std::min(changes.size(), at + kPageSize));
        return out;
    }();
    return split;
}

void PullApplication_DatabaseSyncStore(benchmark::State& state) {
    const auto& all = pages();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto store = std::make_unique<DatabaseSyncStore>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        state.ResumeTiming();
        for (std::size_t page = 0; page < all.size(); ++page)
            store->applyPulledChanges(all[page], "cursor-" + std::to_string(page));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kChanges), benchmark::Counter::kIsIterationInvariantRate);
}

// One upsert statement per entity type over the columns its payloads carry.
struct Upsert {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> keys;
};

Upsert makeUpsert(BareConnection& db, const PullChange& sample) {
    const EntityMapping& mapping = *DatabaseSyncStore::mapping(sample.entityType);
    Upsert upsert;
    std::string columns, values, updates;
    for (const auto& column : mapping.columns) {
        if (!sample.payload.find(column.json)) continue;
        upsert.keys.push_back(column.json);
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
            updates += ", ";
        }
        columns += column.column;
        values += "?";
        updates += column.column + " = excluded." + column.column;
    }
    upsert.statement = db.prepare("INSERT INTO " + mapping.table + " (" + columns + ") VALUES (" + values +
                                  ") ON CONFLICT(id) DO UPDATE SET " + updates);
    return upsert;
}

void PullApplication_BareUpsert(benchmark::State& state) {
    const auto& all = pages();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        const auto path = folder.file("b.sqlite");
        { AppDatabase::openOnDisk(path); }  // the same schema, then closed
        auto db = std::make_unique<BareConnection>(path);
        std::map<SyncEntityType, Upsert> upserts;
        for (const auto& change : all[0])
            if (!upserts.count(change.entityType)) upserts.emplace(change.entityType, makeUpsert(*db, change));
        sqlite3_stmt* cursor = db->prepare(
            "INSERT INTO sync_cursor (id, device_id, cursor_token) VALUES (1, '', ?) "
            "ON CONFLICT(id) DO UPDATE SET cursor_token = excluded.cursor_token");
        state.ResumeTiming();
        for (std::size_t page = 0; page < all.size(); ++page) {
            db->execute("BEGIN IMMEDIATE");
            for (const auto& change : all[page]) {
                const Upsert& upsert = upserts.at(change.entityType);
                int index = 1;
                for (const auto& key : upsert.keys) {
                    const JSONValue* value = change.payload.find(key);
                    bind(upsert.statement, index++, value ? DatabaseSyncStore::databaseValue(*value) : DatabaseValue());
                }
                db->step(upsert.statement);
            }
            bind(cursor, 1, DatabaseValue("cursor-" + std::to_string(page)));
            db->step(cursor);
            db->execute("COMMIT");
        }
        state.PauseTiming();
        for (auto& [type, upsert] : upserts) sqlite3_finalize(upsert.statement);
        sqlite3_finalize(cursor);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kChanges), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(PullApplication_DatabaseSyncStore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullApplication_BareUpsert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
