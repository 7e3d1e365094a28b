#include "App/EnvironmentRepositories.hpp"

#include "App/LocalRecords.hpp"

namespace brevanto {

namespace {
class ObservedCount final : public EnvironmentRepositories::CountStream {
public:
    explicit ObservedCount(DatabaseObservation<std::int64_t> observation) : observation_(std::move(observation)) {}
    std::optional<std::int64_t> next(const std::stop_token& stop) override { return observation_.next(stop); }

private:
    DatabaseObservation<std::int64_t> observation_;
};
}  // namespace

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

std::unique_ptr<EnvironmentRepositories::CountStream> DatabaseEnvironmentRepositories::observeUnreadCount() {
    return std::make_unique<ObservedCount>(records_->notifications.observeUnreadCount());
}

std::unique_ptr<EnvironmentRepositories::CountStream> DatabaseEnvironmentRepositories::observePendingChangeCount() {
    // A receipt queued while offline waits as a change does.
    return std::make_unique<ObservedCount>(records_->actionQueue.observeWaitingChangeCount());
}

EnvironmentRepositoriesFactory DatabaseEnvironmentRepositories::factory() {
    return [](const std::shared_ptr<const LocalRecords>& records) {
        return std::make_shared<DatabaseEnvironmentRepositories>(records);
    };
}

}  // namespace brevanto
