// A user's sequences of edits and passes against the stand-in server on
// loopback, through the whole stack: a conflict is kept until the user
// chooses and later server changes arrive, two edits of one row before a pass
// both reach the server, and a new device's second pass pulls nothing again.
#include <gtest/gtest.h>

#include <string>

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
// the second stays queued on the revision the first made and goes next, once.
TEST_F(SyncSequenceTest, TwoEditsOfOneRowBeforeAPassBothReachTheServer) {
    server.putEntity("org-1", "customer", "c-2", serverCustomer("c-2", "Drukkerij"));
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();

    renameLocally("c-2", "Drukkerij Eerste");
    renameLocally("c-2", "Drukkerij Tweede");
    ASSERT_EQ(outbox().size(), 2u);

    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(syncState("c-2"), "pendingUpload");
    EXPECT_EQ(localName("c-2"), "Drukkerij Tweede");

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

}  // namespace
