// Server faults: the stand-in server on loopback answers one pass of the sync
// engine with a fault (server errors, rate limiting with and without
// Retry-After, truncated JSON, values of the wrong kind, a reset connection, a
// reply slower than the time-out). After each the engine has published a
// final status, every queued local edit is either still queued once or held by
// the server, and the next clean pass brings the device to the server's state.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "FaultsSupport.hpp"
#include "LoopbackSync.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/StandInServer.hpp"

using namespace brevanto;
using namespace brevanto::testing;
using namespace std::chrono_literals;

namespace {

using Case = SyncEngineStatus::Case;

StandInReply dropped() {
    StandInReply reply = StandInReply::json(200, {{"accepted", nlohmann::json::array()}});
    reply.dropConnection = true;
    return reply;
}

struct Fault {
    const char* name;
    std::function<void(StandInServer&)> arrange;
    Case expected;                               // the status the faulty pass ends with
    std::function<void(StandInServer&)> after;  // undoes what arrange left in place
    int firstWaitSeconds = 0;                    // the first 429 wait; 0: none
};

void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

SessionConfiguration faultConfiguration() {
    SessionConfiguration configuration = SessionConfiguration::clientDefault();
    configuration.resourceTimeout = 1500ms;  // the slow reply outlasts it
    return configuration;
}

class ServerFaultTest : public ::testing::TestWithParam<Fault>, protected LoopbackSync {
protected:
    // A 429 is waited out at once; the waits asked for are kept.
    ServerFaultTest()
        : LoopbackSync(faultConfiguration(), [this](std::chrono::steady_clock::duration duration, const std::stop_token&) {
              std::lock_guard lock(waitsMutex);
              waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
          }) {}

