#pragma once
// Shared pieces of the environment tests: doubles of the seams the
// environment takes (queues, hooks, network path monitor, token store).
#include <gtest/gtest.h>

#include "Persistence/PersistenceTestSupport.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "APIClient/TokenStore.hpp"
#include "App/AppEnvironment.hpp"
#include "App/BackgroundCall.hpp"
#include "App/EnvironmentRepositories.hpp"
#include "App/NetworkPathMonitor.hpp"
#include "Support/Channel.hpp"
#include "Support/UUID.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

// The queues in memory, recording the calls in order.
class InMemoryEnvironmentRepositories final : public EnvironmentRepositories {
public:
    // A count the test sends, handed over as the database's live counts are:
    // on the main thread, to every receiver that still lives. What is sent
    // before anyone listens waits for the first receiver.
    class CountFeed {
    public:
        // A value is held back only while no receiver was ever registered. Entries stay in
        // receivers_ after their QObject is gone, so from the first deliver on nothing is added to
        // waiting_.
        void send(std::int64_t value) {
            std::lock_guard lock(mutex_);
            if (receivers_.empty()) waiting_.push_back(value);
            for (const auto& receiver : receivers_)
                postToReceiver(receiver.first, [apply = receiver.second, value] { apply(value); });
        }
        // The new receiver is a child of owner and goes away with it. Held values are posted
        // before the receiver is registered, all under one lock, so a concurrent send lands behind
        // them: after send(3) and send(5), the first receiver is posted 3, then 5, and a second
        // one gets neither.
        QObject* deliver(QObject* owner, Deliver apply) {
            auto* receiver = new QObject(owner);
            std::lock_guard lock(mutex_);
            for (const std::int64_t value : waiting_) postToReceiver(receiver, [apply, value] { apply(value); });
            waiting_.clear();
            receivers_.emplace_back(QPointer<QObject>(receiver), std::move(apply));
            return receiver;
        }

    private:
        std::mutex mutex_;
        std::vector<std::pair<QPointer<QObject>, Deliver>> receivers_;
        std::vector<std::int64_t> waiting_;
    };

    void resetInProgressUploads() override {
        // Logged before the throw, so a failed attempt still shows up in calls().
        log("resetInProgressUploads");
        if (failReset) throw std::runtime_error("database is locked");
    }
    std::vector<PendingAction> allActions() override {
        log("allActions");
        if (failRead) throw std::runtime_error("no such table: pending_action");
        // log() takes this same non-recursive mutex and has released it by now; locking before the
        // log call would deadlock.
        std::lock_guard lock(mutex_);
        auto rows = actions_;
        // Only the copy is sorted, by createdAt as it stands. Rows with equal values keep the
        // order in which they were added.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
        return rows;
    }
    void removeAction(const std::string& id) override {
        log("removeAction " + id);
        std::lock_guard lock(mutex_);
        // An unknown id removes nothing, yet the call has been logged.
        std::erase_if(actions_, [&](const auto& row) { return row.id == id; });
    }
    void recordActionFailure(const std::string& id, const std::string& error) override {
        log("recordActionFailure " + id);
        std::lock_guard lock(mutex_);
        for (auto& row : actions_) {
            if (row.id != id) continue;
            row.attempts += 1;
            row.lastError = error;
        }
    }
    void setLastSuccessfulSyncAt(TimePoint moment) override {
        log("setLastSuccessfulSyncAt");
        std::lock_guard lock(mutex_);
        lastSync_ = moment;
    }
    QObject* deliverUnreadCount(QObject* owner, Deliver apply) override {
        // The logged text differs from the method name, so a test has to look for
        // "observeUnreadCount".
        log("observeUnreadCount");
        return unread->deliver(owner, std::move(apply));
    }

