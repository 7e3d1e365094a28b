// Pull application: 100,000 pulled changes (customers, invoices, invoice lines,
// bank transactions) applied through DatabaseSyncStore in pages of 500, against
// a bare prepared-statement upsert loop into the same tables and columns (the
// revision and sync state included), one transaction per page. Both start from
// a freshly migrated, empty file.
//
// The mixed pages: 20,000 changes applied to a file that already holds 20,000
// entities of the same mix. Per 20 changes 8 updates of synced rows, 3 deletes,
// 3 updates of rows with unsent local edits (which become conflicts), 1 change
// whose payload names another id (skipped) and 5 new entities. Its floor does
// the same bare: a delete, or a guarded upsert followed by the conflict mark
// when it changed nothing, and nothing for the skipped change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <set>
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

// At 500 changes a page this gives 200 pages, so 200 transactions in the bare loop. The same
// number feeds the rows_per_s counters, so it must stay the number of changes one iteration really
// applies.
constexpr std::int64_t kChanges = 100'000;
constexpr std::int64_t kPageSize = 500;

// Generates the changes and splits them on the first call, then hands out the same read-only
// pages. The callers ask for them before their timed loop or while the timer is paused, so
// generating them is not measured.
const std::vector<std::vector<PullChange>>& pages() {
    static const auto split = [] {
        const auto changes = pulledChanges(kChanges);
        std::vector<std::vector<PullChange>> out;
        // The end of each page is clipped to the size of the list, so a count that is no multiple
        // of 500 would end in a shorter page. Here the last page starts at 99,500 and is full.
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
        // Held by pointer so that the store can be closed by reset() while the timer is paused. A
        // plain local would be destroyed at the end of the loop body, after timing has resumed.
        auto store = std::make_unique<DatabaseSyncStore>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        state.ResumeTiming();
        for (std::size_t page = 0; page < all.size(); ++page)
            store->applyPulledChanges(all[page], "cursor-" + std::to_string(page));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    // The library multiplies an iteration-invariant rate by the number of iterations and divides
    // it by the elapsed time. Iterations of 2 seconds each would show 50,000 rows per second,
    // however many of them ran.
    state.counters["rows_per_s"] = benchmark::Counter(double(kChanges), benchmark::Counter::kIsIterationInvariantRate);
}

// The same pages as a first sync hands them over when its apply is the slower
// side: the pages fetched during a write go into the next one, as many as the
// store takes per write, with the last one's cursor.
void PullApplication_DatabaseSyncStorePagesPerWrite(benchmark::State& state) {
    const auto& all = pages();
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto store = std::make_unique<DatabaseSyncStore>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        std::vector<std::vector<PullResponse>> groups;
        for (std::size_t page = 0; page < all.size(); ++page) {
            // Page 0 always opens a group, so groups.back() below is valid. With 8 pages per
            // write, pages 0 to 7 would form the first group and page 8 would open the second. The
            // last group may be shorter.
            if (page % store->pulledPagesPerWrite() == 0) groups.emplace_back();
            groups.back().push_back(PullResponse{"cursor-" + std::to_string(page), "", true, all[page]});
        }
        state.ResumeTiming();
        for (const auto& group : groups) store->applyPulledPages(group);
        state.PauseTiming();
        store.reset();
        // The groups hold copies of all the pages. They are built and freed with the timer paused,
        // so that copying 100,000 changes does not count as applying them.
        groups.clear();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kChanges), benchmark::Counter::kIsIterationInvariantRate);
}

// One upsert statement per entity type over the columns its payloads carry.
struct Upsert {
    // Not owned by the struct: whoever called makeUpsert finalizes it, before the connection is
    // closed.
    sqlite3_stmt* statement = nullptr;
    // Payload keys in placeholder order: keys[i] binds to parameter i + 1, and the server revision
    // takes the parameter after the last key.
    std::vector<std::string> keys;
};

