#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// An entry reaches a journal as one datagram of length-prefixed fields, so a
// message with line feeds stays one entry; no journal is no failure.
TEST(Kit, LogEntryReachesTheJournalSocket) {
    char folder[] = "/tmp/brevanto-journal-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/socket";
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const LogEntry entry{LogCategory::sync, LogLevel::error, "Sync mislukt\nregel twee"};
    EXPECT_TRUE(Log::sendToJournal(entry, path));
    std::string received(4096, '\0');
    const ssize_t n = ::recv(fd, received.data(), received.size(), 0);
    ASSERT_GT(n, 0);
    received.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(received, Log::journalDatagram(entry));

    const std::string message = "Sync mislukt\nregel twee";
    std::string expected = "MESSAGE\n";
    expected.push_back(static_cast<char>(message.size()));
    expected.append(7, '\0');
    expected += message + "\nPRIORITY\n";
    EXPECT_EQ(received.substr(0, expected.size()), expected);
    EXPECT_NE(received.find("SYSLOG_IDENTIFIER\n"), std::string::npos);
    EXPECT_NE(received.find("nl.brevanto.app\nBREVANTO_CATEGORY\n"), std::string::npos);
    EXPECT_EQ(Log::terminalLine(entry), "sync: Sync mislukt\nregel twee\n");

    ::close(fd);
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(Log::sendToJournal(entry, path));
}

TEST(Kit, LogCaptureSeesCategories) {
    ScopedLogCapture capture;
    Log::info(LogCategory::sync, "Sync gestart");
    Log::console("AppEnvironment", "klaar");
    EXPECT_EQ(capture.messages(LogCategory::sync), std::vector<std::string>{"Sync gestart"});
    EXPECT_TRUE(capture.contains("[AppEnvironment] klaar"));
}
