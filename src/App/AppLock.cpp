/*
 * Covers and locks the windows according to the application's activity, and asks polkit over D-Bus
 * before unlocking or changing the switch. AppLockSceneFeed turns desktop states and input into
 * calls on BiometricAppLock, which keeps the timestamps and flags and announces changes through
 * signals. Prompts go through the authenticator and come back later through a callback, with
 * authenticating_ barring a second prompt meanwhile. leftAt_ marks the loss of focus and
 * backgroundedAt_ the period counted from it, so the inactive call has to come before the
 * background call.
 */
#include "App/AppLock.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>
#include <QPointer>

#include "App/Preferences.hpp"
#include "Domain/AppLockPolicy.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace {

// An unlock prompt may stay open for a long while; polkit ends it itself.
constexpr int kPromptTimeoutMilliseconds = 30 * 60 * 1000;

// An empty name selects the system bus. Another name looks up a connection opened earlier; an
// unknown one yields a disconnected object, which is why callers test isConnected().
QDBusConnection connectionNamed(const QString& name) {
    return name.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(name);
}

}  // namespace

// MARK: polkit

PolkitDeviceOwnerAuthenticator::PolkitDeviceOwnerAuthenticator() = default;

PolkitDeviceOwnerAuthenticator::PolkitDeviceOwnerAuthenticator(QString connectionName)
    : connectionName_(std::move(connectionName)) {}

// Blocks the calling thread for up to 3000 ms while polkit lists its actions. An error, a timeout
// or an empty reply counts as unavailable.
bool PolkitDeviceOwnerAuthenticator::canAuthenticate() {
    QDBusConnection bus = connectionNamed(connectionName_);
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("EnumerateActions"));
    call << QString();  // locale
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // a(ssssssuuua{ss}): the first member of each entry is the action id.
    const QDBusArgument actions = reply.arguments().at(0).value<QDBusArgument>();
    // QDBusArgument is read as a cursor, so each begin call needs its matching end call before
    // reading goes on at the outer level.
    actions.beginArray();
    bool found = false;
    while (!actions.atEnd()) {
        actions.beginStructure();
        QString actionId;
        actions >> actionId;
        // Inside the structure atEnd() refers to the current entry, and each asVariant() moves
        // past one member, so the loop stops at the entry's end and not the array's.
        while (!actions.atEnd()) {
            // skip the other members of the entry
            (void)actions.asVariant();
        }
        actions.endStructure();
        if (actionId == QLatin1String(kActionId)) found = true;
    }
    actions.endArray();
    return found;
}

void PolkitDeviceOwnerAuthenticator::authenticate(const std::string& /*reason: the action's own message*/,
                                                  std::function<void(bool)> done) {
    QDBusConnection bus = connectionNamed(connectionName_);
    // Queued, so that even an immediate failure reaches the caller after authenticate() has
    // returned.
    auto fail = [done] { QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done(false); }, Qt::QueuedConnection); };
    if (!bus.isConnected()) return fail();

    // Subject: this process's unique name on the bus (no pid reuse race).
    QDBusArgument subject;
    // Builds the (sa{sv}) value polkit takes as a subject: a kind, then a map of properties.
    // QDBusVariant is what makes the map's values "v".
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name");
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    subject << QStringLiteral("name") << QDBusVariant(bus.baseService());
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();

    QDBusArgument details;
    // Even an empty map must declare its key and value types, since the call's signature needs
    // a{ss} here.
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CheckAuthorization"));
    constexpr quint32 kAllowUserInteraction = 1;
    call << QVariant::fromValue(subject) << QString::fromLatin1(kActionId) << QVariant::fromValue(details)
         << kAllowUserInteraction << QString();
    // The watcher has no parent and frees itself in the handler below. The long limit of 1,800,000
    // ms keeps the call from expiring while the person is still at the prompt.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPromptTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        // Stays false unless a reply says otherwise, so a bus error or an expired call ends as a
        // refusal.
        bool authorized = false;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // (bba{ss}): is_authorized, is_challenge, details
            const QDBusArgument result = reply.arguments().at(0).value<QDBusArgument>();
            result.beginStructure();
            bool challenge = false;
            result >> authorized >> challenge;
            result.endStructure();
        } else {
            Log::notice(LogCategory::app, "[AppLock] authentication unavailable: " + reply.errorName().toStdString());
        }
        done(authorized);
    });
}

// MARK: Fake

void FakeDeviceOwnerAuthenticator::authenticate(const std::string& reason, std::function<void(bool)> done) {
    ++requestCount;
    lastReason = reason;
    // One request can be held at a time; holding another replaces the earlier callback, which then
    // never runs.
    if (holdRequests) {
        held_ = std::move(done);
        return;
    }
    // Read now and captured, so changing nextAnswer afterwards does not alter a request already
    // queued. An unset answer means refusal.
    const bool answer = nextAnswer.value_or(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done, answer] { done(answer); }, Qt::QueuedConnection);
}

