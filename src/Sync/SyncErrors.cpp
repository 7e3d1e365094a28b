/*
 * Builds the Dutch what() texts of the engine's two error types and keeps the number behind each
 * one for callers to read back.
 */
#include "Sync/SyncErrors.hpp"

namespace brevanto {

// describe() is static, so it can run here for the base class, before this object's own members
// exist.
SyncRateLimitedError::SyncRateLimitedError(std::optional<std::int64_t> retryAfterSeconds)
    : std::runtime_error(describe(retryAfterSeconds)), retryAfterSeconds_(retryAfterSeconds) {}

std::string SyncRateLimitedError::describe(const std::optional<std::int64_t>& retryAfterSeconds) {
    // Tests presence, not value: a Retry-After of 0 passes this line and is reported as "0
    // seconden".
    if (!retryAfterSeconds) return "Server gaf herhaaldelijk 429 (rate limited) zonder Retry-After-header.";
    return "Server gaf herhaaldelijk 429 (rate limited); laatste Retry-After was " +
           std::to_string(*retryAfterSeconds) + " seconden.";
}

PullPageLimitExceededError::PullPageLimitExceededError(std::int64_t pageLimit)
    : std::runtime_error(describe(pageLimit)), pageLimit_(pageLimit) {}

std::string PullPageLimitExceededError::describe(std::int64_t pageLimit) {
    return "Sync-pull overschreed de pagina-limiet (" + std::to_string(pageLimit) +
           ") zonder hasMore=false — mogelijk een server-bug (cursor schuift niet op).";
}

}  // namespace brevanto
