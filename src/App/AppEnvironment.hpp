#pragma once
// The one application-wide object: it owns the local database and the records
// over it, the token store, the REST client, the sync engine, the document
// reader and the sync scheduler, and it runs the session: restoring a stored
// session at start-up, signing in (web hand-off, e-mail link, onboarding),
// signing out, switching organisation, syncing on request, and relaying the
// engine's status to the screens.
//
// Threads: the environment lives on the main thread, and every field is read
// and written there. Every blocking step (database, network, keychain) runs on
// a worker thread; its result comes back to the main thread with a queued
// call, after which the operation goes on. Asynchronous operations take a
// completion that is called on the main thread when they have ended. Work of
// the signed-in session (relays, sync requests, replays, scheduler triggers)
// runs in one group that sign-out and an organisation switch cancel and await
// before the database is closed and replaced.
//
// Observable fields announce a change with their signal only when a write
// changes the value; the database and the services over it are announced on
// every write.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <stop_token>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/HTTPTransport.hpp"
#include "APIClient/HandoffAuthenticator.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundCall.hpp"
#include "App/BackgroundWork.hpp"
#include "App/EnvironmentRepositories.hpp"
#include "App/LocalRecords.hpp"
#include "App/NetworkPathMonitor.hpp"
#include "App/PendingUploadStore.hpp"
#include "App/Preferences.hpp"
#include "APIClient/OrgSessionModels.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "App/SyncScheduler.hpp"
#include "Sync/SyncTrigger.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/SetAsideChanges.hpp"
#include "App/MinuteTick.hpp"
#include "Support/Clock.hpp"

class QTimer;

namespace brevanto {

class DatabaseCustody;
class DatabaseSyncStore;
class DocumentExtractionPipeline;
class SyncEngine;

class AppEnvironment final : public QObject, private SyncScheduler::Client {
    Q_OBJECT
public:
    enum class SessionState { signedOut, signedIn, signingIn, onboarding };

    // The last sign-in failure, shown on the sign-in screen.
    struct LoginFailure {
        enum class Reason { network, sessionExpired, server };
        Reason reason = Reason::server;
        std::string message;          // the Dutch sentence for the user
        std::string technicalDetail;  // the failure's own description, shown on request
        bool operator==(const LoginFailure&) const = default;
    };

    enum class OrgSwitchResult { switched, notMember, offline, failed };

    // How the local database came to be open; shown to the user when it is
    // not the file on disk.
    struct DatabaseState {
        bool inMemory = false;
        std::optional<std::string> setAsidePath;  // where a damaged file was moved
        std::optional<std::string> failure;       // why the file could not be used (technical)
        DatabaseProblem problem = DatabaseProblem::none;
        std::optional<std::int64_t> setAsideUnsyncedChanges;  // what the damaged file still held for the server
        bool setAsideEarlier = false;  // the file was set aside at an earlier start, not at this one
        // Sending those changes again: offered once a pass of a session of
        // the file's own organisation and user has ended, when its outbox
        // could be read.
        struct Resend {
            enum class Stage { offered, running, done, failed };
            Stage stage = Stage::offered;
            std::int64_t readable = 0;    // changes that can be sent again
            std::int64_t unreadable = 0;  // rows of the outbox that could not be read
            RequeueOutcome outcome;       // once done
            std::string failure;          // once failed: the cause, in words
            bool operator==(const Resend&) const = default;
        };
        std::optional<Resend> resend;
        std::optional<int> newerVersion;  // a newer file's version
        std::optional<int> knownVersion;  // the newest this build knows
        // No database yet: the start's opening has not landed, or another
        // program holds the file (problem inUse) and it is taken as soon as
        // that program lets it go. The session begins once it is open.
        bool waiting = false;
        bool operator==(const DatabaseState&) const = default;
    };

    // What the user is told about the local database, where they are (the
    // main window and the sign-in screen), while it lasts.
    struct DatabaseNotice {
        std::string title;
        std::string message;  // what happened, why, and what to do
        bool lasting = false; // true while the client works without its file
        // A button under the message (resendSetAsideChanges), and whether it
        // can be pressed now.
        std::optional<std::string> action;
        bool actionEnabled = true;
        bool operator==(const DatabaseNotice&) const = default;
    };

