/*
 * Sends each log entry to one current sink: the installed one, or the system sink when none is
 * set. The system sink tries the journal socket first, falls back to syslog if that fails, and
 * also prints to standard error when it is a terminal. One mutex covers both the choice of sink
 * and the write, so entries reach a sink one at a time. A capture installs itself as the sink for
 * its lifetime and keeps the entries under its own mutex, which its readers share.
 */
#include "Support/Log.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brevanto {

std::string_view raw(LogCategory category) {
    switch (category) {
        case LogCategory::sync: return "sync";
        case LogCategory::auth: return "auth";
        case LogCategory::app: return "app";
    }
    // Reached only by a value outside the enumerators.
    return "app";
}

namespace {

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::notice: return LOG_NOTICE;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

// A field of the native journal protocol in its binary form, which carries
// any bytes (line feeds included): name, line feed, 64-bit little-endian
// length, the value, line feed.
void appendField(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back('\n');
    std::uint64_t size = value.size();
    // Shifting out the low byte first gives little-endian order on any host: a size of 300 (0x12c)
    // becomes 2c 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(size & 0xff));
        size >>= 8;
    }
    out.append(value);
    out.push_back('\n');
}

// Writes the whole text to standard error, going on after a short write.
void writeToStandardError(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Gives up silently, as a failure to log has nowhere else to be reported.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

class SystemLogSink final : public LogSink {
public:
    // Decided once at construction; redirecting standard error later does not change it.
    SystemLogSink() : toTerminal_(::isatty(STDERR_FILENO) == 1) {}

    void write(const LogEntry& entry) override {
        if (!Log::sendToJournal(entry, std::string(Log::kJournalSocket))) writeToSyslog(entry);
        if (toTerminal_) writeToStandardError(Log::terminalLine(entry));
    }

private:
    void writeToSyslog(const LogEntry& entry) {
        // openlog keeps the pointer: the identifier must outlive every later syslog call.
        if (!syslogOpen_) {
            openlog(Log::kSubsystem.data(), LOG_PID, LOG_USER);
            syslogOpen_ = true;
        }
        const std::string category(raw(entry.category));
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        syslog(syslogPriority(entry.level), "[%s] %s", category.c_str(), entry.message.c_str());
    }

    const bool toTerminal_;
    // Needs no lock of its own: Log::write calls the sink with sinkMutex held.
    bool syslogOpen_ = false;
};

SystemLogSink& systemSink() {
    static SystemLogSink sink;
    return sink;
}

std::mutex sinkMutex;
// Not owned: an installed sink must stay alive until setSink replaces it.
LogSink* installed = nullptr;

}  // namespace

namespace Log {

void write(LogCategory category, LogLevel level, std::string message) {
    // Held during the sink's write, so a sink must not call Log::write or setSink itself: the
    // mutex is not recursive and the thread would deadlock.
    std::lock_guard lock(sinkMutex);
    LogSink* sink = installed ? installed : &systemSink();
    sink->write(LogEntry{category, level, std::move(message)});
}

void console(std::string_view prefix, std::string_view message) {
    std::string line;
    // The 3 is for the brackets and the space.
    line.reserve(prefix.size() + message.size() + 3);
    line.append("[").append(prefix).append("] ").append(message);
    write(LogCategory::app, LogLevel::debug, std::move(line));
}

void setSink(LogSink* sink) {
    std::lock_guard lock(sinkMutex);
    installed = sink;
}

std::string journalDatagram(const LogEntry& entry) {
    std::string out;
    out.reserve(entry.message.size() + 128);
    appendField(out, "MESSAGE", entry.message);
    appendField(out, "PRIORITY", std::to_string(syslogPriority(entry.level)));
    appendField(out, "SYSLOG_IDENTIFIER", kSubsystem);
    appendField(out, "BREVANTO_CATEGORY", raw(entry.category));
    return out;
}

bool sendToJournal(const LogEntry& entry, const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, leaving room for the final zero that the
    // zeroed address supplies.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const std::string datagram = journalDatagram(entry);
    ssize_t sent;
    do {
        // Each entry is a single datagram. MSG_NOSIGNAL makes a broken connection an error return,
        // which leads the caller to syslog, instead of a SIGPIPE.
        sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == static_cast<ssize_t>(datagram.size());
}

std::string terminalLine(const LogEntry& entry) {
    std::string line(raw(entry.category));
    line.append(": ").append(entry.message).push_back('\n');
    return line;
}

}  // namespace Log

ScopedLogCapture::ScopedLogCapture() { Log::setSink(this); }
// setSink waits for a write in progress, so the members are destroyed only after the last entry is
// stored. It goes back to the system sink, not to a sink installed earlier.
ScopedLogCapture::~ScopedLogCapture() { Log::setSink(nullptr); }

void ScopedLogCapture::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> ScopedLogCapture::entries() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can walk it while other threads go on logging.
    return entries_;
}

std::vector<std::string> ScopedLogCapture::messages(LogCategory category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.category == category) out.push_back(e.message);
    return out;
}

bool ScopedLogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.message.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace brevanto
