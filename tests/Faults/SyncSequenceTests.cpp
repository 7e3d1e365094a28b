// A user's sequences of edits and passes against the stand-in server on
// loopback, through the whole stack: a conflict is kept until the user
// chooses and later server changes arrive, two edits of one row before a pass
// both reach the server, and a new device's second pass pulls nothing again.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "LoopbackSync.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

using namespace brevanto;
using namespace brevanto::testing;

namespace {


class SyncSequenceTest : public ::testing::Test, protected LoopbackSync {
protected:
    void renameLocally(const std::string& id, const std::string& name) {
        auto record = customers.fetchCustomer(id);
        ASSERT_TRUE(record) << id;
        record->companyName = name;
        customers.updateCustomer(*record, {"companyName"});
    }
    std::string syncState(const std::string& id) const {
        return database.read([&](DatabaseConnection& db) {
            return db.fetchValue<std::string>("SELECT sync_state FROM customer WHERE id = ?", {id}).value_or("<none>");
        });
    }
    SyncEngineStatus::Case syncOnce() {
        engine->sync(SyncTrigger::manual);
        return engine->status().kind();
    }

    CustomerRepository customers{database};
};

using Case = SyncEngineStatus::Case;

// Edited here and on the server: the server's version is on the row and the
// own edit kept beside it as a conflict, also when a later server change lands,
// until the user lets it go; a later local edit is accepted.
TEST_F(SyncSequenceTest, ConflictIsKeptUntilTheUserChoosesAndLaterChangesFlowBothWays) {
    server.putEntity("org-1", "customer", "c-1", serverCustomer("c-1", "Bakkerij"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();

    renameLocally("c-1", "Bakkerij lokaal");
    server.putEntity("org-1", "customer", "c-1", serverCustomer("c-1", "Bakkerij server"));
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(localName("c-1"), "Bakkerij server");
    EXPECT_EQ(syncState("c-1"), "conflict");
    RefusedChangeRepository refused(database);
    ASSERT_EQ(refused.of(SyncEntityType::customer, "c-1").size(), 1u);

    server.putEntity("org-1", "customer", "c-1", serverCustomer("c-1", "Bakkerij & Zn"));
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_EQ(localName("c-1"), "Bakkerij & Zn");
    refused.drop(SyncEntityType::customer, "c-1");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(syncState("c-1"), "synced");

    renameLocally("c-1", "Bakkerij De Korf");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(syncState("c-1"), "synced");
    EXPECT_EQ(server.entity("org-1", "customer", "c-1")->payload.value("companyName", ""), "Bakkerij De Korf");
    EXPECT_EQ(server.entity("org-1", "customer", "c-1")->serverRevision, 4);
}

// Two edits of one row before a pass, both based on the same revision: the
// server takes the first and refuses the second as stale. That is no conflict:
// the second goes again on the revision the first made, in the same pass, once.
TEST_F(SyncSequenceTest, TwoEditsOfOneRowBeforeAPassBothReachTheServer) {
    server.putEntity("org-1", "customer", "c-2", serverCustomer("c-2", "Drukkerij"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();

    renameLocally("c-2", "Drukkerij Eerste");
    renameLocally("c-2", "Drukkerij Tweede");
    ASSERT_EQ(outbox().size(), 2u);

    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(outbox().size(), 0u);
    EXPECT_EQ(syncState("c-2"), "synced");
    EXPECT_EQ(server.entity("org-1", "customer", "c-2")->payload.value("companyName", ""), "Drukkerij Tweede");
    EXPECT_EQ(localName("c-2"), "Drukkerij Tweede");

    const auto pushes = server.count("POST", kPush);
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(server.count("POST", kPush), pushes);
}

// The first pass of a new device records what its cursor covers, so the
// second pass goes on from that cursor instead of pulling everything again.
TEST_F(SyncSequenceTest, NewDevicesSecondPassPullsNothingItHas) {
    for (int i = 0; i < 700; ++i) {
        const std::string id = "srv-" + std::to_string(i);
        server.putEntity("org-1", "customer", id, serverCustomer(id, "Klant " + std::to_string(i)));
    }
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(server.count("GET", kPull), 2u);
    const auto cursor = store->currentCursor();
    ASSERT_TRUE(cursor);
    server.clearRequests();

    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    const auto pulls = server.requests("GET", kPull);
    ASSERT_EQ(pulls.size(), 1u);
    std::optional<std::string> sent;
    for (const auto& [name, value] : pulls[0].queryItems())
        if (name == "cursor") sent = value;
    EXPECT_EQ(sent, cursor);
    EXPECT_EQ(store->currentCursor(), cursor);
}

// A server whose cursor stands still still fails at the page limit (a cursor
// that moves goes on past it: the engine's own tests).
TEST_F(SyncSequenceTest, CursorThatStandsStillFailsAtThePageLimit) {
    const std::string cursor = server.cursorFor("org-1", 3);
    server.route("GET", kPull, [cursor](const RecordedRequest&) {
        return StandInReply::json(200, {{"nextCursor", cursor},
                                        {"serverTime", "2026-12-16T09:00:00.000Z"},
                                        {"hasMore", true},
                                        {"changes", nlohmann::json::array({{{"entityType", "customer"},
                                                                            {"entityId", "c-1"},
                                                                            {"operation", "update"},
                                                                            {"serverRevision", 2},
                                                                            {"changedAt", "2026-12-16T09:00:00.000Z"},
                                                                            {"payload", serverCustomer("c-1", "Steeds")}}})}});
    });
    EXPECT_EQ(syncOnce(), Case::failed);
    EXPECT_EQ(server.count("GET", kPull), 200u);
    EXPECT_NE(engine->status().as<SyncEngineStatus::Failed>()->message.find("pagina-limiet (200)"), std::string::npos);
}

// An edit made while the push of an earlier edit of the same record is in
// flight: the acceptance moves the row's revision, the later edit goes out on
// it in the same pass (client revision = base + 1), and the server ends with
// the later value, under the stand-in's rule and under the stricter one.
class EditDuringPush : public SyncSequenceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditDuringPush, LandsInOrderInTheSamePass) {
    server.requireNextClientRevision(GetParam());
    server.putEntity("org-1", "customer", "c-3", serverCustomer("c-3", "Werkplaats"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    server.clearRequests();

    renameLocally("c-3", "Werkplaats Zwolle");
    server.hold("POST", kPush);
    std::thread pass([&] { engine->sync(SyncTrigger::manual); });
    ASSERT_TRUE(server.waitForRequests("POST", kPush, 1));
    renameLocally("c-3", "Werkplaats Kampen");
    server.release("POST", kPush);
    pass.join();

    EXPECT_EQ(engine->status().kind(), Case::idle) << engine->status();
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(syncState("c-3"), "synced");
    EXPECT_EQ(localName("c-3"), "Werkplaats Kampen");
    const auto stored = server.entity("org-1", "customer", "c-3");
    EXPECT_EQ(stored->payload.value("companyName", ""), "Werkplaats Kampen");
    EXPECT_EQ(stored->serverRevision, 3);

    const auto pushes = server.requests("POST", kPush);
    ASSERT_EQ(pushes.size(), 2u);
    const auto first = pushes[0].json()["changes"];
    const auto second = pushes[1].json()["changes"];
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]["payload"]["companyName"], "Werkplaats Zwolle");
    EXPECT_EQ(second[0]["payload"]["companyName"], "Werkplaats Kampen");
    EXPECT_EQ(second[0]["baseServerRevision"], 2);
    EXPECT_EQ(second[0]["clientRevision"], 3);
}

INSTANTIATE_TEST_SUITE_P(ServerRules, EditDuringPush, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Strict" : "StandIn"; });

// A refusal naming the revision the row already holds (an accepted change of
// this device gave it, and the pull skipped the server's version at it as the
// device's own): the server's version still comes in that pass, so the banner
// that says so is true, and "Serverversie laden" leaves row and server equal.
TEST_F(SyncSequenceTest, RefusalAtTheRowsOwnRevisionBringsTheServersVersion) {
    server.putEntity("org-1", "customer", "c-4", serverCustomer("c-4", "Atelier"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    server.putEntity("org-1", "customer", "c-4", serverCustomer("c-4", "Atelier Collega"));
    renameLocally("c-4", "Atelier Eigen");
    // The row at the server's revision with the local values, its change still
    // on the revision before, and the server's version pulled past.
    database.write([](DatabaseConnection& db) { db.execute("UPDATE customer SET revision = 2 WHERE id = 'c-4'"); });
    server.enqueue("POST", kPush,
                   StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                            {"conflicts", nlohmann::json::array()},
                                            {"errors", nlohmann::json::array({{{"entityId", "c-4"}, {"error", "bezet"}}})}}));
    syncOnce();
    ASSERT_EQ(localName("c-4"), "Atelier Eigen");

    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_EQ(localName("c-4"), "Atelier Collega");
    RefusedChangeRepository refused(database);
    ASSERT_EQ(refused.of(SyncEntityType::customer, "c-4").size(), 1u);

    refused.drop(SyncEntityType::customer, "c-4");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(syncState("c-4"), "synced");
    EXPECT_EQ(localName("c-4"), server.entity("org-1", "customer", "c-4")->payload.value("companyName", ""));
}

// A conflict an older version left with nothing queued and nothing kept holds
// a refused edit of the user's: at the start of a pass its values become a
// kept change, shown beside the server's version until the user chooses, as
// any refused change. Applied again they reach the server; let go, the
// server's version stays; either way the pass after ends idle.
TEST_F(SyncSequenceTest, LeftOverConflictsValuesBecomeAKeptChangeTheUserChooses) {
    server.putEntity("org-1", "customer", "c-5", serverCustomer("c-5", "Smederij"));
    server.putEntity("org-1", "customer", "c-6", serverCustomer("c-6", "Houthandel"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    database.write([](DatabaseConnection& db) {
        db.execute("UPDATE customer SET sync_state = 'conflict', company_name = 'Oud ' || company_name");
    });
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_EQ(engine->status(), SyncEngineStatus::conflictsNeedAttention(2));
    RefusedChangeRepository refused(database);
    const auto kept = refused.of(SyncEntityType::customer, "c-5");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].operation, SyncOperation::update);
    EXPECT_EQ(*kept[0].payload.find("companyName")->stringValue(), "Oud Smederij");
    EXPECT_EQ(kept[0].message, RefusedChangeRepository::kLeftOverConflictMessage);
    EXPECT_EQ(localName("c-5"), "Smederij");
    EXPECT_EQ(syncState("c-5"), "conflict");

    EXPECT_EQ(refused.applyAgain(SyncEntityType::customer, "c-5"), RefusedChangeRepository::Outcome::queued);
    refused.drop(SyncEntityType::customer, "c-6");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(server.entity("org-1", "customer", "c-5")->payload.value("companyName", ""), "Oud Smederij");
    EXPECT_EQ(localName("c-5"), "Oud Smederij");
    EXPECT_EQ(localName("c-6"), "Houthandel");
    EXPECT_EQ(syncState("c-5"), "synced");
    EXPECT_EQ(syncState("c-6"), "synced");
    EXPECT_TRUE(refused.all().empty());
}

}  // namespace
