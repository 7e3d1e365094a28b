#pragma once
// The cloud folder (Dropbox) as the inbox and its settings pane see it: the
// connection as last read from the server, a sync-now run that is followed
// until nothing is pending (a read every 2 s, at most 30 reads), switching the
// automatic copy on through the signed-in web page, and disconnecting.
//
// Server calls run on workers; results come back on the main thread with the
// generation of the operation that asked, and a result of an older generation
// is dropped. The waits are injectable timers.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/IntegrationModels.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"

namespace brevanto {

class SyncAPIClient;

class CloudFolderSync : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr int kMaxPolls = 30;
    static constexpr const char* kProvider = "dropbox";
    static constexpr const char* kWebPath = "/org/settings/integraties/dropbox";

    // What the bar under the screen shows of the cloud folder.
    struct Bar {
        enum class Case { idle, loading, success, failure, warning };
        Case kind = Case::idle;
        QString message;
        bool operator==(const Bar&) const = default;
    };

    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    // Opens a signed-in web page; `done(opened)` once the browser was asked.
    using OpenWebSession = std::function<void(const std::string& path, std::function<void(bool)> done)>;

    CloudFolderSync(ClientSource client, OpenWebSession openWebSession, TimerFactory timers = qtTimerFactory(),
                    QObject* parent = nullptr);
    ~CloudFolderSync() override;

    const std::optional<NativeIntegrationStatus::OAuth>& dropboxStatus() const { return dropbox_; }
    bool isSyncing() const { return syncing_; }
    bool isEnabling() const { return enabling_; }
    bool isDisconnecting() const { return disconnecting_; }
    const Bar& bar() const { return bar_; }
    // Connected with the automatic copy off: the banner that offers to switch it on.
    bool showsMigrationBanner() const { return dropbox_ && dropbox_->connected && !dropbox_->autoUpload; }
    // The number of status reads of the running (or last) run.
    int pollCount() const { return polls_; }

    // Reads the connection; a failure leaves no status.
    void loadStatus();
    // Starts a run unless one runs; the bar shows its progress and result.
    void syncNow();
    // Opens the web page where the automatic copy is switched on; the status is
    // read again when the page was asked for (and on `windowActivated`).
    void enableAutoUpload();
    // Disconnects the folder (ask the user first); the status is read again.
    void disconnect();
    // The changes (starting a sync run, disconnecting) run on the session's
    // `work` from now on: they finish after the screen has gone, a failure
    // then going to `notice`. Reads stay with this object.
    void runChangesOn(BackgroundWork* work, std::function<void(const QString&)> notice) {
        sessionWork_ = work;
        notice_ = std::move(notice);
    }
    void dismissBar();
    // Forgets the connection, the bar and a run being followed (the session
    // that started them has ended); answers still under way are dropped.
    void reset();
    // The application's window became active again (the web page may have changed things).
    void windowActivated();

    // The result text of a run, from the counters at its start and its end.
    static Bar resultBar(const CloudSyncStatus& start, const CloudSyncStatus& end);

signals:
    void changed();
    // A disconnect went through.
    void disconnected();
    // A sync-now run ended with its result (not after a failed start or read).
    void runFinished();

private:
    template <typename Work, typename Then>
    void run(Work work, Then then, std::optional<QString> changeFailure = std::nullopt);
    void poll();
    void finishRun(const CloudSyncStatus& end);
    void failRun(const std::exception_ptr& error);

    ClientSource client_;
    OpenWebSession openWebSession_;
    std::unique_ptr<SingleShotTimer> pollTimer_;
    std::optional<NativeIntegrationStatus::OAuth> dropbox_;
    bool syncing_ = false;
    bool enabling_ = false;
    bool disconnecting_ = false;
    bool awaitingReturn_ = false;
    Bar bar_;
    CloudSyncStatus start_;
    int polls_ = 0;
    LatestOnly statusGeneration_;
    LatestOnly runGeneration_;
    BackgroundWork* sessionWork_ = nullptr;
    std::function<void(const QString&)> notice_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
