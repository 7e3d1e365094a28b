#include "Support/Log.hpp"

#include <syslog.h>


namespace brevanto {

std::string_view raw(LogCategory category) {
    switch (category) {
        case LogCategory::sync: return "sync";
        case LogCategory::auth: return "auth";
        case LogCategory::app: return "app";
    }
    return "app";
}

namespace {

class SystemLogSink final : public LogSink {
public:
    // openlog keeps the pointer: the identifier must outlive every later syslog call.
    SystemLogSink() { openlog(Log::kSubsystem.data(), LOG_PID, LOG_USER); }
    void write(const LogEntry& entry) override {
        int priority = LOG_INFO;
        switch (entry.level) {
            case LogLevel::debug: priority = LOG_DEBUG; break;
            case LogLevel::info: priority = LOG_INFO; break;
            case LogLevel::notice: priority = LOG_NOTICE; break;
            case LogLevel::error: priority = LOG_ERR; break;
            case LogLevel::fault: priority = LOG_CRIT; break;
        }
        const std::string category(raw(entry.category));
        syslog(priority, "[%s] %s", category.c_str(), entry.message.c_str());
    }
};

SystemLogSink& systemSink() {
    static SystemLogSink sink;
    return sink;
}

std::mutex sinkMutex;
LogSink* installed = nullptr;

}  // namespace

namespace Log {

void write(LogCategory category, LogLevel level, std::string message) {
    std::lock_guard lock(sinkMutex);
    LogSink* sink = installed ? installed : &systemSink();
    sink->write(LogEntry{category, level, std::move(message)});
}

void console(std::string_view prefix, std::string_view message) {
    std::string line;
    line.reserve(prefix.size() + message.size() + 3);
    line.append("[").append(prefix).append("] ").append(message);
    write(LogCategory::app, LogLevel::debug, std::move(line));
}

void setSink(LogSink* sink) {
    std::lock_guard lock(sinkMutex);
    installed = sink;
}

}  // namespace Log

ScopedLogCapture::ScopedLogCapture() { Log::setSink(this); }
ScopedLogCapture::~ScopedLogCapture() { Log::setSink(nullptr); }

void ScopedLogCapture::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> ScopedLogCapture::entries() const {
    std::lock_guard lock(mutex_);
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
