#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Support/Cancellation.hpp"
#include "Support/Channel.hpp"
#include "Support/Checked.hpp"
#include "Support/Log.hpp"
#include "Support/SerialExecutor.hpp"
#include "Support/UUID.hpp"

using namespace brevanto;
using namespace std::chrono_literals;

TEST(Kit, SleepWakesOnStop) {
    std::stop_source source;
    auto start = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    EXPECT_THROW(sleepFor(30s, source.get_token()), CancellationError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Kit, ChannelDeliversInOrderAndEndsOnClose) {
    Channel<int> channel;
    std::jthread producer([&] {
        for (int i = 0; i < 100; ++i) channel.send(i);
        channel.close();
    });
    int expected = 0;
    while (auto v = channel.receive()) EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 100);
    EXPECT_FALSE(channel.send(7));
}

TEST(Kit, ChannelReceiveStopsOnRequest) {
    Channel<int> channel;
    std::stop_source source;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(10ms);
        source.request_stop();
    });
    EXPECT_FALSE(channel.receive(source.get_token()).has_value());
}

TEST(Kit, CheckedArithmeticThrowsOnOverflow) {
    EXPECT_EQ(checkedAdd(INT64_MAX - 1, 1), INT64_MAX);
    EXPECT_THROW(checkedAdd(INT64_MAX, 1), ArithmeticOverflowError);
    EXPECT_THROW(checkedSub(INT64_MIN, 1), ArithmeticOverflowError);
    EXPECT_THROW(checkedMul(INT64_MAX / 2 + 1, 2), ArithmeticOverflowError);
    EXPECT_THROW(checkedNeg(INT64_MIN), ArithmeticOverflowError);
}

TEST(Kit, UUIDsAreLowerCaseVersion4) {
    auto a = makeUUID(), b = makeUUID();
    EXPECT_NE(a, b);
    EXPECT_TRUE(isUUID(a));
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    for (char c : a) EXPECT_FALSE(c >= 'A' && c <= 'Z');
}

TEST(Kit, SerialExecutorRunsInOrder) {
    std::vector<int> seen;
    {
        SerialExecutor executor;
        for (int i = 0; i < 10; ++i) executor.post([&, i] { seen.push_back(i); });
        EXPECT_EQ(executor.submit([] { return 42; }).get(), 42);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(Kit, LogCaptureSeesCategories) {
    ScopedLogCapture capture;
    Log::info(LogCategory::sync, "Sync gestart");
    Log::console("AppEnvironment", "klaar");
    EXPECT_EQ(capture.messages(LogCategory::sync), std::vector<std::string>{"Sync gestart"});
    EXPECT_TRUE(capture.contains("[AppEnvironment] klaar"));
}
