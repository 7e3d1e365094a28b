// Quit while a change the user asked for is still on its way: a small window
// says so while the program waits, and names what was not sent.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "APIClient/TeamModels.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Shell/QuitChangesWindow.hpp"
#include "Screens/Team/TeamEnvironment.hpp"
#include "Screens/Team/TeamMembersModel.hpp"
#include "ShellScreenSupport.hpp"

namespace brevanto::testing {
namespace {

constexpr const char* kMemberPath = "/api/native/v1/members/user-colleague";

// The name matters: it comes back in the line that names the unconfirmed change.
NativeTeamMember colleague() {
    NativeTeamMember member;
    member.userId = "user-colleague";
    member.name = "Anna de Vries";
    member.email = "anna@example.nl";
    member.role = "member";
    return member;
}

// Copies of what the window said at each callback, so they can be checked once the window is gone.
// The tests fill it by position, so the order of the fields counts; fields left out keep their
// defaults.
struct Seen {
    bool waiting = false;
    QString message;
    QString names;
    bool closeFocused = false;
    QPoint centre;
    QString title;
};

}  // namespace

TEST_F(ShellScreenTest, QuitDuringAHeldTeamChangeSaysSoOnScreenAndNamesWhatWasNotSent) {
    auto& env = signedIn();
    // The hold is laid before the change is made. The request then arrives and gets no reply, and
    // the wait below makes sure it has arrived, so the change counts as sent but not confirmed.
    server.hold("PATCH", kMemberPath);
    TeamMembersModel team(TeamEnvironment::fromContext(context()));
    team.changeRole(colleague(), "admin");
    ASSERT_TRUE(server.waitForRequests("PATCH", kMemberPath, 1));

    std::vector<Seen> seen;
    const QRect mainWindow(200, 150, 1000, 700);
    // The reply stays held, so the 300 milliseconds run out and the callback is made a second
    // time, now with the window that names the change. The hour is too long to run out during the
    // test.
    const std::size_t left = shell::finishChangesOnScreen(
        env, std::chrono::milliseconds(300), std::chrono::hours(1), [&](shell::QuitChangesWindow& window) {
            seen.push_back({window.isWaiting(), window.message(), window.names(), false, window.geometry().center(),
                            window.windowTitle()});
            if (window.isWaiting()) {
                grab(window, "quit-waiting", QSize(420, 140));
                return;
            }
            grab(window, "quit-not-sent", QSize(420, 200));
            window.activateWindow();
            QApplication::setActiveWindow(&window);
            QWidget* focused = QApplication::focusWidget();
            // The focus can be read only after the window is active, so the entry was pushed with
            // false and is corrected here.
            seen.back().closeFocused = focused != nullptr && focused->objectName() == QStringLiteral("quitChangesClose");
            // Escape closes it: the program goes on to end.
            QTest::keyClick(focused != nullptr ? focused : &window, Qt::Key_Escape);
        }, mainWindow);
    EXPECT_EQ(left, 1u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].waiting);
    EXPECT_EQ(seen[0].message, QStringLiteral("1 wijziging is nog niet naar de server verstuurd."));
    EXPECT_FALSE(seen[1].waiting);
    // The request reached the server: whether it was applied is not known.
    EXPECT_EQ(seen[1].message, QStringLiteral("De server heeft 1 wijziging nog niet bevestigd."));
    for (const Seen& each : seen) {
        // The main window's centre is (699, 499), as QRect halves 200 + 1199 and 150 + 849 and
        // rounds down. Four pixels over both axes together leave room for such rounding.
        EXPECT_LE((each.centre - mainWindow.center()).manhattanLength(), 4) << "centred over the main window";
        EXPECT_EQ(each.title, QStringLiteral("Brevanto afsluiten"));
    }
    EXPECT_EQ(seen[1].names, QStringLiteral("• Rol van Anna de Vries wijzigen"));
    EXPECT_TRUE(seen[1].closeFocused);

    // Lets the held request finish, and waits for it, while the team model that started it still
    // exists.
    server.release("PATCH", kMemberPath);
    ASSERT_TRUE(waitUntil([&] { return env.sessionWork().runningChangeCount() == 0; }));
}

// A change that lands within the wait leaves nothing to name, and a quit with
// no change running shows no window at all.
TEST_F(ShellScreenTest, QuitShowsNoNamesWhenTheChangeLandsAndNoWindowWithoutOne) {
    auto& env = signedIn();
    int shown = 0;
    // With no change running the call returns 0 without making the callback.
    EXPECT_EQ(shell::finishChangesOnScreen(env, std::chrono::seconds(20), std::chrono::hours(1),
                                           [&](shell::QuitChangesWindow&) { ++shown; }),
              0u);
    EXPECT_EQ(shown, 0);

    server.hold("PATCH", kMemberPath);
    TeamMembersModel team(TeamEnvironment::fromContext(context()));
    team.changeRole(colleague(), "admin");
    ASSERT_TRUE(server.waitForRequests("PATCH", kMemberPath, 1));
    std::vector<Seen> seen;
    EXPECT_EQ(shell::finishChangesOnScreen(env, std::chrono::seconds(60), std::chrono::hours(1),
                                           [&](shell::QuitChangesWindow& window) {
                                               seen.push_back({window.isWaiting(), window.message(), window.names()});
                                               // Released from inside the callback, so the reply
                                               // lands while the window is up and well within the
                                               // 60 seconds. No second window follows.
                                               server.release("PATCH", kMemberPath);
                                           }),
              0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].waiting);
}

}  // namespace brevanto::testing