// With `guarded`, a row in a local state (unsent edits) is left alone.
Upsert makeUpsert(BareConnection& db, const PullChange& sample, bool guarded = false) {
    const EntityMapping& mapping = *DatabaseSyncStore::mapping(sample.entityType);
    Upsert upsert;
    std::string columns, values, updates;
    for (const auto& column : mapping.columns) {
        // A mapped column without a value in the sample stays out of the statement, so an update
        // leaves that column as it is.
        if (!sample.payload.find(column.json)) continue;
        upsert.keys.push_back(column.json);
        // The three lists grow together, so testing one of them is enough to place the separators.
        // The revision part appended after the loop starts with a comma and so relies on at least
        // one column having matched.
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
            updates += ", ";
        }
        columns += column.column;
        values += "?";
        updates += column.column + " = excluded." + column.column;
    }
    // Every applied row records the server's revision and that it is synced,
    // as the store does.
    columns += ", revision, sync_state";
    values += ", ?, 'synced'";
    updates += ", revision = excluded.revision, sync_state = excluded.sync_state";
    // When the guard's WHERE is false, SQLite leaves the existing row alone and reports no changed
    // row, which the mixed floor uses to find conflicts. The IS NULL test is needed because NULL
    // NOT IN (...) is NULL, not true, and would block rows without a state.
    upsert.statement = db.prepare("INSERT INTO " + mapping.table + " (" + columns + ") VALUES (" + values +
                                  ") ON CONFLICT(id) DO UPDATE SET " + updates +
                                  (guarded ? " WHERE " + mapping.table + ".sync_state IS NULL OR " + mapping.table +
                                                 ".sync_state NOT IN ('pendingUpload', 'localOnly', 'tombstoned')"
                                           : std::string()));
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
        // Filled from the first page only, before the clock runs, so compiling the statements is
        // not timed. Every entity type must occur in those first 500 changes, or upserts.at()
        // throws on a later page.
        std::map<SyncEntityType, Upsert> upserts;
        for (const auto& change : all[0])
            if (!upserts.count(change.entityType)) upserts.emplace(change.entityType, makeUpsert(*db, change));
        // All pages write the same row, id 1, so the table holds just the latest cursor. It is
        // written inside the page's transaction, so a page and its cursor are committed together.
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
                    // A missing key is bound as an empty value instead of being passed over.
                    // SQLite keeps bindings between executions, so a skipped parameter would carry
                    // the previous row's value into this one.
                    const JSONValue* value = change.payload.find(key);
                    bind(upsert.statement, index++, value ? DatabaseSyncStore::databaseValue(*value) : DatabaseValue());
                }
                // After the loop, index stands one past the last key, which is the revision's
                // placeholder.
                bind(upsert.statement, index, DatabaseValue(change.serverRevision));
                db->step(upsert.statement);
            }
            bind(cursor, 1, DatabaseValue("cursor-" + std::to_string(page)));
            db->step(cursor);
            db->execute("COMMIT");
        }
        state.PauseTiming();
        // Statements go before their connection: SQLite does not fully close a connection that
        // still has unfinalized statements.
        for (auto& [type, upsert] : upserts) sqlite3_finalize(upsert.statement);
        sqlite3_finalize(cursor);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kChanges), benchmark::Counter::kIsIterationInvariantRate);
}


// --- Mixed pages ------------------------------------------------------------

constexpr std::int64_t kSeeded = 20'000;

// Both members come from the same pass over the changes: the file is seeded with exactly those
// localLines whose updates the pages contain.
struct Mix {
    std::vector<std::vector<PullChange>> pages;
    std::vector<std::string> localLines;  // invoice lines with unsent edits
};

// The role, j % 20, picks the kind of change: 0 to 7 update, 8 to 10 delete, 11 to 13 update a
// locally edited row, 14 carries a wrong id and 15 to 19 are new. Over 20,000 changes that makes
// 8,000, 3,000, 3,000, 1,000 and 5,000.
const Mix& mix() {
    static const Mix made = [] {
        const auto seeded = pulledChanges(kSeeded);
        const auto more = pulledChanges(2 * kSeeded);
        Mix out;
        std::vector<PullChange> changes;
        for (std::int64_t j = 0; j < kSeeded; ++j) {
            const auto role = j % 20;
            // New entities come from the second half of the longer list, beyond the seeded range:
            // j = 15 takes index 20,015, and j = 19,999 takes the last one, 39,999.
            PullChange change = role < 15 ? seeded[std::size_t(j)] : more[std::size_t(kSeeded + j)];
            // Lifts each change 40,000 above the revision it was generated with, so an update is
            // newer than its seeded copy. The payload's own revision is set to match below.
            change.serverRevision += 2 * kSeeded;
            JSONValue::Object payload = *change.payload.objectValue();
            payload["revision"] = JSONValue(change.serverRevision);
            if (role < 8 || (role >= 11 && role < 14)) {
                payload["updatedAt"] = JSONValue("2026-03-02T10:00:00.000Z");
                // seededFile() marks these ids in invoice_line only, so positions 11 to 13 of
                // every 20 have to be invoice lines.
                if (role >= 11) out.localLines.push_back(change.entityId);
            } else if (role < 11) {
                change.operation = SyncOperation::delete_;
            } else if (role == 14) {
                payload["id"] = JSONValue(change.entityId + "-elders");
            }
            change.payload = JSONValue(std::move(payload));
            changes.push_back(std::move(change));
        }
        // Makes 40 pages. A page spans 25 whole rounds of 20, so each has the same mix: 200
        // updates, 75 deletes, 75 updates of local edits, 25 skipped changes and 125 new entities.
        for (std::size_t at = 0; at < changes.size(); at += kPageSize)
            out.pages.emplace_back(changes.begin() + at, changes.begin() + std::min(changes.size(), at + kPageSize));
        return out;
    }();
    return made;
}

