#pragma once
// The sync engine's own error types: the server kept rate limiting, and the
// pull kept saying there is more.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace brevanto {

// A 429 answer. Transports throw it for every such answer; the engine throws a
// new one, carrying the last answer's Retry-After, once its retries run out.
class SyncRateLimitedError : public std::runtime_error {
public:
    // Whole seconds of the answer's Retry-After header; absent when the header
    // was missing or unreadable.
    explicit SyncRateLimitedError(std::optional<std::int64_t> retryAfterSeconds);

    const std::optional<std::int64_t>& retryAfterSeconds() const noexcept { return retryAfterSeconds_; }

    static std::string describe(const std::optional<std::int64_t>& retryAfterSeconds);

private:
    std::optional<std::int64_t> retryAfterSeconds_;
};

// A pass whose pull pages said "there is more" for pageLimit pages in a row
// while the cursor stood still (handed back again, or pages without changes).
class PullPageLimitExceededError : public std::runtime_error {
public:
    explicit PullPageLimitExceededError(std::int64_t pageLimit);

    std::int64_t pageLimit() const noexcept { return pageLimit_; }

    static std::string describe(std::int64_t pageLimit);

private:
    std::int64_t pageLimit_;
};

}  // namespace brevanto
