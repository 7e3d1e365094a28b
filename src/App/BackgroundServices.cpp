/*
 * Runs the app's slow work (uploads, imports, update checks, web sessions) on one job group and
 * reports back on the main thread. The environment must be attached first: until then the
 * operations answer with a failure or an empty result. Each one collects what it needs on the main
 * thread, hands it to a job and gets the result through the event queue. The app lock stands in
 * front of shared files and messages from other instances, which are held while it is locked and
 * replayed at the unlock.
 */
#include "App/BackgroundServices.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

#include "APIClient/CurlHTTPTransport.hpp"
#include "App/AvatarUploader.hpp"
#include "App/BackgroundCall.hpp"
#include "App/DesktopIntegration.hpp"
#include "App/SharedFileImporter.hpp"
#include "App/ShareCommand.hpp"
#include "App/UploadQueueDrain.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Log.hpp"
#include "Sync/SyncEngine.hpp"

#ifndef BREVANTO_SHORT_VERSION
// Used when the build defines no version; the updater is then given "0" as the running one.
#define BREVANTO_SHORT_VERSION "0"
#endif

namespace brevanto {

namespace {

// The longest report of a share the window shows (a few dozen files' names).
constexpr qsizetype kShareReportLimit = 2000;

// The one error for an upload that cannot start because the environment, its database or its
// client is absent.
std::exception_ptr unavailable() {
    return std::make_exception_ptr(std::runtime_error("de lokale gegevens zijn niet beschikbaar"));
}

}  // namespace

BackgroundServices::BackgroundServices() : BackgroundServices(Dependencies{}) {}

// The clock is chosen from the member `dependencies_`, not from the parameter, which has been
// moved from by then. This relies on `dependencies_` being declared before `clock_`, as members
// are initialised in declaration order.
BackgroundServices::BackgroundServices(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), clock_(dependencies_.clock ? *dependencies_.clock : SystemClock::shared()) {
    if (!dependencies_.authenticator) dependencies_.authenticator = std::make_shared<PolkitDeviceOwnerAuthenticator>();
    if (!dependencies_.notifications) dependencies_.notifications = std::make_shared<FreedesktopNotifications>();
    if (!dependencies_.openURL) dependencies_.openURL = &DesktopIntegration::openInSystemBrowser;
    relay_ = std::make_unique<NotificationRelay>(dependencies_.notifications, &PushNotifications::handleNotificationClick,
                                                 clock_);
}

// Waiting matters as much as cancelling: an update check holds a plain pointer to the updater, so
// its job must have ended before the members are destroyed.
BackgroundServices::~BackgroundServices() {
    relay_.reset();
    work_.cancelAll();
    work_.waitAll();
}

// Unlike runInBackground, this does not test the stop token before posting, so a caller that waits
// for `done` still hears from a job that was cancelled. Value and error are both passed on, and
// each caller decides what a missing value means.
template <typename Work, typename Then>
void BackgroundServices::run(Work work, Then then) {
    // `then` runs while these services live, a cancelled job included.
    const QPointer<QObject> self(this);
    work_.start([self, work = std::move(work), then = std::move(then)](std::stop_token stop) mutable {
        auto result = captureStep(work, stop);
        postToReceiver(self, [then = std::move(then), result = std::move(result)]() mutable {
            then(std::move(result.value), std::move(result.error));
        });
    });
}

void BackgroundServices::attach(AppEnvironment& environment) {
    environment_ = &environment;
    appLock_ = std::make_unique<BiometricAppLock>(environment.preferences(), dependencies_.authenticator, clock_);
    webBridge_ = std::make_unique<WebBridgePresenter>(environment.baseURL(), dependencies_.openURL, clock_);
    const auto feed = dependencies_.updateFeedURL ? *dependencies_.updateFeedURL : AppUpdater::configuredFeedURL();
    auto transport = dependencies_.updateTransport;
    // The network transport is made only when there is a feed to read and none was supplied.
    if (!transport && feed) transport = std::make_shared<CurlHTTPTransport>();
    updater_ = std::make_unique<AppUpdater>(feed, BREVANTO_SHORT_VERSION, transport, dependencies_.openURL);
    // A closed database (sign-out, organisation switch) ends every job over it.
    connect(&environment, &AppEnvironment::databaseChanged, this, [this] {
        // The signal also comes when a database has been opened; the jobs and the relay are then
        // left alone.
        if (environment_ && environment_->database()) return;
        relay_->stop();
        work_.cancelAll();
    });
    connect(&environment, &AppEnvironment::sessionStateChanged, this, [this] {
        if (environment_ && environment_->sessionState() == AppEnvironment::SessionState::signedOut) {
            relay_->stop();
            // What waited for the unlock belonged to the session.
            heldMessages_.clear();
            importHeld_ = false;
            appLock_->sessionEnded();
        }
    });
    connect(appLock_.get(), &BiometricAppLock::isLockedChanged, this, &BackgroundServices::lockChanged);
}

void BackgroundServices::lockChanged() {
    // The signal fires for locking as well as unlocking, and only an unlock goes on from here.
    if (!appLock_ || appLock_->isLocked() || !environment_) return;
    // Unlocked: the shared files and links handed over meanwhile, in order.
    const bool import = std::exchange(importHeld_, false);
    // Both fields are emptied before anything is replayed. If the lock closes again during the
    // loop, handleInstanceMessage appends to `heldMessages_`, which must not be the list being
    // walked.
    auto messages = std::exchange(heldMessages_, {});
    if (import && environment_->sessionState() == AppEnvironment::SessionState::signedIn) {
        QPointer<AppEnvironment> target = environment_;
        // The drain starts from the import's callback, so that files just added to the queue go
        // out in the same round.
        environment_->importSharedFiles([target] {
            if (target) target->drainPendingUploads();
        });
    }
    for (const auto& [verb, argument] : messages) handleInstanceMessage(verb, argument);
}

std::shared_ptr<const PendingUploadRepository> BackgroundServices::pendingUploads(AppEnvironment& environment) const {
    // The environment's queue over its current database (shares its lifetime).
    const auto records = environment.records();
    if (!records) return nullptr;
    // An aliasing pointer: it points at the `pendingUploads` member but owns the whole records
    // object. A job that holds it keeps the records alive, also after the environment has moved on
    // to another database.
    return std::shared_ptr<const PendingUploadRepository>(records, &records->pendingUploads);
}

std::function<void()> BackgroundServices::syncNowFromWorker(AppEnvironment& environment) const {
    const QPointer<QObject> guard(&environment);
    AppEnvironment* const target = &environment;
    // The worker only copies the plain pointer. It is used on the main thread, after the guard has
    // shown that the environment still exists; the guard itself is typed as QObject and cannot
    // call syncNow.
    return [guard, target] { postToReceiver(guard, [target] { target->syncNow(); }); };
}

// MARK: Hooks

void BackgroundServices::lockIfNeeded(AppEnvironment&, bool signedIn) {
    if (appLock_) appLock_->lockIfNeeded(signedIn);
}

void BackgroundServices::importSharedFiles(AppEnvironment& environment, std::function<void()> done) {
    // Whoever hands files to a locked client waits for the person who unlocks it.
    if (appLock_ && appLock_->isLocked()) {
        // A flag and not a count: several requests during one lock become a single import at the
        // unlock. `done` runs now, so the caller is not kept waiting for the person.
        importHeld_ = true;
        return done();
    }
    auto repository = pendingUploads(environment);
    if (!repository) return done();
    const PendingUploadStore store = environment.pendingUploadStore();
    // The outcome is ignored and `done` runs after a failed import too, so a drain that follows it
    // still handles what was already queued.
    run([repository, store](std::stop_token) { SharedFileImporter(store, *repository).importSharedFiles(); },
        [done](auto, std::exception_ptr) { done(); });
}

void BackgroundServices::drainPendingUploads(AppEnvironment& environment, std::function<void()> done) {
    // A second request does not wait for the running drain: its `done` is called at once.
    if (environment.isDraining()) return done();
    auto repository = pendingUploads(environment);
    if (!repository || !environment.apiClient()) return done();
    // Set on the main thread before the job starts, so that a second call arriving in between sees
    // it and starts no second drain.
    environment.setIsDraining(true);
    UploadQueueDrain drain({environment.documentPipeline(), environment.apiClient(), repository,
                            environment.pendingUploadStore(), syncNowFromWorker(environment)});
    QPointer<AppEnvironment> target(&environment);
    auto finish = [target, done] {
        if (target) target->setIsDraining(false);
        done();
    };
    // The result goes to the application object and not to these services, so the draining flag
    // can still be cleared when the services are gone but the environment is not. That is why this
    // job is started directly and not through `run`.
    const QPointer<QObject> app(QCoreApplication::instance());
    const auto job = work_.start([app, drain = std::move(drain), finish](std::stop_token stop) {
        drain.drainPendingUploads(stop);
        // Cleared on every way out, a cancelled drain included.
        postToReceiver(app, finish);
    });
    (void)job;
}

void BackgroundServices::setBadgeCount(AppEnvironment&, std::int64_t count) { badgeCount_ = count; }

void BackgroundServices::installNotificationDelegate(AppEnvironment& environment) {
    // Without a database nothing starts, so this has to be called again once one is open.
    if (environment.database()) relay_->start(*environment.database());
}

void BackgroundServices::registerForPushNotifications(AppEnvironment&) {
    // No push service reaches a Linux desktop: nothing to register. The token
    // upload (PushNotifications::uploadPushToken) waits for one.
}

// MARK: Operations

void BackgroundServices::uploadReceipt(std::string data, std::string fileName, std::string mimeType,
                                       std::string source,
                                       std::function<void(std::optional<UploadOutcome>, std::exception_ptr)> done) {
    if (!done) done = [](std::optional<UploadOutcome>, std::exception_ptr) {};
    if (!environment_) return done(std::nullopt, unavailable());
    AppEnvironment& environment = *environment_;
    auto repository = pendingUploads(environment);
    if (!repository || !environment.apiClient()) return done(std::nullopt, unavailable());
    // Read here, on the main thread, and handed over as a plain value: the upload follows the
    // status at the moment of the call, even if the connection changes before the job runs.
    const bool offline = environment.syncStatus().kind() == SyncDisplayStatus::Case::offline;
    ReceiptUploader uploader({environment.documentPipeline(), environment.apiClient(), repository,
                              environment.pendingUploadStore(), syncNowFromWorker(environment)});
    run([uploader = std::move(uploader), offline, data = std::move(data), fileName = std::move(fileName),
         mimeType = std::move(mimeType), source = std::move(source)](std::stop_token stop) {
            return uploader.uploadReceipt(offline, data, fileName, mimeType, source, stop);
        },
        std::move(done));
}

void BackgroundServices::uploadAvatar(std::string entity, std::string entityId, std::string data,
                                      std::string mimeType, std::function<void(std::exception_ptr)> done) {
    if (!done) done = [](std::exception_ptr) {};
    if (!environment_ || !environment_->database() || !environment_->apiClient()) return done(unavailable());
    AppEnvironment& environment = *environment_;
    // The engine is taken once, for the whole upload. Without one the passes do nothing, and the
    // uploader goes on to the upload after its two rounds.
    auto engine = environment.syncEngine();
    AvatarUploader uploader({*environment.database(), environment.apiClient(),
                             [engine](std::stop_token stop) {
                                 if (engine) engine->sync(SyncTrigger::manual, stop);
                             },
                             syncNowFromWorker(environment)});
    run([uploader = std::move(uploader), entity = std::move(entity), entityId = std::move(entityId),
         data = std::move(data), mimeType = std::move(mimeType)](std::stop_token stop) {
            uploader.uploadAvatar(entity, entityId, data, mimeType, stop);
        },
        [done](auto, std::exception_ptr failure) { done(failure); });
}

void BackgroundServices::isLocalOnly(std::string entity, std::string entityId, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    if (!environment_ || !environment_->database()) return done(false);
    // The sync steps are left empty because isLocalOnly reads only the database. A missing client
    // does no harm here for the same reason.
    AvatarUploader uploader({*environment_->database(), environment_->apiClient(), {}, {}});
    run([uploader = std::move(uploader), entity = std::move(entity), entityId = std::move(entityId)](
            std::stop_token) { return uploader.isLocalOnly(entity, entityId); },
        [done](std::optional<bool> localOnly, std::exception_ptr) { done(localOnly.value_or(false)); });
}

std::optional<std::string> BackgroundServices::avatarURL(const std::optional<std::string>& path) const {
    if (!environment_) return std::nullopt;
    return AvatarUploader::avatarURL(path, environment_->baseURL());
}

void BackgroundServices::openWebSession(std::string path, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    if (!environment_ || !environment_->apiClient()) return done(false);
    auto client = environment_->apiClient();
    run([client, path = std::move(path)](std::stop_token stop) -> std::optional<std::string> {
            std::optional<std::string> address;
            // The worker only notes the address. Opening it is left to the result step, as the web
            // bridge is used on the main thread.
            const bool given = WebSessions::openWebSession(*client, path,
                                                           [&address](const std::string& url) { address = url; }, stop);
            return given ? address : std::nullopt;
        },
        [this, done](std::optional<std::optional<std::string>> address, std::exception_ptr) {
            if (!address || !*address) return done(false);
            (void)webBridge_->open(**address);
            // Reports that an address was obtained and handed to the bridge; the bridge's own
            // answer is not passed on.
            done(true);
        });
}

void BackgroundServices::checkForUpdates(std::function<void(UpdateCheckResult)> done) {
    if (!done) done = [](UpdateCheckResult) {};
    if (!updater_ || !updater_->canCheckForUpdates()) return done(UpdateCheckResult{});
    // A plain pointer suffices, as the destructor waits for the jobs before the updater goes.
    AppUpdater* updater = updater_.get();
    run([updater](std::stop_token stop) { return updater->checkForUpdates(stop); },
        [done](std::optional<UpdateCheckResult> result, std::exception_ptr) {
            done(result.value_or(UpdateCheckResult{}));
        });
}

void BackgroundServices::handleInstanceMessage(const QString& verb, const QString& argument) {
    if (!environment_) return;
    if (appLock_ && appLock_->isLocked()) {
        // Held before the verb is looked at, so an unknown verb is kept too and dropped at the
        // replay.
        heldMessages_.emplace_back(verb, argument);
        return;
    }
    if (verb == QStringLiteral("open")) return environment_->handleInstanceMessage(verb, argument);
    // The size is passed along with the data, so the conversion does not depend on a terminating
    // zero.
    if (verb != QString::fromUtf8(ShareCommand::kImportVerb.data(),
                                  static_cast<qsizetype>(ShareCommand::kImportVerb.size()))) {
        return;
    }
    // What "--share" took, refused and found waiting already, said in the
    // window (a line of the user's own command; shown as plain text, capped).
    if (!argument.isEmpty()) environment_->reportShare(argument.left(kShareReportLimit));
    if (environment_->sessionState() != AppEnvironment::SessionState::signedIn) return;
    QPointer<AppEnvironment> target = environment_;
    environment_->importSharedFiles([target] {
        if (target) target->drainPendingUploads();
    });
}

}  // namespace brevanto
