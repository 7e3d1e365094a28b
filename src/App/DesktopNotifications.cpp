/*
 * Announces new notifications from the database on the desktop and routes a click back to the app.
 * The relay follows the records through a live query; receive picks the ones to announce and hands
 * them to the notification service, which answers later with a handle. The handle is kept with the
 * item's link, so that an activated signal can find the link and give it to the click handler,
 * while closed drops it. The functions in PushNotifications stand apart from that path: they pass
 * on the push token and turn a link into the invoice to open.
 */
#include "App/DesktopNotifications.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "APIClient/NotificationAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/AppEnvironment.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Persistence/NotificationsRepository.hpp"
#include "Support/Calendar.hpp"
#include "Support/Log.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

namespace PushNotifications {

std::string deviceTokenText(std::string_view tokenBytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : tokenBytes) {
        // Through unsigned char, because a plain char may be negative and the shift would then
        // give a negative index. The byte 0xAF becomes "af", and a leading zero is kept, so the
        // text has two digits for each byte.
        const auto byte = static_cast<unsigned char>(c);
        text += hex[byte >> 4];
        text += hex[byte & 0x0f];
    }
    return text;
}

// The whole remainder is the id: "/invoices/42" gives "42", while "/invoices/" alone and a link
// with another prefix give nothing.
std::optional<std::string> invoiceIdFromLink(std::string_view link) {
    constexpr std::string_view prefix = "/invoices/";
    if (!link.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = link.substr(prefix.size());
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> invoiceIdFromUserInfo(const JSONValue& userInfo) {
    const JSONValue* link = userInfo.find("link");
    if (link == nullptr || !link->isString()) return std::nullopt;
    return invoiceIdFromLink(*link->stringValue());
}

void uploadPushToken(const SyncAPIClient& client, const std::string& deviceId, const std::string& token,
                     const std::string& environment) {
    try {
        client.notifications().registerPushToken(deviceId, token, environment);
    } catch (...) {
        // dropped: the next start of the services sends it again
    }
}

void handleNotificationClick(const std::optional<std::string>& link) {
    AppEnvironment* environment = AppEnvironment::pushEnvironment();
    if (environment == nullptr) return;
    if (link) {
        if (auto invoiceId = invoiceIdFromLink(*link)) environment->setPendingInvoiceDeepLink(std::move(invoiceId));
    }
    // Runs for a click without a link, or with one that names no invoice, as well. The deep link
    // is set first, so it is already pending when the sync is asked for.
    environment->syncNow();
}

}  // namespace PushNotifications

// MARK: D-Bus service

namespace {
QDBusConnection busNamed(const QString& name) {
    // A name looks up a connection opened earlier under it; an unknown name yields an unconnected
    // one, which the callers test for with isConnected.
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}
}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QString connectionName, QObject* parent)
    : DesktopNotificationService(parent), connectionName_(std::move(connectionName)) {
    QDBusConnection bus = busNamed(connectionName_);
    if (!bus.isConnected()) return;
    // Signals of the service only (its well-known name), not of any peer.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotifications::show(const std::string& title, const std::string& body, Shown shown) {
    QDBusConnection bus = busNamed(connectionName_);
    if (!bus.isConnected()) {
        // Queued rather than called directly, so the callback never runs inside show, with or
        // without a bus.
        QMetaObject::invokeMethod(this, [shown] { shown(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The service shows the body as markup; the texts are plain.
    const QString plainBody = QString::fromStdString(body).toHtmlEscaped();
    // The "default" action is what onActionInvoked listens for; without it in this list a click
    // would not be reported as activated.
    call << QStringLiteral("Brevanto") << quint32(0) << QStringLiteral("nl.brevanto.Brevanto")
         << QString::fromStdString(title) << plainBody
         << QStringList{QStringLiteral("default"), QStringLiteral("Openen")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("nl.brevanto.Brevanto")}} << qint32(-1);
    // Asynchronous, so a slow service does not hold up the thread. The watcher is a child of this
    // object: if the object goes before the reply, the callback is never called.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [shown](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            Log::debug(LogCategory::app, "[Notifications] not shown: " + reply.errorName().toStdString());
            return shown(std::nullopt);
        }
        shown(reply.arguments().at(0).toUInt());
    });
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey == QLatin1String("default")) emit activated(id);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint) { emit closed(id); }