    // Seeds a row without logging a call, with zero attempts and no error, so the first recorded
    // failure brings attempts to 1.
    void addMarkPaid(std::string id, std::string invoiceId, std::string payload, std::string createdAt) {
        std::lock_guard lock(mutex_);
        actions_.push_back({std::move(id), PendingAction::Kind::markPaid, std::move(invoiceId), std::move(payload), 0,
                            std::nullopt, std::move(createdAt)});
    }
    std::vector<PendingAction> actions() const {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    std::optional<TimePoint> lastSync() const {
        std::lock_guard lock(mutex_);
        return lastSync_;
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Compares the whole entry: "removeAction" alone finds nothing, "removeAction a1" finds the
    // removal of a1.
    bool called(const std::string& call) const {
        const auto all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    std::shared_ptr<CountFeed> unread = std::make_shared<CountFeed>();
    bool failReset = false;
    bool failRead = false;

private:
    void log(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<PendingAction> actions_;
    std::optional<TimePoint> lastSync_;
    std::vector<std::string> calls_;
};

// The other features' services, recording what the environment asked of them.
class RecordingHooks final : public AppEnvironment::Hooks {
public:
    void lockIfNeeded(AppEnvironment&, bool signedIn) override { record(signedIn ? "lock(signedIn)" : "lock"); }
    // done runs inside the call, after the event is recorded, so "import" precedes whatever done
    // sets off. The drain below works the same way.
    void importSharedFiles(AppEnvironment&, std::function<void()> done) override {
        record("import");
        done();
    }
    void drainPendingUploads(AppEnvironment&, std::function<void()> done) override {
        record("drain");
        done();
    }
    void setBadgeCount(AppEnvironment&, std::int64_t count) override { record("badge " + std::to_string(count)); }
    void installNotificationDelegate(AppEnvironment&) override { record("delegate"); }
    void registerForPushNotifications(AppEnvironment&) override { record("push"); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t count(const std::string& event) const {
        const auto all = events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }

    // Called on the main thread with every event as it happens.
    std::function<void(const std::string&)> observer;

private:
    // The lock ends before the observer runs, which lets an observer call events() or count()
    // without deadlocking. The event is copied into the list because the observer still needs it.
    void record(std::string event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        if (observer) observer(event);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Path monitors the test drives; `latest` is the one the scheduler made last.
struct FakeNetwork {
    // Holds a reference to the owner's live counter, so the FakeNetwork has to outlive its
    // monitors.
    class Monitor final : public NetworkPathMonitor {
    public:
        explicit Monitor(int& live) : live_(live) { ++live_; }
        ~Monitor() override { --live_; }
        void start(std::function<void(bool)> handler) override { handler_ = std::move(handler); }
        // Dropping the handler makes later reports do nothing and isRunning() false.
        void cancel() override { handler_ = nullptr; }
        void report(bool satisfied) {
            if (handler_) handler_(satisfied);
        }
        bool isRunning() const { return handler_ != nullptr; }

    private:
        int& live_;
        std::function<void(bool)> handler_;
    };

    NetworkPathMonitorFactory factory() {
        // Captures this, so the FakeNetwork must stay in place while the factory is in use. Each
        // call moves latest to the new monitor; after two calls made is 2, while live depends on
        // whether the first still exists.
        return [this] {
            auto monitor = std::make_unique<Monitor>(live);
            latest = monitor.get();
            ++made;
            return monitor;
        };
    }
    void report(bool satisfied) {
        // Does nothing until the factory has made a monitor.
        if (latest) latest->report(satisfied);
    }

    Monitor* latest = nullptr;  // owned by the scheduler
    int made = 0;
    int live = 0;  // monitors made and not yet destroyed
};

// A token store whose keychain refuses to delete the item.
class StubbornTokenStore final : public TokenStore {
public:
    explicit StubbornTokenStore(std::optional<TokenPair> pair) : pair_(std::move(pair)) {}
    std::optional<TokenPair> load() override {
        std::lock_guard lock(mutex_);
        return pair_;
    }
    void save(const TokenPair& pair) override {
        std::lock_guard lock(mutex_);
        pair_ = pair;
    }
    // Reports failure and leaves pair_ alone, so load() still returns the tokens after an
    // attempted clear.
    bool clear() override { return false; }

private:
    std::mutex mutex_;
    std::optional<TokenPair> pair_;
};

inline TokenPair tokenPairOf(const StandInTokens& tokens) {
    return TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn};
}

}  // namespace brevanto::testing
