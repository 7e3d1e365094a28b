// The heap is trimmed once the program has settled: after the start, and again
// after input or a finished sync, never while input keeps coming.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <QEvent>

#include "App/HeapTrim.hpp"
#include "AppTestSupport.hpp"
#include "support/Waiting.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;


TEST(HeapTrimTest, TrimsOnceSettledAndAgainAfterInputOrASettleRequest) {
    testing::qtApplication();
    // What is let go before each trim is made on the main thread and runs on a worker.
    std::atomic<int> released{0};
    std::atomic<bool> onMain{false};
    // The quiet period is long beside the gaps between the input events below, so
    // that a loaded machine that stalls the test for a while cannot trim between them.
    HeapTrim trim(500ms, [&]() -> std::function<void()> {
        return [&] {
            onMain = onMain || QThread::currentThread() == QCoreApplication::instance()->thread();
            ++released;
        };
    });
    EXPECT_EQ(trim.trims(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return trim.trims() == 1 && released == 1; }));
    EXPECT_FALSE(onMain);
    letTimePass(1200ms);
    EXPECT_EQ(trim.trims(), 1) << "an idle program is trimmed once, not over and over";

    // Input that keeps coming postpones the trim until it stops.
    QObject target;
    for (int i = 0; i < 6; ++i) {
        QEvent release(QEvent::KeyRelease);
        QCoreApplication::sendEvent(&target, &release);
        letTimePass(60ms);
    }
    EXPECT_EQ(trim.trims(), 1);
    ASSERT_TRUE(testing::waitUntil([&] { return trim.trims() == 2; }));

    trim.settleSoon();
    ASSERT_TRUE(testing::waitUntil([&] { return trim.trims() == 3 && released == 3; }));
}

}  // namespace
}  // namespace brevanto
