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
#include "UI/support/StandInPortal.hpp"

namespace brevanto::ui {
namespace {

using test::StandInPortal;

class PortalTest : public test::ScreenTest {
protected:
    // Theme is one instance shared by all tests in the program, so it is taken off the private bus
    // and put back to light here, which also happens when a fatal assertion ended the test early.
    void TearDown() override {
        Theme::instance().setPortalBus({});
        Theme::instance().setAppearance(Appearance::light);
    }
};

// Polls for up to 500 x 10 ms, about five seconds. qWait runs the event loop, without which no
// D-Bus reply would be delivered, and the last call catches a change made during the final wait.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

TEST_F(PortalTest, TheDesktopsChoiceIsReadAndFollowedUntilTheUserPicksALook) {
    QProcess daemon;
    // With --nofork the daemon stays the process that QProcess holds, so terminate() reaches it.
    // The address it prints on standard output is what readLine picks up.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000)) GTEST_SKIP() << "no dbus-daemon here";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // The inner scope releases the portal and this connection handle before the named
        // connections are closed below.
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("portal-service"));
        // Theme finds its connection by this name. Using a second connection sends its request
        // through the daemon, as between two programs.
        QDBusConnection::connectToBus(address, QStringLiteral("portal-client"));
        ASSERT_TRUE(serviceBus.isConnected());
        StandInPortal portal(serviceBus);
        ASSERT_TRUE(portal.registerOn(serviceBus));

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
        // Created after the choice, so the switch from dark to light that the choice causes is not
        // counted.
        QSignalSpy spy(&theme, &Theme::appearanceChanged);
        portal.change(1);
        portal.change(0);
        portal.change(1);
        // A change that must not happen cannot be polled for, so the signals get a fixed time to
        // arrive.
        QTest::qWait(100);
        EXPECT_EQ(theme.appearance(), Appearance::light);
        EXPECT_EQ(spy.count(), 0);
        theme.setPortalBus({});
        serviceBus.unregisterObject(StandInPortal::kPath);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace brevanto::ui
