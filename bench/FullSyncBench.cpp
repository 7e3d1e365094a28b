// A full sync pass against the stand-in server on loopback: 50,000 entities
// pulled into an empty database by the sync engine through SyncAPIClient and
// DatabaseSyncStore. Wall time and resident memory; the baseline fetches and
// decodes the same pages through the same client without applying them.
//
// The stand-in server runs in a process of its own, and each measured side in
// a fresh client process, so that the memory figures are the client's alone:
// the peak of that process and its growth during the pass.
//
// Beside the four kinds of that pass, a realistic organisation (every kind the
// client syncs, the mix and the page shapes of a real one: customers with
// their contacts, invoices with lines, payments and reminders, bank
// transactions, receipts, quotes, schedules) of about 50,000 and 150,000
// entities, each from its own server process. Those sides run in interleaved
// rounds (engine, fetch, fetch, engine, ...) and report the median of the
// rounds, so that a slow moment of the machine falls on both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <cstring>
#include <iostream>
#include <stdexcept>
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
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

using namespace brevanto;
using namespace brevanto::bench;
using brevanto::testing::StandInServer;

namespace {

constexpr std::int64_t kEntities = 50'000;
constexpr const char* kDeviceId = "0b7c9d2e-4f1a-4b3c-8d5e-6f7a8b9c0d1e";
const std::vector<SyncEntityType> kTypes = {SyncEntityType::draftInvoice, SyncEntityType::invoiceLine,
                                            SyncEntityType::customer, SyncEntityType::bankTransaction};

// The realistic organisation of about this many entities: the stand-in's
// seed at its usual mix, scaled.
brevanto::testing::StandInSeedSize realisticSize(std::int64_t entities) {
    const int scale = static_cast<int>(std::max<std::int64_t>(1, entities / 50'000));
    return {2000 * scale, 3500 * scale, 3000 * scale, 200 * scale, 150 * scale, 40 * scale, 60 * scale};
}

// The server process: fills the stand-in (the four kinds, or a realistic
// organisation of about `realistic` entities), prints its address and a
// token pair on one line, and serves until its input closes.
int serve(std::int64_t realistic) {
    StandInServer server;
    if (realistic > 0) {
        (void)brevanto::testing::seedRealisticOrganization(server, "org-1", 20261216, realisticSize(realistic));
    } else {
        for (const auto& change : pulledChanges(kEntities))
            server.putEntity("org-1", std::string(raw(change.entityType)), change.entityId,
                             nlohmann::json::parse(change.payload.serialize()));
    }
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
// "engine" and "fetch" take the four kinds; "engine-all" and "fetch-all"
// every kind the client syncs, as the program does.
int side(std::string which, const std::vector<std::string>& peer) {
    const bool every = which.ends_with("-all");
    if (every) which.resize(which.size() - 4);
    const std::vector<SyncEntityType> types = every ? DatabaseSyncStore::supportedEntityTypes() : kTypes;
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
        SyncEngine engine(kDeviceId, store, api, types);
        engine.sync(SyncTrigger::manual);
        if (engine.status().kind() != SyncEngineStatus::Case::idle) {
            std::cerr << describe(engine.status()) << std::endl;
            return 1;
        }
    } else {
        std::optional<std::string> cursor;
        while (true) {
            const PullResponse page = api->pull(cursor, types, SyncEngine::pullPageSize, {});
            rows += std::int64_t(page.changes.size());
            cursor = page.nextCursor;
            if (!page.hasMore) break;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t after = peakResidentKiB();
    if (which == "engine") {
        rows = database->read([every](DatabaseConnection& db) {
            if (every) {
                // Every row of the tables the pull fills.
                std::int64_t total = 0;
                for (const char* table :
                     {"customer", "contact_person", "draft_invoice", "invoice_line", "credit_note", "invoice_payment",
                      "invoice_reminder", "invoice_template", "org_settings", "org_variable", "email_template",
                      "invoice_schedule", "incoming_invoice", "mirabo_rule", "proposal", "proposal_recipient",
                      "bank_account", "bank_transaction"})
                    total += db.fetchValue<std::int64_t>(std::string("SELECT COUNT(*) FROM ") + table).value_or(0);
                return total;
            }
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

// One side in a fresh client process: "<ms> <peak KiB> <growth KiB> <rows>".
std::vector<double> runSide(const std::string& which, const std::vector<std::string>& address) {
    std::vector<std::string> arguments{"--side", which};
    arguments.insert(arguments.end(), address.begin(), address.end());
    ChildProcess child(arguments);
    std::vector<double> figures;
    for (const auto& word : words(child.readLine())) figures.push_back(std::stod(word));
    if (figures.size() < 4) throw std::runtime_error("a side reported no figures");
    return figures;
}

void measureSide(benchmark::State& state, const std::string& which) {
    const auto& address = peer();
    for (auto _ : state) {
        std::vector<double> figures;
        try {
            figures = runSide(which, address);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(figures.at(0) / 1000.0);
        state.counters["peak_rss_MiB"] = figures.at(1) / 1024.0;
        state.counters["rss_growth_MiB"] = figures.at(2) / 1024.0;
        state.counters["rows"] = figures.at(3);
    }
    state.counters["entities_per_s"] = benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate);
}

void FullSync_EnginePassFromEmpty(benchmark::State& state) { measureSide(state, "engine"); }
void FullSync_FetchPagesOnly(benchmark::State& state) { measureSide(state, "fetch"); }

// The realistic organisation of one size: its server, and the medians of the
// interleaved rounds of both sides, measured once for both benchmarks.
struct RealisticRounds {
    std::vector<double> engine;  // ms, peak MiB, rows
    std::vector<double> fetch;
    std::string error;
};

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

const RealisticRounds& realisticRounds(std::int64_t entities) {
    static std::map<std::int64_t, RealisticRounds> measured;
    if (auto found = measured.find(entities); found != measured.end()) return found->second;
    RealisticRounds& rounds = measured[entities];
    const char* wanted = std::getenv("BENCH_SYNC_ROUNDS");
    const int count = std::max(1, wanted != nullptr ? std::atoi(wanted) : 5);
    try {
        ChildProcess process({"--serve", std::to_string(entities)});
        const std::vector<std::string> address = words(process.readLine());
        std::vector<double> engineMs, fetchMs, enginePeak, fetchPeak;
        double engineRows = 0, fetchRows = 0;
        for (int round = 0; round < count; ++round) {
            // Which side goes first alternates from round to round.
            for (int turn = 0; turn < 2; ++turn) {
                const bool engine = (round + turn) % 2 == 0;
                const auto figures = runSide(engine ? "engine-all" : "fetch-all", address);
                (engine ? engineMs : fetchMs).push_back(figures[0]);
                (engine ? enginePeak : fetchPeak).push_back(figures[1] / 1024.0);
                (engine ? engineRows : fetchRows) = figures[3];
            }
        }
        rounds.engine = {medianOf(engineMs), medianOf(enginePeak), engineRows};
        rounds.fetch = {medianOf(fetchMs), medianOf(fetchPeak), fetchRows};
    } catch (const std::exception& error) {
        rounds.error = error.what();
    }
    return rounds;
}

void reportRealistic(benchmark::State& state, bool engine) {
    const RealisticRounds& rounds = realisticRounds(state.range(0));
    for (auto _ : state) {
        if (!rounds.error.empty()) {
            state.SkipWithError(rounds.error.c_str());
            return;
        }
        state.SetIterationTime((engine ? rounds.engine : rounds.fetch).at(0) / 1000.0);
    }
    if (!rounds.error.empty()) return;
    const auto& figures = engine ? rounds.engine : rounds.fetch;
    state.counters["peak_rss_MiB"] = figures.at(1);
    state.counters["rows"] = rounds.fetch.at(2);  // the changes the pages carried
    state.counters["stored_rows"] = rounds.engine.at(2);
}

void FullSync_RealisticEnginePass(benchmark::State& state) { reportRealistic(state, true); }
void FullSync_RealisticFetchPages(benchmark::State& state) { reportRealistic(state, false); }

}  // namespace

BENCHMARK(FullSync_EnginePassFromEmpty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FullSync_FetchPagesOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FullSync_RealisticEnginePass)->Arg(50'000)->Arg(150'000)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(FullSync_RealisticFetchPages)->Arg(50'000)->Arg(150'000)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) return serve(argc >= 3 ? std::atoll(argv[2]) : 0);
    if (argc >= 3 && std::strcmp(argv[1], "--side") == 0)
        return side(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
