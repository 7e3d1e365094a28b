#pragma once
// What the session's services read and write besides the sync store: the
// upload queue, the queue of server actions, the time of the last successful
// sync and the unread-notification count. DatabaseEnvironmentRepositories
// does it on the repositories of the open database; tests put a double in
// its place through the environment's factory.
//
// Every call blocks (it reaches the database), runs on a worker thread and
// may throw the database's error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Persistence/ActionQueueRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

struct LocalRecords;

class EnvironmentRepositories {
public:
    // A live count: the value now, then again after every committed change.
    class CountStream {
    public:
        virtual ~CountStream() = default;
        // The next count; nothing once the stream ended or `stop` was requested.
        virtual std::optional<std::int64_t> next(const std::stop_token& stop) = 0;
    };

    virtual ~EnvironmentRepositories() = default;

    // Upload queue: rows left "bezig" by an interrupted run become "wachtend".
    virtual void resetInProgressUploads() = 0;
    // Action queue: every row, oldest first.
    virtual std::vector<PendingAction> allActions() = 0;
    virtual void removeAction(const std::string& id) = 0;
    // attempts + 1 and the error text.
    virtual void recordActionFailure(const std::string& id, const std::string& error) = 0;
    // Dashboard: when the last pass succeeded.
    virtual void setLastSuccessfulSyncAt(TimePoint moment) = 0;
    // Notifications: the number without a read time.
    virtual std::unique_ptr<CountStream> observeUnreadCount() = 0;
    // Outbox: the number of local changes waiting to be pushed; none when the
    // repositories cannot tell.
    virtual std::unique_ptr<CountStream> observePendingChangeCount() { return nullptr; }
};

using EnvironmentRepositoriesFactory =
    std::function<std::shared_ptr<EnvironmentRepositories>(const std::shared_ptr<const LocalRecords>&)>;

class DatabaseEnvironmentRepositories final : public EnvironmentRepositories {
public:
    explicit DatabaseEnvironmentRepositories(std::shared_ptr<const LocalRecords> records);

    void resetInProgressUploads() override;
    std::vector<PendingAction> allActions() override;
    void removeAction(const std::string& id) override;
    void recordActionFailure(const std::string& id, const std::string& error) override;
    void setLastSuccessfulSyncAt(TimePoint moment) override;
    std::unique_ptr<CountStream> observeUnreadCount() override;
    std::unique_ptr<CountStream> observePendingChangeCount() override;

    static EnvironmentRepositoriesFactory factory();

private:
    std::shared_ptr<const LocalRecords> records_;
};

}  // namespace brevanto
