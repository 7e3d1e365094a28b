// The scheduler's three sources against a client that records what it was asked.
#include <gtest/gtest.h>

#include "App/SyncScheduler.hpp"
#include "AppTestSupport.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;

// Each call only raises a counter, so a test can tell which source of the scheduler asked for a
// sync and how often.
class RecordingClient final : public SyncScheduler::Client {
public:
    bool isSignedIn() const override { return signedIn; }
    void runReconnectSync() override { ++reconnects; }
    void runPeriodicSync() override { ++periodic; }
    void runRetrySync() override { ++retries; }
    // Reports the end within the call itself, so an activity is over at once and the next one may
    // follow. The timer test waits for two activities and relies on this.
    void runBackgroundActivity(std::function<void()> finished) override {
        ++activities;
        finished();
    }
    // Signed in by default; tests switch it while the scheduler runs, so the scheduler has to ask
    // anew at each event.
    bool signedIn = true;
    int reconnects = 0;
    int periodic = 0;
    int activities = 0;
    int retries = 0;
};

// The Qt application is made in the constructor, before a test body makes its scheduler. The
// network and the client are members, so they outlive the scheduler that is local to the test and
// holds a pointer to the client.
struct SchedulerTest : ::testing::Test {
    SchedulerTest() { testing::qtApplication(); }
    testing::FakeNetwork network;
    RecordingClient client;
};

// A reconnect needs three things together: an earlier report of no network, a report of a usable
// one now, and a signed-in client.
TEST_F(SchedulerTest, OnlyAReturnOfTheNetworkWhileSignedInStartsAReconnect) {
    SyncScheduler scheduler(network.factory());
    scheduler.setEnvironment(&client);
    scheduler.startNetworkMonitor();

    network.report(true);  // first report after a start: recorded only
    EXPECT_EQ(scheduler.lastPathSatisfied(), true);
    network.report(true);  // between two usable networks
    EXPECT_EQ(client.reconnects, 0);

    // Two losses in a row followed by one return count as a single change, hence one reconnect.
    network.report(false);
    network.report(false);
    network.report(true);
    EXPECT_EQ(client.reconnects, 1);

    // While signed out the return starts nothing, but the path is still recorded, as the last
    // expectation shows.
    client.signedIn = false;
    network.report(false);
    network.report(true);
    EXPECT_EQ(client.reconnects, 1);
    EXPECT_EQ(scheduler.lastPathSatisfied(), true);
}

// A first report of "no network" is recorded as well, so the next usable report is already a
// return. This is the counterpart of a first report that is usable, which starts nothing.
TEST_F(SchedulerTest, StartingOfflineThenComingBackReconnectsOnce) {
    SyncScheduler scheduler(network.factory());
    scheduler.setEnvironment(&client);
    scheduler.startNetworkMonitor();
    network.report(false);
    network.report(true);
    EXPECT_EQ(client.reconnects, 1);
}

// All three sources are started, so stop has to end each of them.
TEST_F(SchedulerTest, StopForgetsEverythingAndARestartBeginsAfresh) {
    SyncScheduler scheduler(network.factory());
    scheduler.setEnvironment(&client);
    scheduler.startNetworkMonitor();
    scheduler.startPeriodicTimer();
    scheduler.startBackgroundActivity();
    network.report(false);

    // Stop also drops the environment and the last known path. Whoever starts again must therefore
    // set the environment first, as done below.
    scheduler.stop();
    EXPECT_EQ(network.live, 0);
    EXPECT_EQ(scheduler.environment(), nullptr);
    EXPECT_EQ(scheduler.lastPathSatisfied(), std::nullopt);
    EXPECT_FALSE(scheduler.isPeriodicTimerActive());
    EXPECT_FALSE(scheduler.isBackgroundActivityActive());
    EXPECT_FALSE(scheduler.isMonitoring());

    scheduler.setEnvironment(&client);
    scheduler.startNetworkMonitor();
    // "made" counts both monitors over the whole test, "live" only the one still running: a
    // restart makes a new monitor and leaves no old one behind.
    EXPECT_EQ(network.made, 2);
    EXPECT_EQ(network.live, 1);
    network.report(true);  // first report again: no reconnect although offline before the stop
    EXPECT_EQ(client.reconnects, 0);
}

