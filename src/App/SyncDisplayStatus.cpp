/*
 * Turns the sync engine's status into the value the screens show, and words that value in Dutch.
 * The static from() picks the display case, after which title(), titleWithPending() and icon()
 * switch on kind() to choose text and icon name. The two free functions stand apart from the
 * class: one words a count of unsent changes, the other formats a moment as local time, which
 * title() uses for a synced status.
 */
#include "App/SyncDisplayStatus.hpp"

#include <cstdio>
#include <ctime>

#include "Sync/SyncEngineStatus.hpp"

namespace brevanto {

SyncDisplayStatus SyncDisplayStatus::from(const SyncEngineStatus& status) {
    using S = SyncEngineStatus;
    if (const auto* idle = status.as<S::Idle>()) return synced(idle->lastSyncedAt);
    if (status.as<S::Syncing>()) return syncing();
    if (status.as<S::WaitingForServer>()) return waitingForServer();
    // The class name is needed from here on, because the local variable hides the factory function
    // of the same name.
    if (const auto* offline = status.as<S::Offline>()) return SyncDisplayStatus::offline(offline->pendingChanges);
    if (const auto* failed = status.as<S::Failed>()) return SyncDisplayStatus::failed(failed->message, failed->at);
    const auto* conflicts = status.as<S::ConflictsNeedAttention>();
    // Conflicts are the fallback: a status matching none of the cases above, nor this one, shows
    // as zero conflicts.
    return SyncDisplayStatus::conflicts(conflicts ? conflicts->count : 0);
}

std::string SyncDisplayStatus::title() const {
    // kind() casts the variant's index, so Case and Value must list their alternatives in the same
    // order, or std::get below would throw.
    switch (kind()) {
        case Case::synced: {
            const auto& time = std::get<Synced>(value_).lastSyncedAt;
            return time ? "Gesynchroniseerd om " + shortTime(*time) : "Gesynchroniseerd";
        }
        case Case::offline: {
            const std::int64_t count = std::get<Offline>(value_).pendingCount;
            if (count == 0) return "Offline";
            if (count == 1) return "Offline — 1 wijziging wacht";
            return "Offline — " + std::to_string(count) + " wijzigingen wachten";
        }
        case Case::failed: return "Synchronisatie mislukt";
        case Case::conflicts: {
            const std::int64_t count = std::get<Conflicts>(value_).count;
            if (count == 1) return "1 conflict vereist aandacht";
            return std::to_string(count) + " conflicten vereisen aandacht";
        }
        case Case::syncing: return "Synchroniseren…";
        case Case::waitingForServer: return "Even wachten op de server…";
    }
    return {};
}

std::string SyncDisplayStatus::titleWithPending(std::int64_t pendingCount) const {
    if (pendingCount <= 0) return title();
    const std::string waiting =
        pendingCount == 1 ? "1 wijziging wacht" : std::to_string(pendingCount) + " wijzigingen wachten";
    switch (kind()) {
        // The live count replaces the stored one: a status stored with 2 but called with 5 reads
        // "Offline — 5 wijzigingen wachten".
        case Case::offline: return offline(pendingCount).title();
        case Case::synced: return waiting;
        case Case::failed:
        case Case::syncing:
        case Case::waitingForServer: return title() + " — " + waiting;
        case Case::conflicts: return title();
    }
    return title();
}

std::optional<std::string_view> SyncDisplayStatus::icon() const {
    switch (kind()) {
        case Case::synced: return "check";
        case Case::offline: return "wifi-off";
        case Case::failed: return "triangle-alert";
        case Case::conflicts: return "circle-alert";
        case Case::syncing:
        case Case::waitingForServer: return std::nullopt;
    }
    return std::nullopt;
}

// Zero and negative counts both give nullopt.
std::optional<std::string> waitingChangesText(std::int64_t waitingChanges) {
    if (waitingChanges == 1) return std::string("1 wijziging is nog niet naar de server verstuurd.");
    if (waitingChanges > 1)
        return std::to_string(waitingChanges) + " wijzigingen zijn nog niet naar de server verstuurd.";
    return std::nullopt;
}

std::string shortTime(TimePoint moment) {
    // Flooring fixes the rounding, which to_time_t leaves to the library: 09:05:59.9 stays 09:05
    // and never becomes 09:06.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
    ::tzset();  // the zone may have changed since the last call
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return "--:--";
    // "HH:mm" and its terminator take six of these eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

}  // namespace brevanto