    // The services of other features that the session starts and stops. The
    // defaults do nothing (and complete at once).
    class Hooks {
    public:
        virtual ~Hooks() = default;
        // Locks the application at start-up when the app lock is on.
        virtual void lockIfNeeded(AppEnvironment&, bool /*signedIn*/) {}
        // Takes up the files that other applications shared while the client was closed.
        virtual void importSharedFiles(AppEnvironment&, std::function<void()> done) { done(); }
        // Uploads the receipts that wait in the upload queue.
        virtual void drainPendingUploads(AppEnvironment&, std::function<void()> done) { done(); }
        // The application's badge (unread notifications); 0 clears it.
        virtual void setBadgeCount(AppEnvironment&, std::int64_t /*count*/) {}
        virtual void installNotificationDelegate(AppEnvironment&) {}
        virtual void registerForPushNotifications(AppEnvironment&) {}
    };

    // The platform layers and seams. Everything left empty gets the
    // application's own implementation.
    struct Dependencies {
        std::optional<AppLocations> locations;                  // AppLocations::standard()
        // The database as openDatabase opens it on another thread, begun while
        // the application was being made; waited for here instead of opening
        // the file again on this thread.
        std::optional<std::future<DatabaseOpening>> databaseOpening;
        std::shared_ptr<Preferences> preferences;               // SettingsPreferences
        std::shared_ptr<TokenStore> tokenStore;                 // KeychainTokenStore
        // The HTTP session of each new API client; none: the client makes its own.
        std::function<std::shared_ptr<HTTPTransport>()> makeNetworkSession;
        EnvironmentRepositoriesFactory makeRepositories;        // DatabaseEnvironmentRepositories
        // How the sign-in page is opened; the system browser by default.
        SystemBrowserPresenter::OpenURL openURL;
        NetworkPathMonitorFactory makeNetworkMonitor;           // QtNetworkPathMonitor
        std::shared_ptr<const DocumentExtractionPipeline> documentPipeline;  // on-device pipeline
        std::shared_ptr<Hooks> hooks;
        std::optional<std::string> appVersion;                  // the build's short version
        std::optional<std::optional<std::string>> deviceName;   // the host's name
        Clock* clock = nullptr;                                 // SystemClock
        std::chrono::milliseconds periodicInterval = SyncScheduler::kPeriodicInterval;
        std::chrono::milliseconds backgroundInterval = SyncScheduler::kBackgroundInterval;
        std::vector<std::chrono::milliseconds> retryDelays = SyncScheduler::defaultRetryDelays();
        // How long after a magic-link request its sign-in callback is taken up.
        std::chrono::seconds magicLinkValidity = std::chrono::hours(1);
    };

    using Done = std::function<void()>;

    static constexpr std::string_view kPlatform = "macos";  // the value the server knows for desktop clients
    static constexpr std::string_view kDatabaseFallbackMessage =
        "De lokale gegevens konden niet worden geopend. Brevanto werkt nu tijdelijk zonder opslag: wat je "
        "verandert, blijft niet bewaard na afsluiten.";
    static constexpr std::string_view kDatabaseFallbackTitle = "Brevanto werkt zonder opslag";
    static constexpr std::string_view kDatabaseSetAsideTitle = "De lokale gegevens waren beschadigd";
    static constexpr std::string_view kDatabaseHeldTitle = "De lokale gegevens zijn in gebruik";
    // How often a file another program holds is looked at again.
    static constexpr std::chrono::milliseconds kHeldFileRetry{200};

    // Builds the environment: device identifier, database, records, API
    // client and sync engine. Reads no token, starts no service and sends no
    // request. An opening begun on a worker (Dependencies::databaseOpening)
    // that has not landed yet is taken up when it lands, without waiting for
    // it here: until then databaseState().waiting, and the session's start
    // waits for it.
    explicit AppEnvironment(std::string baseURL, QObject* parent = nullptr);
    AppEnvironment(std::string baseURL, Dependencies dependencies, QObject* parent = nullptr);
    // Cancels and awaits every job of the environment.
    ~AppEnvironment() override;

