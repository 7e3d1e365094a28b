// The app lock on the whole client as the program builds it, against the
// stand-in server: the time in the background runs from the moment the client
// stopped being the active one to the moment the person brings it back, and a
// sync pass, a notification or an activation the program caused itself in
// between is no return; what other programs hand a locked client (a shared
// file, a link) waits for the unlock; and no covered object of the real
// dashboard answers an accessibility client that knew its path.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QKeyEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <thread>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/DesktopNotifications.hpp"
#include "App/Preferences.hpp"
#include "App/ShareCommand.hpp"
#include "Screens/Shell/AppLockGate.hpp"
#include "Support/Calendar.hpp"
#include "support/SignedInClient.hpp"

namespace brevanto::testing {
namespace {

using std::chrono::seconds;

struct LockedClientTest : ::testing::Test {
    LockedClientTest() {
        preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
        client.prepare = [this](ClientSetup& setup) {
            setup.dependencies.clock = &clock;
            setup.dependencies.preferences = preferences;
            setup.authenticator = authenticator;
            setup.notifications = notifications;
        };
    }
    ~LockedClientTest() override { client.stop(); }

    // Starts signed in, so locked; `unlocked` lets the start's own prompt succeed.
    void start(bool unlocked) {
        authenticator->holdRequests = !unlocked;
        ASSERT_TRUE(client.start());
        if (unlocked) ASSERT_TRUE(waitForCondition([&] { return !lock().isLocked(); }));
        else ASSERT_TRUE(waitForCondition([&] { return authenticator->hasHeldRequest(); }));
        QTest::qWait(50);
    }

    BiometricAppLock& lock() { return client.client->services().appLock(); }
    AppEnvironment& environment() { return client.client->environment(); }

    // What the desktop tells the application about its state.
    static void desktopSays(Qt::ApplicationState state) { emit qGuiApp->applicationStateChanged(state); }

    void waitForSyncPass(std::size_t pullsBefore) {
        ASSERT_TRUE(client.server.waitForReplies("GET", "/api/sync/pull", pullsBefore + 1, std::chrono::seconds(20)));
        ASSERT_TRUE(waitForCondition(
            [&] { return environment().syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    }

    ManualClock clock{*parseMoment("2026-12-16T10:00:00.000Z")};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeDeviceOwnerAuthenticator> authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
    std::shared_ptr<FakeDesktopNotifications> notifications = std::make_shared<FakeDesktopNotifications>();
    SignedInClient client;
};

TEST_F(LockedClientTest, FiveMinutesInTheBackgroundLockWhateverTheProgramDidMeanwhile) {
    start(/*unlocked=*/true);
    QWidget* window = client.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // What an accessibility client learnt of the dashboard while it was open:
    // the path (the interface's id) of every object it shows.
    std::vector<std::pair<QPointer<QObject>, QAccessible::Id>> known;
    auto* gate = window->findChild<shell::AppLockGate*>();
    ASSERT_NE(gate, nullptr);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget == gate || gate->isAncestorOf(widget)) continue;
        if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget); node && node->isValid())
            known.emplace_back(widget, QAccessible::uniqueId(node));
    }
    ASSERT_GT(known.size(), 20u);
    authenticator->holdRequests = true;

    // The person gives the focus to another program; the background is
    // recognised a moment later, counted from the moment the client was left.
    desktopSays(Qt::ApplicationInactive);
    ASSERT_TRUE(waitForCondition([&] { return lock().backgroundedAt().has_value(); }));
    EXPECT_TRUE(lock().isObscured());

