/*
 * Turns calls on org.freedesktop.Application into messageReceived signals, and sends web addresses
 * out to the desktop portal. A bus call lands on the adaptor's slots, which drop the platform data
 * and pass the rest to the bus object, where it becomes an "open" or "activate" signal. No bus
 * call arrives before registerOnBus has succeeded, so receivers belong connected by then.
 * openThroughPortal shares no state with the class.
 */
#include "App/DesktopApplicationBus.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include "Support/Log.hpp"

namespace brevanto {

DesktopApplicationBus::DesktopApplicationBus(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Not stored: as a child of this object it is deleted with it, and ExportAdaptors finds it
    // among the children.
    new FreedesktopApplicationAdaptor(this);
}

DesktopApplicationBus::~DesktopApplicationBus() {
    if (!registered_) return;
    connection_.unregisterObject(QString::fromLatin1(kObjectPath));
    connection_.unregisterService(QString::fromLatin1(kServiceName));
}

bool DesktopApplicationBus::registerOnBus() {
    if (registered_) return true;
    if (!connection_.isConnected()) return false;
    // The object goes up before the name, since a caller may send Open as soon as the name has an
    // owner.
    if (!connection_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    if (!connection_.registerService(QString::fromLatin1(kServiceName))) {
        Log::notice(LogCategory::app, "[DesktopApplicationBus] the bus name is taken");
        connection_.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    registered_ = true;
    return true;
}

void DesktopApplicationBus::activate() { emit messageReceived(QStringLiteral("activate"), QString()); }

void DesktopApplicationBus::open(const QStringList& uris) {
    bool opened = false;
    for (const QString& uri : uris) {
        if (!uri.startsWith(QStringLiteral("brevanto:"), Qt::CaseInsensitive)) continue;
        opened = true;
        emit messageReceived(QStringLiteral("open"), uri);
    }
    // An empty list, or one with only other schemes, counts as a plain activation; two matching
    // addresses give two "open" signals and no "activate".
    if (!opened) activate();
}

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(DesktopApplicationBus* application)
    : QDBusAbstractAdaptor(application), application_(application) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) { application_->activate(); }

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) { application_->open(uris); }

void FreedesktopApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    // The client offers no desktop actions; showing the window is the answer.
    application_->activate();
}

namespace DesktopIntegration {

bool openThroughPortal(const QDBusConnection& connection, const std::string& url, int timeoutMilliseconds) {
    if (!connection.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenURI"));
    call << QString() << QString::fromStdString(url) << QVariantMap();
    // Blocks the calling thread until a reply or the timeout. The copy is needed because call() is
    // not const; it shares the same connection. A reply means the portal took the request, not
    // that a page opened.
    const QDBusMessage reply = QDBusConnection(connection).call(call, QDBus::Block, timeoutMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    // Never the address itself: it carries a session.
    Log::info(LogCategory::app, "[DesktopIntegration] no portal to open the page: " + reply.errorName().toStdString());
    return false;
}

}  // namespace DesktopIntegration

}  // namespace brevanto