    std::mutex waitsMutex;
    std::vector<std::chrono::seconds> waits;
};

TEST_P(ServerFaultTest, NothingQueuedIsLostAndTheNextPassConverges) {
    const Fault& fault = GetParam();
    for (int i = 0; i < 30; ++i)
        server.putEntity("org-1", "customer", "srv-" + std::to_string(i), serverCustomer("srv-" + std::to_string(i), "Server " + std::to_string(i)));
    CustomerRepository customers(database);
    std::vector<std::string> localIds;
    for (int i = 0; i < 3; ++i) {
        CustomerRecord customer;
        customer.organizationId = "org-1";
        customer.companyName = "Lokaal " + std::to_string(i);
        localIds.push_back(customers.createCustomer(customer).id);
    }
    const auto queued = outbox();
    ASSERT_EQ(queued.size(), 3u);

    auto statuses = engine->statusUpdates();
    fault.arrange(server);
    engine->sync(SyncTrigger::manual);
    if (fault.after) fault.after(server);

    // A final status was published, and it is the one the fault calls for.
    EXPECT_EQ(engine->status().kind(), fault.expected) << engine->status();
    EXPECT_FALSE(engine->isSyncing());
    std::optional<SyncEngineStatus> lastSent;
    while (auto status = statuses->tryReceive()) lastSent = *status;
    ASSERT_TRUE(lastSent);
    EXPECT_EQ(*lastSent, engine->status());

    {
        std::lock_guard lock(waitsMutex);
        if (fault.firstWaitSeconds == 0) {
            EXPECT_TRUE(waits.empty());
        } else {
            ASSERT_FALSE(waits.empty());
            EXPECT_EQ(waits.front().count(), fault.firstWaitSeconds);
        }
    }

    // Each queued edit is still queued (once: keys are unique) or the server holds it.
    const auto remaining = outbox();
    for (const auto& [key, id] : queued) {
        if (remaining.count(key)) continue;
        const auto held = server.entity("org-1", "customer", id);
        EXPECT_TRUE(held && held->payload.value("companyName", "") == *localName(id))
            << fault.name << ": the edit of " << id << " left the outbox without reaching the server";
    }
    for (const auto& [key, id] : remaining) EXPECT_TRUE(queued.count(key)) << "an outbox entry appeared: " << key;

    // A clean pass: the device and the server agree.
    const std::size_t pushesBefore = server.requests("POST", kPush).size();
    engine->sync(SyncTrigger::manual);
    EXPECT_EQ(engine->status().kind(), Case::idle) << engine->status();
    EXPECT_TRUE(outbox().empty());
    for (int i = 0; i < 30; ++i) EXPECT_EQ(localName("srv-" + std::to_string(i)), "Server " + std::to_string(i));
    for (int i = 0; i < 3; ++i) {
        const auto held = server.entity("org-1", "customer", localIds[i]);
        ASSERT_TRUE(held) << localIds[i];
        EXPECT_EQ(held->payload.value("companyName", ""), "Lokaal " + std::to_string(i));
    }
    // The clean pass sends what was still queued, once, and nothing the server already took.
    std::multiset<std::string> resent;
    const auto pushes = server.requests("POST", kPush);
    for (std::size_t i = pushesBefore; i < pushes.size(); ++i)
        for (const auto& change : pushes[i].json().value("changes", nlohmann::json::array()))
            resent.insert(change.value("idempotencyKey", ""));
    for (const auto& [key, id] : queued)
        EXPECT_EQ(resent.count(key), remaining.count(key)) << "pushes of " << key << " in the clean pass";
}

const Fault kFaults[] = {
    {"push500", [](StandInServer& s) { s.enqueue("POST", kPush, StandInReply::json(500, {{"error", "kapot"}})); },
     Case::failed, nullptr},
    {"pull503", [](StandInServer& s) { s.enqueue("GET", kPull, StandInReply::text(503, "<html>onderhoud</html>", "text/html")); },
     Case::failed, nullptr},
    {"push429WithoutRetryAfter", [](StandInServer& s) { s.enqueue("POST", kPush, StandInReply::json(429, {})); },
     Case::idle, nullptr, 2},
    {"pull429WithRetryAfter",
     [](StandInServer& s) { s.enqueue("GET", kPull, StandInReply::json(429, {}).withHeader("Retry-After", "7")); },
     Case::idle, nullptr, 7},
    {"pull429UnreadableRetryAfter",
     [](StandInServer& s) {
         s.enqueue("GET", kPull, StandInReply::json(429, {}).withHeader("Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"));
     },
     Case::idle, nullptr, 2},
    {"push429Persistently",
     [](StandInServer& s) { s.route("POST", kPush, [](const RecordedRequest&) { return StandInReply::json(429, {}).withHeader("Retry-After", "1"); }); },
     Case::failed, [](StandInServer& s) { s.route("POST", kPush, nullptr); }, 1},
    {"pullTruncatedJSON",
     [](StandInServer& s) { s.enqueue("GET", kPull, StandInReply::text(200, R"({"nextCursor": "c-9", "changes": [{"entityT)", "application/json")); },
     Case::failed, nullptr},
    {"pushTruncatedJSON",
     [](StandInServer& s) { s.enqueue("POST", kPush, StandInReply::text(200, R"({"accepted": [)", "application/json")); },
     Case::failed, nullptr},
    {"pullWrongKinds",
     [](StandInServer& s) {
         s.enqueue("GET", kPull, StandInReply::json(200, {{"nextCursor", 12}, {"serverTime", "2026-03-01T09:00:00.000Z"},
                                                          {"hasMore", "ja"}, {"changes", nlohmann::json::object()}}));
     },
     Case::failed, nullptr},
    {"pullPayloadOfWrongKind",
     [](StandInServer& s) {
         s.enqueue("GET", kPull, StandInReply::json(200, {{"nextCursor", "c-bad"}, {"serverTime", "2026-03-01T09:00:00.000Z"},
                                                          {"hasMore", false},
                                                          {"changes", {{{"entityType", "customer"}, {"entityId", "srv-0"},
                                                                        {"operation", "update"}, {"serverRevision", "zeven"},
                                                                        {"changedAt", "2026-03-01T09:00:00.000Z"},
                                                                        {"payload", {{"companyName", 5}}}}}}}));
     },
     Case::failed, nullptr},
    {"pushWrongKinds",
     [](StandInServer& s) { s.enqueue("POST", kPush, StandInReply::json(200, {{"accepted", "alles"}, {"conflicts", 0}, {"errors", nullptr}})); },
     Case::failed, nullptr},
    {"pushConnectionReset", [](StandInServer& s) { s.enqueue("POST", kPush, dropped()); }, Case::offline, nullptr},
    {"pullConnectionReset", [](StandInServer& s) { s.enqueue("GET", kPull, dropped()); }, Case::offline, nullptr},
    {"pullSlowerThanTheTimeOut", [](StandInServer& s) { s.hold("GET", kPull); }, Case::failed,
     [](StandInServer& s) { s.release("GET", kPull); }},
};

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
