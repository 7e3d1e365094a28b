// The push phase: batches of 200, how an answer's accepted, conflicting and
// failed items land in the store, and when the phase ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SyncEngineTestFixture.hpp"

namespace brevanto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs whole passes of the sync engine against an in-memory store and a scripted transport, and
// checks what the push half leaves behind. A test queues changes in the store's outbox, scripts an
// answer or relies on the transport's default one, which accepts what it is sent, and then calls
// sync once per engine. The outcome is read from the store's ordered call log, the outbox, the
// rows, the recorded requests and the engine's status. Since a pass goes on to pull, the pull
// calls also show whether the push phase let the pass continue.
class SyncEnginePushTest : public SyncEngineTest {};

TEST_F(SyncEnginePushTest, EmptyOutboxAsksOnceThenPulls) {
    engine->sync(SyncTrigger::manual);

    // ElementsAre fixes both order and number, so one extra store call fails the test. With
    // nothing queued the cursor is read only after the outbox, for the pull.
    EXPECT_THAT(store->calls(), ElementsAre("ensureCursorCoverage(draftInvoice,customer,contact)", "pendingChanges(200)",
                                            "currentCursor", "applyPulledChanges(0|cursor-end)", "conflictCount"));
    EXPECT_THAT(transport->pushRequests(), IsEmpty());
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

TEST_F(SyncEnginePushTest, BacklogGoesOutInBatchesOf200) {
    struct Case {
        int queued;
        std::vector<std::size_t> pushSizes;
        // Counts the outbox reads including the last one that finds nothing: 450 queued gives 200,
        // 200, 50 and 0, so four reads for three pushes.
        std::size_t pendingChangesCalls;
    };
    // 450: the short third batch ends the phase once a look finds nothing
    // queued while it was out; 200: a second fetch finds nothing.
    for (const Case& c : {Case{450, {200, 200, 50}, 4}, Case{200, {200}, 2}, Case{1, {1}, 2}}) {
        SCOPED_TRACE(c.queued);
        // The call log and recorded requests accumulate, so every case needs its own store and
        // transport. The engine holds the ones it was built with and must be rebuilt after them.
        store = std::make_shared<InMemorySyncStore>();
        transport = std::make_shared<ScriptedSyncTransport>();
        engine = std::make_unique<SyncEngine>("device-1", store, transport, entityTypes, clock,
                                              [](auto, const std::stop_token&) {});
        // The coverage lists all the synced kinds; with fewer, the coverage check would drop the
        // cursor and the pushes would carry no base cursor.
        store->setCursor("cur-7", "draftInvoice,customer,contact");
        queueCustomers(c.queued);

        engine->sync(SyncTrigger::manual);

        std::vector<std::size_t> sizes;
        for (const auto& request : transport->pushRequests()) {
            sizes.push_back(request.changes.size());
            EXPECT_EQ(request.deviceId, "device-1");
            // Pushing does not move the cursor. All batches of a pass carry the one stored before
            // it, and only the pull that follows replaces it.
            EXPECT_EQ(request.baseCursor, "cur-7");
        }
        EXPECT_EQ(sizes, c.pushSizes);
        EXPECT_EQ(store->callCount("pendingChanges("), c.pendingChangesCalls);
        EXPECT_THAT(store->outboxKeys(), IsEmpty());
        EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::idle);
    }
    // Store order is kept inside a batch.
    const auto first = transport->pushRequests().front();
    EXPECT_EQ(first.changes.front().idempotencyKey, "k000");
}

TEST_F(SyncEnginePushTest, PushWithoutCursorSendsNoBaseCursor) {
    queueCustomers(1);
    engine->sync(SyncTrigger::manual);
    ASSERT_EQ(transport->pushRequests().size(), 1u);
    // No cursor was stored here, and its absence is passed on as nullopt, not as an empty string.
    EXPECT_EQ(transport->pushRequests()[0].baseCursor, std::nullopt);
}

