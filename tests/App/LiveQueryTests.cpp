// A live query's values reach its owner on the main thread; its fetches run as
// jobs of the shared pool, so that many queries add no threads of their own, and
// going never waits for a fetch.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "App/LiveQuery.hpp"
#include "AppTestSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

std::int64_t actionCount(DatabaseConnection& c) {
    return *c.fetchValue<std::int64_t>("SELECT count(*) FROM pending_action");
}

void addAction(DatabaseWriter& writer, const std::string& id) {
    writer.write([&](DatabaseConnection& c) {
        c.execute("INSERT INTO pending_action (id, kind, invoice_id, created_at) VALUES (?, 'markPaid', ?, ?)",
                  {id, "inv-" + id, "2025-03-04T09:15:02.317Z"});
    });
}

struct LiveQueryTest : ::testing::Test {
    LiveQueryTest() { testing::qtApplication(); }
    AppDatabase database = AppDatabase::makeInMemory();
};

TEST_F(LiveQueryTest, DeliversOnTheMainThreadAtOnceAndAfterEachWriteUntilItsOwnerGoes) {
    auto owner = std::make_unique<QObject>();
    std::vector<std::int64_t> seen;
    bool onMain = true;
    new LiveQuery<std::int64_t>(owner.get(), observe<std::int64_t>(database.writer(), actionCount),
                                [&](std::int64_t value) {
                                    onMain = onMain && QThread::currentThread() == owner->thread();
                                    seen.push_back(value);
                                });
    ASSERT_TRUE(testing::waitUntil([&] { return seen == std::vector<std::int64_t>{0}; }));
    addAction(*database.writer(), "a");
    ASSERT_TRUE(testing::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), 1);
    EXPECT_TRUE(onMain);

    owner.reset();
    addAction(*database.writer(), "b");
    testing::letTimePass(150ms);
    EXPECT_EQ(seen.size(), 2u) << "nothing reaches an owner that has gone";
}

// A query that prepares its values does so on the fetch's job, off the main
// thread, and delivers what it made; a failing preparation is reported as a
// failed fetch.
TEST_F(LiveQueryTest, PreparesEachValueOnTheFetchsJobAndDeliversWhatItMade) {
    auto owner = std::make_unique<QObject>();
    std::vector<std::string> seen;
    std::atomic<bool> preparedOnMain{false};
    bool failed = false;
    new LiveQuery<std::int64_t>(
        owner.get(), observe<std::int64_t>(database.writer(), actionCount),
        std::function<std::string(std::int64_t)>([&](std::int64_t value) {
            if (QThread::currentThread() == owner->thread()) preparedOnMain = true;
            if (value == 2) throw std::runtime_error("kapot");
            return "n=" + std::to_string(value);
        }),
        std::function<void(std::string)>([&](std::string value) { seen.push_back(std::move(value)); }),
        [&] { failed = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return seen.size() == 1; }));
    addAction(*database.writer(), "a");
    ASSERT_TRUE(testing::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"n=0", "n=1"}));
    EXPECT_FALSE(preparedOnMain);
    EXPECT_FALSE(failed);
    addAction(*database.writer(), "b");
    ASSERT_TRUE(testing::waitUntil([&] { return failed; }));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(LiveQueryTest, ManyQueriesAddNoThreadsAndGoingNeverWaitsForAFullPool) {
    const int before = threadCount();
    auto owner = std::make_unique<QObject>();
    std::atomic<int> delivered{0};
    constexpr int kQueries = 60;
    for (int index = 0; index < kQueries; ++index) {
        new LiveQuery<std::int64_t>(owner.get(), observe<std::int64_t>(database.writer(), actionCount),
                                    [&](std::int64_t) { ++delivered; });
    }
    ASSERT_TRUE(testing::waitUntil([&] { return delivered.load() == kQueries; }));
    EXPECT_LE(threadCount() - before, BackgroundWork::poolSize())
        << "the queries' fetches run on the shared pool, not on threads of their own";

    // Every pool thread busy: a write makes every query due, and their fetches
    // wait in the queue while the owner goes. Going does not wait for them, and
    // none of them delivers afterwards.
    BackgroundWork blockers;
    std::atomic<bool> release{false};
    std::atomic<int> blocked{0};
    for (int index = 0; index < BackgroundWork::poolSize(); ++index) {
        blockers.start([&](std::stop_token) {
            ++blocked;
            while (!release.load()) std::this_thread::sleep_for(1ms);
        });
    }
    ASSERT_TRUE(testing::waitUntil([&] { return blocked.load() == BackgroundWork::poolSize(); }));
    addAction(*database.writer(), "a");
    const auto started = std::chrono::steady_clock::now();
    owner.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the owner's going waited for its queries";
    release = true;
    blockers.waitAll();
    WorkSynchronizer::process().waitAll();
    testing::letTimePass(100ms);
    EXPECT_EQ(delivered.load(), kQueries);
}

}  // namespace
}  // namespace brevanto
