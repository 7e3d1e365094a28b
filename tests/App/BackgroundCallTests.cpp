// Blocking steps of screen models off the main thread: results and errors
// come back on the main thread, and nothing comes back for a receiver that
// is gone or a job that was cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <QThread>

#include "App/BackgroundCall.hpp"
#include "AppTestSupport.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundCallTest, ResultsAndErrorsArriveOnTheMainThread) {
    testing::qtApplication();
    BackgroundWork group;
    QObject receiver;
    std::optional<int> value;
    std::exception_ptr failure;
    bool onMain = false;
    runInBackground(group, &receiver, [](std::stop_token) { return 42; },
                    [&](std::optional<int> result, std::exception_ptr) {
                        value = result;
                        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                    });
    // There is no client, so the error comes from the call itself and not from the job, whose body
    // is empty. It arrives through the same callback as a result would.
    runApiCall(group, &receiver, nullptr, [](const SyncAPIClient&, std::stop_token) {},
               [&](std::optional<bool>, std::exception_ptr error) { failure = error; });
    ASSERT_TRUE(testing::waitUntil([&] { return value && failure; }));
    EXPECT_EQ(*value, 42);
    EXPECT_TRUE(onMain);
    EXPECT_THROW(std::rethrow_exception(failure), SyncAPIClient::APIError);
}

TEST(BackgroundCallTest, AGoneReceiverOrACancelledJobHearsNothing) {
    testing::qtApplication();
    BackgroundWork group;
    std::atomic<bool> release{false};
    bool called = false;
    {
        // Leaves scope while its job is still looping on release, so the result is produced only
        // after the receiver is gone.
        QObject receiver;
        runInBackground(group, &receiver, [&](std::stop_token) {
            while (!release) std::this_thread::sleep_for(1ms);
            return 1;
        }, [&](std::optional<int>, std::exception_ptr) { called = true; });
    }
    // Stays alive to the end of the test, so only the cancellation can explain why its callback is
    // not called.
    QObject kept;
    auto job = runInBackground(group, &kept, [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        return 2;
    }, [&](std::optional<int>, std::exception_ptr) { called = true; });
    job->cancel();
    // Has to come before waitAll, or the first job would never leave its loop. The second ends
    // through its stop token, which cancel triggers.
    release = true;
    group.waitAll();
    // Both jobs are done by now; the pause gives a wrongly posted callback time to arrive before
    // the check.
    testing::letTimePass(50ms);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace brevanto
