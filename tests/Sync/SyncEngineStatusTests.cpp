// The status stream, one pass at a time, and cancellation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "SyncEngineTestFixture.hpp"

namespace brevanto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::seconds;

// Checks who receives statuses, that a second pass cannot start during a running one, and how a
// cancelled pass ends. A subscription starts with the current status and takes over from the
// previous stream, so the order of subscribing decides which stream sees what. Tests that need to
// act in the middle of a pass do so from a scripted pull or the sleep hook, or run the pass on a
// thread of its own. Cancellation puts back the status from before the pass and logs no failure.
class SyncEngineStatusTest : public SyncEngineTest {};

TEST_F(SyncEngineStatusTest, NewStreamStartsWithTheCurrentStatusAndReplacesTheOldOne) {
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle());
    const auto first = engine->statusUpdates();
    EXPECT_THAT(drain(first), ElementsAre(SyncEngineStatus::idle()));

    const auto second = engine->statusUpdates();
    engine->sync(SyncTrigger::manual);

    // The first stream was drained above, so anything found here would have been published after
    // the second one replaced it.
    EXPECT_THAT(drain(first), IsEmpty());
    EXPECT_THAT(drain(second),
                ElementsAre(SyncEngineStatus::idle(), SyncEngineStatus::syncing(), SyncEngineStatus::idle(start())));
}

TEST_F(SyncEngineStatusTest, SubscribingDuringAPassYieldsThePassStatusFirst) {
    transport->scriptPull(ScriptedSyncTransport::rateLimited(5));
    SyncEngine::StatusStream duringSync, duringWait;
    // Scripted answers are used in order: the 429 above causes the wait, and this one serves the
    // retry after it.
    transport->scriptPull([&](const ScriptedSyncTransport::PullCall& call, const std::stop_token& stop) {
        duringSync = engine->statusUpdates();
        return ScriptedSyncTransport::page("x", false)(call, stop);
    });
    onSleep = [&](const std::stop_token&) { duringWait = engine->statusUpdates(); };

    engine->sync(SyncTrigger::manual);

    // This stream was replaced during the retry but still holds the status it started with.
    EXPECT_EQ(drain(duringWait).front(), SyncEngineStatus::waitingForServer(start() + seconds(5)));
    EXPECT_THAT(drain(duringSync), ElementsAre(SyncEngineStatus::syncing(), SyncEngineStatus::idle(start() + seconds(5))));
}

TEST_F(SyncEngineStatusTest, ListenerThatLetGoDoesNotHoldStatuses) {
    // The returned pointer is a temporary, gone at the end of this statement. The weak pointer
    // then shows that the engine does not keep the stream alive.
    std::weak_ptr<Channel<SyncEngineStatus>> weak = engine->statusUpdates();
    EXPECT_TRUE(weak.expired());
    engine->sync(SyncTrigger::manual);  // publishing to a stream nobody holds is harmless
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle(start()));
}

TEST_F(SyncEngineStatusTest, DroppingTheEngineEndsItsStream) {
    const auto stream = engine->statusUpdates();
    // The listener holds its own share of the stream, so the stream outlives the engine and the
    // loop ends only when receive() yields nothing.
    std::jthread listener([stream] {
        while (stream->receive()) {
        }
    });
    engine.reset();
    listener.join();  // returns because the stream was closed
    EXPECT_TRUE(stream->isClosed());
}

TEST_F(SyncEngineStatusTest, SyncDuringAPassReturnsAtOnceWithoutAStatus) {
    std::promise<void> pullEntered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the pass inside its pull until the test lets go, so the checks in between do not
    // depend on timing.
    transport->scriptPull([&](const ScriptedSyncTransport::PullCall& call, const std::stop_token& stop) {
        pullEntered.set_value();
        released.wait();
        return ScriptedSyncTransport::page("x", false)(call, stop);
    });
    const auto stream = engine->statusUpdates();

    std::jthread pass([&] { engine->sync(SyncTrigger::appLaunch); });
    pullEntered.get_future().wait();
    EXPECT_TRUE(engine->isSyncing());

    engine->sync(SyncTrigger::manual);  // returns at once; no second pass
    EXPECT_EQ(engine->status(), SyncEngineStatus::syncing());
    EXPECT_THAT(drain(stream), ElementsAre(SyncEngineStatus::idle(), SyncEngineStatus::syncing()));

    // Must come before the join, as the pass is still blocked in its pull.
    release.set_value();
    pass.join();
    EXPECT_EQ(transport->pullCalls().size(), 1u);
    EXPECT_EQ(store->callCount("ensureCursorCoverage"), 1u);
    EXPECT_THAT(drain(stream), ElementsAre(SyncEngineStatus::idle(start())));
    EXPECT_FALSE(engine->isSyncing());
}

