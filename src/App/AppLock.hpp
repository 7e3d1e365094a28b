#pragma once
// The optional application lock. When the user has switched it on, the
// windows are covered while the application is not in front, and the device
// owner's authentication is asked for when it comes back after a while
// (kLockAfter, 300 seconds, 300 included) or at a signed-in start. The model
// is application-wide, so the shell covers every window with it.
//
// Authentication goes through DeviceOwnerAuthenticator. Here it is polkit:
// the desktop's own authentication agent asks for the account password (or
// whatever the machine's PAM stack offers, fingerprint included), so the
// password never passes through this process, and the set-up installs the
// action "nl.brevanto.app.unlock" (auth_self, asked every time).
//
// Rules beyond "lock after 300 s in the background":
//   - the time in the background runs from the moment the application stopped
//     being the active one to the moment the person brings it back: their own
//     key, click, wheel or pointer movement in one of its windows while it is
//     active. Whatever the program does by itself meanwhile (a sync pass, a
//     notification, a timer, a failed request, a window it shows and the
//     desktop activates) is no return: the period and the privacy cover go on,
//     and a return after 300 s locks;
//   - focus moving between windows (inactive, then active, with no background
//     phase) never locks, and the person's return starts a fresh period, as
//     does a successful unlock;
//   - the lock can only be switched on after an authentication that worked,
//     and switching it off needs the same authentication, so nobody can be
//     locked out by a machine without a working agent and nobody can turn it
//     off from the settings of an unattended window;
//   - when authentication is not available (the action is gone, no polkit,
//     a broken bus), the lock stays on: whoever starts the client on such a
//     machine must not pass it. The lock screen then offers signing out
//     (needsSignOut): the local data is wiped and the user signs in afresh.
//     The lock never switches off without a successful authentication.
//
// Main thread only.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Support/Clock.hpp"

namespace brevanto {

class Preferences;

class DeviceOwnerAuthenticator {
public:
    virtual ~DeviceOwnerAuthenticator() = default;
    // Whether an authentication can be asked for on this machine at all.
    virtual bool canAuthenticate() = 0;
    // Asks the device owner to authenticate; `done(true)` after a success,
    // `done(false)` after a refusal, a cancellation or a failure. `done` runs
    // on the main thread, later (never inside the call).
    virtual void authenticate(const std::string& reason, std::function<void(bool)> done) = 0;
    // The method's name for the lock screen's texts.
    virtual std::string methodName() const { return "toegangscode"; }
};

// polkit's CheckAuthorization for kActionId over the system bus, with the
// caller's own bus name as the subject and user interaction allowed.
class PolkitDeviceOwnerAuthenticator final : public DeviceOwnerAuthenticator {
public:
    static constexpr const char* kActionId = "nl.brevanto.app.unlock";
    static constexpr const char* kService = "org.freedesktop.PolicyKit1";
    static constexpr const char* kPath = "/org/freedesktop/PolicyKit1/Authority";
    static constexpr const char* kInterface = "org.freedesktop.PolicyKit1.Authority";

    // The system bus, or (tests) a named connection made with QDBusConnection::connectToBus.
    PolkitDeviceOwnerAuthenticator();
    explicit PolkitDeviceOwnerAuthenticator(QString connectionName);

    // The bus is there and the authority knows the action.
    bool canAuthenticate() override;
    void authenticate(const std::string& reason, std::function<void(bool)> done) override;

private:
    QString connectionName_;
};

// A scripted authenticator for tests: answers each request with the next
// scripted answer (or holds it open until answer() is called).
class FakeDeviceOwnerAuthenticator final : public DeviceOwnerAuthenticator {
public:
    bool available = true;
    bool holdRequests = false;
    std::optional<bool> nextAnswer = true;  // used when not held
    int requestCount = 0;

    bool canAuthenticate() override { return available; }
    void authenticate(const std::string& reason, std::function<void(bool)> done) override;
    // Answers the held request.
    void answer(bool success);
    bool hasHeldRequest() const { return static_cast<bool>(held_); }
    std::string lastReason;

private:
    std::function<void(bool)> held_;
};

class BiometricAppLock final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kLockAfter{300};
    static constexpr const char* kReason = "Ontgrendel Brevanto";

    BiometricAppLock(std::shared_ptr<Preferences> preferences, std::shared_ptr<DeviceOwnerAuthenticator> authenticator,
                     Clock& clock = SystemClock::shared(), QObject* parent = nullptr);

