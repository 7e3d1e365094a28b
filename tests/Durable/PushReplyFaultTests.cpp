// A push reply and the pull after it, stopped at every step: before and after
// each of their transactions, and with a write failing inside the push
// reply's transaction (a full disk) or inside a pulled page's. Whatever the
// step, every local row is afterwards either still pending with its outbox
// entry or accepted with the server's revision; the next pass (the stand-in
// sends the device's own changes back) ends with no conflict and every row in
// step with the server. A pulled copy of the device's own change that meets a
// newer local edit of the row is no conflict either.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Faults/LoopbackSync.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "support/ForwardingSyncStore.hpp"
#include "support/ForwardingSyncStore.hpp"

namespace brevanto {
namespace {

using testing::LoopbackSync;

// Where a pass is stopped.
enum class Step {
    beforePushReply,     // the reply came; nothing of it written
    insidePushReply,     // a write of the reply's transaction fails
    afterPushReply,      // the reply written; the pull not begun
    insidePulledPage,    // a write of the page's transaction fails
    afterPulledPage,     // the page written; the pass not ended
};

const char* name(Step step) {
    switch (step) {
        case Step::beforePushReply: return "before the push reply";
        case Step::insidePushReply: return "inside the push reply";
        case Step::afterPushReply: return "after the push reply";
        case Step::insidePulledPage: return "inside a pulled page";
        case Step::afterPulledPage: return "after a pulled page";
    }
    return "?";
}

struct StoppedHere : std::runtime_error {
    StoppedHere() : std::runtime_error("the client stopped here") {}
};

// The store the engine uses, stopping at one step: a stop between two
// transactions leaves on disk what a kill there would leave.
class StoppingStore final : public test::ForwardingSyncStore {
public:
    StoppingStore(std::shared_ptr<DatabaseSyncStore> inner, Step step)
        : ForwardingSyncStore(std::move(inner)), step_(step) {}

    void applyPushOutcome(const PushOutcome& outcome) override {
        if (step_ == Step::beforePushReply) throw StoppedHere();
        ForwardingSyncStore::applyPushOutcome(outcome);
        if (step_ == Step::afterPushReply) throw StoppedHere();
    }
    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& cursor) override {
        ForwardingSyncStore::applyPulledChanges(changes, cursor);
        if (step_ == Step::afterPulledPage) throw StoppedHere();
    }

private:
    Step step_;
};

struct PushReplyFaults : ::testing::TestWithParam<Step> {
    std::string create(const std::string& name) {
        CustomerRecord customer;
        customer.organizationId = "org-1";
        customer.companyName = name;
        customer.city = "Zwolle";
        return customers.createCustomer(customer).id;
    }