    // Meanwhile the client works by itself: a sync pass that brings a new
    // notification, shown on the desktop ...
    clock.advance(seconds(90));
    client.server.putEntity("org-1", "appNotification", "n-away",
                            {{"id", "n-away"}, {"organizationId", "org-1"}, {"kind", "invoice_paid"},
                             {"title", "Factuur 2026-0099 is betaald"}, {"body", "Jansen B.V. betaalde."},
                             {"link", "/invoices/f-99"}, {"createdAt", "2026-12-16T10:01:30Z"}});
    const auto pulls = client.server.count("GET", "/api/sync/pull");
    environment().syncNow();
    waitForSyncPass(pulls);
    ASSERT_TRUE(waitForCondition([&] {
        return std::any_of(notifications->shown.begin(), notifications->shown.end(),
                           [](const auto& shown) { return shown.title == "Factuur 2026-0099 is betaald"; });
    }));
    // ... a key event the program sends itself, and an activation for a
    // moment that nobody asked for (a window it showed, which the desktop
    // activated).
    clock.advance(seconds(60));
    desktopSays(Qt::ApplicationActive);
    QKeyEvent programs(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(window, &programs);
    EXPECT_TRUE(lock().isObscured()) << "the cover left before the person came back";
    EXPECT_TRUE(gate->isVisible());
    desktopSays(Qt::ApplicationInactive);
    QTest::qWait(static_cast<int>(AppLockSceneFeed::kBackgroundDelay.count()) + 300);
    // Then the program makes itself the active one and stays so, with nobody there.
    clock.advance(seconds(50));
    desktopSays(Qt::ApplicationActive);
    EXPECT_FALSE(lock().isLocked());
    EXPECT_TRUE(lock().isObscured());

    // The person comes back 321 s after leaving: the first movement of the
    // pointer over the window finds the lock closed, and reaches nothing.
    clock.advance(seconds(121));
    QTest::mouseMove(window->windowHandle(), QPoint(400, 300));
    ASSERT_TRUE(lock().isLocked()) << "the lock did not engage after 321 s in the background";
    ASSERT_TRUE(waitForCondition([&] { return authenticator->hasHeldRequest(); }));
    ASSERT_TRUE(gate->showsOverlay());

    // Nothing of the covered dashboard answers at the path it had.
    for (const auto& [object, id] : known) {
        if (!object) continue;
        QAccessibleInterface* atPath = QAccessible::accessibleInterface(id);
        EXPECT_TRUE(atPath == nullptr || !atPath->isValid())
            << object->metaObject()->className() << " " << object->objectName().toStdString() << " answers by its path";
        QAccessibleInterface* now = QAccessible::queryAccessibleInterface(object);
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(now->isValid());
        EXPECT_TRUE(now->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(now->actionInterface(), nullptr) << object->metaObject()->className() << " can be pressed";
        EXPECT_EQ(now->textInterface(), nullptr);
    }
    authenticator->answer(true);
    ASSERT_TRUE(waitForCondition([&] { return !lock().isLocked(); }));
    EXPECT_FALSE(gate->isVisible());

    // A return within the five minutes does not lock, and starts a new period.
    desktopSays(Qt::ApplicationInactive);
    ASSERT_TRUE(waitForCondition([&] { return lock().backgroundedAt().has_value(); }));
    clock.advance(seconds(200));
    desktopSays(Qt::ApplicationActive);
    QTest::mouseMove(window->windowHandle(), QPoint(420, 320));
    EXPECT_FALSE(lock().isLocked());
    EXPECT_FALSE(lock().isObscured());
    EXPECT_FALSE(lock().backgroundedAt().has_value());
}

TEST_F(LockedClientTest, SharedFilesAndLinksHandedToALockedClientWaitForTheUnlock) {
    client.server.route("POST", "/api/native/v1/mirabo/upload",
                        [](const RecordedRequest&) { return StandInReply::json(200, {{"ids", {"in-1"}}}); });
    start(/*unlocked=*/false);
    ASSERT_TRUE(lock().isLocked());

    // `brevanto --share FILE` while the client runs locked: staged and handed over.
    std::filesystem::create_directories(std::filesystem::path(client.folder.path().toStdString()) / "Downloads");
    const auto file = std::filesystem::path(client.folder.path().toStdString()) / "Downloads" / "bon.pdf";
    std::ofstream(file) << "%PDF-1.7 bon";
    ASSERT_EQ(ShareCommand::stageFiles({file}, environment().pendingUploadStore()).staged.size(), 1u);
    std::atomic<bool> forwarded{false};
    std::thread second([&] {
        forwarded = SingleInstance::forward(client.locations.instanceSocketPath,
                                            {{"import", ""}, {"open", "brevanto://onboarding?token=t-1"}});
    });
    EXPECT_TRUE(waitForCondition([&] { return forwarded.load(); }));
    second.join();
    // The desktop brings the locked client to the front: that imports shared files too.
    desktopSays(Qt::ApplicationInactive);
    desktopSays(Qt::ApplicationActive);
    QTest::qWait(1500);
    EXPECT_EQ(client.server.count("POST", "/api/native/v1/mirabo/upload"), 0u) << "uploaded while locked";
    EXPECT_TRUE(environment().records()->pendingUploads.openUploads().empty());

    authenticator->answer(true);
    ASSERT_TRUE(waitForCondition([&] { return !lock().isLocked(); }));
    EXPECT_TRUE(waitForCondition([&] { return client.server.count("POST", "/api/native/v1/mirabo/upload") == 1; },
                                 std::chrono::seconds(30)));
}

}  // namespace
}  // namespace brevanto::testing