TEST_F(SyncEnginePushTest, OneAcceptedItemRemovesEveryChangeOfItsEntityBeforeMarking) {
    store->enqueue(makePushChange(SyncEntityType::customer, "c1", "k1", SyncOperation::create));
    store->enqueue(makePushChange(SyncEntityType::contact, "c1", "k2"));  // same id, other type: not this entity
    store->enqueue(makePushChange(SyncEntityType::customer, "c1", "k3", SyncOperation::update));
    store->setRow(SyncEntityType::customer, "c1", {1, SyncState::localOnly, std::nullopt});
    // The three brace groups are accepted, conflicts and errors, in that order. Only customer c1
    // is answered, at revision 9.
    transport->scriptPush(ScriptedSyncTransport::answer({{{SyncEntityType::customer, "c1", 9}}, {}, {}}));

    engine->sync(SyncTrigger::manual);

    const auto calls = store->calls();
    // Skips the three calls made before the answer is handled: the coverage check, the outbox read
    // and the cursor read.
    EXPECT_THAT(std::vector(calls.begin() + 3, calls.begin() + 5),
                ElementsAre("removeOutboxChange(k1,k3)", "markAccepted(customer,c1,9)"));
    // k2 went out in the same batch but got no answer. Had it been sent again in this pass, the
    // default answer would have accepted it and added a second mark.
    EXPECT_EQ(store->callCount("markAccepted"), 1u);
    EXPECT_THAT(store->outboxKeys(), ElementsAre("k2"));
    EXPECT_EQ(store->row(SyncEntityType::customer, "c1")->syncState, SyncState::synced);
}

TEST_F(SyncEnginePushTest, MixedAnswerMarksConflictsCountsErrorsAndStopsPushing) {
    // 250 queued: a full first batch, yet the errors end the push phase.
    queueCustomers(250);
    PushResponse answer;
    answer.accepted = {{SyncEntityType::customer, "c0", 4}};
    answer.conflicts = {{SyncEntityType::customer, "c1", 7, std::nullopt},
                        {SyncEntityType::customer, "c2", 8, std::string("Gewijzigd op de server")}};
    answer.errors = {{"c3", "Ongeldig btw-nummer"}, {"c4", "Onbekende klant"}};
    transport->scriptPush(ScriptedSyncTransport::answer(answer));
    // An error item names only an id: every change of that id counts, whatever its type.
    store->enqueue(makePushChange(SyncEntityType::contact, "c3", "x-contact"));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(transport->pushRequests().size(), 1u);
    const auto calls = store->calls();
    // The six calls after the push show the order: accepted items first, then conflicts, then
    // errors. Conflicting changes leave the outbox in one call after both rows are marked; failed
    // ones stay queued, and one call records them all with the first error's message.
    const std::vector<std::string> pushPart(calls.begin() + 3, calls.begin() + 9);
    EXPECT_THAT(pushPart, ElementsAre("removeOutboxChange(k000)", "markAccepted(customer,c0,4)",
                                      "markConflict(customer,c1,7|-)",
                                      "markConflict(customer,c2,8|Gewijzigd op de server)",
                                      "removeOutboxChange(k001,k002)",
                                      "recordOutboxFailure(k003,k004|Ongeldig btw-nummer)"));
    // The server gave no reason for c1, so the text is built from its revision, 7. c2 keeps the
    // reason it was sent.
    EXPECT_EQ(store->row(SyncEntityType::customer, "c1")->lastSyncError, "revision 7 op server");
    EXPECT_EQ(store->pendingChangeCount(), 248);  // 251 queued, 1 accepted, 2 conflicts
    for (const auto& entry : store->outbox()) {
        const bool failed = entry.change.entityId == "c3" || entry.change.entityId == "c4";
        EXPECT_EQ(entry.attempts, failed && entry.change.entityType == SyncEntityType::customer ? 1 : 0)
            << entry.change.idempotencyKey;
    }
    // x-contact was not in the first batch of 200, so it is not counted.
    EXPECT_EQ(transport->pullCalls().size(), 1u);  // the pull still runs
    // Item errors do not fail the pass; the two conflicting rows decide the status.
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::conflictsNeedAttention);
}

TEST_F(SyncEnginePushTest, ErrorItemCountsChangesOfEveryTypeWithThatId) {
    store->enqueue(makePushChange(SyncEntityType::customer, "e1", "k1"));
    store->enqueue(makePushChange(SyncEntityType::contact, "e1", "k2"));
    store->enqueue(makePushChange(SyncEntityType::customer, "other", "k3"));
    transport->scriptPush(ScriptedSyncTransport::answer({{}, {}, {{"e1", "kapot"}, {"nowhere", "ook kapot"}}}));

    engine->sync(SyncTrigger::manual);

    // Keys are collected over all error items into one call. "nowhere" matches no change and adds
    // no key, and its message is not used because "kapot" came first.
    EXPECT_EQ(store->callCount("recordOutboxFailure(k1,k2|kapot)"), 1u);
    EXPECT_THAT(store->outboxKeys(), ElementsAre("k1", "k2", "k3"));
}