    // A write that fails the way a full disk fails: `on` names the statement
    // the trigger stops ("UPDATE OF sync_state ON customer WHEN ...").
    void failWrites(const std::string& on) {
        loop.database.write([&](DatabaseConnection& db) {
            db.execute("CREATE TRIGGER full_disk BEFORE " + on +
                       " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        });
    }
    void healDisk() {
        loop.database.write([](DatabaseConnection& db) { db.execute("DROP TRIGGER IF EXISTS full_disk"); });
    }

    // Every customer row: pending with an outbox entry, or synced with the
    // server's revision. Read from a fresh open of the file.
    std::vector<std::string> falseRows() {
        std::vector<std::string> wrong;
        AppDatabase reopened = AppDatabase::openOnDisk(loop.folder.file("brevanto.sqlite"));
        reopened.read([&](DatabaseConnection& db) {
            for (const Row& row : db.fetchAll(
                     "SELECT c.id, c.sync_state, c.revision, (SELECT COUNT(*) FROM outbox_change o WHERE o.entity_type "
                     "= 'customer' AND o.entity_id = c.id) FROM customer c")) {
                const auto id = row.get<std::string>("id");
                const auto state = row.get<std::string>("sync_state");
                const auto revision = decodeDatabaseValue<std::int64_t>(row[2], "revision", "customer");
                const auto queued = decodeDatabaseValue<std::int64_t>(row[3], "queued", "customer");
                const auto server = loop.server.entity("org-1", "customer", id);
                const bool pending = (state == "localOnly" || state == "pendingUpload") && queued > 0;
                const bool accepted = state == "synced" && queued == 0 && server && server->serverRevision == revision;
                if (!pending && !accepted) {
                    wrong.push_back(id + " " + state + " revision " + std::to_string(revision) + " with " +
                                    std::to_string(queued) + " outbox entries, server revision " +
                                    (server ? std::to_string(server->serverRevision) : "none"));
                }
            }
        });
        return wrong;
    }

    LoopbackSync loop;
    CustomerRepository customers{loop.database};
};

TEST_P(PushReplyFaults, EveryRowIsPendingOrAcceptedAndTheNextPassEndsWithoutConflict) {
    const Step step = GetParam();
    SCOPED_TRACE(name(step));
    // One customer known to the server already and edited since, two new ones.
    const auto known = create("Bekend BV");
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle);
    customers.updateCustomer([&] {
        auto record = *customers.fetchCustomer(known);
        record.companyName = "Bekend BV (nieuw adres)";
        return record;
    }(), {"companyName"});
    const auto first = create("Nieuw BV");
    const auto second = create("Ook nieuw BV");

    // The reply's first row marked synced, or the page's cursor.
    if (step == Step::insidePushReply) failWrites("UPDATE OF sync_state ON customer WHEN NEW.sync_state = 'synced'");
    if (step == Step::insidePulledPage) failWrites("UPDATE ON sync_cursor");
    {
        SyncEngine stopping(LoopbackSync::kDeviceId, std::make_shared<StoppingStore>(loop.store, step), loop.client,
                            {SyncEntityType::customer});
        stopping.sync(SyncTrigger::manual);
        ASSERT_EQ(stopping.status().kind(), SyncEngineStatus::Case::failed) << describe(stopping.status());
    }
    healDisk();
    for (const auto& wrong : falseRows()) ADD_FAILURE() << "after the stop: " << wrong;

    // The next pass: the server sends the device's changes back.
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    EXPECT_EQ(loop.store->conflictCount(), 0);
    EXPECT_EQ(loop.store->pendingChangeCount(), 0);
    for (const auto& wrong : falseRows()) ADD_FAILURE() << "after the next pass: " << wrong;
    EXPECT_EQ(loop.localName(known), "Bekend BV (nieuw adres)");
    EXPECT_EQ(loop.server.entity("org-1", "customer", known)->payload["companyName"], "Bekend BV (nieuw adres)");
    for (const auto& id : {first, second}) EXPECT_TRUE(loop.server.entity("org-1", "customer", id)) << id;
}

INSTANTIATE_TEST_SUITE_P(AtEveryStep, PushReplyFaults,
                         ::testing::Values(Step::beforePushReply, Step::insidePushReply, Step::afterPushReply,
                                           Step::insidePulledPage, Step::afterPulledPage));

TEST(PushReplyEcho, TheDevicesOwnChangeComingBackMeetsANewerLocalEditWithoutConflict) {
    LoopbackSync loop;
    CustomerRepository customers(loop.database);
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Eigen BV";
    const auto id = customers.createCustomer(customer).id;
    // The create is accepted, but the pull of this pass fails: its copy of the
    // create is still to come.
    loop.server.enqueue("GET", testing::kPull, testing::StandInReply::json(503, {{"error", "even niet"}}));
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.store->pendingChangeCount(), 0);

    // A newer local edit, whose push the server fails this time; the pull
    // then brings the create back while the edit waits.
    auto record = *customers.fetchCustomer(id);
    record.companyName = "Eigen BV, later";
    customers.updateCustomer(record, {"companyName"});
    loop.server.enqueue("POST", testing::kPush,
                        testing::StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                                          {"conflicts", nlohmann::json::array()},
                                                          {"errors", {{{"entityId", id}, {"error", "bezet"}}}}}));
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.store->conflictCount(), 0);
    EXPECT_EQ(loop.localName(id), "Eigen BV, later");

    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    EXPECT_EQ(loop.server.entity("org-1", "customer", id)->payload["companyName"], "Eigen BV, later");
    EXPECT_EQ(loop.localName(id), "Eigen BV, later");
}

TEST(PushReplyRepair, ARowLeftPendingWithoutItsOutboxEntryByAnOlderVersionIsPutRight) {
    LoopbackSync loop;
    CustomerRepository customers(loop.database);
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Oud BV";
    const auto id = customers.createCustomer(customer).id;
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle);
    // What the two separate writes of older versions could leave: the outbox
    // entry of an accepted edit gone, the row still pending at the old revision.
    auto record = *customers.fetchCustomer(id);
    record.companyName = "Oud BV, nieuw";
    customers.updateCustomer(record, {"companyName"});
    const auto pushed = loop.store->pendingChanges(10);
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_TRUE(loop.client->push(PushRequest{LoopbackSync::kDeviceId, loop.store->currentCursor(), pushed}, {})
                    .accepted.size() == 1);
    loop.store->removeOutboxChange({pushed[0].idempotencyKey});

    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    const auto repaired = customers.fetchCustomer(id);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->syncState, "synced");
    EXPECT_EQ(repaired->revision, loop.server.entity("org-1", "customer", id)->serverRevision);
    EXPECT_EQ(repaired->companyName, "Oud BV, nieuw");
}