    bool isLocked() const { return isLocked_; }
    bool isObscured() const { return isObscured_; }
    bool authenticating() const { return authenticating_; }
    bool isEnabled() const { return isEnabled_; }
    // An unlock found no way to authenticate: the lock screen offers signing
    // out with the local wipe instead of the prompt.
    bool needsSignOut() const { return needsSignOut_; }
    // The last unlock was refused (or cancelled): the lock screen says so and
    // offers to try again, until the next attempt.
    bool unlockRefused() const { return unlockRefused_; }
    const std::optional<TimePoint>& backgroundedAt() const { return backgroundedAt_; }
    // Whether the settings may offer the switch at all.
    bool canEnable() const { return authenticator_->canAuthenticate(); }
    std::string biometryName() const { return authenticator_->methodName(); }

    // Start-up: locks when signed in and enabled.
    void lockIfNeeded(bool signedIn);
    void sceneDidEnterBackground();
    void sceneDidBecomeInactive(bool signedIn);
    // Active again, by the person or by something the program did: locks once
    // 300 s have passed; the cover of a background period stays until the
    // person is back.
    void sceneDidBecomeActive(bool signedIn);
    // The person's own input reached the active application: the background
    // period ends here (locking after 300 s) and the cover goes. True when
    // this locked, so that the input that brought it back acts on nothing.
    bool userDidReturn(bool signedIn);
    // A background period runs or the cover is shown: the next input of the
    // person is their return.
    bool awaitsReturn() const { return backgroundedAt_.has_value() || isObscured_; }
    // Asks for authentication and unlocks on success; nothing while unlocked
    // or while a prompt is open.
    void unlock(std::function<void()> done = {});
    // The settings switch. On: only after a successful authentication (false
    // without one). Off: needs the same authentication, then unlocks. `done`
    // gets the value now in force.
    void requestEnabled(bool enabled, std::function<void(bool)> done = {});
    // The session ended (signed out, local data wiped): nothing is left to
    // cover until the next signed-in start. The switch stays as it is.
    void sessionEnded();

signals:
    void isLockedChanged();
    void isObscuredChanged();
    void authenticatingChanged();
    void isEnabledChanged();
    void backgroundedAtChanged();
    void needsSignOutChanged();
    void unlockRefusedChanged();

private:
    void setIsLocked(bool value);
    void setIsObscured(bool value);
    void setAuthenticating(bool value);
    void setBackgroundedAt(std::optional<TimePoint> value);
    void setNeedsSignOut(bool value);
    void setUnlockRefused(bool value);
    // Stores the flag (every write) and unlocks when it is false.
    void storeEnabled(bool value);

    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<DeviceOwnerAuthenticator> authenticator_;
    Clock& clock_;
    bool isLocked_ = false;
    bool isObscured_ = false;
    bool authenticating_ = false;
    bool isEnabled_ = false;
    bool needsSignOut_ = false;
    bool unlockRefused_ = false;
    // What the desktop said last: the application is the active one.
    bool active_ = true;
    std::optional<TimePoint> backgroundedAt_;
    // When the application stopped being the active one (a background phase
    // is only recognised a moment later).
    std::optional<TimePoint> leftAt_;
};

// Turns the desktop's application states into the lock's scene transitions.
// A desktop application is "in the background" once no window of it has had
// the focus for kBackgroundDelay (or its windows are hidden); a shorter loss
// of focus (a dialog, another window of the application) is only inactive.
// The shell tells it of the person's input (what the window system delivers,
// never what the program sends itself); input while the application is active
// and a background period runs or the cover is up is their return.
class AppLockSceneFeed final : public QObject {
    Q_OBJECT
public:
    enum class State { active, inactive, hidden };
    static constexpr std::chrono::milliseconds kBackgroundDelay{1500};

    AppLockSceneFeed(BiometricAppLock& lock, std::function<bool()> isSignedIn, QObject* parent = nullptr);
    void applicationStateChanged(State state);
    // Whether the person's next input is their return.
    bool awaitsReturn() const { return state_ == State::active && lock_.awaitsReturn(); }
    // The person's input reached the application. True when it closed the
    // lock: that input then acts on nothing.
    bool userInput();

private:
    void enterBackground();

    BiometricAppLock& lock_;
    std::function<bool()> isSignedIn_;
    QTimer backgroundTimer_;
    bool inBackground_ = false;
    State state_ = State::active;
};

}  // namespace brevanto
