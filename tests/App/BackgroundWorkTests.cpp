// The one task runner: jobs run on one bounded pool, a group that goes never
// waits for its jobs (they end on their own, holding what they need), and the
// synchronizer joins what is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "App/BackgroundCall.hpp"
#include "App/BackgroundWork.hpp"
#include "AppTestSupport.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;

// Spins until `flag` is set or a generous bound passes; reports which.
bool awaitFlag(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A screen model as they are written: a group, a member its answer writes,
// and a job whose work owns its state.
class LoadingModel : public QObject {
public:
    explicit LoadingModel(std::shared_ptr<std::atomic<bool>> release) : release_(std::move(release)) {}

    void load(std::shared_ptr<std::vector<int>> seen) {
        runInBackground(
            work_, this,
            [release = release_, seen](std::stop_token) {
                const bool released = awaitFlag(*release);
                seen->push_back(released ? 1 : 0);
                return 7;
            },
            [this](std::optional<int> value, std::exception_ptr) { answer_ = value.value_or(-1); });
    }
    int answer() const { return answer_; }

private:
    std::shared_ptr<std::atomic<bool>> release_;
    int answer_ = 0;
    BackgroundWork work_;
};

TEST(BackgroundWorkTest, AModelThatGoesWithAJobInFlightNeitherWaitsNorIsTouchedAfterwards) {
    testing::qtApplication();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto seen = std::make_shared<std::vector<int>>();
    auto* model = new LoadingModel(release);
    model->load(seen);
    delete model;  // returns while the job is still waiting to be released
    release->store(true);
    WorkSynchronizer::process().waitAll();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->front(), 1) << "the group waited for its job when it went";
    testing::letTimePass(50ms);  // the answer the job posted finds no model
}

TEST(BackgroundWorkTest, TheSynchronizerJoinsWhatAGoneGroupLeftRunning) {
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    {
        BackgroundWork group;
        group.start([&](std::stop_token stop) {
            while (!release.load() && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            ended = true;
        });
    }
    EXPECT_GE(WorkSynchronizer::process().pendingCount(), 1u);
    WorkSynchronizer::process().waitAll();  // the gone group cancelled its job; it ends
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(WorkSynchronizer::process().pendingCount(), 0u);
}

TEST(BackgroundWorkTest, JobsShareOneBoundedPoolAndAllRun) {
    BackgroundWork group;
    const int bound = BackgroundWork::poolSize();
    ASSERT_GT(bound, 1);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    std::atomic<bool> release{false};
    const int count = bound + 8;
    for (int index = 0; index < count; ++index) {
        group.start([&](std::stop_token) {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            (void)awaitFlag(release);
            --running;
            ++done;
        });
    }
    ASSERT_TRUE(testing::waitUntil([&] { return most.load() >= bound; }));
    EXPECT_EQ(group.runningCount(), static_cast<std::size_t>(count));
    release = true;
    group.waitAll();
    EXPECT_EQ(done.load(), count);
    EXPECT_LE(most.load(), bound);
    EXPECT_EQ(group.runningCount(), 0u);
}

TEST(BackgroundWorkTest, ALaterJobMayWaitForAnEarlierOneAndAJobForItself) {
    BackgroundWork group;
    std::atomic<int> order{0};
    int first = 0;
    int second = 0;
    auto earlier = group.start([&](std::stop_token) {
        std::this_thread::sleep_for(20ms);
        first = ++order;
    });
    auto self = std::make_shared<BackgroundWork::JobHandle>();
    std::atomic<bool> selfKnown{false};
    *self = group.start([&, earlier, self](std::stop_token) {
        earlier->wait();
        (void)awaitFlag(selfKnown);
        (*self)->wait();  // a job asking for its own end does not hang
        second = ++order;
    });
    selfKnown = true;
    group.waitAll();
    self->reset();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(BackgroundWorkTest, CancelReachesQueuedAndRunningJobs) {
    BackgroundWork group;
    std::atomic<int> stopped{0};
    for (int index = 0; index < 3; ++index) {
        group.start([&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            ++stopped;
        });
    }
    group.cancelAll();
    group.waitAll();
    EXPECT_EQ(stopped.load(), 3);
}

}  // namespace
}  // namespace brevanto