    // MARK: Fields
    const std::string& baseURL() const { return baseURL_; }
    const std::string& deviceId() const { return deviceId_; }
    // The build's short version ("0.1").
    const std::string& appVersion() const { return appVersion_; }
    // True once the server said this user is an owner or admin of the
    // organisation. Until it has answered for this session the role is unknown,
    // which refuses nothing: the server decides when an action is sent.
    bool isOrgAdmin() const { return isOrgAdmin_.value_or(false); }
    bool isOrgRoleKnown() const { return isOrgAdmin_.has_value(); }
    // Empty only while a local reset replaces the database.
    const std::optional<AppDatabase>& database() const { return database_; }
    // The repositories; absent only while a local reset replaces the database.
    const std::shared_ptr<const LocalRecords>& records() const { return records_; }
    std::optional<CustomerRepository> customers() const;
    std::optional<InvoiceRepository> invoices() const;
    std::optional<DashboardRepository> dashboard() const;
    std::optional<ActionQueueRepository> actionQueue() const;
    std::optional<OrgRepository> org() const;
    std::optional<NotificationsRepository> notifications() const;
    std::optional<ScheduleRepository> schedules() const;
    std::optional<MiraboRepository> mirabo() const;
    std::optional<ProposalRepository> proposals() const;
    std::optional<BankRepository> bank() const;
    std::optional<DashboardChartsRepository> dashboardCharts() const;
    std::optional<PendingUploadRepository> pendingUploads() const;
    // What the session's services use of them.
    const std::shared_ptr<EnvironmentRepositories>& repositories() const { return repositories_; }
    const std::shared_ptr<DatabaseSyncStore>& syncStore() const { return syncStore_; }
    const std::shared_ptr<SyncEngine>& syncEngine() const { return syncEngine_; }
    const std::shared_ptr<SyncAPIClient>& apiClient() const { return apiClient_; }
    const std::shared_ptr<TokenStore>& tokenStore() const { return tokenStore_; }
    const std::shared_ptr<const DocumentExtractionPipeline>& documentPipeline() const { return documentPipeline_; }
    const std::shared_ptr<Preferences>& preferences() const { return preferences_; }
    const AppLocations& locations() const { return locations_; }
    // The environment's clock (the system's unless a test gave its own).
    const Clock& clock() const { return clock_; }
    // The minute tick of that clock: what screens compute from the time follows it.
    MinuteTick& minuteTick() const { return *minuteTick_; }
    const PendingUploadStore& pendingUploadStore() const { return pendingUploadStore_; }
    SyncScheduler& syncScheduler() { return *syncScheduler_; }
    const std::shared_ptr<SystemBrowserPresenter>& webAuthenticationPresenter() const { return presenter_; }
    SessionState sessionState() const { return sessionState_; }
    const SyncDisplayStatus& syncStatus() const { return syncStatus_; }
    // The local changes in the outbox now, followed live while the services run.
    std::int64_t pendingChangeCount() const { return pendingChangeCount_; }
    const std::optional<LoginFailure>& loginError() const { return loginError_; }
    // A call to the token store (the desktop keyring) has been waiting for a
    // while: the keyring asks for its password. The sign-in screen says so.
    bool isWaitingForKeyring() const { return waitingForKeyring_; }
    const std::optional<std::string>& pendingInvoiceDeepLink() const { return pendingInvoiceDeepLink_; }
    const std::optional<std::string>& onboardingToken() const { return onboardingToken_; }
    const std::string& orgSwitchGeneration() const { return orgSwitchGeneration_; }
    bool isDraining() const { return isDraining_; }
    const DatabaseState& databaseState() const { return databaseState_; }
    // The Dutch notice for a database that could not be opened from its file
    // or that was set aside as damaged; nothing when the file opened as it was.
    std::optional<DatabaseNotice> databaseNotice() const;
    static std::optional<DatabaseNotice> databaseNoticeFor(const DatabaseState& state,
                                                           const std::filesystem::path& databasePath);
    static constexpr const char* kResendSetAsideAction = "Wijzigingen opnieuw versturen";
    // Queues the readable changes of the file set aside again as new local
    // changes (session work, once: a second call does nothing), then syncs.
    void resendSetAsideChanges();
    // Whether an onboarding link waits for the user's answer.
    bool isOnboardingConfirmationPending() const { return pendingOnboardingToken_.has_value(); }
    // The e-mail address the waiting onboarding link's token names, when it is
    // a token with an "email" claim (signature not checked: only shown).
    std::optional<std::string> pendingOnboardingEmail() const;
    bool hasStatusTask() const { return statusQueue_ != nullptr; }
    bool hasBadgeTask() const { return unreadCount_ != nullptr; }
    bool hasSyncNowTask() const { return syncNowTask_ != nullptr; }
    // The workers of the signed-in session: a screen's action that must run to
    // its end after the screen has gone starts here; a sign-out or an
    // organisation switch cancels it and waits for it.
    BackgroundWork& sessionWork() { return sessionWork_; }
    // The outcome of session work whose screen has gone (a failed payment, a
    // file that was not sent): the main window shows it in its status bar.
    void reportWorkNotice(const QString& text);
    const QString& lastWorkNotice() const { return lastWorkNotice_; }
    // What a share from another program took, refused and found waiting
    // already (a line a file): the main window shows it until it is closed.
    void reportShare(const QString& text);
    const QString& lastShareReport() const { return lastShareReport_; }
    // How long the program waits at quit for the user's changes still on
    // their way (a payment, a send, a save): the event loop turns meanwhile.
    static constexpr std::chrono::milliseconds kQuitGrace{4000};
    // At quit, once the windows have gone: lets the user's changes on the
    // session's work (the jobs marked as changes; not its long-lived tasks)
    // end within `bound` and returns how many were still running (the rest is
    // cancelled as the environment goes); a count above zero is logged as
    // "De server heeft N wijzigingen nog niet bevestigd".
    std::size_t finishUserChanges(std::chrono::milliseconds bound = kQuitGrace);
    // The text for `count` changes dropped at quit or sign-out: the server
    // did not confirm them (a request under way may have reached it).
    static QString unsentChangesText(std::size_t count);
    // How soon after a local write its push starts.
    static constexpr std::chrono::milliseconds kPushAfterWrite{400};

