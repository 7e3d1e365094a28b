// The program follows the desktop's dark setting: the settings portal (a
// stand-in on a private bus) says "color-scheme" 1, and the client, prepared
// as the program prepares itself and signed in, turns dark; 2 and it is
// light again.
#include <QDBusConnection>
#include <QProcess>

#include "Reachable/ReachableFixture.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"
#include "UI/support/StandInPortal.hpp"

namespace brevanto::testing {
namespace {

class DesktopDarkTest : public ReachableTest {
protected:
    // The theme is one object for the whole process, so it is put back here, where it also happens
    // after an ASSERT has cut the test short. This comes before the fixture's own teardown.
    void TearDown() override {
        ui::Theme::instance().setPortalBus({});
        ui::Theme::instance().setAppearance(ui::Appearance::light);
        ReachableTest::TearDown();
    }
};

TEST_F(DesktopDarkTest, TheProgramTurnsDarkWhenTheDesktopDoesAndBack) {
    QProcess daemon;
    // With --nofork the daemon stays the process started here, so terminate() reaches it;
    // --print-address=1 writes the bus address to standard output, where it is read below. A
    // machine without the program skips the test.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000)) GTEST_SKIP() << "no dbus-daemon here";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("dark-portal-service"));
        QDBusConnection::connectToBus(address, QStringLiteral("dark-portal-client"));
        ASSERT_TRUE(serviceBus.isConnected());
        ui::test::StandInPortal portal(serviceBus);
        ASSERT_TRUE(portal.registerOn(serviceBus));

        // The program's own preparation, asking the portal on this bus.
        ui::Theme::instance().setPortalBus(QStringLiteral("dark-portal-client"));
        prepareApplication(*qApp);
        const QColor darkWindow = ui::BrevantoTokens::Colors::bgApp.resolve(ui::Appearance::dark);
        const QColor lightWindow = ui::BrevantoTokens::Colors::bgApp.resolve(ui::Appearance::light);
        ASSERT_TRUE(waitFor([&] { return ui::Theme::current() == ui::Appearance::dark; }, 5s));
        QWidget* dashboard = openSidebarItem(SidebarItem::dashboard);
        ASSERT_NE(dashboard, nullptr);
        // The whole window draws dark: its palette and its pixels.
        EXPECT_TRUE(waitFor([&] { return window()->palette().color(QPalette::Window) == darkWindow; }, 5s))
            << window()->palette().color(QPalette::Window).name().toStdString();
        QImage picture = window()->grab().toImage();
        picture.save(QString::fromStdString((ui::test::ScreenTest::grabDirectory() / "keyboard-desktop-dark.png").string()));
        // Samples one pixel 20 in from the bottom right corner, in the picture's own pixels.
        // Lightness runs from 0 to 255; below 80 passes as dark here and above 180 as light
        // further down, so a middling grey fails both.
        EXPECT_LT(QColor(picture.pixel(picture.width() - 20, picture.height() - 20)).lightness(), 80);

        portal.change(2);  // the desktop turns light
        ASSERT_TRUE(waitFor([&] { return ui::Theme::current() == ui::Appearance::light; }, 5s));
        EXPECT_TRUE(waitFor([&] { return window()->palette().color(QPalette::Window) == lightWindow; }, 5s))
            << window()->palette().color(QPalette::Window).name().toStdString();
        picture = window()->grab().toImage();
        EXPECT_GT(QColor(picture.pixel(picture.width() - 20, picture.height() - 20)).lightness(), 180);

        portal.change(1);
        ASSERT_TRUE(waitFor([&] { return ui::Theme::current() == ui::Appearance::dark; }, 5s));
        // The theme lets go of the private bus while it still stands. The scope then ends the
        // portal and the connection object before the two names are disconnected and the daemon is
        // stopped.
        ui::Theme::instance().setPortalBus({});
        ui::Theme::instance().setChoice(ui::AppearanceChoice::light);
        serviceBus.unregisterObject(ui::test::StandInPortal::kPath);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("dark-portal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("dark-portal-client"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace brevanto::testing
