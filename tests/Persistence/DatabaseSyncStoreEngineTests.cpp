// Whole sync passes of the engine against the store on a database file and a
// scripted server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "DatabaseSyncStoreTestsSupport.hpp"
#include "Support/Log.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/ScriptedSyncTransport.hpp"

namespace brevanto::testing {
namespace {

using T = SyncEntityType;

class EngineOverStoreTest : public SyncStoreTest {
protected:
    EngineOverStoreTest()
        : engine("device-1", store, transport, DatabaseSyncStore::supportedEntityTypes(), clock,
                 [](std::chrono::steady_clock::duration, const std::stop_token&) {}) {}

    // A local edit as a repository makes it: the row and its outbox entry in one write.
    void editCustomer(const std::string& id, const std::string& key, const std::string& name) {
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE customer SET company_name = ?, sync_state = 'pendingUpload' WHERE id = ?", {name, id});
            PushChange change = pushChange(key, id);
            change.payload = JSONValue(JSONValue::Object{{"companyName", JSONValue(name)}});
            enqueueOutboxChange(change, db, clock);
        });
        clock.advance(std::chrono::milliseconds(1));
    }

    std::optional<Row> customer(const std::string& id) {
        return row("SELECT company_name, revision, sync_state, last_sync_error FROM customer WHERE id = ?", {id});
    }

    ScopedLogCapture log;
    std::shared_ptr<ScriptedSyncTransport> transport = std::make_shared<ScriptedSyncTransport>();
    SyncEngine engine;
};

TEST_F(EngineOverStoreTest, PassWithAcceptedConflictingAndFailedItems) {
    insertCustomer("accepted", "synced", "A", 3);
    insertCustomer("edited-again", "synced", "B", 3);
    insertCustomer("conflicting", "synced", "C", 3);
    insertCustomer("failing", "synced", "D", 3);
    editCustomer("accepted", "k-1", "A lokaal");
    editCustomer("edited-again", "k-2", "B lokaal");
    editCustomer("conflicting", "k-3", "C lokaal");
    editCustomer("failing", "k-4", "D lokaal");

    transport->scriptPush([this](const PushRequest& request, const std::stop_token&) {
        EXPECT_EQ(request.changes.size(), 4u);
        // The user edits one entity again while the push is on its way.
        editCustomer("edited-again", "k-5", "B opnieuw");
        PushResponse response;
        response.accepted = {{T::customer, "accepted", 4}, {T::customer, "edited-again", 4}};
        response.conflicts = {{T::customer, "conflicting", 9, std::nullopt}};
        response.errors = {{"failing", "Ongeldig btw-nummer"}};
        return response;
    });
    auto badContact = JSONValue::Object{{"id", JSONValue("cp-new")}, {"name", JSONValue("Zonder klant")}};
    transport->scriptPull(ScriptedSyncTransport::page(
        "c-1", false,
        {pullChange(T::customer, "conflicting", customerPayload("conflicting", "C server"), 9),
         pullChange(T::contact, "cp-new", badContact, 2),
         pullChange(T::customer, "accepted", customerPayload("accepted", "A server"), 4),
         pullChange(T::customer, "from-server", customerPayload("from-server", "Nieuw"), 1)}));

    engine.sync(SyncTrigger::manual);

    // The pull of the same pass brings the conflicting entity: the server's
    // version is on the row, the refused edit kept beside it, and the row
    // stays a conflict until the user chooses.
    EXPECT_EQ(engine.status(), SyncEngineStatus::conflictsNeedAttention(1));

    // The device's own accepted change coming back at the revision the row
    // holds is the same version, with what the server made of it: it lands.
    auto accepted = customer("accepted");
    EXPECT_EQ(accepted->get<std::string>("company_name"), "A server");
    EXPECT_EQ(accepted->get<std::int64_t>("revision"), 4);
    EXPECT_EQ(accepted->get<std::string>("sync_state"), "synced");

    auto editedAgain = customer("edited-again");
    EXPECT_EQ(editedAgain->get<std::string>("company_name"), "B opnieuw");
    EXPECT_EQ(editedAgain->get<std::int64_t>("revision"), 4);
    EXPECT_EQ(editedAgain->get<std::string>("sync_state"), "pendingUpload");

    auto conflicting = customer("conflicting");
    EXPECT_EQ(conflicting->get<std::string>("company_name"), "C server");
    EXPECT_EQ(conflicting->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(conflicting->get<std::int64_t>("revision"), 9);
    EXPECT_EQ(conflicting->get<std::string>("last_sync_error"), "revision 9 op server");
    EXPECT_EQ(value<std::string>("SELECT payload FROM refused_change WHERE idempotency_key = 'k-3'"),
              R"({"companyName":"C lokaal"})");

    EXPECT_EQ(customer("failing")->get<std::string>("sync_state"), "pendingUpload");
    auto failed = row("SELECT attempts, last_error FROM outbox_change WHERE idempotency_key = 'k-4'");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->get<std::int64_t>("attempts"), 1);
    EXPECT_EQ(failed->get<std::string>("last_error"), "Ongeldig btw-nummer");

    std::vector<std::string> queued;
    for (const auto& change : store->pendingChanges(200)) queued.push_back(change.idempotencyKey);
    EXPECT_EQ(queued, (std::vector<std::string>{"k-4", "k-5"}));

    // The page with a bad change applied the rest and moved the cursor.
    EXPECT_EQ(customer("from-server")->get<std::string>("company_name"), "Nieuw");
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM contact_person"), 0);
    EXPECT_EQ(store->currentCursor(), "c-1");
    EXPECT_TRUE(log.contains("contact cp-new"));

    // The next pass pushes what is left; the edited entity becomes synced.
    transport->scriptPush(ScriptedSyncTransport::answer(
        PushResponse{{{T::customer, "edited-again", 5}, {T::customer, "failing", 4}}, {}, {}}));
    engine.sync(SyncTrigger::manual);
    EXPECT_EQ(customer("edited-again")->get<std::string>("sync_state"), "synced");
    EXPECT_EQ(customer("edited-again")->get<std::int64_t>("revision"), 5);
    EXPECT_EQ(customer("failing")->get<std::string>("sync_state"), "synced");
    EXPECT_EQ(store->pendingChangeCount(), 0);
    EXPECT_EQ(customer("conflicting")->get<std::string>("sync_state"), "conflict");
    EXPECT_EQ(engine.status(), SyncEngineStatus::conflictsNeedAttention(1));
}

