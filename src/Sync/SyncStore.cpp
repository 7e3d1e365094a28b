/*
 * Default write paths for a store, composed from its single-step operations.
 */
#include "Sync/SyncStore.hpp"

namespace brevanto {

void SyncStore::applyPushOutcome(const PushOutcome& outcome) {
    // Goes before markAccepted, which marks a row synced only once no outbox entry of its entity
    // remains.
    if (!outcome.acceptedKeys.empty()) removeOutboxChange(outcome.acceptedKeys);
    for (const auto& item : outcome.accepted) markAccepted(item.entityType, item.entityId, item.serverRevision);
    for (const auto& item : outcome.conflicts)
        markConflict(item.entityType, item.entityId, item.serverRevision, item.message);
    if (!outcome.conflictKeys.empty()) removeOutboxChange(outcome.conflictKeys);
    if (outcome.failure) recordOutboxFailure(outcome.failedKeys, *outcome.failure);
}

// If page 3 of 4 throws, pages 1 and 2 stay applied and page 2's cursor stays stored.
void SyncStore::applyPulledPages(const std::vector<PullResponse>& pages) {
    for (const PullResponse& page : pages) applyPulledChanges(page.changes, page.nextCursor);
}

}  // namespace brevanto
