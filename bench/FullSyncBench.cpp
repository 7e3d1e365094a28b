// A full sync pass against the stand-in server on loopback: 50,000 entities
// pulled into an empty database by the sync engine through SyncAPIClient and
// DatabaseSyncStore. Wall time and resident memory; the baseline fetches and
// decodes the same pages through the same client without applying them.
//
// The stand-in server runs in a process of its own, and each measured side in
// a fresh client process, so that the memory figures are the client's alone:
// the peak of that process and its growth during the pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <iostream>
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

// The server process: fills the stand-in, prints its address and a token pair
// on one line, and serves until its input closes.
int serve() {
    StandInServer server;
    for (const auto& change : pulledChanges(kEntities))
        server.putEntity("org-1", std::string(raw(change.entityType)), change.entityId,
                         nlohmann::json::parse(change.payload.serialize()));
    const auto issued = server.issueTokens("org-1", kDeviceId);
    std::cout << server.baseURL() << ' ' << issued.accessToken << ' ' << issued.refreshToken << ' '
              << issued.expiresIn << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

std::shared_ptr<SyncAPIClient> client(const std::vector<std::string>& peer) {
    auto tokens = std::make_shared<InMemoryTokenStore>();
    tokens->save(TokenPair{peer.at(1), peer.at(2), std::stoll(peer.at(3))});
    // The stand-in compresses replies with brotli when asked to, which costs
    // far more on its side than the client's whole pass; ask for plain
    // replies, so that the figures are the client's.
    SessionConfiguration configuration = SessionConfiguration::clientDefault();
    configuration.additionalHeaders.set("Accept-Encoding", "identity");
    return std::make_shared<SyncAPIClient>(peer.at(0), tokens, kDeviceId,
                                           std::make_shared<CurlHTTPTransport>(configuration));
}

// A client process: one side, then "<ms> <peak KiB> <growth KiB> <rows>".
int side(const std::string& which, const std::vector<std::string>& peer) {
    BenchFolder folder;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DatabaseSyncStore> store;
    if (which == "engine") {
        database = std::make_unique<AppDatabase>(AppDatabase::openOnDisk(folder.file("b.sqlite")));
        store = std::make_shared<DatabaseSyncStore>(*database);
    }
    auto api = client(peer);
    const std::int64_t before = peakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t rows = 0;
    if (which == "engine") {
        SyncEngine engine(kDeviceId, store, api, kTypes);
        engine.sync(SyncTrigger::manual);
        if (engine.status().kind() != SyncEngineStatus::Case::idle) {
            std::cerr << describe(engine.status()) << std::endl;
            return 1;
        }
    } else {
        std::optional<std::string> cursor;
        while (true) {
            const PullResponse page = api->pull(cursor, kTypes, SyncEngine::pullPageSize, {});
            rows += std::int64_t(page.changes.size());
            cursor = page.nextCursor;
            if (!page.hasMore) break;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t after = peakResidentKiB();
    if (which == "engine") {
        rows = database->read([](DatabaseConnection& db) {
            return db.fetchValue<std::int64_t>(
                       "SELECT (SELECT COUNT(*) FROM customer) + (SELECT COUNT(*) FROM draft_invoice) + "
                       "(SELECT COUNT(*) FROM invoice_line) + (SELECT COUNT(*) FROM bank_transaction)")
                .value_or(0);
        });
    }
    std::cout << ms << ' ' << after << ' ' << (after - before) << ' ' << rows << std::endl;
    return 0;
}

ChildProcess& server() {
    static ChildProcess process({"--serve"});
    return process;
}

const std::vector<std::string>& peer() {
    static const std::vector<std::string> answer = words(server().readLine());
    return answer;
}

void measureSide(benchmark::State& state, const std::string& which) {
    const auto& address = peer();
    for (auto _ : state) {
        std::vector<std::string> arguments{"--side", which};
        arguments.insert(arguments.end(), address.begin(), address.end());
        ChildProcess child(arguments);
        std::vector<std::string> figures;
        try {
            figures = words(child.readLine());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(std::stod(figures.at(0)) / 1000.0);
        state.counters["peak_rss_MiB"] = std::stod(figures.at(1)) / 1024.0;
        state.counters["rss_growth_MiB"] = std::stod(figures.at(2)) / 1024.0;
        state.counters["rows"] = std::stod(figures.at(3));
    }
    state.counters["entities_per_s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}

void FullSync_EnginePassFromEmpty(benchmark::State& state) { measureSide(state, "engine"); }
void FullSync_FetchPagesOnly(benchmark::State& state) { measureSide(state, "fetch"); }

}  // namespace

BENCHMARK(FullSync_EnginePassFromEmpty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FullSync_FetchPagesOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
    if (argc >= 3 && std::strcmp(argv[1], "--side") == 0)
        return side(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
