#pragma once
// The synchronisation state as the user sees it: the sync chip, the sync
// details screen and other status lines read it from the environment. Each
// case carries its own Dutch title and icon, so every screen words the state
// the same way. Two values are equal when they are the same case with equal
// values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Support/Clock.hpp"

namespace brevanto {

class SyncEngineStatus;

class SyncDisplayStatus {
public:
    struct Synced {
        std::optional<TimePoint> lastSyncedAt;
        bool operator==(const Synced&) const = default;
    };
    struct Offline {
        std::int64_t pendingCount = 0;
        bool operator==(const Offline&) const = default;
    };
    struct Failed {
        std::string message;
        TimePoint at;
        bool operator==(const Failed&) const = default;
    };
    struct Conflicts {
        std::int64_t count = 0;
        bool operator==(const Conflicts&) const = default;
    };
    struct Syncing {
        bool operator==(const Syncing&) const = default;
    };
    struct WaitingForServer {
        bool operator==(const WaitingForServer&) const = default;
    };

    enum class Case { synced, offline, failed, conflicts, syncing, waitingForServer };
    using Value = std::variant<Synced, Offline, Failed, Conflicts, Syncing, WaitingForServer>;

    static SyncDisplayStatus synced(std::optional<TimePoint> lastSyncedAt = std::nullopt) { return {Synced{lastSyncedAt}}; }
    static SyncDisplayStatus offline(std::int64_t pendingCount) { return {Offline{pendingCount}}; }
    static SyncDisplayStatus failed(std::string message, TimePoint at) { return {Failed{std::move(message), at}}; }
    static SyncDisplayStatus conflicts(std::int64_t count) { return {Conflicts{count}}; }
    static SyncDisplayStatus syncing() { return {Syncing{}}; }
    static SyncDisplayStatus waitingForServer() { return {WaitingForServer{}}; }

    // The engine's status as shown: idle becomes synced with the same time,
    // waitingForServer drops its retry time, conflictsNeedAttention becomes
    // conflicts; the others keep their values.
    static SyncDisplayStatus from(const SyncEngineStatus& status);

    SyncDisplayStatus() = default;  // synced without a time
    SyncDisplayStatus(Value value) : value_(std::move(value)) {}

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    const Value& value() const noexcept { return value_; }
    template <typename T>
    const T* as() const noexcept {
        return std::get_if<T>(&value_);
    }

    // "Gesynchroniseerd om 09:05", "Offline — 2 wijzigingen wachten", ...;
    // a time is shown as HH:mm in the device's current time zone.
    std::string title() const;
    // The title with the local changes that wait now: an offline status
    // counts them live, a synced one reads "1 wijziging wacht" / "n
    // wijzigingen wachten", a failed, syncing or waiting one adds that after
    // a dash; conflicts keep their own text.
    std::string titleWithPending(std::int64_t pendingCount) const;
    // Whether the chip should show the status as work still to do (a synced
    // status with changes waiting).
    bool isSyncedWithPending(std::int64_t pendingCount) const {
        return kind() == Case::synced && pendingCount > 0;
    }
    // The asset name of the design system's icon for the state ("check",
    // "wifi-off", "triangle-alert", "circle-alert"); none while syncing or
    // waiting for the server, when the chip shows a progress indicator.
    std::optional<std::string_view> icon() const;

    bool operator==(const SyncDisplayStatus&) const = default;

private:
    Value value_;
};

// The 24-hour time of day "HH:mm" of a moment in the device's current time zone.
std::string shortTime(TimePoint moment);

// What a question before dropping the local state (a sign-out, an
// organisation switch) says of the changes that wait: "1 wijziging is nog
// niet naar de server verstuurd.", "3 wijzigingen zijn …"; nothing for none.
std::optional<std::string> waitingChangesText(std::int64_t waitingChanges);

}  // namespace brevanto