    // Writable from the application shell.
    void setSessionState(SessionState state);
    void setPendingInvoiceDeepLink(std::optional<std::string> invoiceId);
    void setIsDraining(bool draining);

    // The environment the push and notification handlers reach; set while the
    // services run.
    static AppEnvironment* pushEnvironment();

    // MARK: Start-up and services
    // Restores a stored session and starts a signed-in launch: services,
    // shared-file import, a sync (appLaunch) and the upload drain. When the
    // store already holds the pair (read while the application was being
    // built), the session state is set before this returns, so the first
    // window can open on the right screen.
    void bootstrap(Done done = {});
    void startServices();
    // Cancels the relays, the sync-now request and every running job of the
    // session, stops the scheduler and clears the badge; `done` once the jobs
    // have ended.
    void stopServices(Done done = {});
    void startStatusTask();
    void stopStatusTask();
    void startBadgeTask();
    // Follows the outbox: its size for the sync chip, and a push shortly
    // after every local write (whichever screen or repository made it).
    void startPendingTask();

    // MARK: Sign-in and onboarding
    void signIn(Done done = {});
    // The stored pair's session begins: first the database is checked to be
    // its owner's (or empty); one of another organisation or user is used only
    // after the user let it be wiped (foreignDatabaseQuestionRequested).
    void completeSignIn(Done done = {});
    // What the waiting sign-in found: a database of another organisation or
    // user, its changes the server has not had and its organisation's name.
    struct ForeignDatabase {
        std::int64_t unsyncedChanges = 0;
        std::optional<std::string> organizationName;
    };
    const std::optional<ForeignDatabase>& foreignDatabase() const;
    // The user's answer: wipe it and go on signed in, or keep it and sign the
    // new session out again (nothing of the file is read by it or pushed).
    void answerForeignDatabase(bool wipe);
    static constexpr const char* kForeignDatabaseKeptText =
        "Je bent niet ingelogd: de gegevens op dit apparaat horen bij een andere organisatie of gebruiker en zijn "
        "bewaard. Log in bij die organisatie om ze te versturen, of log opnieuw in en laat ze wissen.";
    // The organisation and user an access token names ("org", "sub").
    static std::optional<DatabaseOwner> ownerOf(const TokenPair& pair);
    // An address of the "brevanto" scheme (from the desktop's scheme handler).
    void handleOpenURL(const std::string& url, Done done = {});
    // The user's answer to an onboarding link that arrived while not signed
    // in (also during a web sign-in, which a yes ends).
    void confirmOnboarding(bool accept);
    std::optional<std::string> handoffCallbackURL() const;
    void sendMagicLink(const std::string& email, std::function<void(bool)> done = {});
    // Returns nothing on success, else the Dutch text to show.
    void createOrganization(const std::string& companyName, const std::string& firstName, const std::string& lastName,
                            const std::optional<std::string>& kvkNumber, const std::optional<std::string>& vatNumber,
                            const std::optional<std::string>& street, const std::optional<std::string>& postalCode,
                            const std::optional<std::string>& city,
                            std::function<void(std::optional<std::string>)> done = {});
    void markOnboardingStep(std::int64_t step, std::function<void(bool)> done = {});
    static LoginFailure loginFailure(const std::exception_ptr& failure);
    // loginFailure, and the "auth" log line.
    static LoginFailure logLoginFailure(const std::exception_ptr& failure);
    // The reader of an access token's "did" claim (signature not checked).
    static std::optional<std::string> deviceIdClaim(std::string_view accessToken);
    // A text claim of a JSON web token's payload (signature not checked).
    static std::optional<std::string> textClaim(std::string_view token, std::string_view name);