TEST_F(EngineOverStoreTest, CursorAndCoverageAcrossPasses) {
    auto pages = std::make_shared<int>(0);
    transport->setPullFallback([pages](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
        PullResponse page;
        page.nextCursor = "c-" + std::to_string(++*pages);
        page.serverTime = "2026-03-01T09:15:00.000Z";
        return page;
    });
    for (int pass = 0; pass < 4; ++pass) engine.sync(SyncTrigger::manual);

    const auto calls = transport->pullCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The first page records the kinds its cursor covers, so the second pass
    // goes on from there rather than pulling everything again.
    EXPECT_EQ(calls[0].cursor, std::nullopt);
    EXPECT_EQ(calls[1].cursor, "c-1");
    EXPECT_EQ(calls[2].cursor, "c-2");
    EXPECT_EQ(calls[3].cursor, "c-3");
    EXPECT_EQ(calls[0].entityTypes, DatabaseSyncStore::supportedEntityTypes());
    EXPECT_EQ(value<std::string>("SELECT covered_entity_types FROM sync_cursor"),
              DatabaseSyncStore::coverageText(DatabaseSyncStore::supportedEntityTypes()));

    // A client that synchronises fewer kinds keeps the cursor.
    SyncEngine narrower("device-1", store, transport, {T::customer, T::contact}, clock,
                        [](std::chrono::steady_clock::duration, const std::stop_token&) {});
    narrower.sync(SyncTrigger::manual);
    EXPECT_EQ(transport->pullCalls().back().cursor, "c-4");
    EXPECT_EQ(value<std::string>("SELECT covered_entity_types FROM sync_cursor"), "contact,customer");
    // Growing again starts over from the beginning.
    engine.sync(SyncTrigger::manual);
    EXPECT_EQ(transport->pullCalls().back().cursor, std::nullopt);
    EXPECT_EQ(engine.status().kind(), SyncEngineStatus::Case::idle);
}

// One outbox row that cannot be read stops nothing: it is set aside, the
// rest is pushed, the pull brings the server's version of its record, and the
// pass ends in step; the next pass pushes nothing again.
TEST_F(EngineOverStoreTest, AnUnreadableOutboxRowIsSetAsideAndThePassGoesOn) {
    insertCustomer("damaged", "synced", "B", 3);
    insertCustomer("readable", "synced", "A", 3);
    editCustomer("damaged", "k-1", "B lokaal");
    editCustomer("readable", "k-2", "A lokaal");
    exec("UPDATE outbox_change SET payload = '{\"companyName\": nee' WHERE idempotency_key = 'k-1'");
    int pushes = 0;
    transport->scriptPush([&pushes](const PushRequest& request, const std::stop_token&) {
        ++pushes;
        EXPECT_EQ(request.changes.size(), 1u);
        EXPECT_EQ(request.changes.at(0).entityId, "readable");
        PushResponse response;
        response.accepted = {{T::customer, "readable", 4}};
        return response;
    });
    transport->setPullFallback(ScriptedSyncTransport::page(
        "c-1", false, {pullChange(T::customer, "damaged", customerPayload("damaged", "B server"), 4)}));

    engine.sync(SyncTrigger::manual);
    EXPECT_EQ(engine.status().kind(), SyncEngineStatus::Case::idle) << describe(engine.status());
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(store->pendingChangeCount(), 0);
    ASSERT_EQ(store->setAsideChanges().size(), 1u);
    EXPECT_EQ(customer("damaged")->get<std::string>("company_name"), "B server");
    EXPECT_EQ(customer("damaged")->get<std::string>("sync_state"), "synced");
    EXPECT_EQ(customer("readable")->get<std::int64_t>("revision"), 4);

    engine.sync(SyncTrigger::manual);
    EXPECT_EQ(engine.status().kind(), SyncEngineStatus::Case::idle);
    EXPECT_EQ(pushes, 1);
}

}  // namespace
}  // namespace brevanto::testing