// A file with the seeded entities, the local lines marked as unsent edits.
const std::filesystem::path& seededFile() {
    // Static, so the folder outlives the call and the seeded file stays available for every later
    // copy.
    static BenchFolder folder;
    static const std::filesystem::path path = [] {
        const auto file = folder.file("seeded.sqlite");
        {
            // The inner scope ends the store before the bare connection below opens the same file.
            DatabaseSyncStore store(AppDatabase::openOnDisk(file));
            const auto changes = pulledChanges(kSeeded);
            for (std::size_t at = 0; at < changes.size(); at += kPageSize)
                store.applyPulledChanges(
                    {changes.begin() + at, changes.begin() + std::min(changes.size(), at + kPageSize)}, "seed");
        }
        BareConnection db(file);
        // 'pendingUpload' is one of the states the guarded upsert refuses to overwrite, which is
        // what turns the later updates of these rows into conflicts.
        sqlite3_stmt* mark = db.prepare("UPDATE invoice_line SET sync_state = 'pendingUpload' WHERE id = ?");
        // Each unsent edit waits in the outbox, as a local write leaves it.
        sqlite3_stmt* queue = db.prepare(
            "INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
            "base_server_revision, payload, client_timestamp, created_at) "
            "VALUES ('edit-' || ?1, 'invoiceLine', ?1, 'update', 2, 1, '{}', 't', 't')");
        db.execute("BEGIN");
        for (const auto& id : mix().localLines) {
            bind(mark, 1, DatabaseValue(id));
            db.step(mark);
            // The statement uses ?1 twice, so this one binding fills both the entity id and the
            // idempotency key made from it.
            bind(queue, 1, DatabaseValue(id));
            db.step(queue);
        }
        db.execute("COMMIT");
        // Moves everything from the write-ahead log into the main file. copyOfSeeded() copies only
        // that file, so changes still in the log would be missing from the copies.
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_finalize(mark);
        sqlite3_finalize(queue);
        return file;
    }();
    return path;
}

// Each iteration needs its own copy because applying the pages alters the file. copy_file throws
// when the target exists, so the folder must not hold a b.sqlite yet.
std::filesystem::path copyOfSeeded(const BenchFolder& folder) {
    const auto path = folder.file("b.sqlite");
    std::filesystem::copy_file(seededFile(), path);
    return path;
}

// Counts what is logged instead of writing it out.
class CountingSink final : public LogSink {
public:
    // Every entry counts, whatever it says, so the "skipped" counter equals the skipped changes
    // only as long as each logs one entry and nothing else is logged.
    void write(const LogEntry&) override { ++count; }
    std::int64_t count = 0;
};

void PullApplication_MixedDatabaseSyncStore(benchmark::State& state) {
    const auto& all = mix().pages;
    CountingSink sink;
    Log::setSink(&sink);
    std::int64_t conflicts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto store = std::make_unique<DatabaseSyncStore>(AppDatabase::openOnDisk(copyOfSeeded(folder)));
        state.ResumeTiming();
        for (std::size_t page = 0; page < all.size(); ++page)
            store->applyPulledChanges(all[page], "cursor-" + std::to_string(page));
        state.PauseTiming();
        // Read before the store is closed. Each iteration starts from an identical copy, so
        // keeping only the last count is enough.
        conflicts = store->conflictCount();
        store.reset();
        state.ResumeTiming();
    }
    // The sink is a local variable, so it is unregistered before the function returns and its
    // address becomes invalid.
    Log::setSink(nullptr);
    state.counters["conflicts"] = double(conflicts);
    // The sink counts across all iterations, unlike the conflicts, hence the division: 3,000
    // entries over 3 iterations would show 1,000.
    state.counters["skipped"] = double(sink.count) / double(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(double(kSeeded), benchmark::Counter::kIsIterationInvariantRate);
}

