/*
 * Turns a stop request into an exception, both at once and out of a timed wait.
 */
#include "Support/Cancellation.hpp"

#include <condition_variable>
#include <mutex>

namespace brevanto {

void throwIfCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

void sleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& token) {
    throwIfCancelled(token);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // The predicate stays false, so a spurious wakeup resumes waiting until the deadline or a
    // stop.
    wake.wait_until(lock, token, deadline, [] { return false; });
    throwIfCancelled(token);
}

}  // namespace brevanto
