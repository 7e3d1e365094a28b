/*
 * Plays the settings service on a bus so that a test can drive whatever reads the desktop's colour
 * scheme. After registerOn, handleMessage answers each matching Read from the current scheme.
 * change stores the new value before it broadcasts it, so a later Read agrees with the signal.
 * Calls come in on the bus given to registerOn, while signals go out on the connection given to
 * the constructor.
 */
#pragma once
// A stand-in freedesktop settings portal on a private bus: answers Read of
// "org.freedesktop.appearance" "color-scheme" as the portal does (a variant
// holding a variant) and announces a change with SettingChanged.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace brevanto::ui::test {

class StandInPortal final : public QDBusVirtualObject {
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

    explicit StandInPortal(QDBusConnection connection) : connection_(std::move(connection)) {}
    // The object goes up before the name, so a client that sees the service appear can already
    // call it.
    bool registerOn(QDBusConnection bus) { return bus.registerVirtualObject(kPath, this) && bus.registerService(kService); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface || message.member() != QLatin1String("Read")) return false;
        const auto args = message.arguments();
        if (args.value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            args.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // Counts answered reads; a refused key does not add to it.
        ++reads;
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    void change(uint value) {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        // The signal wraps its value in one variant, unlike the Read reply with its two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection_.send(signal);
    }

    uint scheme = 1;  // dark
    int reads = 0;

private:
    QDBusConnection connection_;
};

}  // namespace brevanto::ui::test
