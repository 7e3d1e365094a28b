// Rate-limit retries, offline and other failures of a pass, and their texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "SyncEngineTestFixture.hpp"

namespace brevanto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::seconds;

// Drives whole sync passes against scripted 429s, lost connections and errors, and checks the
// waits, the published statuses, the log lines and what is left in the outbox. sync() runs on the
// test's own thread, and the fixture's sleep moves the clock on instead of waiting, so an expected
// moment is the start plus the waits so far. A stream is taken before the pass, because its first
// item is the status at the time of subscribing. Pushing comes before pulling, so a script on the
// push side decides whether the pull is reached.
class SyncEngineRetryTest : public SyncEngineTest {};

const std::string kRateLimitIntro =
    "De server vroeg herhaaldelijk om te wachten en dat hield ook na een paar pogingen aan. Probeer het over een "
    "paar minuten opnieuw.\n\n";

TEST_F(SyncEngineRetryTest, PushRetriesOnTheLadderThenGoesOn) {
    queueCustomers(1);
    // Without a Retry-After value the engine picks the waits itself. The fourth push is not
    // scripted to fail and ends the retries.
    for (int i = 0; i < 3; ++i) transport->scriptPush(ScriptedSyncTransport::rateLimited(std::nullopt));
    const auto stream = engine->statusUpdates();

    engine->sync(SyncTrigger::manual);

    EXPECT_THAT(recordedSleeps(), ElementsAre(seconds(2), seconds(4), seconds(8)));
    EXPECT_THAT(log.messages(LogCategory::sync),
                ElementsAre("429 ontvangen (poging 1/6) — wacht 2.000000s en probeert opnieuw.",
                            "429 ontvangen (poging 2/6) — wacht 4.000000s en probeert opnieuw.",
                            "429 ontvangen (poging 3/6) — wacht 8.000000s en probeert opnieuw."));
    const TimePoint t0 = start();
    // Each deadline counts from a clock the earlier waits have already moved: 2, then 2 + 4 = 6,
    // then 6 + 8 = 14. Syncing returns between waits, and the closing idle carries the moment the
    // pass ended.
    EXPECT_THAT(drain(stream),
                ElementsAre(SyncEngineStatus::idle(), SyncEngineStatus::syncing(),
                            SyncEngineStatus::waitingForServer(t0 + seconds(2)), SyncEngineStatus::syncing(),
                            SyncEngineStatus::waitingForServer(t0 + seconds(6)), SyncEngineStatus::syncing(),
                            SyncEngineStatus::waitingForServer(t0 + seconds(14)), SyncEngineStatus::syncing(),
                            SyncEngineStatus::idle(t0 + seconds(14))));
    EXPECT_EQ(transport->pushRequests().size(), 4u);
    EXPECT_THAT(store->outboxKeys(), IsEmpty());
}

TEST_F(SyncEngineRetryTest, SeventhRateLimitInARowGivesUp) {
    queueCustomers(1);
    transport->setPushFallback(ScriptedSyncTransport::rateLimited(std::nullopt));

    engine->sync(SyncTrigger::manual);

    // Doubling stops at a ceiling: the sixth wait is 60 seconds where doubling would give 64.
    EXPECT_THAT(recordedSleeps(),
                ElementsAre(seconds(2), seconds(4), seconds(8), seconds(16), seconds(32), seconds(60)));
    // The first attempt plus six retries. The seventh 429 is not waited for.
    EXPECT_EQ(transport->pushRequests().size(), 7u);
    const std::string description = "Server gaf herhaaldelijk 429 (rate limited) zonder Retry-After-header.";
    const auto lines = log.messages(LogCategory::sync);
    // Six wait lines, one for giving up and one for the failed pass. Asserted, since the indices
    // below depend on it.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "429 ontvangen (poging 6/6) — wacht 60.000000s en probeert opnieuw.");
    EXPECT_EQ(lines[6], "Rate-limit-herpogingen uitgeput (6 pogingen): " + description);
    EXPECT_EQ(lines[7], "Sync mislukt (trigger=manual): " + kRateLimitIntro + description);
    // The failure is stamped after all the waits: 2 + 4 + 8 + 16 + 32 + 60 = 122 seconds.
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(kRateLimitIntro + description, start() + seconds(122)));
    EXPECT_THAT(transport->pullCalls(), IsEmpty());
}

TEST_F(SyncEngineRetryTest, PullWaitsExactlyWhatRetryAfterSays) {
    transport->setPullFallback(ScriptedSyncTransport::rateLimited(120));

    engine->sync(SyncTrigger::reconnect);

    // A given Retry-After replaces the ladder and is not held to its 60-second ceiling. Six waits
    // of 120 seconds put the failure at start + 720.
    EXPECT_EQ(recordedSleeps(), std::vector<seconds>(6, seconds(120)));
    EXPECT_EQ(transport->pullCalls().size(), 7u);
    const std::string description = "Server gaf herhaaldelijk 429 (rate limited); laatste Retry-After was 120 seconden.";
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(kRateLimitIntro + description, start() + seconds(720)));
    EXPECT_TRUE(log.contains("429 ontvangen (poging 1/6) — wacht 120.000000s en probeert opnieuw."));
    EXPECT_TRUE(log.contains("Sync mislukt (trigger=reconnect): "));
}

TEST_F(SyncEngineRetryTest, RetryAfterZeroRetriesAtOnceThroughWaiting) {
    transport->scriptPull(ScriptedSyncTransport::rateLimited(0));
    const auto stream = engine->statusUpdates();

    engine->sync(SyncTrigger::manual);

    // Zero is a value of its own: an absent header would have given a first wait of 2 seconds.
    EXPECT_THAT(recordedSleeps(), ElementsAre(seconds(0)));
    const auto statuses = drain(stream);
    // Idle, syncing, waiting, syncing, idle: the waiting status is published even when its
    // deadline is now.
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[2], SyncEngineStatus::waitingForServer(start()));
    EXPECT_EQ(statuses[4], SyncEngineStatus::idle(start()));
}

