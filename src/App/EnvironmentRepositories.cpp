/*
 * Passes each call on to the matching repository of the open database's records. The reads and
 * writes run directly in the caller's thread, and nothing is caught here, so a database error
 * reaches the caller. The two counts instead create a LiveQuery under the given owner.
 */
#include "App/EnvironmentRepositories.hpp"

#include "App/LiveQuery.hpp"
#include "App/LocalRecords.hpp"

namespace brevanto {


// Shares ownership of the records, so they stay alive as long as this object does.
DatabaseEnvironmentRepositories::DatabaseEnvironmentRepositories(std::shared_ptr<const LocalRecords> records)
    : records_(std::move(records)) {}

void DatabaseEnvironmentRepositories::resetInProgressUploads() { records_->pendingUploads.resetInProgress(); }

std::vector<PendingAction> DatabaseEnvironmentRepositories::allActions() { return records_->actionQueue.allActions(); }

void DatabaseEnvironmentRepositories::removeAction(const std::string& id) { records_->actionQueue.remove(id); }

void DatabaseEnvironmentRepositories::recordActionFailure(const std::string& id, const std::string& error) {
    records_->actionQueue.recordFailure(id, error);
}

void DatabaseEnvironmentRepositories::setLastSuccessfulSyncAt(TimePoint moment) {
    records_->dashboard.setLastSuccessfulSyncAt(moment);
}

// The returned query is held by its owner, not by this object.
QObject* DatabaseEnvironmentRepositories::deliverUnreadCount(QObject* owner, Deliver apply) {
    return new LiveQuery<std::int64_t>(owner, records_->notifications.observeUnreadCount(), std::move(apply));
}

QObject* DatabaseEnvironmentRepositories::deliverPendingChangeCount(QObject* owner, Deliver apply) {
    // A receipt queued while offline waits as a change does.
    return new LiveQuery<std::int64_t>(owner, records_->actionQueue.observeWaitingChangeCount(), std::move(apply));
}

// The function captures nothing; each call builds a new object over the records it is given.
EnvironmentRepositoriesFactory DatabaseEnvironmentRepositories::factory() {
    return [](const std::shared_ptr<const LocalRecords>& records) {
        return std::make_shared<DatabaseEnvironmentRepositories>(records);
    };
}

}  // namespace brevanto
