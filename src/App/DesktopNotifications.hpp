#pragma once
// Notifications on the Linux desktop. There is no push service for a desktop
// here: push registration does nothing (the token upload is kept for a later
// service), and in its place the in-app notifications that a pull brings in
// are shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), each once. A click
// opens the invoice its link names and asks for a sync now, as a tapped
// push notification would.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class AppEnvironment;
class JSONValue;
class SyncAPIClient;

namespace PushNotifications {
inline constexpr std::string_view kEnvironment = "production";
// The token's bytes as lower-case hexadecimal, two digits each.
std::string deviceTokenText(std::string_view tokenBytes);
// The invoice a link names: everything after a leading "/invoices/"
// (case-sensitive, further slashes kept); nothing for any other link or an
// empty rest.
std::optional<std::string> invoiceIdFromLink(std::string_view link);
// The same, from a notification's user information: its "link" member when it is text.
std::optional<std::string> invoiceIdFromUserInfo(const JSONValue& userInfo);
// Sends the token to the server for this device; every failure is dropped.
void uploadPushToken(const SyncAPIClient& client, const std::string& deviceId, const std::string& token,
                     const std::string& environment);
// A click on a notification with this link: the environment the services
// run for (if any) opens the invoice and syncs.
void handleNotificationClick(const std::optional<std::string>& link);
}  // namespace PushNotifications

// The desktop's notification service.
class DesktopNotificationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Shown = std::function<void(std::optional<std::uint32_t> handle)>;
    // Shows a notification; `shown` gets its handle later on the main thread
    // (nothing when it could not be shown). Never waits for the service.
    virtual void show(const std::string& title, const std::string& body, Shown shown) = 0;

signals:
    // The user clicked the notification with this handle.
    void activated(std::uint32_t handle);
    // The notification is gone (closed, expired or clicked).
    void closed(std::uint32_t handle);
};

// org.freedesktop.Notifications over D-Bus: Notify with a default action, and
// the ActionInvoked and NotificationClosed signals.
class FreedesktopNotifications final : public DesktopNotificationService {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // The session bus, or (tests) a named connection made with QDBusConnection::connectToBus.
    explicit FreedesktopNotifications(QString connectionName = {}, QObject* parent = nullptr);
    void show(const std::string& title, const std::string& body, Shown shown) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QString connectionName_;
};

// A double for tests: records what is shown, and clicks on request.
class FakeDesktopNotifications final : public DesktopNotificationService {
    Q_OBJECT
public:
    struct Record {
        std::uint32_t handle;
        std::string title;
        std::string body;
    };
    using DesktopNotificationService::DesktopNotificationService;
    void show(const std::string& title, const std::string& body, Shown shown) override;
    void click(std::uint32_t handle) { emit activated(handle); }
    std::vector<Record> shown;
    bool available = true;
};

// Shows each new unread in-app notification once and routes its click.
// Started with the services of a session over its database; notifications
// already there when it starts (and older than its start) are not shown.
class NotificationRelay final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kClockSkewAllowance{5};
    using ClickHandler = std::function<void(const std::optional<std::string>& link)>;

    NotificationRelay(std::shared_ptr<DesktopNotificationService> service, ClickHandler onClick,
                      Clock& clock = SystemClock::shared(), QObject* parent = nullptr);
    ~NotificationRelay() override;

    // Watches the database's notifications (replacing an earlier watch).
    void start(const AppDatabase& database);
    void stop();
    bool isRunning() const { return query_ != nullptr; }

private:
    struct Item {
        std::string id;
        std::string title;
        std::optional<std::string> body;
        std::optional<std::string> link;
        bool unread = false;
        std::string createdAt;
    };
    void receive(std::uint64_t generation, const std::vector<Item>& items, bool first);

    std::shared_ptr<DesktopNotificationService> service_;
    ClickHandler onClick_;
    Clock& clock_;
    TimePoint startedAt_;
    std::set<std::string> shownIds_;                   // for the life of the process
    std::map<std::uint32_t, std::optional<std::string>> links_;  // by handle
    LatestOnly generation_;
    QPointer<QObject> query_;
};

}  // namespace brevanto
