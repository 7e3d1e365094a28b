#pragma once
// The state the sync engine publishes: one of six cases, each with its values.
// Two statuses are equal when they have the same case and equal values
// (moments compared exactly).
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "Support/Clock.hpp"

namespace brevanto {

class SyncEngineStatus {
public:
    // In step with the server and no conflicts (also the state at creation,
    // then without a moment).
    struct Idle {
        std::optional<TimePoint> lastSyncedAt;
        bool operator==(const Idle&) const = default;
    };
    // A push or pull waits out a 429; retryAt is when the next attempt starts.
    struct WaitingForServer {
        TimePoint retryAt;
        bool operator==(const WaitingForServer&) const = default;
    };
    // The pass ended for lack of a connection; the number of queued outbox entries.
    struct Offline {
        std::int64_t pendingChanges = 0;
        bool operator==(const Offline&) const = default;
    };
    // The pass ended with any other error: the user text and when it happened.
    struct Failed {
        std::string message;
        TimePoint at;
        // The transport or the server failed for the time being (not a
        // refusal, not the local storage): trying again soon may succeed.
        bool transient = false;
        bool operator==(const Failed&) const = default;
    };
    // In step with the server while rows in conflict exist.
    struct ConflictsNeedAttention {
        std::int64_t count = 0;
        bool operator==(const ConflictsNeedAttention&) const = default;
    };
    // A pass is running.
    struct Syncing {
        bool operator==(const Syncing&) const = default;
    };

    enum class Case { idle, waitingForServer, offline, failed, conflictsNeedAttention, syncing };

    using Value = std::variant<Idle, WaitingForServer, Offline, Failed, ConflictsNeedAttention, Syncing>;

    static SyncEngineStatus idle(std::optional<TimePoint> lastSyncedAt = std::nullopt) { return {Idle{lastSyncedAt}}; }
    static SyncEngineStatus waitingForServer(TimePoint retryAt) { return {WaitingForServer{retryAt}}; }
    static SyncEngineStatus offline(std::int64_t pendingChanges) { return {Offline{pendingChanges}}; }
    static SyncEngineStatus failed(std::string message, TimePoint at, bool transient = false) {
        return {Failed{std::move(message), at, transient}};
    }
    static SyncEngineStatus conflictsNeedAttention(std::int64_t count) { return {ConflictsNeedAttention{count}}; }
    static SyncEngineStatus syncing() { return {Syncing{}}; }

    SyncEngineStatus() = default;  // idle without a moment
    SyncEngineStatus(Value value) : value_(std::move(value)) {}

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    const Value& value() const noexcept { return value_; }

    // The values of one case, or nullptr when the status is another case:
    // `if (auto* failed = status.as<SyncEngineStatus::Failed>()) ...`
    template <typename T>
    const T* as() const noexcept {
        return std::get_if<T>(&value_);
    }

    bool operator==(const SyncEngineStatus&) const = default;

private:
    Value value_;
};

// A readable form for logs and test output, e.g. "failed(message: ..., at: 2026-...Z)".
std::string describe(const SyncEngineStatus& status);
std::ostream& operator<<(std::ostream& out, const SyncEngineStatus& status);

}  // namespace brevanto