TEST_F(SyncEngineStatusTest, CancelledWaitRestoresThePreviousStatus) {
    // A first pass that went well, then one that is cancelled while it waits out a 429.
    engine->sync(SyncTrigger::manual);
    const SyncEngineStatus before = engine->status();
    const auto stream = engine->statusUpdates();
    queueCustomers(2);
    transport->scriptPush(ScriptedSyncTransport::rateLimited(std::nullopt));
    std::stop_source stopper;
    // The fixture's sleep checks the token right after this hook, so the stop surfaces as a
    // cancellation thrown out of the wait.
    onSleep = [&](const std::stop_token&) { stopper.request_stop(); };

    engine->sync(SyncTrigger::manual, stopper.get_token());

    EXPECT_FALSE(engine->isSyncing());
    // The clock has moved 2 seconds by now, but the old status returns with its old moment: a
    // cancelled pass does not count as a sync.
    EXPECT_EQ(engine->status(), before);
    EXPECT_THAT(drain(stream), ElementsAre(before, SyncEngineStatus::syncing(),
                                           SyncEngineStatus::waitingForServer(start() + seconds(2)), before));
    EXPECT_EQ(transport->pushRequests().size(), 1u);  // no attempt after the wait
    EXPECT_THAT(store->outboxKeys(), ElementsAre("k000", "k001"));
    EXPECT_THAT(log.messages(LogCategory::sync), ElementsAre("429 ontvangen (poging 1/6) — wacht 2.000000s en probeert opnieuw."));

    // The engine is ready for the next pass.
    engine->sync(SyncTrigger::manual);
    EXPECT_THAT(store->outboxKeys(), IsEmpty());
}

TEST_F(SyncEngineStatusTest, StopDuringARealSleepEndsThePassPromptly) {
    engine = std::make_unique<SyncEngine>("device-1", store, transport, entityTypes, clock);  // the real sleep
    transport->scriptPull(ScriptedSyncTransport::rateLimited(3600));
    const auto stream = engine->statusUpdates();

    // The lambda takes a stop token, so std::jthread hands it its own, which request_stop() below
    // triggers.
    std::jthread pass([&](std::stop_token stop) { engine->sync(SyncTrigger::background, stop); });
    // Stopping only once the wait is published makes sure the sleep is what gets interrupted. The
    // 10-second limit turns a missing status into a failure instead of a hang.
    while (true) {
        auto status = stream->receiveFor(seconds(10));
        ASSERT_TRUE(status.has_value()) << "no waitingForServer published";
        if (status->kind() == SyncEngineStatus::Case::waitingForServer) break;
    }
    pass.request_stop();
    pass.join();

    EXPECT_FALSE(engine->isSyncing());
    EXPECT_EQ(engine->status(), SyncEngineStatus::idle());
    EXPECT_EQ(transport->pullCalls().size(), 1u);
}

TEST_F(SyncEngineStatusTest, CancelledTransportCallEndsThePassSilently) {
    // Here no stop was requested through a token: the error's type alone makes the pass end as
    // cancelled rather than failed.
    transport->scriptPull(ScriptedSyncTransport::failing(CancellationError()));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(engine->status(), SyncEngineStatus::idle());
    EXPECT_FALSE(engine->isSyncing());
    EXPECT_THAT(log.messages(LogCategory::sync), IsEmpty());
}

}  // namespace
}  // namespace brevanto::testing