void PullApplication_MixedBareFloor(benchmark::State& state) {
    const auto& all = mix().pages;
    std::int64_t conflicts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto db = std::make_unique<BareConnection>(copyOfSeeded(folder));
        std::map<SyncEntityType, Upsert> upserts;
        std::map<SyncEntityType, sqlite3_stmt*> deletes;
        std::map<SyncEntityType, sqlite3_stmt*> marks;
        // Samples come from the plain pulled pages, whose payloads the mix has not edited. Each
        // entity type in the mix has to occur in that first page, or the lookups below throw.
        for (const auto& change : pages()[0]) {
            if (upserts.count(change.entityType)) continue;
            const EntityMapping& mapping = *DatabaseSyncStore::mapping(change.entityType);
            // Only editable types get the guard and a mark statement. An unguarded upsert always
            // inserts or updates its row, so marks.at() is not reached for the other types.
            upserts.emplace(change.entityType, makeUpsert(*db, change, mapping.editable));
            deletes.emplace(change.entityType, db->prepare("DELETE FROM " + mapping.table + " WHERE id = ?"));
            if (mapping.editable)
                marks.emplace(change.entityType,
                              db->prepare("UPDATE " + mapping.table + " SET sync_state = 'conflict' WHERE id = ?"));
        }
        sqlite3_stmt* cursor = db->prepare(
            "INSERT INTO sync_cursor (id, device_id, cursor_token) VALUES (1, '', ?) "
            "ON CONFLICT(id) DO UPDATE SET cursor_token = excluded.cursor_token");
        state.ResumeTiming();
        for (std::size_t page = 0; page < all.size(); ++page) {
            db->execute("BEGIN IMMEDIATE");
            for (const auto& change : all[page]) {
                // Deletes are handled before the id check and use only the entity id; their
                // payload is never looked at.
                if (change.operation == SyncOperation::delete_) {
                    bind(deletes.at(change.entityType), 1, DatabaseValue(change.entityId));
                    db->step(deletes.at(change.entityType));
                    continue;
                }
                const JSONValue* id = change.payload.find("id");
                // Skips a payload whose id is absent, not a string or different, such as the
                // "-elders" ones. The order matters: each test protects the dereference in the
                // next.
                if (id == nullptr || id->stringValue() == nullptr || *id->stringValue() != change.entityId) continue;
                const Upsert& upsert = upserts.at(change.entityType);
                int index = 1;
                for (const auto& key : upsert.keys) {
                    const JSONValue* value = change.payload.find(key);
                    bind(upsert.statement, index++, value ? DatabaseSyncStore::databaseValue(*value) : DatabaseValue());
                }
                bind(upsert.statement, index, DatabaseValue(change.serverRevision));
                db->step(upsert.statement);
                // sqlite3_changes reports on the latest completed write, so it must be read before
                // any other statement runs. Zero means the guard held: a 'pendingUpload' row was
                // left alone and is now marked as a conflict.
                if (sqlite3_changes(db->handle()) == 0) {
                    sqlite3_stmt* mark = marks.at(change.entityType);
                    bind(mark, 1, DatabaseValue(change.entityId));
                    db->step(mark);
                }
            }
            bind(cursor, 1, DatabaseValue("cursor-" + std::to_string(page)));
            db->step(cursor);
            db->execute("COMMIT");
        }
        state.PauseTiming();
        // Cleared each iteration because the loop below adds up three tables; otherwise the
        // counter would grow with the number of iterations.
        conflicts = 0;
        for (const char* table : {"customer", "draft_invoice", "invoice_line"}) {
            sqlite3_stmt* count =
                db->prepare(std::string("SELECT COUNT(*) FROM ") + table + " WHERE sync_state = 'conflict'");
            if (sqlite3_step(count) == SQLITE_ROW) conflicts += sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }
        for (auto& [type, upsert] : upserts) sqlite3_finalize(upsert.statement);
        for (auto& [type, statement] : deletes) sqlite3_finalize(statement);
        for (auto& [type, statement] : marks) sqlite3_finalize(statement);
        sqlite3_finalize(cursor);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["conflicts"] = double(conflicts);
    state.counters["rows_per_s"] = benchmark::Counter(double(kSeeded), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The fixed count keeps the library from choosing how many rounds to run. Real time is used so
// that waiting for the disk counts, in the reported time as well as in the rates.
BENCHMARK(PullApplication_DatabaseSyncStore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullApplication_DatabaseSyncStorePagesPerWrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullApplication_BareUpsert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullApplication_MixedDatabaseSyncStore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullApplication_MixedBareFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
