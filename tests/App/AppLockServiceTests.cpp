// The app lock: the 300-second rule, focus changes, unlock prompts, the
// settings switch behind authentication, and the desktop's state feed.
#include <gtest/gtest.h>

#include "App/AppLock.hpp"
#include "App/Preferences.hpp"
#include "AppTestSupport.hpp"
#include "Support/Calendar.hpp"

namespace brevanto::testing {
namespace {

using std::chrono::seconds;

struct AppLockTest : ::testing::Test {
    AppLockTest() { qtApplication(); }

    std::unique_ptr<BiometricAppLock> make(bool enabled = true) {
        if (enabled) preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
        return std::make_unique<BiometricAppLock>(preferences, authenticator, clock);
    }
    void unlock(BiometricAppLock& lock) {
        bool done = false;
        lock.unlock([&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    bool request(BiometricAppLock& lock, bool enabled) {
        std::optional<bool> now;
        lock.requestEnabled(enabled, [&now](bool value) { now = value; });
        EXPECT_TRUE(waitUntil([&] { return now.has_value(); }));
        return now.value_or(!enabled);
    }
    // Locked at start-up, then unlocked: the state every transition test starts from.
    std::unique_ptr<BiometricAppLock> unlockedAfterStart() {
        auto lock = make();
        lock->lockIfNeeded(true);
        EXPECT_TRUE(lock->isLocked());
        unlock(*lock);
        EXPECT_FALSE(lock->isLocked());
        return lock;
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeDeviceOwnerAuthenticator> authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
    ManualClock clock{*parseMoment("2026-12-16T10:00:00.000Z")};
};

TEST_F(AppLockTest, BackgroundLocksFromExactly300Seconds) {
    for (const auto& [away, locks] : std::vector<std::pair<seconds, bool>>{{seconds(299), false}, {seconds(300), true}}) {
        SCOPED_TRACE(away.count());
        auto lock = unlockedAfterStart();
        lock->sceneDidEnterBackground();
        EXPECT_TRUE(lock->isObscured());
        clock.advance(away);
        lock->sceneDidBecomeActive(true);
        EXPECT_EQ(lock->isLocked(), locks);
        // The cover stays until the person's own input says they are back.
        EXPECT_TRUE(lock->isObscured());
        EXPECT_FALSE(lock->userDidReturn(true));
        EXPECT_FALSE(lock->isObscured());
        EXPECT_EQ(lock->isLocked(), locks);
    }
}

// Counted from the moment the application stopped being the active one (the
// background is recognised a moment later) to the person's return; becoming
// active by the program's own doing in between is no return.
TEST_F(AppLockTest, OnlyThePersonsReturnEndsTheBackgroundPeriod) {
    auto lock = unlockedAfterStart();
    lock->sceneDidBecomeInactive(true);
    clock.advance(seconds(2));
    lock->sceneDidEnterBackground();
    clock.advance(seconds(120));
    // A window the program showed by itself was activated for a moment.
    lock->sceneDidBecomeActive(true);
    EXPECT_TRUE(lock->isObscured());
    lock->sceneDidBecomeInactive(true);
    clock.advance(seconds(2));
    lock->sceneDidEnterBackground();
    clock.advance(seconds(176));  // 300 s since the application was left
    lock->sceneDidBecomeActive(true);
    EXPECT_TRUE(lock->isLocked());

    // Below 300 s the return itself (input, not the activation) decides.
    auto again = unlockedAfterStart();
    again->sceneDidBecomeInactive(true);
    clock.advance(seconds(2));
    again->sceneDidEnterBackground();
    clock.advance(seconds(200));
    again->sceneDidBecomeActive(true);
    EXPECT_FALSE(again->isLocked());
    clock.advance(seconds(100));
    EXPECT_TRUE(again->userDidReturn(true));
    EXPECT_TRUE(again->isLocked());
}

TEST_F(AppLockTest, FocusChangesWithoutABackgroundPhaseNeverLock) {
    auto lock = unlockedAfterStart();
    clock.advance(seconds(3600));
    lock->sceneDidBecomeInactive(true);
    EXPECT_TRUE(lock->isObscured());
    lock->sceneDidBecomeActive(true);
    EXPECT_FALSE(lock->isLocked());

    // A short background phase starts a fresh period once the person is back:
    // a focus change six minutes later does not lock.
    lock->sceneDidEnterBackground();
    clock.advance(seconds(10));
    lock->sceneDidBecomeActive(true);
    EXPECT_FALSE(lock->userDidReturn(true));
    clock.advance(seconds(350));
    lock->sceneDidBecomeInactive(true);
    lock->sceneDidBecomeActive(true);
    EXPECT_FALSE(lock->isLocked());
}

TEST_F(AppLockTest, DisabledOrSignedOutNeverLocks) {
    auto disabled = make(false);
    disabled->lockIfNeeded(true);
    disabled->sceneDidEnterBackground();
    EXPECT_TRUE(disabled->backgroundedAt().has_value());
    EXPECT_FALSE(disabled->isObscured());
    clock.advance(seconds(900));
    disabled->sceneDidBecomeActive(true);
    EXPECT_FALSE(disabled->userDidReturn(true));
    EXPECT_FALSE(disabled->isLocked());

    auto signedOut = make(true);
    signedOut->lockIfNeeded(false);
    signedOut->sceneDidBecomeInactive(false);
    EXPECT_FALSE(signedOut->isObscured());
    signedOut->sceneDidEnterBackground();
    EXPECT_TRUE(signedOut->isObscured());
    clock.advance(seconds(900));
    signedOut->sceneDidBecomeActive(false);
    EXPECT_FALSE(signedOut->isObscured());
    EXPECT_FALSE(signedOut->isLocked());
}

TEST_F(AppLockTest, OnePromptAtATimeAndACancelledPromptKeepsTheLock) {
    auto lock = make();
    lock->lockIfNeeded(true);
    authenticator->holdRequests = true;
    lock->unlock();
    lock->unlock();
    EXPECT_EQ(authenticator->requestCount, 1);
    EXPECT_EQ(authenticator->lastReason, "Ontgrendel Brevanto");
    EXPECT_TRUE(lock->authenticating());
    authenticator->answer(false);
    EXPECT_TRUE(lock->isLocked());
    EXPECT_FALSE(lock->authenticating());
}

TEST_F(AppLockTest, SwitchingNeedsAWorkingAuthentication) {
    auto lock = make(false);
    authenticator->available = false;
    EXPECT_FALSE(request(*lock, true));  // nothing on this machine could unlock it
    EXPECT_FALSE(lock->isEnabled());

    authenticator->available = true;
    authenticator->nextAnswer = false;
    EXPECT_FALSE(request(*lock, true));
    authenticator->nextAnswer = true;
    EXPECT_TRUE(request(*lock, true));
    EXPECT_EQ(preferences->boolean(PreferenceKeys::biometricAppLockEnabled), true);

    lock->lockIfNeeded(true);
    authenticator->nextAnswer = false;
    EXPECT_TRUE(request(*lock, false));  // refused: stays on, stays locked
    EXPECT_TRUE(lock->isLocked());
    authenticator->nextAnswer = true;
    EXPECT_FALSE(request(*lock, false));
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(preferences->boolean(PreferenceKeys::biometricAppLockEnabled), false);
}

TEST_F(AppLockTest, AnUnreachableAuthenticatorKeepsTheLockAndOffersSignOut) {
    auto lock = make();
    lock->lockIfNeeded(true);
    authenticator->available = false;
    unlock(*lock);
    EXPECT_TRUE(lock->isLocked());
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_TRUE(lock->needsSignOut());
    EXPECT_EQ(authenticator->requestCount, 0);
    EXPECT_TRUE(request(*lock, false));  // the switch needs the same authentication
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(preferences->boolean(PreferenceKeys::biometricAppLockEnabled), true);

    // A later start on the same machine is locked again.
    auto again = make(false);
    again->lockIfNeeded(true);
    EXPECT_TRUE(again->isLocked());

    // Signing out ends the cover; the switch stays on for the next session.
    lock->sessionEnded();
    EXPECT_FALSE(lock->isLocked());
    EXPECT_FALSE(lock->needsSignOut());
    EXPECT_TRUE(lock->isEnabled());

    // Once authentication works again, the offer goes away with the unlock.
    again->unlock();
    EXPECT_TRUE(again->needsSignOut());
    authenticator->available = true;
    unlock(*again);
    EXPECT_FALSE(again->isLocked());
    EXPECT_FALSE(again->needsSignOut());
}

TEST_F(AppLockTest, TheDesktopFeedTurnsLongFocusLossIntoBackground) {
    auto lock = unlockedAfterStart();
    AppLockSceneFeed feed(*lock, [] { return true; });
    // A dialog takes the focus for a moment: inactive only.
    feed.applicationStateChanged(AppLockSceneFeed::State::inactive);
    feed.applicationStateChanged(AppLockSceneFeed::State::active);
    EXPECT_FALSE(lock->backgroundedAt().has_value());
    // Another application has the focus for longer: background.
    feed.applicationStateChanged(AppLockSceneFeed::State::inactive);
    ASSERT_TRUE(waitUntil([&] { return lock->backgroundedAt().has_value(); },
                          AppLockSceneFeed::kBackgroundDelay + std::chrono::seconds(2)));
    clock.advance(seconds(300));
    feed.applicationStateChanged(AppLockSceneFeed::State::active);
    EXPECT_TRUE(lock->isLocked());
    // Input of the person while locked is the cover's: nothing to swallow here.
    EXPECT_TRUE(feed.awaitsReturn());
    EXPECT_FALSE(feed.userInput());
    EXPECT_FALSE(lock->isObscured());
    EXPECT_FALSE(feed.awaitsReturn());
}

TEST_F(AppLockTest, PolkitIsUnavailableWithoutItsAuthority) {
    // A bus without polkit (or no bus at all): the lock cannot be switched on.
    PolkitDeviceOwnerAuthenticator polkit(QStringLiteral("brevanto-no-such-connection"));
    EXPECT_FALSE(polkit.canAuthenticate());
    bool answered = false;
    bool success = true;
    polkit.authenticate("Ontgrendel Brevanto", [&](bool ok) {
        answered = true;
        success = ok;
    });
    EXPECT_FALSE(answered);  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(success);
}

}  // namespace
}  // namespace brevanto::testing
