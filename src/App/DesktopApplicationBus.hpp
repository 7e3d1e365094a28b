#pragma once
// The client on the session bus. The desktop entry is D-Bus activatable: a
// launcher hands a "brevanto:" address (the sign-in callback with its one-time
// code) to the running client with org.freedesktop.Application.Open, or has
// the bus start it and then calls Open, so the address is in no command line
// that another user could read from /proc. The entry's Exec line stays as the
// fallback; that process takes its addresses out of its own argument memory at
// once (DesktopIntegration::takeSchemeArguments) and hands them over the
// single-instance socket.
//
// Addresses for the browser go through the desktop portal's OpenURI when it
// answers, so that a one-time session link is not on xdg-open's command line
// either; xdg-open is the fallback.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <string>

namespace brevanto {

class DesktopApplicationBus final : public QObject {
    Q_OBJECT
public:
    // The desktop file's name without ".desktop", as activation requires.
    static constexpr const char* kServiceName = "nl.brevanto.Brevanto";
    static constexpr const char* kObjectPath = "/nl/brevanto/Brevanto";
    static constexpr const char* kInterface = "org.freedesktop.Application";

    explicit DesktopApplicationBus(QDBusConnection connection = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);
    ~DesktopApplicationBus() override;

    // Exports the object and takes the name; false without a bus or when
    // another process holds the name.
    bool registerOnBus();

    // The interface's calls (exported through the adaptor).
    void activate();
    void open(const QStringList& uris);

signals:
    // The same verbs as the single-instance socket: "open" with a
    // "brevanto:" address, "activate" with none.
    void messageReceived(const QString& verb, const QString& argument);

private:
    QDBusConnection connection_;
    bool registered_ = false;
};

// The adaptor that puts the org.freedesktop.Application interface on the bus.
class FreedesktopApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(DesktopApplicationBus* application);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    DesktopApplicationBus* application_;
};

namespace DesktopIntegration {
// org.freedesktop.portal.OpenURI.OpenURI on `connection`; false when no
// portal answered (the caller then falls back).
bool openThroughPortal(const QDBusConnection& connection, const std::string& url, int timeoutMilliseconds = 3000);
}  // namespace DesktopIntegration

}  // namespace brevanto
