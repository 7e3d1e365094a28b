#pragma once
// Cooperative cancellation: long work takes a std::stop_token and throws
// CancellationError when asked to stop.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <stop_token>

namespace brevanto {

class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("cancelled") {}
};

// Throws CancellationError if a stop was requested.
void throwIfCancelled(const std::stop_token& token);

// Sleeps on the monotonic clock; wakes and throws CancellationError as soon as
// a stop is requested.
void sleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& token);

// The sleep used by services that want it injectable (tests replace it with one
// that returns at once and records the requested durations).
using SleepFunction = std::function<void(std::chrono::steady_clock::duration, const std::stop_token&)>;

}  // namespace brevanto
