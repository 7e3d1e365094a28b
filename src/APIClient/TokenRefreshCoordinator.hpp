#pragma once
// Lets every request that meets an expired access token share one renewal:
// while a renewal runs, further callers wait for it and get its outcome.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace brevanto {

class TokenRefreshCoordinator {
public:
    using Operation = std::function<void()>;

    TokenRefreshCoordinator();
    ~TokenRefreshCoordinator();
    TokenRefreshCoordinator(const TokenRefreshCoordinator&) = delete;
    TokenRefreshCoordinator& operator=(const TokenRefreshCoordinator&) = delete;

    // Returns once a renewal has succeeded; throws the renewal's error
    // otherwise. When a renewal is in flight, waits for that one and `operation`
    // is not run. A renewal runs on a thread of its own: a caller that stops
    // waiting (its `stop` is requested; it then throws CancellationError) does
    // not stop the renewal, and the other waiters still get its outcome.
    void refresh(Operation operation, std::stop_token stop = {});

    // True while a renewal runs.
    bool isRefreshing() const;

private:
    struct Task;
    struct State;
    // Shared with a running renewal, which may outlive this object.
    std::shared_ptr<State> state_;
};

}  // namespace brevanto
