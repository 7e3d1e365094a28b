#pragma once
// Starts synchronisation passes without the user asking: when the network
// comes back, every 300 seconds while the client runs, from a background
// activity every 900 seconds, and, while changes wait after a pass that failed
// for the network or the server, again after 5, 15 and 60 seconds (the path
// monitor sees no outage of the server, a VPN or a captive portal). The environment points the scheduler at itself
// and starts its three sources when the session's services start, and stops
// it when they stop. Everything runs on the main thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

#include <QObject>

#include "App/NetworkPathMonitor.hpp"

class QTimer;

namespace brevanto {

class SyncScheduler final : public QObject {
    Q_OBJECT
public:
    // What the scheduler syncs for (the environment).
    class Client {
    public:
        virtual ~Client() = default;
        virtual bool isSignedIn() const = 0;
        // Replay queued actions, drain the upload queue, sync (reconnect).
        virtual void runReconnectSync() = 0;
        // Sync (background).
        virtual void runPeriodicSync() = 0;
        // Replay queued actions, sync (background), then `finished`.
        virtual void runBackgroundActivity(std::function<void()> finished) = 0;
        // Sync once more after a pass that failed for the network or the server.
        virtual void runRetrySync() = 0;
    };

    static constexpr std::chrono::milliseconds kPeriodicInterval{std::chrono::seconds(300)};
    static constexpr std::chrono::milliseconds kBackgroundInterval{std::chrono::seconds(900)};
    // The waits before the retries after a failed pass; after the last one
    // the periodic timer takes over.
    static std::vector<std::chrono::milliseconds> defaultRetryDelays();

    explicit SyncScheduler(NetworkPathMonitorFactory makeMonitor, QObject* parent = nullptr,
                           std::chrono::milliseconds periodicInterval = kPeriodicInterval,
                           std::chrono::milliseconds backgroundInterval = kBackgroundInterval,
                           std::vector<std::chrono::milliseconds> retryDelays = defaultRetryDelays());
    ~SyncScheduler() override;

    // Held without ownership until stop(); the environment outlives its scheduler.
    void setEnvironment(Client* environment) { environment_ = environment; }
    Client* environment() const { return environment_; }

    void startNetworkMonitor();
    void startPeriodicTimer();
    void startBackgroundActivity();
    // Ends the monitor, the timer and the activity, forgets the path state and the environment.
    void stop();

    // How a pass ended: `retrySoon` when it failed for the network or the
    // server (not a refusal) while changes wait. Such a pass arms the next
    // retry of the ladder (each retry is one pass like any other); any other
    // outcome ends the ladder, so the next failure starts it afresh.
    void passEnded(bool retrySoon);
    bool isRetryPending() const;
    // The retries armed since the ladder last started.
    std::size_t retriesArmed() const { return retryStep_; }

    // A path report: the first one after a start only records the state;
    // not usable -> usable while signed in starts a reconnect sync.
    void handlePathUpdate(bool satisfied);

    std::optional<bool> lastPathSatisfied() const { return lastPathSatisfied_; }
    bool isPeriodicTimerActive() const;
    bool isBackgroundActivityActive() const;
    bool isMonitoring() const { return monitor_ != nullptr; }

private:
    void periodicTimerFired();
    void backgroundActivityFired();
    void retryTimerFired();

    NetworkPathMonitorFactory makeMonitor_;
    std::chrono::milliseconds periodicInterval_;
    std::chrono::milliseconds backgroundInterval_;
    std::vector<std::chrono::milliseconds> retryDelays_;
    std::size_t retryStep_ = 0;
    QTimer* retryTimer_ = nullptr;
    Client* environment_ = nullptr;
    std::unique_ptr<NetworkPathMonitor> monitor_;
    std::optional<bool> lastPathSatisfied_;
    QTimer* periodicTimer_ = nullptr;
    QTimer* backgroundActivity_ = nullptr;
    bool activityRunning_ = false;
};

}  // namespace brevanto