    // MARK: Sign-out and organisation switch
    // What the API client of one database reaches the server and the token
    // pair through; a sign-out ends it.
    class SessionLine;
    void signOut(Done done = {});
    // The server refused to renew the session: signed out, and the sign-in
    // screen says why (kSessionEndedText).
    void endRefusedSession();
    static constexpr const char* kSessionEndedText = "Je sessie is beëindigd. Log opnieuw in om verder te werken.";
    // The organisation was deleted (by this user, on the server): signed out
    // with the local wipe, and the sign-in screen says so
    // (kOrganizationDeletedText).
    void endDeletedOrganization();
    static constexpr const char* kOrganizationDeletedText =
        "De organisatie is verwijderd. De gegevens ervan zijn ook van dit apparaat gewist.";
    // `organizationName` is the name the switcher showed: the shell says it at
    // once, before the new organisation's settings row has arrived.
    void switchOrganization(const std::string& organizationId, std::function<void(OrgSwitchResult)> done = {},
                            std::string organizationName = {});
    // The signed-in organisation's name as last known (the switcher's list,
    // then its settings row); empty when none is known.
    const std::string& organizationName() const { return organizationName_; }
    void setOrganizationName(std::string name);
    void resetLocalDatabase(Done done = {});
    void refreshAdminStatus(Done done = {});
    // Asks the server for the organisation's name while none is known (a new
    // sign-in, before its first pull has brought the settings row).
    void learnOrganizationName();
    void loadOrgSessions(std::function<void(std::vector<OrgSession>, std::exception_ptr)> done);

    // MARK: Syncing
    // Replays queued actions, then a manual sync; replaces the previous request.
    // `done` runs on the main thread once this request has ended (run,
    // replaced or stopped): a screen's refresh control waits for it.
    void syncNow(Done done = {}, SyncTrigger trigger = SyncTrigger::manual);
    // Replays the queue of server actions; true when at least one went through.
    void flushPendingActions(std::function<void(bool)> done = {});
    void importSharedFiles(Done done = {});
    void drainPendingUploads(Done done = {});

