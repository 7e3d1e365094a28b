/*
 * Keeps an outbox, rows by type and id, and a pull cursor in plain containers behind one mutex. A
 * test fills them with the setters, hands the store to the code under test and then reads the
 * state back through the inspectors. The sync calls that log themselves do so through enter(),
 * which also runs the test's hook before the call touches the outbox, rows or cursor. Pushing and
 * pulling meet in the outbox: whether an entity still has an entry there decides if its row may
 * become synced. Coverage, the list of entity types the cursor was built for, decides whether the
 * cursor survives.
 */
#pragma once
// A SyncStore kept in memory, for tests of the sync engine and of the code that
// drives it. It keeps to the store contract (outbox order, one write per call,
// all-or-nothing pages, cursor coverage) and records every call it receives.
//
//   auto store = std::make_shared<InMemorySyncStore>();
//   store->enqueue(makePushChange(SyncEntityType::customer, "c1", "k1"));
//   store->setHook([](std::string_view op) { if (op == "conflictCount") throw std::runtime_error("db"); });
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/SyncStore.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto::testing {

// A change as the outbox would hold it; the rest of the fields are filler.
inline PushChange makePushChange(SyncEntityType entityType, std::string entityId, std::string idempotencyKey,
                                 SyncOperation operation = SyncOperation::update) {
    PushChange change{};
    change.entityType = entityType;
    change.entityId = std::move(entityId);
    change.operation = operation;
    change.clientRevision = 1;
    // An empty JSON object, so a test that cares about the pushed fields sets its own payload.
    change.payload = JSONValue(JSONValue::Object{});
    change.clientTimestamp = "2026-12-16T09:00:00.000Z";
    // The key by which removeOutboxChange and recordOutboxFailure find the entry; two changes
    // sharing one key are removed or failed together.
    change.idempotencyKey = std::move(idempotencyKey);
    return change;
}

class InMemorySyncStore final : public SyncStore {
public:
    struct OutboxEntry {
        PushChange change;
        std::int64_t attempts = 0;
        std::optional<std::string> lastError;
    };

    // The defaults matter: markAccepted, markConflict and landPage create a missing row through
    // operator[], which starts it at revision 1 and synced.
    struct Row {
        std::int64_t revision = 1;
        SyncState syncState = SyncState::synced;
        std::optional<std::string> lastSyncError;
    };

    struct AppliedPage {
        std::vector<PullChange> changes;
        std::string nextCursor;
    };

    // Called with the operation's name at the start of every call (after it is
    // logged); it may throw to make that call fail before it changes anything,
    // or request a stop.
    using Hook = std::function<void(std::string_view operation)>;

    // --- set-up ---

    // Queues a change at the end of the outbox (later than every entry so far).
    void enqueue(PushChange change) {
        std::lock_guard lock(mutex_);
        // Appended without merging, so two changes to one entity stay two entries, the older
        // first.
        outbox_.push_back({std::move(change), 0, std::nullopt});
    }

    void setRow(SyncEntityType type, const std::string& id, Row row) {
        std::lock_guard lock(mutex_);
        rows_[{type, id}] = std::move(row);
    }

    // Leaving out the coverage clears it. After setCursor("c5") alone, ensureCursorCoverage with
    // customer sees that type as added and drops the cursor again.
    void setCursor(std::optional<std::string> cursor, std::optional<std::string> coveredEntityTypes = std::nullopt) {
        std::lock_guard lock(mutex_);
        cursor_ = std::move(cursor);
        // Set even when the cursor is null: a stored row with an empty cursor can still record
        // coverage.
        cursorRowExists_ = true;
        covered_ = std::move(coveredEntityTypes);
    }

    // Lets the engine hand over up to `pages` fetched pages in one
    // applyPulledPages call (1, the default: one call per page).
    void setPagesPerWrite(std::size_t pages) {
        std::lock_guard lock(mutex_);
        pagesPerWrite_ = pages;
    }

    void setHook(Hook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    // --- inspection ---

    // Every call in order: "pendingChanges(200)", "currentCursor", "removeOutboxChange(k1,k2)",
    // "recordOutboxFailure(k1|text)", "markAccepted(customer,c1,5)", "markConflict(customer,c1,5|msg)"
    // ("-" for no message), "applyPulledChanges(3|cursor)", "ensureCursorCoverage(customer,contact)",
    // "pendingChangeCount", "conflictCount".
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Matches by prefix, so "markAccepted" counts such calls for all entities, while
    // "pendingChange" counts both pendingChanges and pendingChangeCount.
    std::size_t callCount(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
            return std::string_view(c).substr(0, prefix.size()) == prefix;
        }));
    }

    std::vector<OutboxEntry> outbox() const {
        std::lock_guard lock(mutex_);
        return outbox_;
    }

    std::vector<std::string> outboxKeys() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> keys;
        for (const auto& e : outbox_) keys.push_back(e.change.idempotencyKey);
        return keys;
    }

    std::optional<Row> row(SyncEntityType type, const std::string& id) const {
        std::lock_guard lock(mutex_);
        auto it = rows_.find({type, id});
        if (it == rows_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<AppliedPage> appliedPages() const {
        std::lock_guard lock(mutex_);
        return pages_;
    }

    // Reads the same value as currentCursor, but without a log entry or a hook run, so checking it
    // does not disturb the recorded calls.
    std::optional<std::string> storedCursor() const {
        std::lock_guard lock(mutex_);
        return cursor_;
    }

    std::optional<std::string> coveredEntityTypes() const {
        std::lock_guard lock(mutex_);
        return covered_;
    }

    // --- SyncStore ---

    std::vector<PushChange> pendingChanges(std::int64_t limit) override {
        std::lock_guard lock(mutex_);
        enter("pendingChanges", "pendingChanges(" + std::to_string(limit) + ")");
        std::vector<PushChange> out;
        for (const auto& e : outbox_) {
            // Tested before adding, so a limit of zero or less yields nothing. Entries that failed
            // earlier are handed out again in their old place, whatever their attempts.
            if (static_cast<std::int64_t>(out.size()) >= limit) break;
            out.push_back(e.change);
        }
        return out;
    }

    void removeOutboxChange(const std::vector<std::string>& keys) override {
        std::lock_guard lock(mutex_);
        enter("removeOutboxChange", "removeOutboxChange(" + join(keys) + ")");
        // A set, so repeated keys do no harm and keys that match no entry are ignored.
        const std::set<std::string> gone(keys.begin(), keys.end());
        std::erase_if(outbox_, [&](const OutboxEntry& e) { return gone.contains(e.change.idempotencyKey); });
    }

    void recordOutboxFailure(const std::vector<std::string>& keys, const std::string& error) override {
        std::lock_guard lock(mutex_);
        enter("recordOutboxFailure", "recordOutboxFailure(" + join(keys) + "|" + error + ")");
        // As a set, a key listed twice in one call still raises attempts by one. The entry stays
        // queued.
        const std::set<std::string> failed(keys.begin(), keys.end());
        for (auto& e : outbox_) {
            if (!failed.contains(e.change.idempotencyKey)) continue;
            ++e.attempts;
            e.lastError = error;
        }
    }

    std::int64_t pendingChangeCount() override {
        std::lock_guard lock(mutex_);
        enter("pendingChangeCount", "pendingChangeCount");
        return static_cast<std::int64_t>(outbox_.size());
    }

    void markAccepted(SyncEntityType type, const std::string& id, std::int64_t serverRevision) override {
        std::lock_guard lock(mutex_);
        enter("markAccepted", "markAccepted(" + std::string(raw(type)) + "," + id + "," +
                                  std::to_string(serverRevision) + ")");
        Row& r = rows_[{type, id}];
        r.revision = serverRevision;
        // Looked up after enter(), because the hook may have changed the outbox. An entry for this
        // entity that was not removed beforehand counts as a newer local edit.
        const bool queued = std::any_of(outbox_.begin(), outbox_.end(), [&](const OutboxEntry& e) {
            return e.change.entityType == type && e.change.entityId == id;
        });
        // With an edit still queued, an editable row takes the new revision but keeps its state
        // and error: a row in conflict accepted at 5 stays in conflict at revision 5. Types that
        // are not locally editable become synced regardless of the outbox.
        if (!queued || !locallyEditable(type)) {
            r.syncState = SyncState::synced;
            r.lastSyncError.reset();
        }
    }

    void markConflict(SyncEntityType type, const std::string& id, std::int64_t serverRevision,
                      const std::optional<std::string>& message) override {
        std::lock_guard lock(mutex_);
        enter("markConflict", "markConflict(" + std::string(raw(type)) + "," + id + "," +
                                  std::to_string(serverRevision) + "|" + message.value_or("-") + ")");
        // The call has been logged by now, but for other types no row is created or changed.
        if (!locallyEditable(type)) return;
        Row& r = rows_[{type, id}];
        r.syncState = SyncState::conflict;
        // The server's revision goes only into this fallback text, such as "revision 7 op server";
        // the row's own revision stays as it was.
        r.lastSyncError = message.value_or("revision " + std::to_string(serverRevision) + " op server");
    }

    std::int64_t conflictCount() override {
        std::lock_guard lock(mutex_);
        enter("conflictCount", "conflictCount");
        return static_cast<std::int64_t>(std::count_if(rows_.begin(), rows_.end(), [](const auto& entry) {
            return entry.second.syncState == SyncState::conflict;
        }));
    }

    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& nextCursor) override {
        std::lock_guard lock(mutex_);
        enter("applyPulledChanges",
              "applyPulledChanges(" + std::to_string(changes.size()) + "|" + nextCursor + ")");
        landPage(changes, nextCursor);
    }

    // "applyPulledPages(a,b,c)": the pages' cursors; all or nothing.
    void applyPulledPages(const std::vector<PullResponse>& pages) override {
        // Held across the whole loop, so another thread sees none or all of the pages. The hook
        // runs once, before the first page, so if it throws, no page has landed.
        std::lock_guard lock(mutex_);
        std::vector<std::string> cursors;
        for (const auto& page : pages) cursors.push_back(page.nextCursor);
        enter("applyPulledPages", "applyPulledPages(" + join(cursors) + ")");
        for (const auto& page : pages) landPage(page.changes, page.nextCursor);
    }

    // Only reports the setting: it is not logged, runs no hook, and applyPulledPages does not
    // check its page count against it.
    std::size_t pulledPagesPerWrite() const override {
        std::lock_guard lock(mutex_);
        return pagesPerWrite_;
    }

private:
    // The caller must already hold mutex_, which is not recursive; locking here would deadlock.
    void landPage(const std::vector<PullChange>& changes, const std::string& nextCursor) {
        for (const auto& change : changes) {
            Row& r = rows_[{change.entityType, change.entityId}];
            const bool queued = std::any_of(outbox_.begin(), outbox_.end(), [&](const OutboxEntry& e) {
                return e.change.entityType == change.entityType && e.change.entityId == change.entityId;
            });
            r.revision = change.serverRevision;
            // The pulled revision is taken either way, but an entity with a local change still
            // queued turns to conflict. The outbox entry itself stays.
            r.syncState = queued ? SyncState::conflict : SyncState::synced;
        }
        pages_.push_back({changes, nextCursor});
        cursor_ = nextCursor;
        cursorRowExists_ = true;
    }

public:

    std::optional<std::string> currentCursor() override {
        std::lock_guard lock(mutex_);
        enter("currentCursor", "currentCursor");
        return cursor_;
    }

    void ensureCursorCoverage(const std::vector<SyncEntityType>& entityTypes) override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (auto t : entityTypes) names.emplace_back(raw(t));
        const std::string given = join(names);
        enter("ensureCursorCoverage", "ensureCursorCoverage(" + given + ")");

        std::set<std::string> recorded;
        if (covered_) {
            std::string_view rest = *covered_;
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                // Without a comma, find returns npos and substr takes the whole rest, so
                // "customer,contact" gives customer and then contact.
                recorded.emplace(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
        }
        const std::set<std::string> wanted(names.begin(), names.end());
        // Compared as sets, so the same types in another order change nothing.
        if (wanted == recorded) return;
        const bool added = std::any_of(wanted.begin(), wanted.end(), [&](const auto& n) { return !recorded.contains(n); });
        // A new type means the cursor has passed changes of that type that were not asked for, so
        // it is dropped. Going from "customer" to "customer,contact" clears it; the reverse keeps
        // it and only records the shorter list.
        if (added && cursor_) {
            cursor_.reset();
            covered_ = given;
        } else if (cursorRowExists_) {
            covered_ = given;
        }
    }

private:
    // The types whose rows can hold a local edit; markAccepted and markConflict treat the rest as
    // read-only copies of the server's data.
    static bool locallyEditable(SyncEntityType type) {
        switch (type) {
            case SyncEntityType::customer:
            case SyncEntityType::contact:
            case SyncEntityType::draftInvoice:
            case SyncEntityType::invoiceLine:
            case SyncEntityType::creditNote:
            case SyncEntityType::invoiceSchedule: return true;
            default: return false;
        }
    }

    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) {
            if (!out.empty()) out += ',';
            out += p;
        }
        return out;
    }

    // Logs the call, then runs the hook outside the lock (it may call back into the store).
    void enter(std::string_view operation, std::string entry) {
        calls_.push_back(std::move(entry));
        // A copy, so that setHook may replace the hook while this one is running.
        if (Hook hook = hook_) {
            mutex_.unlock();
            try {
                hook(operation);
            } catch (...) {
                // The caller's lock_guard unlocks while the exception unwinds, so the mutex must
                // be locked again first.
                mutex_.lock();
                throw;
            }
            mutex_.lock();
        }
    }

    mutable std::mutex mutex_;
    std::vector<OutboxEntry> outbox_;
    std::map<std::pair<SyncEntityType, std::string>, Row> rows_;
    std::optional<std::string> cursor_;
    // Tells a cursor that was cleared from one that was never stored; once true it stays true.
    bool cursorRowExists_ = false;
    std::optional<std::string> covered_;
    std::vector<AppliedPage> pages_;
    std::size_t pagesPerWrite_ = 1;
    std::vector<std::string> calls_;
    Hook hook_;
};

}  // namespace brevanto::testing
