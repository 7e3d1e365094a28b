// The desktop's colour scheme, read from a stand-in settings portal on a
// private bus.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Answers Read of "org.freedesktop.appearance" "color-scheme" as the portal
// does (a variant holding a variant) and can announce a change.
class StandInPortal final : public QDBusVirtualObject {
public:
    explicit StandInPortal(QDBusConnection connection) : connection_(std::move(connection)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface || message.member() != QLatin1String("Read")) return false;
        const auto args = message.arguments();
        if (args.value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            args.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        ++reads;
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    void change(uint value) {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection_.send(signal);
    }

    uint scheme = 1;  // dark
    int reads = 0;

private:
    QDBusConnection connection_;
};

class PortalTest : public test::ScreenTest {
protected:
    void TearDown() override {
        Theme::instance().setPortalBus({});
        Theme::instance().setAppearance(Appearance::light);
    }
};

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

TEST_F(PortalTest, TheDesktopsChoiceIsReadAndFollowedUntilTheUserPicksALook) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000)) GTEST_SKIP() << "no dbus-daemon here";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("portal-service"));
        QDBusConnection::connectToBus(address, QStringLiteral("portal-client"));
        ASSERT_TRUE(serviceBus.isConnected());
        StandInPortal portal(serviceBus);
        ASSERT_TRUE(serviceBus.registerVirtualObject(kPath, &portal));
        ASSERT_TRUE(serviceBus.registerService(kService));

        auto& theme = Theme::instance();
        theme.setPortalBus(QStringLiteral("portal-client"));
        theme.setChoice(AppearanceChoice::system);
        EXPECT_EQ(theme.appearance(), Appearance::light);  // asked without blocking
        ASSERT_TRUE(waitFor([&] { return theme.appearance() == Appearance::dark; }));
        EXPECT_EQ(portal.reads, 1);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  BrevantoTokens::Colors::bgApp.resolve(Appearance::dark));

        portal.change(2);  // the desktop turns light
        ASSERT_TRUE(waitFor([&] { return theme.appearance() == Appearance::light; }));
        portal.change(1);
        ASSERT_TRUE(waitFor([&] { return theme.appearance() == Appearance::dark; }));

        // An explicit choice wins over later desktop changes.
        theme.setChoice(AppearanceChoice::light);
        QSignalSpy spy(&theme, &Theme::appearanceChanged);
        portal.change(1);
        portal.change(0);
        portal.change(1);
        QTest::qWait(100);
        EXPECT_EQ(theme.appearance(), Appearance::light);
        EXPECT_EQ(spy.count(), 0);
        theme.setPortalBus({});
        serviceBus.unregisterObject(kPath);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace brevanto::ui
