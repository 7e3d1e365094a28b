#pragma once
// The one log of the application under "nl.brevanto.app" with the categories
// "sync" and "auth"; "app" carries the bracketed console lines
// ("[AppEnvironment] ..."). Entries go to the systemd journal (syslog where
// there is no journal) and, when standard error is a terminal, to standard
// error as well. Never log a token, code or password.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

enum class LogCategory { sync, auth, app };
enum class LogLevel { debug, info, notice, error, fault };

std::string_view raw(LogCategory category);

struct LogEntry {
    LogCategory category;
    LogLevel level;
    std::string message;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

namespace Log {
inline constexpr std::string_view kSubsystem = "nl.brevanto.app";

void write(LogCategory category, LogLevel level, std::string message);
inline void debug(LogCategory c, std::string m) { write(c, LogLevel::debug, std::move(m)); }
inline void info(LogCategory c, std::string m) { write(c, LogLevel::info, std::move(m)); }
inline void notice(LogCategory c, std::string m) { write(c, LogLevel::notice, std::move(m)); }
inline void error(LogCategory c, std::string m) { write(c, LogLevel::error, std::move(m)); }
inline void fault(LogCategory c, std::string m) { write(c, LogLevel::fault, std::move(m)); }
// A diagnostic line with a bracketed prefix: console("AppEnvironment", "...")
// logs "[AppEnvironment] ...".
void console(std::string_view prefix, std::string_view message);

// Replaces the sink (nullptr restores the system log). The caller keeps the
// sink alive while installed.
void setSink(LogSink* sink);

// The journal's native socket.
inline constexpr std::string_view kJournalSocket = "/run/systemd/journal/socket";
// One entry in the journal's native datagram form: MESSAGE, PRIORITY,
// SYSLOG_IDENTIFIER and BREVANTO_CATEGORY, each field with its length.
std::string journalDatagram(const LogEntry& entry);
// Sends one entry to the journal listening at `socketPath`; false when no
// journal took it.
bool sendToJournal(const LogEntry& entry, const std::string& socketPath);
// The line written to standard error: "sync: message".
std::string terminalLine(const LogEntry& entry);
}  // namespace Log

// Collects every entry while it lives; for tests.
class ScopedLogCapture final : public LogSink {
public:
    ScopedLogCapture();
    ~ScopedLogCapture() override;
    void write(const LogEntry& entry) override;
    std::vector<LogEntry> entries() const;
    // Messages of one category, in order.
    std::vector<std::string> messages(LogCategory category) const;
    bool contains(std::string_view fragment) const;

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace brevanto
