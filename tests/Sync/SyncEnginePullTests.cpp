// The pull phase: pages from the stored cursor, the page limit, and the
// status a pass ends with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SyncEngineTestFixture.hpp"

namespace brevanto::testing {
namespace {

using ::testing::ElementsAre;

class SyncEnginePullTest : public SyncEngineTest {
protected:
    // A server whose every page says there is more, with cursors "p1", "p2", ...
    void pagesForEver() {
        // The fallback is copied for every call, so the count lives outside it.
        auto n = std::make_shared<int>(0);
        transport->setPullFallback([n](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
            PullResponse page;
            page.nextCursor = "p" + std::to_string(++*n);
            page.serverTime = "2026-12-16T09:00:00.000Z";
            page.hasMore = true;
            return page;
        });
    }

    // A page whose fetch waits until the store has begun its first write, so
    // that the first page goes alone.
    ScriptedSyncTransport::PullStep pageAfterTheFirstWrite(std::string cursor, const std::atomic<std::size_t>& writes) {
        return [cursor = std::move(cursor), &writes](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (writes.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return PullResponse{cursor, "", true, {}};
        };
    }
};

TEST_F(SyncEnginePullTest, PagesFollowTheCursorFromTheStore) {
    store->setCursor("stored", "draftInvoice,customer,contact");
    PullChange change{SyncEntityType::customer, "c9", SyncOperation::update, 5, "2026-12-16T08:00:00.000Z",
                      JSONValue(JSONValue::Object{})};
    transport->scriptPull(ScriptedSyncTransport::page("a", true, {change, change}));
    transport->scriptPull(ScriptedSyncTransport::page("b", false, {change}));

    engine->sync(SyncTrigger::appLaunch);

    const auto pulls = transport->pullCalls();
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[0].cursor, "stored");
    EXPECT_EQ(pulls[1].cursor, "a");
    for (const auto& pull : pulls) {
        EXPECT_EQ(pull.limit, 500);
        EXPECT_EQ(pull.entityTypes, entityTypes);
    }
    EXPECT_EQ(store->callCount("applyPulledChanges(2|a)"), 1u);
    EXPECT_EQ(store->callCount("applyPulledChanges(1|b)"), 1u);
    EXPECT_EQ(store->storedCursor(), "b");
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
    EXPECT_EQ(engine->lastSyncedAt(), start());
}

TEST_F(SyncEnginePullTest, CoverageIsCheckedFirstAndCanRestartThePull) {
    // The stored cursor covers fewer kinds than the engine syncs: it is dropped.
    store->setCursor("old", "customer");
    engine->sync(SyncTrigger::afterLogin);

    EXPECT_EQ(store->calls().front(), "ensureCursorCoverage(draftInvoice,customer,contact)");
    EXPECT_EQ(transport->pullCalls().at(0).cursor, std::nullopt);
}

TEST_F(SyncEnginePullTest, PageLimitFailsAfterPage200IsApplied) {
    pagesForEver();

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(transport->pullCalls().size(), 200u);
    EXPECT_EQ(store->appliedPages().size(), 200u);
    EXPECT_EQ(store->storedCursor(), "p200");
    EXPECT_EQ(engine->lastSyncedAt(), std::nullopt);
    const std::string expected =
        "De server bleef pagina's sturen. Dit is een fout aan onze kant; probeer het later opnieuw.\n\n"
        "Sync-pull overschreed de pagina-limiet (200) zonder hasMore=false — mogelijk een server-bug (cursor schuift "
        "niet op).";
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(expected, start()));
    EXPECT_THAT(log.messages(LogCategory::sync), ElementsAre("Sync mislukt (trigger=manual): " + expected));
}

// The page limit guards against a cursor that stands still: the same cursor
// handed back, or pages that bring nothing yet say there is more.
TEST_F(SyncEnginePullTest, CursorThatStandsStillFailsAtThePageLimit) {
    const PullChange change{SyncEntityType::customer, "c1", SyncOperation::update, 2, "2026-12-16T08:00:00.000Z",
                            JSONValue(JSONValue::Object{})};
    struct Case {
        const char* name;
        std::function<PullResponse(int)> page;
    };
    const std::vector<Case> cases{
        {"same cursor again", [&](int n) { return PullResponse{n == 1 ? "p1" : "p2", "", true, {change}}; }},
        {"cursor back to an earlier one", [&](int n) { return PullResponse{"p" + std::to_string(n % 7), "", true, {change}}; }},
        {"one empty page among moving ones",
         [&](int n) { return PullResponse{"p" + std::to_string(n), "", true, n == 120 ? std::vector<PullChange>{}
                                                                                       : std::vector<PullChange>{change}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport = std::make_shared<ScriptedSyncTransport>();
        engine = std::make_unique<SyncEngine>("device-1", store, transport, entityTypes, clock);
        auto n = std::make_shared<int>(0);
        transport->setPullFallback([n, &c](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
            return c.page(++*n);
        });
        engine->sync(SyncTrigger::manual);
        EXPECT_EQ(transport->pullCalls().size(), 200u);
        EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::failed);
        ASSERT_NE(engine->status().as<SyncEngineStatus::Failed>(), nullptr);
        EXPECT_NE(engine->status().as<SyncEngineStatus::Failed>()->message.find("pagina-limiet (200)"), std::string::npos);
    }
}

// A large first sync: the cursor moves on every page, so the limit ends the
// pass normally and the next one starts at once until the server has no more.
TEST_F(SyncEnginePullTest, MovingCursorGoesOnPastThePageLimit) {
    store->setCursor("p0", "draftInvoice,customer,contact");
    const PullChange change{SyncEntityType::customer, "c2", SyncOperation::update, 2, "2026-12-16T08:00:00.000Z",
                            JSONValue(JSONValue::Object{})};
    store->enqueue(makePushChange(SyncEntityType::customer, "c1", "k1"));
    transport->setPushFallback(ScriptedSyncTransport::answer({}));
    auto n = std::make_shared<int>(0);
    transport->setPullFallback([n, change](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
        ++*n;
        return PullResponse{"p" + std::to_string(*n), "", *n < 450, {change}};
    });
    const auto stream = engine->statusUpdates();

    engine->sync(SyncTrigger::appLaunch);

    const auto pulls = transport->pullCalls();
    ASSERT_EQ(pulls.size(), 450u);
    EXPECT_EQ(pulls[0].cursor, "p0");
    EXPECT_EQ(pulls[200].cursor, "p200");  // the next pass starts from the stored cursor
    EXPECT_EQ(pulls[449].cursor, "p449");
    EXPECT_EQ(store->storedCursor(), "p450");
    // Three passes, each with its coverage check and push phase.
    EXPECT_EQ(store->callCount("ensureCursorCoverage"), 3u);
    EXPECT_EQ(transport->pushRequests().size(), 3u);
    // Syncing throughout, then idle once.
    EXPECT_EQ(drain(stream), (std::vector<SyncEngineStatus>{SyncEngineStatus::idle(std::nullopt),
                                                            SyncEngineStatus::syncing(), SyncEngineStatus::idle(start())}));
    EXPECT_FALSE(engine->isSyncing());
}

TEST_F(SyncEnginePullTest, Page200WithoutMoreEndsNormally) {
    for (int i = 1; i < 200; ++i) transport->scriptPull(ScriptedSyncTransport::page("p" + std::to_string(i), true));
    transport->scriptPull(ScriptedSyncTransport::page("last", false));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(transport->pullCalls().size(), 200u);
    EXPECT_EQ(store->storedCursor(), "last");
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

TEST_F(SyncEnginePullTest, ConflictsAfterAGoodPullStillRecordTheSyncMoment) {
    for (const char* id : {"a", "b", "c"}) store->setRow(SyncEntityType::customer, id, {1, SyncState::conflict, {}});

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(engine->status(), SyncEngineStatus::conflictsNeedAttention(3));
    EXPECT_EQ(engine->lastSyncedAt(), start());
}

TEST_F(SyncEnginePullTest, FailingConflictCountKeepsTheNewSyncMoment) {
    store->setHook([](std::string_view op) {
        if (op == "conflictCount") throw std::runtime_error("schijf vol");
    });
    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(engine->lastSyncedAt(), start());
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(std::string(SyncEngine::kUnknownFailureSentence) + "\n\nschijf vol", start()));
}

TEST_F(SyncEnginePullTest, FailedApplyKeepsEarlierPagesAndEndsThePass) {
    transport->scriptPull(ScriptedSyncTransport::page("one", true));
    transport->scriptPull(ScriptedSyncTransport::page("two", false));
    int applied = 0;
    store->setHook([&](std::string_view op) {
        if (op == "applyPulledChanges" && ++applied == 2) throw std::runtime_error("constraint failed");
    });

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(store->storedCursor(), "one");
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::failed);
}

// The pages after the one being applied are fetched meanwhile, at most one
// fetched page ahead of it; the pages still land one after the other, in
// order, each with its own cursor.
TEST_F(SyncEnginePullTest, PagesAreFetchedWhileAPageIsAppliedAtMostOnePageAhead) {
    for (const char* cursor : {"a", "b", "c", "d"}) transport->scriptPull(ScriptedSyncTransport::page(cursor, true));
    transport->scriptPull(ScriptedSyncTransport::page("e", false));
    std::vector<std::size_t> pullsDuringApply;
    store->setHook([&](std::string_view op) {
        if (op != "applyPulledChanges") return;
        // Page k is applied while pages k+1 (ready) and k+2 (coming in) are
        // fetched, and no further.
        const std::size_t wanted = std::min<std::size_t>(pullsDuringApply.size() + 3, 5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->pullCalls().size() < wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pullsDuringApply.push_back(transport->pullCalls().size());
    });

    engine->sync(SyncTrigger::manual);

    EXPECT_THAT(pullsDuringApply, ElementsAre(3u, 4u, 5u, 5u, 5u));
    std::vector<std::string> applied;
    for (const auto& call : store->calls())
        if (call.rfind("applyPulledChanges", 0) == 0) applied.push_back(call);
    EXPECT_THAT(applied, ElementsAre("applyPulledChanges(0|a)", "applyPulledChanges(0|b)", "applyPulledChanges(0|c)",
                                     "applyPulledChanges(0|d)", "applyPulledChanges(0|e)"));
    const auto pulls = transport->pullCalls();
    ASSERT_EQ(pulls.size(), 5u);
    EXPECT_EQ(pulls[0].cursor, std::nullopt);
    EXPECT_EQ(pulls[1].cursor, "a");
    EXPECT_EQ(pulls[4].cursor, "d");
    EXPECT_EQ(store->storedCursor(), "e");
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

// A pass stopped while a fetched page waits for its turn ends there: no page
// after the stop is applied, no page past the one waiting is fetched, and the
// status from before returns.
TEST_F(SyncEnginePullTest, StopWhileAPageWaitsEndsThePass) {
    pagesForEver();
    std::stop_source stopper;
    store->setHook([&](std::string_view op) {
        if (op != "applyPulledChanges" || stopper.stop_requested()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->pullCalls().size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopper.request_stop();
    });

    engine->sync(SyncTrigger::manual, stopper.get_token());

    EXPECT_FALSE(engine->isSyncing());
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle());
    EXPECT_EQ(store->appliedPages().size(), 1u);
    EXPECT_EQ(store->storedCursor(), "p1");
    EXPECT_EQ(transport->pullCalls().size(), 3u);
}

// A failed apply stops the fetch of the next page rather than waiting for it,
// and the pass fails with the apply's error.
TEST_F(SyncEnginePullTest, FailedApplyStopsTheFetchAhead) {
    transport->scriptPull(ScriptedSyncTransport::page("one", true));
    transport->scriptPull([](const ScriptedSyncTransport::PullCall&, const std::stop_token& stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throwIfCancelled(stop);
        return PullResponse{};
    });
    store->setHook([&](std::string_view op) {
        if (op != "applyPulledChanges") return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->pullCalls().size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw std::runtime_error("constraint failed");
    });

    const auto started = std::chrono::steady_clock::now();
    engine->sync(SyncTrigger::manual);

    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(transport->pullCalls().size(), 2u);
    EXPECT_EQ(store->storedCursor(), std::nullopt);
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::failed);
    EXPECT_NE(describe(engine->status()).find("constraint failed"), std::string::npos) << describe(engine->status());
}

// A store that takes several pages in one write gets, in one call and in
// order, the pages fetched while its write before ran, never more than its
// bound; the fetch runs that many pages ahead. A page that comes alone still
// goes one by one.
TEST_F(SyncEnginePullTest, PagesFetchedDuringAWriteGoIntoTheNextOneUpToTheStoresBound) {
    store->setPagesPerWrite(3);
    std::atomic<std::size_t> writes = 0;
    transport->scriptPull(ScriptedSyncTransport::page("a", true));
    transport->scriptPull(pageAfterTheFirstWrite("b", writes));
    for (const char* cursor : {"c", "d", "e", "f", "g"}) transport->scriptPull(ScriptedSyncTransport::page(cursor, true));
    transport->scriptPull(ScriptedSyncTransport::page("h", false));
    // Each write waits until the fetch has filled what it may: during the
    // first, pages b, c and d wait and e is being fetched; during the second,
    // e, f and g wait and h is being fetched.
    const std::vector<std::size_t> pullsBeforeWriteEnds{5, 8, 8, 8};
    store->setHook([&](std::string_view op) {
        if (op != "applyPulledChanges" && op != "applyPulledPages") return;
        const std::size_t wanted = pullsBeforeWriteEnds.at(std::min<std::size_t>(writes++, pullsBeforeWriteEnds.size() - 1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (transport->pullCalls().size() < wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    engine->sync(SyncTrigger::manual);

    std::vector<std::string> applied;
    for (const auto& call : store->calls())
        if (call.rfind("applyPulled", 0) == 0) applied.push_back(call);
    EXPECT_THAT(applied, ElementsAre("applyPulledChanges(0|a)", "applyPulledPages(b,c,d)", "applyPulledPages(e,f,g)",
                                     "applyPulledChanges(0|h)"));
    EXPECT_EQ(store->storedCursor(), "h");
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

// The page limit and the next pass count pages, not writes: with writes of
// several pages a moving cursor still ends a pass after page 200 and the next
// one starts from that page's cursor; a cursor that stands still still fails
// after page 200.
TEST_F(SyncEnginePullTest, WritesOfSeveralPagesKeepThePageLimit) {
    store->setCursor(std::nullopt, "draftInvoice,customer,contact");
    store->setPagesPerWrite(4);
    // Every write waits a little, so that pages pile up and go in fours.
    store->setHook([&](std::string_view op) {
        if (op == "applyPulledChanges" || op == "applyPulledPages") std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const PullChange change{SyncEntityType::customer, "c2", SyncOperation::update, 2, "2026-12-16T08:00:00.000Z",
                            JSONValue(JSONValue::Object{})};
    auto n = std::make_shared<int>(0);
    transport->setPullFallback([n, change](const ScriptedSyncTransport::PullCall&, const std::stop_token&) {
        ++*n;
        return PullResponse{"p" + std::to_string(*n), "", *n < 450, {change}};
    });

    engine->sync(SyncTrigger::manual);

    const auto pulls = transport->pullCalls();
    ASSERT_EQ(pulls.size(), 450u);
    EXPECT_EQ(pulls[200].cursor, "p200");
    EXPECT_EQ(pulls[400].cursor, "p400");
    EXPECT_EQ(store->appliedPages().size(), 450u);
    EXPECT_EQ(store->storedCursor(), "p450");
    EXPECT_GT(store->callCount("applyPulledPages"), 0u);
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));

    pagesForEver();
    store->setCursor(std::nullopt, "draftInvoice,customer,contact");
    engine = std::make_unique<SyncEngine>("device-1", store, transport, entityTypes, clock);
    const std::size_t appliedBefore = store->appliedPages().size();
    engine->sync(SyncTrigger::manual);
    EXPECT_EQ(store->appliedPages().size() - appliedBefore, 200u);
    EXPECT_EQ(store->storedCursor(), "p200");
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::failed);
}

// A write of several pages that fails lands none of them: the cursor stays
// with the write before, and the next pass asks again from there.
TEST_F(SyncEnginePullTest, AFailedWriteOfSeveralPagesKeepsTheCursorOfTheWriteBefore) {
    store->setCursor(std::nullopt, "draftInvoice,customer,contact");
    store->setPagesPerWrite(3);
    std::atomic<std::size_t> writes = 0;
    transport->scriptPull(ScriptedSyncTransport::page("a", true));
    transport->scriptPull(pageAfterTheFirstWrite("b", writes));
    transport->scriptPull(ScriptedSyncTransport::page("c", true));
    transport->scriptPull(ScriptedSyncTransport::page("d", false));
    bool failed = false;
    store->setHook([&](std::string_view op) {
        if (op == "applyPulledChanges" && writes++ == 0) {
            // The first page's write waits until the rest is fetched.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (transport->pullCalls().size() < 4 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (op == "applyPulledPages" && !failed) {
            failed = true;
            throw std::runtime_error("schijf vol");
        }
    });

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::failed);
    EXPECT_EQ(store->storedCursor(), "a");
    EXPECT_EQ(store->appliedPages().size(), 1u);

    transport->scriptPull(ScriptedSyncTransport::page("b", true));
    transport->scriptPull(ScriptedSyncTransport::page("c", false));
    engine->sync(SyncTrigger::manual);
    const auto pulls = transport->pullCalls();
    ASSERT_EQ(pulls.size(), 6u);
    EXPECT_EQ(pulls[4].cursor, "a");
    EXPECT_EQ(store->storedCursor(), "c");
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

}  // namespace
}  // namespace brevanto::testing