TEST_F(SchedulerTest, TimerAndActivitySyncOnlyWhileSignedInAndKeepRunning) {
    // The periodic timer runs every 20 ms and the background activity every 30 ms, to keep the
    // test short.
    SyncScheduler scheduler(network.factory(), nullptr, 20ms, 30ms);
    scheduler.setEnvironment(&client);
    scheduler.startPeriodicTimer();
    scheduler.startBackgroundActivity();
    client.signedIn = false;
    // Long enough for several turns of both, so the zeros come from being signed out and not from
    // a timer that has yet to fire.
    testing::letTimePass(120ms);
    EXPECT_EQ(client.periodic, 0);
    EXPECT_EQ(client.activities, 0);
    // Being signed out skips the work but does not stop the timers, so signing in later needs no
    // new start.
    EXPECT_TRUE(scheduler.isPeriodicTimerActive());
    EXPECT_TRUE(scheduler.isBackgroundActivityActive());

    client.signedIn = true;
    EXPECT_TRUE(testing::waitUntil([&] { return client.periodic >= 2 && client.activities >= 2; }));
    scheduler.stop();
    // Taken after the stop; the next 80 ms would hold four more turns of 20 ms if the timer still
    // ran.
    const int periodic = client.periodic;
    testing::letTimePass(80ms);
    EXPECT_EQ(client.periodic, periodic);
}

TEST_F(SchedulerTest, AFailedPassWhileChangesWaitIsRetriedOnTheLadderThenLeftToTheTimer) {
    // The two hour-long intervals keep the other sources quiet, so every sync counted here is a
    // retry from the ladder of 30, 60 and 90 ms.
    SyncScheduler scheduler(network.factory(), nullptr, std::chrono::hours(1), std::chrono::hours(1),
                            {30ms, 60ms, 90ms});
    scheduler.setEnvironment(&client);

    // Each retry is one pass; its failure arms the next step.
    for (int step = 1; step <= 3; ++step) {
        scheduler.passEnded(true);
        EXPECT_TRUE(scheduler.isRetryPending());
        // The second call must not use up a step either: if it did, the three steps would be spent
        // during the second turn and the third retry would never come.
        scheduler.passEnded(true);  // another trigger's pass meanwhile: still one retry
        // The wait stops the test on failure, because later turns count on exactly one retry per
        // step.
        ASSERT_TRUE(testing::waitUntil([&] { return client.retries == step; })) << "step " << step;
        EXPECT_FALSE(scheduler.isRetryPending());
    }
    // Past the ladder the periodic timer is left to it.
    scheduler.passEnded(true);
    EXPECT_FALSE(scheduler.isRetryPending());
    // Longer than the longest step of 90 ms, so a retry wrongly armed would have shown itself.
    testing::letTimePass(150ms);
    EXPECT_EQ(client.retries, 3);

    // A pass that did not fail for the network starts the ladder afresh.
    scheduler.passEnded(false);
    // After the reset by passEnded(false), this failure arms a retry again, although the ladder
    // was used up just before.
    scheduler.passEnded(true);
    EXPECT_TRUE(scheduler.isRetryPending());
    ASSERT_TRUE(testing::waitUntil([&] { return client.retries == 4; }));

    // A success cancels an armed retry; so does a sign-out.
    scheduler.passEnded(true);
    // The retry armed one line earlier has not run yet; a pass that ends well takes it away.
    scheduler.passEnded(false);
    EXPECT_FALSE(scheduler.isRetryPending());
    scheduler.passEnded(true);
    // The retry is already armed when the client signs out, so the check for being signed in has
    // to hold when it falls due, not only when it is armed. The count stays at 4.
    client.signedIn = false;
    testing::letTimePass(150ms);
    EXPECT_EQ(client.retries, 4);
    EXPECT_EQ(SyncScheduler::defaultRetryDelays(), (std::vector<std::chrono::milliseconds>{5s, 15s, 60s}));
}

}  // namespace
}  // namespace brevanto