    // MARK: Helpers
    static std::string loadOrCreateDeviceId(Preferences& preferences);
    static std::string renewDeviceId(Preferences& preferences);
    // Creates the folder and opens the database file with the database
    // layer's recovery; blocking.
    static DatabaseOpening openDatabase(const AppLocations& locations);
    // The replay of the queue of server actions, on the calling (worker) thread.
    static bool replayQueuedActions(EnvironmentRepositories& repositories, const SyncAPIClient& client,
                                    const std::stop_token& stop);
    // A message of the single-instance socket ("open <address>").
    void handleInstanceMessage(const QString& verb, const QString& argument);

signals:
    void deviceIdChanged();
    void isOrgAdminChanged();
    void databaseChanged();
    void repositoriesChanged();
    void syncStoreChanged();
    void syncEngineChanged();
    void apiClientChanged();
    void sessionStateChanged();
    void syncStatusChanged();
    void pendingChangeCountChanged();
    // The services of the session stop now (sign-out, organisation switch):
    // work that would start more of the session's work ends here.
    void sessionEnding();
    void workNotice(const QString& text);
    void shareReported(const QString& text);
    void loginErrorChanged();
    void waitingForKeyringChanged();
    void pendingInvoiceDeepLinkChanged();
    void onboardingTokenChanged();
    void orgSwitchGenerationChanged();
    void organizationNameChanged();
    void isDrainingChanged();
    void databaseStateChanged();
    // An onboarding link arrived while not signed in: ask the user, then call confirmOnboarding.
    void onboardingConfirmationRequested();
    // A sign-in found the database of another organisation or user: ask the
    // user (foreignDatabase()), then call answerForeignDatabase.
    void foreignDatabaseQuestionRequested();
    // A sync pass ended well: what it pulled is in the database; summaries
    // fetched from the server may have moved with it.
    void syncPassFinished();

private:
    void restoreSession(std::optional<TokenPair> pair, Done done);
    template <typename T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    template <typename Work, typename Then>
    BackgroundWork::JobHandle runIn(BackgroundWork& group, Work work, Then then);
    template <typename Fn>
    void postToMain(Fn fn);
    // Runs `step(done)` on the main thread and waits (on this worker) until it
    // called done or `stop` was requested.
    void awaitOnMain(const std::stop_token& stop, std::function<void(Done)> step);

    // SyncScheduler::Client
    bool isSignedIn() const override { return sessionState_ == SessionState::signedIn; }
    void runReconnectSync() override;
    void runPeriodicSync() override;
    void runRetrySync() override;
    void runBackgroundActivity(std::function<void()> finished) override;

    void installDatabase(DatabaseOpening opening);
    // The start's opening: installed, or, for a file another program holds,
    // waited for (awaitHeldFile); then the steps that waited for it.
    void takeOpening(DatabaseOpening opening);
    void awaitOpening(std::future<DatabaseOpening> opening);
    void awaitHeldFile();
    // Runs `step` now, or once the start's database is open; true when it waits.
    bool waitsForDatabase(Done step);
    std::vector<Done> afterDatabaseOpened_;
    // The work that removes the signed-out or left organisation's files outside the database.
    std::function<void(std::stop_token)> wipeOrganizationFiles() const;
    void startManualSyncWithoutReplay(std::shared_ptr<SyncEngine> engine);
    void enterOnboarding(const std::string& token);
    // Keeps the onboarding token of `url` (when it has one) for the user's
    // answer and asks for it; nothing while signed in.
    void askBeforeOnboarding(const std::string& url);
    void handleWebSignInFailure(const std::exception_ptr& failure, const Done& done);
    bool isMagicLinkPending() const;
    void finishSessionChange();
    bool sessionContinues(std::uint64_t generation) const;
    static std::optional<std::string> onboardingTokenOf(const std::string& url);

    void setDeviceId(std::string deviceId);
    void setIsOrgAdmin(std::optional<bool> isAdmin);
    void setSyncStatus(SyncDisplayStatus status);
    void setPendingChangeCount(std::int64_t count);
    void pushIfPending();
    void setLoginError(std::optional<LoginFailure> failure);
    void setOnboardingToken(std::optional<std::string> token);
    void setOrgSwitchGeneration(std::string generation);
    void setDatabaseState(DatabaseState state);

    // Constants
    const std::string baseURL_;
    const AppLocations locations_;
    const std::shared_ptr<Preferences> preferences_;
    const std::shared_ptr<TokenStore> tokenStore_;
    const std::function<std::shared_ptr<HTTPTransport>()> makeNetworkSession_;
    const EnvironmentRepositoriesFactory makeRepositories_;
    const std::shared_ptr<const DocumentExtractionPipeline> documentPipeline_;
    const std::shared_ptr<Hooks> hooks_;
    const std::string appVersion_;
    const std::optional<std::string> deviceName_;
    Clock& clock_;
    const std::chrono::seconds magicLinkValidity_;
    const PendingUploadStore pendingUploadStore_;
    const std::shared_ptr<SystemBrowserPresenter> presenter_;
    SyncScheduler* syncScheduler_ = nullptr;  // a child
    MinuteTick* minuteTick_ = nullptr;        // a child