TEST_F(SyncEnginePushTest, ItemsMatchingNoChangeStillReachTheStore) {
    queueCustomers(1);
    transport->scriptPush(ScriptedSyncTransport::answer(
        {{{SyncEntityType::draftInvoice, "ghost", 3}}, {{SyncEntityType::contact, "ghost", 4, std::nullopt}},
         {{"ghost", "weg"}}}));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(store->callCount("markAccepted(draftInvoice,ghost,3)"), 1u);
    EXPECT_EQ(store->callCount("markConflict(contact,ghost,4|-)"), 1u);
    // The failure is recorded even with an empty key list, whereas a removal with no keys is not
    // called at all, as the next check shows.
    EXPECT_EQ(store->callCount("recordOutboxFailure(|weg)"), 1u);
    EXPECT_EQ(store->callCount("removeOutboxChange"), 0u);
    EXPECT_THAT(store->outboxKeys(), ElementsAre("k000"));
}

// An accepted item takes every entry of its entity out of the outbox, also
// when the same answer lists the entity as conflicting (the conflict still
// marks the row) or failed (the failure finds no entry left to count).
TEST_F(SyncEnginePushTest, AcceptedItemRemovesItsEntityAlsoWhenConflictingOrFailed) {
    store->enqueue(makePushChange(SyncEntityType::customer, "both-error", "k1", SyncOperation::create));
    store->enqueue(makePushChange(SyncEntityType::customer, "both-error", "k2"));
    store->enqueue(makePushChange(SyncEntityType::customer, "both-conflict", "k3"));
    store->enqueue(makePushChange(SyncEntityType::customer, "only-accepted", "k4"));
    store->enqueue(makePushChange(SyncEntityType::customer, "only-failed", "k5"));
    PushResponse answer;
    answer.accepted = {{SyncEntityType::customer, "both-error", 2},
                       {SyncEntityType::customer, "both-conflict", 2},
                       {SyncEntityType::customer, "only-accepted", 2}};
    answer.conflicts = {{SyncEntityType::customer, "both-conflict", 3, std::string("botsing")}};
    answer.errors = {{"both-error", "mislukt"}, {"only-failed", "ook mislukt"}};
    transport->scriptPush(ScriptedSyncTransport::answer(answer));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(store->callCount("removeOutboxChange(k1,k2,k3,k4)"), 1u);
    EXPECT_THAT(store->outboxKeys(), ElementsAre("k5"));
    // The failure call carries the answer's first error message for all its keys. That error
    // belongs to both-error, whose entries are already gone, so k5 gets "mislukt" and not its own
    // "ook mislukt".
    EXPECT_EQ(store->outbox()[0].lastError, "mislukt");
    // The row is marked accepted first and conflicting afterwards, so the conflict is what
    // remains.
    EXPECT_EQ(store->row(SyncEntityType::customer, "both-conflict")->syncState, SyncState::conflict);
    EXPECT_EQ(store->row(SyncEntityType::customer, "only-accepted")->syncState, SyncState::synced);
}

TEST_F(SyncEnginePushTest, FullBatchThatRemovesNothingIsNotSentAgain) {
    queueCustomers(200);
    // An empty answer accepts, rejects and fails nothing, so all 200 changes stay queued. A full
    // batch normally leads to another read, which would return the same 200 and could repeat
    // without end.
    transport->scriptPush(ScriptedSyncTransport::answer({}));
    // Any second push would reach this fallback and throw, turning the status to failed; the idle
    // check below therefore also guards against a resend.
    transport->setPushFallback(ScriptedSyncTransport::failing(std::runtime_error("same batch sent again")));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(transport->pushRequests().size(), 1u);
    EXPECT_EQ(store->pendingChangeCount(), 200);
    EXPECT_EQ(transport->pullCalls().size(), 1u);
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::idle);
}

TEST_F(SyncEnginePushTest, StoreFailureEndsThePassBeforeThePull) {
    queueCustomers(3);
    store->setHook([](std::string_view op) {
        // The throw comes from the mark, after the removal call has already run, so it lands
        // halfway through handling the answer.
        if (op == "markAccepted") throw std::runtime_error("database is locked");
    });

    engine->sync(SyncTrigger::background);

    EXPECT_THAT(transport->pullCalls(), IsEmpty());
    EXPECT_THAT(store->outboxKeys(), IsEmpty());  // the removal before it stays done
    // An exception that is no known kind of failure gives the fixed sentence, a blank line and the
    // exception's own text. The log line repeats that message after the trigger's name.
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(std::string(SyncEngine::kUnknownFailureSentence) + "\n\ndatabase is locked", start()));
    EXPECT_THAT(log.messages(LogCategory::sync),
                ElementsAre("Sync mislukt (trigger=background): " + std::string(SyncEngine::kUnknownFailureSentence) + "\n\ndatabase is locked"));
    EXPECT_FALSE(engine->isSyncing());
}

}  // namespace
}  // namespace brevanto::testing
