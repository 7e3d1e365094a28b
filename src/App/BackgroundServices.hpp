#pragma once
// The background services of a session, plugged into the environment through
// its hooks: the app lock, the shared-file import and the upload drain, the
// desktop notifications in place of push, and the operations the screens
// call (receipt and avatar uploads, web sessions, the update check).
//
//   auto services = std::make_shared<BackgroundServices>();
//   AppEnvironment::Dependencies dependencies;
//   dependencies.hooks = services;
//   AppEnvironment environment(baseURL, std::move(dependencies));
//   services->attach(environment);
//
// Main thread: every operation starts there and calls its completion there;
// the blocking steps run on worker threads of this object, which are
// cancelled when the environment closes its database (sign-out, switch).
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/AppEnvironment.hpp"
#include "App/AppLock.hpp"
#include "App/BackgroundWork.hpp"
#include "App/DesktopNotifications.hpp"
#include "App/ReceiptUploader.hpp"
#include "App/UpdateController.hpp"
#include "App/WebSessionPresenter.hpp"

namespace brevanto {

class PendingUploadRepository;

class BackgroundServices final : public QObject, public AppEnvironment::Hooks {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<DeviceOwnerAuthenticator> authenticator;     // PolkitDeviceOwnerAuthenticator
        std::shared_ptr<DesktopNotificationService> notifications;  // FreedesktopNotifications
        WebBridgePresenter::OpenURL openURL;                         // the system browser
        std::optional<std::optional<std::string>> updateFeedURL;     // the build's
        std::shared_ptr<HTTPTransport> updateTransport;              // CurlHTTPTransport
        Clock* clock = nullptr;                                      // SystemClock
    };

    BackgroundServices();
    explicit BackgroundServices(Dependencies dependencies);
    ~BackgroundServices() override;

    // Binds to the environment (once, right after its construction).
    void attach(AppEnvironment& environment);
    AppEnvironment* environment() const { return environment_.data(); }
    BiometricAppLock& appLock() { return *appLock_; }
    WebBridgePresenter& webBridge() { return *webBridge_; }
    AppUpdater& updater() { return *updater_; }
    NotificationRelay& notificationRelay() { return *relay_; }

    // MARK: Hooks of the environment
    void lockIfNeeded(AppEnvironment& environment, bool signedIn) override;
    void importSharedFiles(AppEnvironment& environment, std::function<void()> done) override;
    void drainPendingUploads(AppEnvironment& environment, std::function<void()> done) override;
    void setBadgeCount(AppEnvironment& environment, std::int64_t count) override;
    void installNotificationDelegate(AppEnvironment& environment) override;
    void registerForPushNotifications(AppEnvironment& environment) override;

    // MARK: Operations of the screens
    void uploadReceipt(std::string data, std::string fileName, std::string mimeType, std::string source,
                       std::function<void(std::optional<UploadOutcome>, std::exception_ptr)> done);
    void uploadAvatar(std::string entity, std::string entityId, std::string data, std::string mimeType,
                      std::function<void(std::exception_ptr)> done);
    void isLocalOnly(std::string entity, std::string entityId, std::function<void(bool)> done);
    std::optional<std::string> avatarURL(const std::optional<std::string>& path) const;
    // True when the server gave an address for the page (see WebBridgePresenter).
    void openWebSession(std::string path, std::function<void(bool)> done);
    void checkForUpdates(std::function<void(UpdateCheckResult)> done);
    // A message of the single-instance socket or the desktop's bus, the one
    // way in for what other programs hand over: "import" takes up shared
    // files and drains the queue, "open" goes to the environment's link
    // handling. While the app lock holds, both wait for the unlock, in the
    // order they came (a sign-out drops them).
    void handleInstanceMessage(const QString& verb, const QString& argument);
    // The unread count the desktop was last told (no badge exists here).
    std::int64_t badgeCount() const { return badgeCount_; }

private:
    template <typename Work, typename Then>
    void run(Work work, Then then);
    std::shared_ptr<const PendingUploadRepository> pendingUploads(AppEnvironment& environment) const;
    std::function<void()> syncNowFromWorker(AppEnvironment& environment) const;

    Dependencies dependencies_;
    Clock& clock_;
    QPointer<AppEnvironment> environment_;
    std::unique_ptr<BiometricAppLock> appLock_;
    std::unique_ptr<WebBridgePresenter> webBridge_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<NotificationRelay> relay_;
    void lockChanged();

    std::int64_t badgeCount_ = 0;
    std::vector<std::pair<QString, QString>> heldMessages_;
    bool importHeld_ = false;
    BackgroundWork work_;  // last: its jobs end first
};

}  // namespace brevanto