    // Observable state
    std::string deviceId_;
    std::optional<bool> isOrgAdmin_;
    int roleRequests_ = 0;  // role lookups under way
    std::optional<AppDatabase> database_;
    std::shared_ptr<const LocalRecords> records_;
    std::shared_ptr<EnvironmentRepositories> repositories_;
    std::shared_ptr<DatabaseSyncStore> syncStore_;
    std::shared_ptr<SyncAPIClient> apiClient_;
    std::shared_ptr<SyncEngine> syncEngine_;
    SessionState sessionState_ = SessionState::signedOut;
    SyncDisplayStatus syncStatus_;
    std::optional<LoginFailure> loginError_;
    bool waitingForKeyring_ = false;
    std::optional<std::string> pendingInvoiceDeepLink_;
    std::optional<std::string> onboardingToken_;
    std::string orgSwitchGeneration_;
    std::string organizationName_;
    bool isDraining_ = false;
    DatabaseState databaseState_;

    // Tasks
    struct StatusQueue;
    std::shared_ptr<StatusQueue> statusQueue_;
    // The live counts of the session (children of this environment).
    QPointer<QObject> unreadCount_;
    QPointer<QObject> pendingCount_;
    std::int64_t pendingChangeCount_ = 0;
    QTimer* pushSoon_ = nullptr;
    QString lastWorkNotice_;
    QString lastShareReport_;
    BackgroundWork::JobHandle syncNowTask_;
    std::optional<std::string> pendingOnboardingToken_;
    // The session's start once its database is its owner's.
    void beginSignedInSession(Done done);
    LatestOnly sessionGeneration_;  // renewed by every stop of the services
    bool sessionChangeRunning_ = false;    // a sign-out or switch is under way
    bool signingOut_ = false;              // that change is a sign-out
    std::vector<Done> queuedSignOuts_;

    // Whose the database file is, its notices and its reset (a part of this
    // environment that reaches its fields).
    friend class DatabaseCustody;
    std::unique_ptr<DatabaseCustody> custody_;
    // The current API client's (made with it).
    std::shared_ptr<SessionLine> sessionLine_;

    // Last, so that their jobs end before anything above is destroyed.
    BackgroundWork sessionWork_;
    BackgroundWork controlWork_;
};

template <typename Work, typename Then>
BackgroundWork::JobHandle AppEnvironment::runIn(BackgroundWork& group, Work work, Then then) {
    return group.start([this, work = std::move(work), then = std::move(then)](std::stop_token stop) mutable {
        auto result = captureStep(work, stop);
        // The environment outlives its jobs (its destructor awaits them), and
        // a call queued to it is dropped when it is gone.
        QMetaObject::invokeMethod(
            this,
            [then = std::move(then), result = std::move(result)]() mutable {
                then(std::move(result.value), std::move(result.error));
            },
            Qt::QueuedConnection);
    });
}

std::string_view raw(AppEnvironment::SessionState state);
std::string_view raw(AppEnvironment::LoginFailure::Reason reason);

// The day of a moment as "yyyy-MM-dd" in Europe/Amsterdam (the day a payment
// is registered on), whatever the device's zone.
std::string dayString(TimePoint moment);

// What a change the user asked for leaves behind once its screen has gone:
// a sync after a success, `failureText(error)` as the session's notice after
// a failure (nothing once the environment has gone). The `orphaned` step of
// runSessionApiCall for a screen of this environment.
template <typename FailureText>
auto landWithoutScreen(AppEnvironment& environment, FailureText failureText) {
    QPointer<AppEnvironment> shared(&environment);
    return landWithoutScreen(
        [shared] {
            if (shared) shared->syncNow();
        },
        [shared](const QString& text) {
            if (shared) shared->reportWorkNotice(text);
        },
        std::move(failureText));
}

}  // namespace brevanto