// The store the engine uses, one page per write: with `failNextCommit`, the
// push reply's write fails at its COMMIT (the statements all ran, and the
// disk failed as the transaction ended); `afterPage` runs when each pulled
// page has landed.
class FailingCommitStore final : public test::ForwardingSyncStore {
public:
    FailingCommitStore(std::shared_ptr<DatabaseSyncStore> inner, std::atomic<bool>* failNextCommit,
                       std::function<void()> afterPage = {})
        : ForwardingSyncStore(std::move(inner)), failNextCommit_(failNextCommit), afterPage_(std::move(afterPage)) {}

    void applyPushOutcome(const PushOutcome& outcome) override {
        if (failNextCommit_ != nullptr) *failNextCommit_ = true;
        ForwardingSyncStore::applyPushOutcome(outcome);
    }
    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& cursor) override {
        ForwardingSyncStore::applyPulledChanges(changes, cursor);
        if (afterPage_) afterPage_();
    }

private:
    std::atomic<bool>* failNextCommit_;
    std::function<void()> afterPage_;
};

// An edit accepted by the server while the reply's write fails at COMMIT, and
// the user's next edit of the record before the next pass, under the
// stand-in's rule and the stricter one. That pass settles both without a
// conflict; its pull, which begins behind the device's own pushes, brings
// them back over more than one page, and an edit made between those pages
// builds on the newest revision, so the pass after it ends without a
// conflict too and nothing is kept as refused.
class FailedReplyCommit : public ::testing::TestWithParam<bool> {};

TEST_P(FailedReplyCommit, TheNextPassesSettleTheChangesWithoutAConflict) {
    LoopbackSync loop;
    loop.server.requireNextClientRevision(GetParam());
    CustomerRepository customers(loop.database);
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Regel BV";
    const auto id = customers.createCustomer(customer).id;
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle);

    std::atomic<bool> failNextCommit = false;
    loop.database.write([&](DatabaseConnection& db) {
        sqlite3_commit_hook(
            db.handle(), [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->exchange(false) ? 1 : 0; },
            &failNextCommit);
    });
    auto rename = [&](const std::string& name) {
        auto record = *customers.fetchCustomer(id);
        record.companyName = name;
        customers.updateCustomer(record, {"companyName"});
    };
    rename("Regel BV, eerste");
    {
        SyncEngine failing(LoopbackSync::kDeviceId, std::make_shared<FailingCommitStore>(loop.store, &failNextCommit),
                           loop.client, {SyncEntityType::customer});
        failing.sync(SyncTrigger::manual);
        ASSERT_EQ(failing.status().kind(), SyncEngineStatus::Case::failed) << describe(failing.status());
    }
    ASSERT_EQ(loop.server.entity("org-1", "customer", id)->serverRevision, 2);
    // Colleagues' changes of other records meanwhile: the pull goes over pages.
    for (int i = 0; i < 600; ++i) {
        const std::string other = "ander-" + std::to_string(i);
        loop.server.putEntity("org-1", "customer", other, testing::serverCustomer(other, "Ander"));
    }
    rename("Regel BV, tweede");

    int pages = 0;
    {
        SyncEngine next(LoopbackSync::kDeviceId,
                        std::make_shared<FailingCommitStore>(loop.store, nullptr,
                                                             [&] {
                                                                 if (++pages == 1) rename("Regel BV, derde");
                                                             }),
                        loop.client, {SyncEntityType::customer});
        next.sync(SyncTrigger::manual);
        EXPECT_NE(next.status().kind(), SyncEngineStatus::Case::failed) << describe(next.status());
    }
    ASSERT_GE(pages, 2);
    EXPECT_EQ(loop.server.entity("org-1", "customer", id)->payload["companyName"], "Regel BV, tweede");

    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    EXPECT_EQ(loop.store->conflictCount(), 0);
    EXPECT_EQ(loop.store->pendingChangeCount(), 0);
    EXPECT_TRUE(RefusedChangeRepository(loop.database).all().empty());
    const auto stored = loop.server.entity("org-1", "customer", id);
    EXPECT_EQ(stored->payload["companyName"], "Regel BV, derde");
    EXPECT_EQ(stored->serverRevision, 4);
    const auto row = customers.fetchCustomer(id);
    EXPECT_EQ(row->companyName, "Regel BV, derde");
    EXPECT_EQ(row->revision, 4);
    EXPECT_EQ(row->syncState, "synced");
}

INSTANTIATE_TEST_SUITE_P(ServerRules, FailedReplyCommit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Strict" : "StandIn"; });

}  // namespace
}  // namespace brevanto