void FakeDesktopNotifications::show(const std::string& title, const std::string& body, Shown shown) {
    std::optional<std::uint32_t> handle;
    if (available) {
        // The parameter hides the member of the same name, hence this->shown. Handles count from
        // 1: with two entries recorded, the next gets 3.
        handle = static_cast<std::uint32_t>(this->shown.size() + 1);
        this->shown.push_back({*handle, title, body});
    }
    QMetaObject::invokeMethod(this, [shown, handle] { shown(handle); }, Qt::QueuedConnection);
}

// MARK: Relay

NotificationRelay::NotificationRelay(std::shared_ptr<DesktopNotificationService> service, ClickHandler onClick,
                                     Clock& clock, QObject* parent)
    : QObject(parent), service_(std::move(service)), onClick_(std::move(onClick)), clock_(clock) {
    connect(service_.get(), &DesktopNotificationService::activated, this, [this](std::uint32_t handle) {
        const auto found = links_.find(handle);
        if (found == links_.end()) return;  // not one of ours
        // Copied before the erase, which would leave a reference dangling. The entry goes before
        // the handler runs, so a second activation of the same handle finds nothing.
        const auto link = found->second;
        links_.erase(found);
        if (onClick_) onClick_(link);
    });
    connect(service_.get(), &DesktopNotificationService::closed, this, [this](std::uint32_t handle) {
        // A click arrives before the close; keep nothing after it.
        QMetaObject::invokeMethod(this, [this, handle] { links_.erase(handle); }, Qt::QueuedConnection);
    });
}

NotificationRelay::~NotificationRelay() { stop(); }

void NotificationRelay::stop() {
    // Batches still on their way from the old query carry an outdated generation and are refused
    // in receive. links_ and shownIds_ stay, so notifications already on the desktop can still be
    // clicked and a restart does not repeat them.
    generation_.dropAll();
    delete query_;
}

void NotificationRelay::start(const AppDatabase& database) {
    stop();
    startedAt_ = clock_.now();
    // Shared, because the callback has to change the flag for its next run, and copies of the
    // callback must see the same one.
    auto first = std::make_shared<bool>(true);
    try {
    query_ = new LiveQuery<std::vector<AppNotificationRecord>>(
        this, NotificationsRepository(database).observeNotifications(),
        [this, generation = generation_.newest(), first](std::vector<AppNotificationRecord> records) {
            std::vector<Item> items;
            for (const auto& record : records) {
                items.push_back({record.id, record.title, record.body, record.link, !record.readAt.has_value(),
                                 record.createdAt});
            }
            receive(generation, items, *first);
            *first = false;
        });
    } catch (const std::exception& error) {
        // The failure is only logged: the caller is not told, and nothing is announced until a
        // later start succeeds.
        Log::debug(LogCategory::app, std::string("notifications not followed: ") + error.what());
    }
}

void NotificationRelay::receive(std::uint64_t generation, const std::vector<Item>& items, bool first) {
    if (!generation_.isNewest(generation)) return;
    // Oldest first, so the newest ends up on top.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        // Read items are passed over without being remembered, so one that turns unread later
        // still goes through the tests below.
        if (!item->unread || shownIds_.contains(item->id)) continue;
        const auto created = parseMoment(item->createdAt);
        // A time that cannot be parsed counts as old. The allowance keeps an item whose stamp lies
        // slightly before startedAt_, as when the clock that set it runs behind.
        const bool old = !created || *created < startedAt_ - kClockSkewAllowance;
        if (first || old) {
            // There before the session started: never announced.
            shownIds_.insert(item->id);
            continue;
        }
        // Marked before the service answers, so that a batch arriving meanwhile does not announce
        // it twice. One that could not be shown is not tried again.
        shownIds_.insert(item->id);
        // The answer may come after the relay is gone, and the pointer is then null. Without a
        // handle nothing was shown, so there is no link to keep.
        QPointer<NotificationRelay> self(this);
        service_->show(item->title, item->body.value_or(""), [self, link = item->link](std::optional<std::uint32_t> handle) {
            if (self && handle) self->links_[*handle] = link;
        });
    }
}

}  // namespace brevanto
