#pragma once
// The local records the session's services read and write besides the sync
// store: the upload queue, the queue of server actions, the time of the last
// successful sync and the unread-notification count. One object per open
// database, made by a factory whenever the database is (re)opened; the
// repository layer provides the implementation over the database.
//
// Every call blocks (it reaches the database) and runs on a worker thread;
// every call may throw the database's error.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Support/Clock.hpp"

namespace brevanto {

class AppDatabase;

// One row of the queue of server actions (pending_action).
struct QueuedServerAction {
    std::string id;
    std::string kind;       // "markPaid"
    std::string invoiceId;
    std::string payload;    // a JSON object of text values
    std::int64_t attempts = 0;
    std::optional<std::string> lastError;
    std::string createdAt;

    // The payload's text members; empty when the payload is no JSON object.
    std::map<std::string, std::string> payloadValues() const;
    bool operator==(const QueuedServerAction&) const = default;
};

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
    virtual std::vector<QueuedServerAction> allActions() = 0;
    virtual void removeAction(const std::string& id) = 0;
    // attempts + 1 and the error text.
    virtual void recordActionFailure(const std::string& id, const std::string& error) = 0;
    // Dashboard: when the last pass succeeded.
    virtual void setLastSuccessfulSyncAt(TimePoint moment) = 0;
    // Notifications: the number without a read time.
    virtual std::unique_ptr<CountStream> observeUnreadCount() = 0;
};

using EnvironmentRepositoriesFactory = std::function<std::shared_ptr<EnvironmentRepositories>(const AppDatabase&)>;

// Used until the repository layer plugs in its own: every call throws, which
// the environment treats as a failed (and ignored) step.
class UnavailableEnvironmentRepositories final : public EnvironmentRepositories {
public:
    void resetInProgressUploads() override;
    std::vector<QueuedServerAction> allActions() override;
    void removeAction(const std::string& id) override;
    void recordActionFailure(const std::string& id, const std::string& error) override;
    void setLastSuccessfulSyncAt(TimePoint moment) override;
    std::unique_ptr<CountStream> observeUnreadCount() override;
    static EnvironmentRepositoriesFactory factory();
};

}  // namespace brevanto