void FakeDeviceOwnerAuthenticator::answer(bool success) {
    // Emptied before the call, so that a callback that starts a new held request does not lose it,
    // and a second answer() does nothing.
    auto done = std::exchange(held_, nullptr);
    if (done) done(success);
}

// MARK: Lock

BiometricAppLock::BiometricAppLock(std::shared_ptr<Preferences> preferences,
                                   std::shared_ptr<DeviceOwnerAuthenticator> authenticator, Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      authenticator_(std::move(authenticator)),
      clock_(clock),
      isEnabled_(preferences_->boolean(PreferenceKeys::biometricAppLockEnabled).value_or(false)) {}

void BiometricAppLock::setIsLocked(bool value) {
    // This setter and those below return on an unchanged value, so a signal means a real change
    // and repeated calls are harmless.
    if (isLocked_ == value) return;
    isLocked_ = value;
    emit isLockedChanged();
}

void BiometricAppLock::setIsObscured(bool value) {
    if (isObscured_ == value) return;
    isObscured_ = value;
    emit isObscuredChanged();
}

void BiometricAppLock::setAuthenticating(bool value) {
    if (authenticating_ == value) return;
    authenticating_ = value;
    emit authenticatingChanged();
}

void BiometricAppLock::setBackgroundedAt(std::optional<TimePoint> value) {
    if (backgroundedAt_ == value) return;
    backgroundedAt_ = value;
    emit backgroundedAtChanged();
}

void BiometricAppLock::storeEnabled(bool value) {
    preferences_->setBoolean(PreferenceKeys::biometricAppLockEnabled, value);
    if (isEnabled_ != value) {
        isEnabled_ = value;
        emit isEnabledChanged();
    }
    // Without the switch nothing may stay locked; this also runs when the flag was already false.
    if (!value) setIsLocked(false);
}

void BiometricAppLock::setNeedsSignOut(bool value) {
    if (needsSignOut_ == value) return;
    needsSignOut_ = value;
    emit needsSignOutChanged();
}

void BiometricAppLock::setUnlockRefused(bool value) {
    if (unlockRefused_ == value) return;
    unlockRefused_ = value;
    emit unlockRefusedChanged();
}

void BiometricAppLock::sessionEnded() {
    setNeedsSignOut(false);
    setUnlockRefused(false);
    leftAt_.reset();
    setBackgroundedAt(std::nullopt);
    setIsLocked(false);
    setIsObscured(false);
}

void BiometricAppLock::lockIfNeeded(bool signedIn) {
    if (signedIn && isEnabled_) setIsLocked(true);
}

void BiometricAppLock::sceneDidEnterBackground() {
    // The period starts at the loss of focus, not at its recognition: focus lost at 0 s and
    // background noticed at 1.5 s still makes the lock due at 300 s.
    active_ = false;
    // A period that runs (the person has not been back since) goes on.
    if (!backgroundedAt_) setBackgroundedAt(leftAt_.value_or(clock_.now()));
    if (isEnabled_) setIsObscured(true);
}

void BiometricAppLock::sceneDidBecomeInactive(bool signedIn) {
    active_ = false;
    // Repeated inactive reports keep the first moment, otherwise each one would shorten the
    // measured absence.
    if (!leftAt_) leftAt_ = clock_.now();
    if (signedIn && isEnabled_) setIsObscured(true);
}

void BiometricAppLock::sceneDidBecomeActive(bool signedIn) {
    active_ = true;
    if (!backgroundedAt_ || !signedIn) {
        // Focus that moved for a moment, or nothing to guard: back at once.
        leftAt_.reset();
        setBackgroundedAt(std::nullopt);
        setIsObscured(false);
        return;
    }
    // Active, but perhaps by the program's own doing: the cover and the
    // period stay until the person is back; a lock that is due closes now.
    if (isEnabled_ && AppLockPolicy::shouldLock(true, backgroundedAt_, clock_.now(), kLockAfter)) setIsLocked(true);
}

bool BiometricAppLock::userDidReturn(bool signedIn) {
    bool locked = false;
    // Has to be tested before backgroundedAt_ is cleared below. A period begun at 100 s and ended
    // by input at 400 s lasts 300 s and locks. When the lock is already closed the result is
    // false, so the input is not reported as having closed it.
    if (backgroundedAt_ && signedIn && isEnabled_ && !isLocked_ &&
        AppLockPolicy::shouldLock(true, backgroundedAt_, clock_.now(), kLockAfter)) {
        setIsLocked(true);
        locked = true;
    }
    // Back in front: the next period starts when the application leaves again.
    leftAt_.reset();
    setBackgroundedAt(std::nullopt);
    setIsObscured(false);
    return locked;
}

void BiometricAppLock::unlock(std::function<void()> done) {
    if (!done) done = [] {};
    // done runs at once here, inside the call, whether nothing is locked or another prompt is
    // still open.
    if (!isLocked_ || authenticating_) return done();
    if (!authenticator_->canAuthenticate()) {
        Log::notice(LogCategory::app, "[AppLock] authentication unavailable: the lock stays, signing out is offered");
        setNeedsSignOut(true);
        return done();
    }
    // A new attempt withdraws what the last one reported, before the prompt shows.
    setNeedsSignOut(false);
    setUnlockRefused(false);
    setAuthenticating(true);
    // The prompt can outlive this object. The guarded pointer then reads null and the state is
    // left alone, while done still runs.
    QPointer<BiometricAppLock> self(this);
    authenticator_->authenticate(kReason, [self, done](bool success) {
        if (self) {
            // Said before the prompt's end is, so that the lock screen shows
            // the refusal with its button back.
            if (!success) self->setUnlockRefused(true);
            if (success) {
                self->setIsLocked(false);
                // Ending the period matters as much as opening the lock: with an old
                // backgroundedAt_ left in place, the next activation or input would lock again at
                // once.
                self->setBackgroundedAt(std::nullopt);
                self->leftAt_.reset();
                // The person is here: in front, nothing stays covered.
                if (self->active_) self->setIsObscured(false);
            }
            self->setAuthenticating(false);
        }
        done();
    });
}

void BiometricAppLock::requestEnabled(bool enabled, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    // No prompt for a value already in force; it is still written to the preferences, and "off"
    // also clears a lock.
    if (enabled == isEnabled_) {
        storeEnabled(enabled);
        return done(isEnabled_);
    }
    // Shares the flag with unlock(), so the settings and the lock screen cannot have two prompts
    // open together. The caller gets the unchanged value.
    if (authenticating_) return done(isEnabled_);
    if (!authenticator_->canAuthenticate()) {
        // Neither switched on nor off without a working authentication.
        if (!enabled && isLocked_) setNeedsSignOut(true);
        return done(isEnabled_);
    }
    setAuthenticating(true);
    QPointer<BiometricAppLock> self(this);
    authenticator_->authenticate(kReason, [self, enabled, done](bool success) {
        if (!self) return done(false);
        // Cleared before done runs, so the callback may start another request. After a refusal
        // nothing is stored and done receives the old value.
        self->setAuthenticating(false);
        if (success) self->storeEnabled(enabled);
        done(self->isEnabled_);
    });
}

// MARK: Scene feed

AppLockSceneFeed::AppLockSceneFeed(BiometricAppLock& lock, std::function<bool()> isSignedIn, QObject* parent)
    : QObject(parent), lock_(lock), isSignedIn_(std::move(isSignedIn)) {
    backgroundTimer_.setSingleShot(true);
    backgroundTimer_.setInterval(kBackgroundDelay);
    connect(&backgroundTimer_, &QTimer::timeout, this, [this] { enterBackground(); });
}

void AppLockSceneFeed::enterBackground() {
    // Entered from both the timer and the hidden state; the flag lets one background phase report
    // itself once.
    if (inBackground_) return;
    inBackground_ = true;
    lock_.sceneDidEnterBackground();
}

void AppLockSceneFeed::applicationStateChanged(State state) {
    state_ = state;
    switch (state) {
        case State::active:
            // Focus regained after 800 ms of the 1500 ms cancels the pending background phase, so
            // no period starts.
            backgroundTimer_.stop();
            inBackground_ = false;
            lock_.sceneDidBecomeActive(isSignedIn_());
            break;
        case State::inactive:
            lock_.sceneDidBecomeInactive(isSignedIn_());
            // A running timer is not restarted, so the delay counts from the first loss of focus
            // even when inactive is reported again.
            if (!inBackground_ && !backgroundTimer_.isActive()) backgroundTimer_.start();
            break;
        case State::hidden:
            backgroundTimer_.stop();
            // Hidden windows skip the delay. The inactive call still goes first, as it records the
            // moment of leaving that the background period starts from.
            lock_.sceneDidBecomeInactive(isSignedIn_());
            enterBackground();
            break;
    }
}

bool AppLockSceneFeed::userInput() {
    // Input while the application is not active, or with no period or cover pending, leaves the
    // lock untouched.
    if (!awaitsReturn()) return false;
    return lock_.userDidReturn(isSignedIn_());
}

}  // namespace brevanto
