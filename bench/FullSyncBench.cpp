// A full sync pass against the stand-in server on loopback: 50,000 entities
// pulled into an empty database by the sync engine through SyncAPIClient and
// DatabaseSyncStore. Wall time and peak resident memory; the baseline fetches
// and decodes the same pages through the same client without applying them.
//
// The peak is the process's high-water mark, which also holds the stand-in
// server's own store; the growth during the pass is reported beside it.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "BenchSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/StandInServer.hpp"

using namespace brevanto;
using namespace brevanto::bench;
using brevanto::testing::StandInServer;

namespace {

constexpr std::int64_t kEntities = 50'000;
constexpr const char* kDeviceId = "0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e";
const std::vector<SyncEntityType> kTypes = {SyncEntityType::draftInvoice, SyncEntityType::invoiceLine,
                                            SyncEntityType::customer, SyncEntityType::bankTransaction};

struct Server {
    StandInServer server;
    Server() {
        for (const auto& change : pulledChanges(kEntities))
            server.putEntity("org-1", std::string(raw(change.entityType)), change.entityId,
                             nlohmann::json::parse(change.payload.serialize()));
    }
    std::shared_ptr<SyncAPIClient> client() {
        auto tokens = std::make_shared<InMemoryTokenStore>();
        const auto issued = server.issueTokens("org-1", kDeviceId);
        tokens->save(TokenPair{issued.accessToken, issued.refreshToken, issued.expiresIn});
        // The stand-in compresses replies with brotli when asked to, which
        // costs far more on its side than the client's whole pass; ask for
        // plain replies, so that the figures are the client's.
        SessionConfiguration configuration = SessionConfiguration::clientDefault();
        configuration.additionalHeaders.set("Accept-Encoding", "identity");
        return std::make_shared<SyncAPIClient>(server.baseURL(), tokens, kDeviceId,
                                               std::make_shared<CurlHTTPTransport>(configuration));
    }
};

Server& server() {
    static Server made;
    return made;
}

void FullSync_EnginePassFromEmpty(benchmark::State& state) {
    auto& stand = server();
    const double before = double(peakResidentKiB());
    for (auto _ : state) {
        state.PauseTiming();
        BenchFolder folder;
        auto database = AppDatabase::openOnDisk(folder.file("b.sqlite"));
        auto store = std::make_shared<DatabaseSyncStore>(database);
        SyncEngine engine(kDeviceId, store, stand.client(), kTypes);
        state.ResumeTiming();
        engine.sync(SyncTrigger::manual);
        state.PauseTiming();
        if (engine.status().kind() != SyncEngineStatus::Case::idle) state.SkipWithError(describe(engine.status()).c_str());
        const auto rows = database.read([](DatabaseConnection& db) {
            return db.fetchValue<std::int64_t>(
                "SELECT (SELECT COUNT(*) FROM customer) + (SELECT COUNT(*) FROM draft_invoice) + "
                "(SELECT COUNT(*) FROM invoice_line) + (SELECT COUNT(*) FROM bank_transaction)");
        });
        state.counters["rows"] = double(rows.value_or(0));
        state.ResumeTiming();
    }
    const double after = double(peakResidentKiB());
    state.counters["peak_rss_MiB"] = after / 1024.0;
    state.counters["rss_growth_MiB"] = (after - before) / 1024.0;
    state.counters["entities_per_s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}

void FullSync_FetchPagesOnly(benchmark::State& state) {
    auto& stand = server();
    const double before = double(peakResidentKiB());
    for (auto _ : state) {
        auto client = stand.client();
        std::optional<std::string> cursor;
        std::int64_t changes = 0;
        while (true) {
            const PullResponse page = client->pull(cursor, kTypes, SyncEngine::pullPageSize, {});
            changes += std::int64_t(page.changes.size());
            cursor = page.nextCursor;
            if (!page.hasMore) break;
        }
        state.counters["rows"] = double(changes);
    }
    const double after = double(peakResidentKiB());
    state.counters["peak_rss_MiB"] = after / 1024.0;
    state.counters["rss_growth_MiB"] = (after - before) / 1024.0;
    state.counters["entities_per_s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The engine's pass first, so that its memory growth is its own.
BENCHMARK(FullSync_EnginePassFromEmpty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullSync_FetchPagesOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
