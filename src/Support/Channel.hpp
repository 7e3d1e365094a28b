#pragma once
// An unbounded multi-producer stream of values. The consumer receives in order
// and can stop waiting through a stop_token; close() ends the stream once the
// values already sent are taken.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace brevanto {

template <typename T>
class Channel {
public:
    // Returns false once the channel is closed (the value is dropped).
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
        return true;
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    // Blocks until a value arrives; nullopt when the channel is closed and
    // drained or when a stop is requested.
    std::optional<T> receive(const std::stop_token& token = {}) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, token, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    // Waits at most `timeout` for a value.
    template <typename Rep, typename Period>
    std::optional<T> receiveFor(std::chrono::duration<Rep, Period> timeout, const std::stop_token& token = {}) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, token, timeout, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    std::optional<T> tryReceive() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

}  // namespace brevanto
