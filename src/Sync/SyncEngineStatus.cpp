/*
 * Turns a sync status into readable text. describe() hands the status's variant to a visitor,
 * which picks the wording by the case held, and the stream operator prints that same text.
 */
#include "Sync/SyncEngineStatus.hpp"

#include <ostream>

#include "Support/Calendar.hpp"

namespace brevanto {

namespace {

// One overload per case of SyncEngineStatus::Value. std::visit does not compile when a case added
// there has no overload here that accepts it.
struct Describer {
    std::string operator()(const SyncEngineStatus::Idle& s) const {
        return "idle(lastSyncedAt: " + (s.lastSyncedAt ? formatMoment(*s.lastSyncedAt) : std::string("none")) + ")";
    }
    std::string operator()(const SyncEngineStatus::WaitingForServer& s) const {
        return "waitingForServer(retryAt: " + formatMoment(s.retryAt) + ")";
    }
    std::string operator()(const SyncEngineStatus::Offline& s) const {
        return "offline(pendingChanges: " + std::to_string(s.pendingChanges) + ")";
    }
    // Leaves out transient, so two failures that compare unequal can still print the same text.
    std::string operator()(const SyncEngineStatus::Failed& s) const {
        return "failed(message: " + s.message + ", at: " + formatMoment(s.at) + ")";
    }
    std::string operator()(const SyncEngineStatus::ConflictsNeedAttention& s) const {
        return "conflictsNeedAttention(count: " + std::to_string(s.count) + ")";
    }
    std::string operator()(const SyncEngineStatus::Syncing&) const { return "syncing"; }
};

}  // namespace

std::string describe(const SyncEngineStatus& status) { return std::visit(Describer{}, status.value()); }

std::ostream& operator<<(std::ostream& out, const SyncEngineStatus& status) { return out << describe(status); }

}  // namespace brevanto