TEST_F(SyncEngineRetryTest, AbsurdRetryAfterIsWaitedWithoutOverflow) {
    transport->scriptPull(ScriptedSyncTransport::rateLimited(std::numeric_limits<std::int64_t>::max()));
    const auto stream = engine->statusUpdates();
    // The fixture's sleep advances the clock by the huge wait before it calls this hook, so
    // setting it back lets the rest of the pass run at an ordinary time.
    onSleep = [&](const std::stop_token&) { clock.set(start()); };

    engine->sync(SyncTrigger::manual);

    const auto statuses = drain(stream);
    ASSERT_GE(statuses.size(), 3u);
    const auto* waiting = statuses[2].as<SyncEngineStatus::WaitingForServer>();
    ASSERT_NE(waiting, nullptr);
    // Only a lower bound of 200 years is checked, not the exact limit. A deadline that had wrapped
    // round would lie before it.
    EXPECT_GT(waiting->retryAt, start() + std::chrono::hours(24 * 365 * 200));
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::idle);
}

TEST_F(SyncEngineRetryTest, AttemptsRestartForEveryCall) {
    queueCustomers(1);
    // Six is the most 429s one call survives. With a count shared between push and pull, the first
    // 429 on the pull would already be the seventh and end the pass.
    for (int i = 0; i < 6; ++i) transport->scriptPush(ScriptedSyncTransport::rateLimited(1));
    for (int i = 0; i < 6; ++i) transport->scriptPull(ScriptedSyncTransport::rateLimited(1));

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(recordedSleeps().size(), 12u);
    EXPECT_EQ(engine->status().kind(), SyncEngineStatus::Case::idle);
}

TEST_F(SyncEngineRetryTest, LostConnectionIsOfflineWithTheQueuedCount) {
    struct Case {
        const char* name;
        bool duringPush;
        SyncOfflineError::Reason reason;
    };
    for (const Case& c : {Case{"no connection, push", true, SyncOfflineError::Reason::notConnectedToInternet},
                          Case{"connection lost, pull", false, SyncOfflineError::Reason::networkConnectionLost}}) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<InMemorySyncStore>();
        transport = std::make_shared<ScriptedSyncTransport>();
        // The fixture's engine was built with the earlier store and transport, so each case needs
        // a new one, made after both are replaced.
        engine = std::make_unique<SyncEngine>("device-1", store, transport, entityTypes, clock,
                                              [](auto, const std::stop_token&) {});
        queueCustomers(5);
        if (c.duringPush) {
            transport->scriptPush(ScriptedSyncTransport::offline(c.reason));
        } else {
            transport->scriptPull(ScriptedSyncTransport::offline(c.reason));
        }

        engine->sync(SyncTrigger::background);

        // A push that never got through leaves all 5 changes queued. In the pull case the push has
        // already emptied the outbox, so the count is 0.
        EXPECT_EQ(engine->status(), SyncEngineStatus::offline(c.duringPush ? 5 : 0));
        EXPECT_FALSE(engine->isSyncing());
    }
    // Being offline is not logged as a failed sync, in either case.
    EXPECT_THAT(log.messages(LogCategory::sync), IsEmpty());
}

TEST_F(SyncEngineRetryTest, OfflineWithUnreadableCountReportsZero) {
    queueCustomers(5);
    transport->scriptPush(ScriptedSyncTransport::offline());
    // Only the count fails, so the pass still reaches the push. Its error must not replace the
    // offline status, which falls back to 0 though 5 changes are queued.
    store->setHook([](std::string_view op) {
        if (op == "pendingChangeCount") throw std::runtime_error("database is locked");
    });

    engine->sync(SyncTrigger::manual);

    EXPECT_EQ(engine->status(), SyncEngineStatus::offline(0));
}

TEST_F(SyncEngineRetryTest, TimeOutIsAFailureWithItsOwnText) {
    transport->scriptPull(ScriptedSyncTransport::failing(std::runtime_error("De aanvraag duurde te lang.")));

    engine->sync(SyncTrigger::manual);

    // An ordinary exception is a failure, not offline: its own text follows the general sentence
    // after a blank line.
    EXPECT_EQ(engine->status(), SyncEngineStatus::failed(std::string(SyncEngine::kUnknownFailureSentence) + "\n\nDe aanvraag duurde te lang.", start()));
    EXPECT_THAT(log.messages(LogCategory::sync),
                ElementsAre("Sync mislukt (trigger=manual): " + std::string(SyncEngine::kUnknownFailureSentence) + "\n\nDe aanvraag duurde te lang."));
}

TEST_F(SyncEngineRetryTest, TwoFailedPassesPublishDifferentMoments) {
    transport->setPullFallback(ScriptedSyncTransport::failing(std::runtime_error("500")));
    const auto stream = engine->statusUpdates();

    engine->sync(SyncTrigger::manual);
    // Moves the second failure 30 seconds on. The texts are equal, so the moment alone makes the
    // two statuses differ.
    clock.advance(seconds(30));
    engine->sync(SyncTrigger::manual);

    const auto statuses = drain(stream);
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[2], SyncEngineStatus::failed(std::string(SyncEngine::kUnknownFailureSentence) + "\n\n500", start()));
    EXPECT_EQ(statuses[4], SyncEngineStatus::failed(std::string(SyncEngine::kUnknownFailureSentence) + "\n\n500", start() + seconds(30)));
    EXPECT_NE(statuses[2], statuses[4]);
}

}  // namespace
}  // namespace brevanto::testing
