#pragma once
// The sync engine's view of the local database: the outbox, the pull cursor and
// the synchronised tables. Implementations are shared by the engine and other
// callers (displays read the counts and the cursor), so every operation must be
// safe to call from any thread; writes are serialised by the store. Every
// operation may throw; the engine never retries a store call.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// What one push reply does to the local database: the outbox entries of the
// accepted entities leave with the revision the server gave them, the refused
// ones leave with their rows marked as conflicts, the failed ones stay with
// one more attempt counted. The engine collects the keys (see SyncEngine).
struct PushOutcome {
    std::vector<std::string> acceptedKeys;
    std::vector<PushAcceptedItem> accepted;
    // Later changes of an entity whose earlier change of the same batch the
    // server accepted, refused only because they were based on the revision
    // before it: they stay queued, now based on the accepted revision (under
    // a new idempotency key: it is a new request).
    std::vector<std::pair<std::string, std::int64_t>> rebasedKeys;
    std::vector<PushConflictItem> conflicts;
    std::vector<std::string> conflictKeys;
    // Present when the reply named failed changes: the last error stored on
    // the entries of `failedKeys`.
    std::optional<std::string> failure;
    std::vector<std::string> failedKeys;

    bool empty() const {
        return acceptedKeys.empty() && accepted.empty() && rebasedKeys.empty() && conflicts.empty() &&
               conflictKeys.empty() && !failure;
    }
};

class SyncStore {
public:
    virtual ~SyncStore() = default;

    // At most `limit` outbox entries, oldest first (by the moment each was
    // queued, ties broken by idempotency key). Removes nothing.
    virtual std::vector<PushChange> pendingChanges(std::int64_t limit) = 0;

    // Deletes the entries with these idempotency keys in one write. Unknown keys
    // are ignored; an empty list touches no storage.
    virtual void removeOutboxChange(const std::vector<std::string>& idempotencyKeys) = 0;

    // Counts one failed attempt on each entry and stores `error` as its last
    // error, in one write; the entries stay queued. An empty list does nothing.
    virtual void recordOutboxFailure(const std::vector<std::string>& idempotencyKeys, const std::string& error) = 0;

    // The number of outbox entries.
    virtual std::int64_t pendingChangeCount() = 0;

    // Stores the server revision on the entity's row; marks the row synced when
    // no outbox entry of the entity remains (server-owned rows always). Unknown
    // entity types are ignored.
    virtual void markAccepted(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision) = 0;

    // Marks a locally editable row as a conflict with `message`, or
    // "revision <n> op server" without one. Does not touch the outbox.
    virtual void markConflict(SyncEntityType entityType, const std::string& entityId, std::int64_t serverRevision,
                              const std::optional<std::string>& message) = 0;

    // The whole of one push reply: the outbox removals and the row marks of
    // removeOutboxChange, markAccepted, markConflict and recordOutboxFailure, in
    // that order. A store that keeps its data in transactions applies it as
    // one, so that no entity is left without its outbox entry and without the
    // server's revision; this default makes the calls one after the other and
    // leaves rebased entries as they are.
    virtual void applyPushOutcome(const PushOutcome& outcome);

    // Rows in conflict over all synchronised tables.
    virtual std::int64_t conflictCount() = 0;

    // Applies one pulled page and stores its next cursor with the store's own
    // pull moment, all or nothing.
    virtual void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& nextCursor) = 0;

    // Applies several pulled pages, in order, as applyPulledChanges would one
    // after the other, and leaves the last page's cursor stored. A store that
    // keeps its data in transactions applies them as one, so that whatever
    // stops the client leaves either every page with the last cursor or none
    // of them with the cursor from before: no page is lost or skipped. This
    // default makes one applyPulledChanges call per page.
    virtual void applyPulledPages(const std::vector<PullResponse>& pages);

    // How many fetched pages the engine may hand over in one applyPulledPages
    // call (1: one applyPulledChanges call per page, the pages after it
    // fetched at most one ahead).
    virtual std::size_t pulledPagesPerWrite() const { return 1; }

    // The stored pull cursor, if any.
    virtual std::optional<std::string> currentCursor() = 0;

    // Drops the cursor when `entityTypes` holds a kind the stored cursor does not
    // cover, so that the next pull brings the new kind in full; records the set.
    virtual void ensureCursorCoverage(const std::vector<SyncEntityType>& entityTypes) = 0;

    // The sentence for the user (what went wrong and what to do, in Dutch) of
    // a failure this store threw; nothing for a failure it does not know.
    virtual std::optional<std::string> userSentence(const std::exception& /*failure*/) const { return std::nullopt; }
};

}  // namespace brevanto
