#pragma once
// A store for the engine that hands every call to the database's own store,
// for a test to step in at one place (a stop between two transactions, a
// failing COMMIT, a look at the database after each pulled page) by
// overriding that call and calling the base.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Persistence/DatabaseSyncStore.hpp"
#include "Sync/SyncStore.hpp"

namespace brevanto::test {

class ForwardingSyncStore : public SyncStore {
public:
    explicit ForwardingSyncStore(std::shared_ptr<DatabaseSyncStore> inner) : inner_(std::move(inner)) {}

    std::vector<PushChange> pendingChanges(std::int64_t limit) override { return inner_->pendingChanges(limit); }
    void removeOutboxChange(const std::vector<std::string>& keys) override { inner_->removeOutboxChange(keys); }
    void recordOutboxFailure(const std::vector<std::string>& keys, const std::string& error) override {
        inner_->recordOutboxFailure(keys, error);
    }
    std::int64_t pendingChangeCount() override { return inner_->pendingChangeCount(); }
    void markAccepted(SyncEntityType type, const std::string& id, std::int64_t revision) override {
        inner_->markAccepted(type, id, revision);
    }
    void markConflict(SyncEntityType type, const std::string& id, std::int64_t revision,
                      const std::optional<std::string>& message) override {
        inner_->markConflict(type, id, revision, message);
    }
    void applyPushOutcome(const PushOutcome& outcome) override { inner_->applyPushOutcome(outcome); }
    std::int64_t conflictCount() override { return inner_->conflictCount(); }
    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& cursor) override {
        inner_->applyPulledChanges(changes, cursor);
    }
    std::optional<std::string> currentCursor() override { return inner_->currentCursor(); }
    void ensureCursorCoverage(const std::vector<SyncEntityType>& types) override { inner_->ensureCursorCoverage(types); }

private:
    std::shared_ptr<DatabaseSyncStore> inner_;
};

}  // namespace brevanto::test
