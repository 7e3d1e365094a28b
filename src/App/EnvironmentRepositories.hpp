#pragma once
// What the session's services read and write besides the sync store: the
// upload queue, the queue of server actions, the time of the last successful
// sync and the unread-notification count. DatabaseEnvironmentRepositories
// does it on the repositories of the open database; tests put a double in
// its place through the environment's factory.
//
// Every call but the live counts blocks (it reaches the database), runs on a
// worker thread and may throw the database's error; the live counts are
// started and stopped on the main thread.
#include <QObject>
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
    // A live count, handed to `apply` on the main thread: the value now, then
    // again after every committed change, for as long as the returned object
    // lives (a child of `owner`; deleting it stops the deliveries). It owns no
    // thread: each refetch runs as a job of the process's pool.
    using Deliver = std::function<void(std::int64_t)>;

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
    // Notifications: the number without a read time. May throw the database's error.
    virtual QObject* deliverUnreadCount(QObject* owner, Deliver apply) = 0;
    // Outbox: the number of local changes waiting to be pushed; nothing when
    // the repositories cannot tell.
    virtual QObject* deliverPendingChangeCount(QObject*, Deliver) { return nullptr; }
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
    QObject* deliverUnreadCount(QObject* owner, Deliver apply) override;
    QObject* deliverPendingChangeCount(QObject* owner, Deliver apply) override;

    static EnvironmentRepositoriesFactory factory();

private:
    std::shared_ptr<const LocalRecords> records_;
};

}  // namespace brevanto
