#include "App/AppEnvironment.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QSysInfo>
#include <QTimer>
#include <QtGlobal>
#include <filesystem>
#include <stdexcept>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/OrgSessionAPI.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/KeychainTokenStore.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/DatabaseCustody.hpp"
#include "App/DesktopIntegration.hpp"
#include "App/OrgDocumentCache.hpp"
#include "Intelligence/FoundationModelsExtractionPipeline.hpp"
#include "Intelligence/TesseractOCRProvider.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Support/Calendar.hpp"
#include "Support/Cancellation.hpp"
#include "Support/Channel.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncEngine.hpp"

#ifndef BREVANTO_SHORT_VERSION
#define BREVANTO_SHORT_VERSION "0"
#endif

namespace brevanto {

namespace fs = std::filesystem;

// What one session's API client reaches the server and the token pair
// through. A sign-out ends it: from then on nothing of that session goes out
// (a request under way stops, a later one is not sent) and nothing it still
// receives is stored (a renewal answered late saves no pair and clears none,
// which by then may be the next session's).
class AppEnvironment::SessionLine {
public:
    // On the main thread; never waits.
    void end() { ended_.request_stop(); }
    bool ended() const { return ended_.stop_requested(); }
    std::stop_token endedToken() const { return ended_.get_token(); }
    // A write of the pair under way ends before this returns; every later one
    // finds the session ended. On a worker, before the pair is removed.
    void settle() { std::lock_guard lock(writing_); }
    // Runs `write` unless the session has ended, one write at a time.
    template <typename Write>
    bool writeUnlessEnded(Write write) {
        std::lock_guard lock(writing_);
        if (ended()) return false;
        write();
        return true;
    }

private:
    std::stop_source ended_;
    std::mutex writing_;
};

namespace {

// The token store as the API client sees it. The client clears the pair only
// when the server refuses a renewal (the session has ended there); that clear
// is reported, so the environment ends the session instead of staying signed
// in with every later request refused. Once the session has ended the client
// reads no pair and writes none.
class SessionTokenStore final : public TokenStore {
public:
    SessionTokenStore(std::shared_ptr<TokenStore> inner, std::shared_ptr<AppEnvironment::SessionLine> line,
                      std::function<void()> refused)
        : inner_(std::move(inner)), line_(std::move(line)), refused_(std::move(refused)) {}
    std::optional<TokenPair> load() override {
        if (line_->ended()) return std::nullopt;
        return inner_->load();
    }
    void save(const TokenPair& pair) override {
        if (!line_->writeUnlessEnded([&] { inner_->save(pair); }))
            Log::notice(LogCategory::auth, "a token pair renewed after its session ended is not stored");
    }
    bool clear() override {
        bool cleared = true;
        if (!line_->writeUnlessEnded([&] { cleared = inner_->clear(); })) return true;
        refused_();
        return cleared;
    }

private:
    std::shared_ptr<TokenStore> inner_;
    std::shared_ptr<AppEnvironment::SessionLine> line_;
    std::function<void()> refused_;
};

// The network as the session's API client sees it: a request stops when its
// caller stops it or when the session ends, and none starts after that.
class SessionTransport final : public HTTPTransport {
public:
    SessionTransport(std::shared_ptr<HTTPTransport> inner, std::shared_ptr<AppEnvironment::SessionLine> line)
        : inner_(std::move(inner)), line_(std::move(line)) {}
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
        std::stop_source either;
        const std::stop_callback callerStops(stop, [&either] { either.request_stop(); });
        const std::stop_callback sessionEnds(line_->endedToken(), [&either] { either.request_stop(); });
        if (either.stop_requested()) throw CancellationError();
        return inner_->send(request, either.get_token());
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    std::shared_ptr<AppEnvironment::SessionLine> line_;
};

QPointer<AppEnvironment>& pushEnvironmentSlot() {
    static QPointer<AppEnvironment> slot;
    return slot;
}

std::optional<std::string> localHostName() {
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

template <typename T>
bool isFailure(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const T&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& failure) { return describeServiceFailure(failure); }

std::optional<SyncAPIClient::APIError::Case> apiErrorCase(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncAPIClient::APIError& error) {
        return error.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::string_view raw(AppEnvironment::SessionState state) {
    switch (state) {
        case AppEnvironment::SessionState::signedOut: return "signedOut";
        case AppEnvironment::SessionState::signedIn: return "signedIn";
        case AppEnvironment::SessionState::signingIn: return "signingIn";
        case AppEnvironment::SessionState::onboarding: return "onboarding";
    }
    return "signedOut";
}

std::string_view raw(AppEnvironment::LoginFailure::Reason reason) {
    switch (reason) {
        case AppEnvironment::LoginFailure::Reason::network: return "network";
        case AppEnvironment::LoginFailure::Reason::sessionExpired: return "sessionExpired";
        case AppEnvironment::LoginFailure::Reason::server: return "server";
    }
    return "server";
}

std::string dayString(TimePoint moment) { return amsterdamDayString(moment); }

// MARK: Running work

template <typename Fn>
void AppEnvironment::postToMain(Fn fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void AppEnvironment::awaitOnMain(const std::stop_token& stop, std::function<void(Done)> step) {
    auto finished = std::make_shared<Channel<bool>>();
    postToMain([step = std::move(step), finished] { step([finished] { finished->send(true); }); });
    (void)finished->receive(stop);
}

// MARK: Construction

AppEnvironment::AppEnvironment(std::string baseURL, QObject* parent)
    : AppEnvironment(std::move(baseURL), Dependencies{}, parent) {}

AppEnvironment::AppEnvironment(std::string baseURL, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      baseURL_(std::move(baseURL)),
      locations_(dependencies.locations ? *dependencies.locations : AppLocations::standard()),
      preferences_(dependencies.preferences ? dependencies.preferences : std::make_shared<SettingsPreferences>()),
      // The pair belongs to the server that issued it.
      tokenStore_(dependencies.tokenStore ? dependencies.tokenStore
                                          : KeychainTokenStore::forServer(KeychainTokenStore::kDefaultService, baseURL_)),
      makeNetworkSession_(std::move(dependencies.makeNetworkSession)),
      makeRepositories_(dependencies.makeRepositories ? std::move(dependencies.makeRepositories)
                                                      : DatabaseEnvironmentRepositories::factory()),
      documentPipeline_(dependencies.documentPipeline
                            ? dependencies.documentPipeline
                            : std::make_shared<FoundationModelsExtractionPipeline>(
                                  std::make_shared<TesseractOCRProvider>())),
      hooks_(dependencies.hooks ? dependencies.hooks : std::make_shared<Hooks>()),
      appVersion_(dependencies.appVersion ? *dependencies.appVersion : BREVANTO_SHORT_VERSION),
      deviceName_(dependencies.deviceName ? *dependencies.deviceName : localHostName()),
      clock_(dependencies.clock ? *dependencies.clock : SystemClock::shared()),
      magicLinkValidity_(dependencies.magicLinkValidity),
      pendingUploadStore_(locations_),
      presenter_(std::make_shared<SystemBrowserPresenter>(
          dependencies.openURL ? std::move(dependencies.openURL) : SystemBrowserPresenter::OpenURL(
                                                                       &DesktopIntegration::openInSystemBrowser))),
      orgSwitchGeneration_(makeUUID()),
      custody_(std::make_unique<DatabaseCustody>(*this)) {
    syncScheduler_ = new SyncScheduler(dependencies.makeNetworkMonitor ? std::move(dependencies.makeNetworkMonitor)
                                                                       : QtNetworkPathMonitor::factory(),
                                       this, dependencies.periodicInterval, dependencies.backgroundInterval,
                                       std::move(dependencies.retryDelays));
    minuteTick_ = new MinuteTick(clock_, std::chrono::seconds(2), this);
    // The store reports from the waiting thread, under its lock; the report
    // is posted, and the destructor stops the reports before anything goes.
    tokenStore_->observeWaits([this](bool waiting) {
        postToMain([this, waiting] {
            if (waitingForKeyring_ == waiting) return;
            waitingForKeyring_ = waiting;
            emit waitingForKeyringChanged();
        });
    });
    // Quitting never waits on the keyring: a prompt nobody answers is left
    // open, and whatever waits on it (a sign-in's save, the first read of the
    // pair) goes on at once; the sign-in is not completed.
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [store = tokenStore_] { store->abandonWaits(); });
    }
    deviceId_ = loadOrCreateDeviceId(*preferences_);
    // The start's opening, begun on a worker while the application was made,
    // is taken at once when it has landed (its failure thrown here) and
    // otherwise when it lands: the window paints meanwhile. Without one the
    // file is opened here (a test's or a tool's environment).
    auto& opening = dependencies.databaseOpening;
    if (opening && opening->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        awaitOpening(std::move(*opening));
    } else {
        takeOpening(opening ? opening->get() : openDatabase(locations_));
    }
}

AppEnvironment::~AppEnvironment() {
    tokenStore_->observeWaits({});
    tokenStore_->abandonWaits();
    if (pushEnvironmentSlot() == this) pushEnvironmentSlot() = nullptr;
    syncScheduler_->stop();
    // No status of a pass that ends now starts another job.
    stopStatusTask();
    sessionWork_.cancelAll();
    controlWork_.cancelAll();
    HandoffAuthenticator::cancelActiveSession();
    controlWork_.waitAll();
    sessionWork_.waitAll();
    // Quitting: the jobs of screens and models already gone end here too.
    WorkSynchronizer::process().waitAll();
}

AppEnvironment* AppEnvironment::pushEnvironment() { return pushEnvironmentSlot().data(); }

std::string AppEnvironment::loadOrCreateDeviceId(Preferences& preferences) {
    if (auto stored = preferences.string(PreferenceKeys::deviceId)) return *stored;
    return renewDeviceId(preferences);
}

std::string AppEnvironment::renewDeviceId(Preferences& preferences) {
    std::string identifier = makeUUID();
    preferences.setString(PreferenceKeys::deviceId, identifier);
    return identifier;
}

std::optional<std::string> AppEnvironment::deviceIdClaim(std::string_view accessToken) {
    return textClaim(accessToken, "did");
}

std::optional<std::string> AppEnvironment::pendingOnboardingEmail() const {
    if (!pendingOnboardingToken_) return std::nullopt;
    auto email = textClaim(*pendingOnboardingToken_, "email");
    if (!email || email->empty() || email->size() > 320) return std::nullopt;
    return email;
}

std::optional<std::string> AppEnvironment::textClaim(std::string_view accessToken, std::string_view name) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= accessToken.size()) {
        std::size_t end = accessToken.find('.', start);
        if (end == std::string_view::npos) end = accessToken.size();
        if (end > start) pieces.push_back(accessToken.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() != 3) return std::nullopt;
    std::string payload(pieces[1]);
    for (char& c : payload) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (payload.size() % 4 != 0) payload += '=';
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(payload),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    try {
        const JSONValue claims = JSONValue::parse(decoded.decoded.toStdString());
        const JSONValue* claim = claims.find(name);
        if (claim == nullptr || !claim->isString()) return std::nullopt;
        return *claim->stringValue();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DatabaseOpening AppEnvironment::openDatabase(const AppLocations& locations) {
    try {
        prepareDatabaseFolder(locations.databasePath);
    } catch (const std::exception& error) {
        Log::console("AppEnvironment", std::string("database folder unavailable: ") + error.what());
        return DatabaseOpening{.database = AppDatabase::makeInMemory(),
                               .inMemory = true,
                               .failure = error.what(),
                               .problem = databaseProblem(std::current_exception(), locations.databasePath)};
    }
    return openApplicationDatabase(locations.databasePath);
}

void AppEnvironment::awaitOpening(std::future<DatabaseOpening> opening) {
    databaseState_.waiting = true;
    auto pending = std::make_shared<std::future<DatabaseOpening>>(std::move(opening));
    runIn(controlWork_,
          [pending](std::stop_token stop) -> std::optional<DatabaseOpening> {
              while (pending->wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                  if (stop.stop_requested()) return std::nullopt;
              return pending->get();
          },
          [this](std::optional<std::optional<DatabaseOpening>> landed, std::exception_ptr failure) {
              if (failure)
                  qFatal("the local database could not be opened, not even in memory: %s",
                         describeServiceFailure(failure).c_str());
              if (landed && *landed) takeOpening(std::move(**landed));
          });
}

void AppEnvironment::takeOpening(DatabaseOpening opening) {
    if (opening.problem == DatabaseProblem::inUse && !opening.setAsidePath) {
        // Another program holds the file: no session on a stand-in in memory
        // (what it took in would be lost when the file is taken up), but the
        // file itself as soon as that program lets it go.
        Log::notice(LogCategory::app, "[AppEnvironment] the database file is held by another program: " +
                                          opening.failure.value_or(""));
        setDatabaseState(DatabaseState{.failure = opening.failure, .problem = DatabaseProblem::inUse, .waiting = true});
        awaitHeldFile();
        return;
    }
    installDatabase(std::move(opening));
    for (Done& step : std::exchange(afterDatabaseOpened_, {})) step();
}

void AppEnvironment::awaitHeldFile() {
    runIn(controlWork_,
          [locations = locations_](std::stop_token stop) -> std::optional<DatabaseOpening> {
              while (!stop.stop_requested()) {
                  try {
                      sleepFor(kHeldFileRetry, stop);
                  } catch (const CancellationError&) {
                      break;
                  }
                  if (isDatabaseFileHeld(locations.databasePath)) continue;
                  DatabaseOpening opening = openDatabase(locations);
                  if (opening.problem != DatabaseProblem::inUse) return opening;
              }
              return std::nullopt;
          },
          [this](std::optional<std::optional<DatabaseOpening>> opened, std::exception_ptr failure) {
              if (failure)
                  qFatal("the local database could not be opened, not even in memory: %s",
                         describeServiceFailure(failure).c_str());
              if (opened && *opened) takeOpening(std::move(**opened));
          });
}

bool AppEnvironment::waitsForDatabase(Done step) {
    if (!databaseState_.waiting) return false;
    afterDatabaseOpened_.push_back(std::move(step));
    return true;
}

void AppEnvironment::installDatabase(DatabaseOpening opening) {
    DatabaseState state;
    state.inMemory = opening.inMemory;
    if (opening.setAsidePath) state.setAsidePath = opening.setAsidePath->string();
    state.failure = opening.failure;
    state.problem = opening.problem;
    state.setAsideUnsyncedChanges = opening.setAsideUnsyncedChanges;
    state.newerVersion = opening.newerVersion;
    state.knownVersion = opening.knownVersion;
    if (state.inMemory) {
        Log::fault(LogCategory::app, "[AppEnvironment] the database runs in memory: " + state.failure.value_or(""));
    }

    // What a file set aside at an earlier opening offered is not this database's.
    custody_->forgetSetAsideOffer();
    database_ = std::move(opening.database);
    emit databaseChanged();
    records_ = std::make_shared<const LocalRecords>(*database_, pendingUploadStore_.stagingFolder(), clock_);
    repositories_ = makeRepositories_(records_);
    emit repositoriesChanged();
    syncStore_ = std::make_shared<DatabaseSyncStore>(*database_, clock_);
    emit syncStoreChanged();
    QPointer<AppEnvironment> self(this);
    sessionLine_ = std::make_shared<SessionLine>();
    auto clientTokens = std::make_shared<SessionTokenStore>(tokenStore_, sessionLine_, [self] {
        // From whichever worker ran the request: the session ends on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { if (self) self->endRefusedSession(); }, Qt::QueuedConnection);
    });
    std::shared_ptr<HTTPTransport> network = makeNetworkSession_ ? makeNetworkSession_() : nullptr;
    if (!network) network = std::make_shared<CurlHTTPTransport>();
    apiClient_ = std::make_shared<SyncAPIClient>(baseURL_, clientTokens, deviceId_,
                                                 std::make_shared<SessionTransport>(std::move(network), sessionLine_));
    emit apiClientChanged();
    syncEngine_ = std::make_shared<SyncEngine>(deviceId_, syncStore_, apiClient_,
                                               DatabaseSyncStore::supportedEntityTypes(), clock_);
    emit syncEngineChanged();
    setDatabaseState(std::move(state));
}

#define BREVANTO_RECORD_ACCESSOR(Type, name) \
    std::optional<Type> AppEnvironment::name() const { \
        if (!records_) return std::nullopt; \
        return records_->name; \
    }
BREVANTO_RECORD_ACCESSOR(CustomerRepository, customers)
BREVANTO_RECORD_ACCESSOR(InvoiceRepository, invoices)
BREVANTO_RECORD_ACCESSOR(DashboardRepository, dashboard)
BREVANTO_RECORD_ACCESSOR(ActionQueueRepository, actionQueue)
BREVANTO_RECORD_ACCESSOR(OrgRepository, org)
BREVANTO_RECORD_ACCESSOR(NotificationsRepository, notifications)
BREVANTO_RECORD_ACCESSOR(ScheduleRepository, schedules)
BREVANTO_RECORD_ACCESSOR(MiraboRepository, mirabo)
BREVANTO_RECORD_ACCESSOR(ProposalRepository, proposals)
BREVANTO_RECORD_ACCESSOR(BankRepository, bank)
BREVANTO_RECORD_ACCESSOR(DashboardChartsRepository, dashboardCharts)
BREVANTO_RECORD_ACCESSOR(PendingUploadRepository, pendingUploads)
#undef BREVANTO_RECORD_ACCESSOR

std::optional<AppEnvironment::DatabaseNotice> AppEnvironment::databaseNotice() const {
    return DatabaseCustody::noticeFor(databaseState_, locations_.databasePath);
}

std::optional<AppEnvironment::DatabaseNotice> AppEnvironment::databaseNoticeFor(const DatabaseState& state,
                                                                                const std::filesystem::path& databasePath) {
    return DatabaseCustody::noticeFor(state, databasePath);
}

const std::optional<AppEnvironment::ForeignDatabase>& AppEnvironment::foreignDatabase() const {
    return custody_->foreignDatabase();
}

void AppEnvironment::answerForeignDatabase(bool wipe) { custody_->answerForeignDatabase(wipe); }

void AppEnvironment::resendSetAsideChanges() { custody_->resendSetAsideChanges(); }

void AppEnvironment::resetLocalDatabase(Done done) {
    if (!done) done = [] {};
    custody_->resetLocalDatabase(std::move(done));
}

// MARK: Field writes

void AppEnvironment::setSessionState(SessionState state) {
    if (sessionState_ == state) return;
    sessionState_ = state;
    emit sessionStateChanged();
}

void AppEnvironment::setPendingInvoiceDeepLink(std::optional<std::string> invoiceId) {
    if (pendingInvoiceDeepLink_ == invoiceId) return;
    pendingInvoiceDeepLink_ = std::move(invoiceId);
    emit pendingInvoiceDeepLinkChanged();
}

void AppEnvironment::setIsDraining(bool draining) {
    if (isDraining_ == draining) return;
    isDraining_ = draining;
    emit isDrainingChanged();
}

void AppEnvironment::setDeviceId(std::string deviceId) {
    if (deviceId_ == deviceId) return;
    deviceId_ = std::move(deviceId);
    emit deviceIdChanged();
}

void AppEnvironment::setIsOrgAdmin(std::optional<bool> isAdmin) {
    if (isOrgAdmin_ == isAdmin) return;
    isOrgAdmin_ = isAdmin;
    emit isOrgAdminChanged();
}

void AppEnvironment::setSyncStatus(SyncDisplayStatus status) {
    if (syncStatus_ == status) return;
    syncStatus_ = std::move(status);
    emit syncStatusChanged();
}

void AppEnvironment::setLoginError(std::optional<LoginFailure> failure) {
    loginError_ = std::move(failure);
    emit loginErrorChanged();
}

void AppEnvironment::setOnboardingToken(std::optional<std::string> token) {
    if (onboardingToken_ == token) return;
    onboardingToken_ = std::move(token);
    emit onboardingTokenChanged();
}

void AppEnvironment::setOrgSwitchGeneration(std::string generation) {
    if (orgSwitchGeneration_ == generation) return;
    orgSwitchGeneration_ = std::move(generation);
    emit orgSwitchGenerationChanged();
}

void AppEnvironment::setDatabaseState(DatabaseState state) {
    if (databaseState_ == state) return;
    databaseState_ = std::move(state);
    emit databaseStateChanged();
}

bool AppEnvironment::sessionContinues(std::uint64_t generation) const {
    return sessionGeneration_.isNewest(generation) && sessionState_ == SessionState::signedIn;
}

// MARK: Start-up

void AppEnvironment::bootstrap(Done done) {
    if (!done) done = [] {};
    // The stored session is the file's: restored once it is open.
    if (waitsForDatabase([this, done] { bootstrap(done); })) return;
    auto store = tokenStore_;
    if (auto known = store->loadedWithoutWaiting()) return restoreSession(std::move(*known), std::move(done));
    runIn(controlWork_, [store](std::stop_token) { return store->load(); },
          [this, done](std::optional<std::optional<TokenPair>> loaded, std::exception_ptr) {
              restoreSession(loaded ? *loaded : std::nullopt, done);
          });
}

void AppEnvironment::restoreSession(std::optional<TokenPair> pair, Done done) {
    if (!pair) return done();
    const auto claim = deviceIdClaim(pair->accessToken);
    if (claim && *claim != deviceId_) {
        // A pair issued to another installation (or to this one before a
        // sign-out renewed its identifier): never used.
        auto store = tokenStore_;
        runIn(controlWork_, [store](std::stop_token) { return store->clear(); },
              [this, done](auto, std::exception_ptr) {
                  setSessionState(SessionState::signedOut);
                  done();
              });
        return;
    }
    setSessionState(SessionState::signedIn);
    hooks_->lockIfNeeded(*this, true);
    const std::uint64_t generation = sessionGeneration_.newest();
    auto repositories = repositories_;
    runIn(sessionWork_,
          [repositories, database = database_, owner = ownerOf(*pair)](std::stop_token) {
              // A file of another organisation or user serves nothing of this session.
              const DatabaseCustody::OwnerCheck check = DatabaseCustody::checkOwner(database, owner, true);
              if (!check.serves) return check;
              try {
                  repositories->resetInProgressUploads();
              } catch (...) {
                  // Uploads left "bezig" stay so until the next start; the session goes on.
                  Log::notice(LogCategory::app, "[AppEnvironment] in-progress uploads not reset: " +
                                                    describe(std::current_exception()));
              }
              return check;
          },
          [this, generation, done](std::optional<DatabaseCustody::OwnerCheck> check, std::exception_ptr) {
              if (!sessionContinues(generation)) return done();
              if (!check || !check->serves) {
                  if (!check) check = DatabaseCustody::OwnerCheck{};
                  Log::notice(LogCategory::auth, "the stored session's database is another's; the user is asked");
                  setSessionState(SessionState::signingIn);
                  custody_->askAboutForeignDatabase(check->holding, [this, done] { beginSignedInSession(done); }, done);
                  return;
              }
              startServices();
              // A restored session learns its role and its organisation's name
              // from the server, as a new one does.
              refreshAdminStatus();
              learnOrganizationName();
              importSharedFiles([this, generation, done] {
                  if (!sessionContinues(generation)) return done();
                  auto engine = syncEngine_;
                  if (!engine) return done();
                  runIn(sessionWork_, [engine](std::stop_token stop) { engine->sync(SyncTrigger::appLaunch, stop); },
                        [this, generation, done](auto, std::exception_ptr) {
                            if (!sessionContinues(generation)) return done();
                            drainPendingUploads(done);
                        });
              });
          });
}

void AppEnvironment::startServices() {
    startStatusTask();
    startBadgeTask();
    startPendingTask();
    syncScheduler_->setEnvironment(this);
    syncScheduler_->startNetworkMonitor();
    syncScheduler_->startPeriodicTimer();
    syncScheduler_->startBackgroundActivity();
    pushEnvironmentSlot() = this;
    hooks_->installNotificationDelegate(*this);
    hooks_->registerForPushNotifications(*this);
}

void AppEnvironment::stopServices(Done done) {
    if (!done) done = [] {};
    emit sessionEnding();
    if (pushSoon_) pushSoon_->stop();
    setPendingChangeCount(0);  // the next session counts its own outbox
    stopStatusTask();
    if (syncNowTask_) syncNowTask_->cancel();
    syncNowTask_.reset();
    delete unreadCount_;
    delete pendingCount_;
    syncScheduler_->stop();
    if (pushEnvironmentSlot() == this) pushEnvironmentSlot() = nullptr;
    sessionGeneration_.dropAll();
    hooks_->setBadgeCount(*this, 0);
    // Nothing of the stopped session may go on: its passes, replays and
    // drains end before the caller replaces or closes the database.
    sessionWork_.cancelAll();
    runIn(
        controlWork_,
        [work = &sessionWork_](std::stop_token) {
            work->waitAll();
            // What the closed screens of the session left running ends too.
            WorkSynchronizer::process().waitAll();
        },
        [done](auto, std::exception_ptr) { done(); });
}

// The engine's statuses waiting to be handled: one at a time and in order,
// each run of them a job of the session's work, so that nothing waits on a
// thread while the engine is quiet.
struct AppEnvironment::StatusQueue {
    std::mutex mutex;
    std::deque<SyncEngineStatus> waiting;
    bool draining = false;
    std::stop_source stop;
};

void AppEnvironment::stopStatusTask() {
    if (!statusQueue_) return;
    statusQueue_->stop.request_stop();
    statusQueue_.reset();
    if (syncEngine_) syncEngine_->deliverStatusTo({});
}

void AppEnvironment::startStatusTask() {
    stopStatusTask();
    auto engine = syncEngine_;
    // Between a database's retirement and its successor there is no engine:
    // the successor's start hands its own status over.
    if (!engine) return;
    auto repositories = repositories_;
    auto client = apiClient_;
    auto store = syncStore_;
    // The engine holds the handler: the handler holds the engine weakly.
    auto handle = [this, weakEngine = std::weak_ptr<SyncEngine>(engine), repositories, client,
                   store](const SyncEngineStatus& status, const std::stop_token& stop) {
        const auto* idle = status.as<SyncEngineStatus::Idle>();
        // The time of a successful pass is kept before "synced" shows, so
        // that whoever reads it on seeing that status finds it.
        if (idle != nullptr && idle->lastSyncedAt) {
            try {
                repositories->setLastSuccessfulSyncAt(*idle->lastSyncedAt);
            } catch (const std::exception& error) {
                Log::debug(LogCategory::sync, std::string("last sync time not recorded: ") + error.what());
            }
        }
        postToMain([this, stop, shown = SyncDisplayStatus::from(status)] {
            if (stop.stop_requested()) return;
            // An engine that has never finished a pass (idle without a time)
            // does not turn a first pass that is under way into "synced".
            const auto* synced = shown.as<SyncDisplayStatus::Synced>();
            if (synced && !synced->lastSyncedAt && syncStatus_.kind() == SyncDisplayStatus::Case::syncing) return;
            setSyncStatus(shown);
        });
        // A pass that ended for the network or the server while changes
        // wait is tried again soon; any other end of a pass ends that.
        if (status.kind() != SyncEngineStatus::Case::syncing &&
            status.kind() != SyncEngineStatus::Case::waitingForServer) {
            bool retrySoon = false;
            if (const auto* offline = status.as<SyncEngineStatus::Offline>()) {
                retrySoon = offline->pendingChanges > 0;
            } else if (const auto* failed = status.as<SyncEngineStatus::Failed>(); failed && failed->transient) {
                try {
                    retrySoon = store && store->pendingChangeCount() > 0;
                } catch (const std::exception&) {
                }
            }
            postToMain([this, stop, retrySoon] {
                if (!stop.stop_requested()) syncScheduler_->passEnded(retrySoon);
            });
        }
        if (idle == nullptr || !idle->lastSyncedAt) return;
        postToMain([this, stop] {
            if (stop.stop_requested()) return;
            // The server is there again: a role that could not be learnt is asked for now.
            if (!isOrgAdmin_ && roleRequests_ == 0 && sessionState_ == SessionState::signedIn) refreshAdminStatus();
            custody_->offerSetAsideChanges();
            emit syncPassFinished();
        });
        const bool sent = replayQueuedActions(*repositories, *client, stop);
        if (stop.stop_requested()) return;
        if (sent) {
            postToMain([this, stop, weakEngine] {
                if (const auto engine = weakEngine.lock(); engine && !stop.stop_requested())
                    startManualSyncWithoutReplay(engine);
            });
        }
        awaitOnMain(stop, [this](Done finished) { drainPendingUploads(std::move(finished)); });
    };
    auto queue = std::make_shared<StatusQueue>();
    statusQueue_ = queue;
    BackgroundWork* const work = &sessionWork_;
    engine->deliverStatusTo([weak = std::weak_ptr<StatusQueue>(queue), work, handle](const SyncEngineStatus& status) {
        const auto queue = weak.lock();
        if (!queue) return;
        std::lock_guard lock(queue->mutex);
        if (queue->stop.stop_requested()) return;
        queue->waiting.push_back(status);
        if (queue->draining) return;
        queue->draining = true;
        work->start([queue, handle](std::stop_token job) {
            const std::stop_callback cancelled(job, [queue] { queue->stop.request_stop(); });
            const std::stop_token stop = queue->stop.get_token();
            while (true) {
                std::optional<SyncEngineStatus> next;
                {
                    std::lock_guard lock(queue->mutex);
                    if (queue->waiting.empty() || stop.stop_requested()) {
                        queue->draining = false;
                        return;
                    }
                    next = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                }
                handle(*next, stop);
            }
        });
    });
}

void AppEnvironment::startPendingTask() {
    delete pendingCount_;
    auto repositories = repositories_;
    if (!repositories) return;
    if (!pushSoon_) {
        pushSoon_ = new QTimer(this);
        pushSoon_->setSingleShot(true);
        connect(pushSoon_, &QTimer::timeout, this, &AppEnvironment::pushIfPending);
    }
    try {
        pendingCount_ = repositories->deliverPendingChangeCount(this, [this](std::int64_t value) { setPendingChangeCount(value); });
    } catch (const std::exception& error) {
        Log::debug(LogCategory::sync, std::string("pending changes not followed: ") + error.what());
    }
}

std::size_t AppEnvironment::finishUserChanges(std::chrono::milliseconds bound) {
    QElapsedTimer waited;
    waited.start();
    while (sessionWork_.runningChangeCount() > 0 && waited.elapsed() < bound.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::size_t left = sessionWork_.runningChangeCount();
    if (left > 0) Log::notice(LogCategory::app, "quit: " + unsentChangesText(left).toStdString());
    return left;
}

QString AppEnvironment::unsentChangesText(std::size_t count) {
    // Whether the server took a change whose request was under way is not
    // known: said is only that it did not confirm it.
    return count == 1 ? QStringLiteral("De server heeft 1 wijziging nog niet bevestigd.")
                      : QStringLiteral("De server heeft %1 wijzigingen nog niet bevestigd.").arg(count);
}

void AppEnvironment::reportWorkNotice(const QString& text) {
    lastWorkNotice_ = text;
    Log::info(LogCategory::app, "work notice: " + text.toStdString());
    emit workNotice(text);
}

void AppEnvironment::reportShare(const QString& text) {
    lastShareReport_ = text;
    emit shareReported(text);
}

void AppEnvironment::setPendingChangeCount(std::int64_t count) {
    const bool grew = count > pendingChangeCount_;
    if (count == pendingChangeCount_) return;
    pendingChangeCount_ = count;
    emit pendingChangeCountChanged();
    // A local write: push it soon, as an edit of an invoice asks itself.
    if (grew && pushSoon_) pushSoon_->start(kPushAfterWrite);
}

void AppEnvironment::pushIfPending() {
    if (pendingChangeCount_ <= 0 || sessionState_ != SessionState::signedIn || !syncEngine_) return;
    // A pass that runs now may have read the outbox before this write; ask
    // again once it has ended rather than cancel it halfway through its push.
    if (syncNowTask_ && !syncNowTask_->isFinished()) {
        pushSoon_->start(kPushAfterWrite);
        return;
    }
    syncNow();
}

void AppEnvironment::startBadgeTask() {
    delete unreadCount_;
    auto repositories = repositories_;
    if (!repositories) return;
    try {
        unreadCount_ = repositories->deliverUnreadCount(this, [this](std::int64_t value) { hooks_->setBadgeCount(*this, value); });
    } catch (const std::exception& error) {
        Log::debug(LogCategory::app, std::string("unread count not followed: ") + error.what());
    }
}

// MARK: Sign-in

void AppEnvironment::signIn(Done done) {
    if (!done) done = [] {};
    if (waitsForDatabase([this, done] { signIn(done); })) return;
    if (sessionState_ == SessionState::signingIn) return done();
    setSessionState(SessionState::signingIn);
    setLoginError(std::nullopt);
    HandoffAuthenticator::Configuration configuration{baseURL_, deviceId_, std::string(kPlatform), appVersion_,
                                                      deviceName_};
    auto authenticator = std::make_shared<HandoffAuthenticator>(configuration, *apiClient_, presenter_);
    runIn(controlWork_, [authenticator](std::stop_token stop) { return authenticator->authenticate(stop); },
          [this, done](std::optional<TokenPair> pair, std::exception_ptr failure) {
              if (pair) return completeSignIn(done);
              handleWebSignInFailure(failure, done);
          });
}

void AppEnvironment::handleWebSignInFailure(const std::exception_ptr& failure, const Done& done) {
    try {
        std::rethrow_exception(failure);
    } catch (const HandoffAuthenticator::HandoffError& error) {
        using Case = HandoffAuthenticator::HandoffError::Case;
        if (error.errorCase() == Case::onboarding) {
            // The sign-up road: the address reached the client from outside
            // like any other, so it is asked about like any other.
            if (sessionState_ == SessionState::signingIn) setSessionState(SessionState::signedOut);
            askBeforeOnboarding(error.callbackURL());
            return done();
        }
        if (error.errorCase() == Case::cancelled) {
            // Also the end of an attempt that the user left for onboarding.
            if (sessionState_ == SessionState::signingIn) setSessionState(SessionState::signedOut);
            return done();
        }
    } catch (...) {
    }
    if (sessionState_ == SessionState::signedIn) return done();
    setSessionState(SessionState::signedOut);
    setLoginError(logLoginFailure(failure));
    done();
}

std::optional<DatabaseOwner> AppEnvironment::ownerOf(const TokenPair& pair) {
    const auto organization = pair.organizationId();
    const auto user = textClaim(pair.accessToken, "sub");
    if (!organization || !user) return std::nullopt;
    return DatabaseOwner{*organization, *user};
}


void AppEnvironment::completeSignIn(Done done) {
    if (!done) done = [] {};
    custody_->claimForStoredSession([this, done] { beginSignedInSession(done); }, done);
}

void AppEnvironment::beginSignedInSession(Done done) {
    // The first pass of a new session is under way from the start: the device
    // has pulled nothing yet and does not say it is synced.
    setSyncStatus(SyncDisplayStatus::syncing());
    setSessionState(SessionState::signedIn);
    startServices();
    refreshAdminStatus();
    learnOrganizationName();
    // Files shared while signed out (or on the sign-in screen) waited in the
    // folder for a session: this one takes them up as a start does.
    const std::uint64_t generation = sessionGeneration_.newest();
    importSharedFiles([this, generation, done] {
        if (!sessionContinues(generation)) return done();
        auto engine = syncEngine_;
        if (!engine) return done();
        runIn(sessionWork_, [engine](std::stop_token stop) { engine->sync(SyncTrigger::afterLogin, stop); },
              [this, generation, done](auto, std::exception_ptr) {
                  if (!sessionContinues(generation)) return done();
                  drainPendingUploads(done);
              });
    });
}

std::optional<std::string> AppEnvironment::onboardingTokenOf(const std::string& url) {
    const auto parts = URLs::parse(url);
    if (!parts || !parts->fragment) return std::nullopt;
    for (const auto& item : URLs::queryItems(*parts->fragment)) {
        if (item.name == "token") return item.value.value_or("");
    }
    return std::nullopt;
}

void AppEnvironment::enterOnboarding(const std::string& token) {
    setOnboardingToken(token);
    setSessionState(SessionState::onboarding);
    HandoffAuthenticator::cancelActiveSession();
}

bool AppEnvironment::isMagicLinkPending() const {
    const auto stored = preferences_->string(PreferenceKeys::magicLinkRequestedAt);
    if (!stored) return false;
    const auto requestedAt = parseMoment(*stored);
    if (!requestedAt) return false;
    const auto age = clock_.now() - *requestedAt;
    return age >= TimePoint::duration::zero() && age <= magicLinkValidity_;
}

void AppEnvironment::handleOpenURL(const std::string& url, Done done) {
    if (!done) done = [] {};
    if (waitsForDatabase([this, url, done] { handleOpenURL(url, done); })) return;
    const auto parts = URLs::parse(url);
    if (!parts || parts->scheme != HandoffAuthenticator::kCallbackScheme) return done();
    if (parts->host == "onboarding") {
        // Any page can send the browser here, also while this client's own
        // web sign-in waits: the user confirms before the session changes.
        askBeforeOnboarding(url);
        return done();
    }
    // A web sign-in of this client waits for exactly this: its own callback.
    if (presenter_->deliverCallback(url)) return done();

    if (sessionState_ == SessionState::signedIn) return done();
    std::string code;
    try {
        code = HandoffAuthenticator::parseCallback(url, deviceId_);
    } catch (const HandoffAuthenticator::HandoffError&) {
        return done();
    }
    if (!isMagicLinkPending()) {
        // Nobody asked this client to sign in: a link planted to sign the user
        // into somebody else's account ends here.
        Log::notice(LogCategory::auth, "Inlogadres genegeerd: er wacht geen aanmelding van dit apparaat");
        return done();
    }
    setSessionState(SessionState::signingIn);
    setLoginError(std::nullopt);
    auto client = apiClient_;
    runIn(controlWork_,
          [client, code, device = deviceId_](std::stop_token stop) { return client->redeemHandoffCode(device, code, stop); },
          [this, done](std::optional<TokenPair> pair, std::exception_ptr failure) {
              if (pair) {
                  preferences_->remove(PreferenceKeys::magicLinkRequestedAt);
                  completeSignIn([done] {
                      HandoffAuthenticator::cancelActiveSession();
                      done();
                  });
                  return;
              }
              if (sessionState_ == SessionState::signedIn) return done();
              setSessionState(SessionState::signedOut);
              setLoginError(logLoginFailure(failure));
              done();
          });
}

void AppEnvironment::askBeforeOnboarding(const std::string& url) {
    if (sessionState_ == SessionState::signedIn) return;
    const auto token = onboardingTokenOf(url);
    if (!token || token->empty()) return;
    pendingOnboardingToken_ = *token;
    emit onboardingConfirmationRequested();
}

void AppEnvironment::confirmOnboarding(bool accept) {
    auto token = std::exchange(pendingOnboardingToken_, std::nullopt);
    if (!token || !accept || sessionState_ == SessionState::signedIn) return;
    enterOnboarding(*token);
}

void AppEnvironment::handleInstanceMessage(const QString& verb, const QString& argument) {
    if (verb == QStringLiteral("open")) handleOpenURL(argument.toStdString());
}

std::optional<std::string> AppEnvironment::handoffCallbackURL() const {
    return URLs::withQuery("/native/handoff", {{"device_id", deviceId_},
                                               {"platform", std::string(kPlatform)},
                                               {"app_version", appVersion_}});
}

void AppEnvironment::sendMagicLink(const std::string& email, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    const auto callback = handoffCallbackURL();
    if (!callback) return done(false);
    auto client = apiClient_;
    runIn(controlWork_,
          [client, email, url = *callback](std::stop_token stop) { client->requestMagicLink(email, url, stop); },
          [this, done](auto sent, std::exception_ptr failure) {
              if (sent) {
                  preferences_->setString(PreferenceKeys::magicLinkRequestedAt, formatMoment(clock_.now()));
                  return done(true);
              }
              setLoginError(LoginFailure{isFailure<TransportError>(failure) ? LoginFailure::Reason::network
                                                                             : LoginFailure::Reason::server,
                                         "Versturen van de e-mail is niet gelukt. Probeer het opnieuw.",
                                         describe(failure)});
              done(false);
          });
}

void AppEnvironment::createOrganization(const std::string& companyName, const std::string& firstName,
                                        const std::string& lastName, const std::optional<std::string>& kvkNumber,
                                        const std::optional<std::string>& vatNumber,
                                        const std::optional<std::string>& street,
                                        const std::optional<std::string>& postalCode,
                                        const std::optional<std::string>& city,
                                        std::function<void(std::optional<std::string>)> done) {
    if (!done) done = [](std::optional<std::string>) {};
    if (!onboardingToken_) return done("Geen onboarding-sessie actief. Sluit af en maak opnieuw een account aan.");
    JSONValue::Object body;
    body.emplace("companyName", companyName);
    body.emplace("firstName", firstName);
    body.emplace("lastName", lastName);
    body.emplace("acceptedTerms", true);
    body.emplace("platform", std::string(kPlatform));
    body.emplace("appVersion", appVersion_);
    auto optionalMember = [&body](const char* key, const std::optional<std::string>& value) {
        if (value && !value->empty()) body.emplace(key, *value);
    };
    optionalMember("kvkNumber", kvkNumber);
    optionalMember("vatNumber", vatNumber);
    optionalMember("addressStreet", street);
    optionalMember("addressPostal", postalCode);
    optionalMember("addressCity", city);
    if (deviceName_) body.emplace("deviceName", *deviceName_);
    auto client = apiClient_;
    runIn(controlWork_,
          [client, token = *onboardingToken_, body = std::move(body)](std::stop_token stop) {
              return client->createOnboardingOrganization(token, body, stop);
          },
          [this, done](std::optional<std::string> organizationId, std::exception_ptr failure) {
              if (organizationId) {
                  setOnboardingToken(std::nullopt);
                  // The new organisation's pair is stored: before anything of
                  // it syncs, the database must be its own (or empty).
                  custody_->claimForStoredSession([done] { done(std::nullopt); },
                                                  [done] { done(std::string(kForeignDatabaseKeptText)); });
                  return;
              }
              using Case = SyncAPIClient::APIError::Case;
              const auto apiCase = apiErrorCase(failure);
              if (apiCase == Case::rateLimited) return done("Te veel pogingen. Wacht even en probeer het opnieuw.");
              if (apiCase == Case::unauthorized) {
                  setOnboardingToken(std::nullopt);
                  return done("Je onboarding-sessie is verlopen. Sluit af en maak opnieuw een account aan.");
              }
              if (isFailure<TransportError>(failure)) {
                  return done("Geen verbinding. Controleer je internet en probeer het opnieuw.");
              }
              done("Aanmaken is niet gelukt. Probeer het opnieuw.");
          });
}

void AppEnvironment::markOnboardingStep(std::int64_t step, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    auto client = apiClient_;
    runIn(controlWork_, [client, step](std::stop_token stop) { client->saveOnboardingStep(step, stop); },
          [step, done](auto saved, std::exception_ptr failure) {
              if (saved) return done(true);
              Log::console("AppEnvironment",
                           "markOnboardingStep(" + std::to_string(step) + ") mislukt: " + describe(failure));
              done(false);
          });
}

AppEnvironment::LoginFailure AppEnvironment::loginFailure(const std::exception_ptr& failure) {
    using Reason = LoginFailure::Reason;
    const std::string detail = describe(failure);
    const std::string tryAgain = "Inloggen is niet gelukt. Probeer het opnieuw.";
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const TransportError&) {
        return {Reason::network, "Geen verbinding. Controleer je internet en probeer het opnieuw.", detail};
    } catch (const HandoffAuthenticator::HandoffError& error) {
        if (error.errorCase() == HandoffAuthenticator::HandoffError::Case::invalidCallback) {
            return {Reason::sessionExpired, "De inlogcode is ongeldig of verlopen. Probeer opnieuw in te loggen.",
                    detail};
        }
        return {Reason::server, tryAgain, detail};
    } catch (const SyncAPIClient::APIError& error) {
        if (error.errorCase() == SyncAPIClient::APIError::Case::unauthorized) {
            return {Reason::sessionExpired, "Je inlogsessie is verlopen. Probeer opnieuw in te loggen.", detail};
        }
        return {Reason::server, tryAgain, detail};
    } catch (...) {
    }
    return {Reason::server, tryAgain, detail};
}

AppEnvironment::LoginFailure AppEnvironment::logLoginFailure(const std::exception_ptr& failure) {
    LoginFailure record = loginFailure(failure);
    Log::error(LogCategory::auth,
               "Inloggen mislukt (reden=" + std::string(raw(record.reason)) + "): " + record.technicalDetail);
    return record;
}

// MARK: Sign-out and organisation switch

void AppEnvironment::finishSessionChange() {
    sessionChangeRunning_ = false;
    if (queuedSignOuts_.empty()) return;
    auto waiting = std::exchange(queuedSignOuts_, {});
    signOut([waiting] {
        for (const auto& done : waiting) done();
    });
}

// A session already signing out ends as it is, with its own reason.
void AppEnvironment::endRefusedSession() {
    if (sessionState_ != SessionState::signedIn || signingOut_) return;
    Log::notice(LogCategory::auth, "the server refused the token renewal; the session ends");
    signOut([this] {
        setLoginError(LoginFailure{LoginFailure::Reason::sessionExpired, kSessionEndedText,
                                   "De server heeft het vernieuwen van de sessie geweigerd."});
    });
}

void AppEnvironment::endDeletedOrganization() {
    if (sessionState_ != SessionState::signedIn || signingOut_) return;
    Log::notice(LogCategory::auth, "the organisation was deleted; the session ends");
    signOut([this] {
        setLoginError(LoginFailure{LoginFailure::Reason::server, kOrganizationDeletedText,
                                   "De organisatie is op de server verwijderd."});
    });
}

void AppEnvironment::signOut(Done done) {
    if (!done) done = [] {};
    if (sessionChangeRunning_) {
        queuedSignOuts_.push_back(std::move(done));
        return;
    }
    sessionChangeRunning_ = true;
    signingOut_ = true;
    // Nothing of the ending session goes out from here on, and nothing it
    // still receives is stored: its work stops (a pass, a lookup, a renewal
    // its requests wait on), and whatever it asks meanwhile is not sent.
    std::shared_ptr<SessionLine> line = sessionLine_;
    if (line) line->end();
    // The next user of this installation learns their own role and name.
    setIsOrgAdmin(std::nullopt);
    setOrganizationName({});
    stopServices([this, done, line] {
        auto store = tokenStore_;
        runIn(controlWork_,
              [store, line](std::stop_token) {
                  // A renewal's pair being written now lands before the pair goes.
                  if (line) line->settle();
                  return store->clear();
              },
              [this, done](std::optional<bool> cleared, std::exception_ptr) {
                  if (!cleared || !*cleared) {
                      // The renewed identifier makes the device check refuse
                      // the pair left in the keychain at the next start.
                      Log::notice(LogCategory::auth, "token pair could not be removed; the device identifier is renewed");
                  }
                  setDeviceId(renewDeviceId(*preferences_));
                  resetLocalDatabase([this, done] {
                      runIn(controlWork_, wipeOrganizationFiles(),
                            [this, done](auto, std::exception_ptr) {
                                setSyncStatus(SyncDisplayStatus::synced());
                                setSessionState(SessionState::signedOut);
                                // A sign-out asked for while this one ran (a
                                // refused renewal of the same session's token)
                                // ends with it: signing out again would wipe
                                // the next session as it begins.
                                auto alsoDone = std::exchange(queuedSignOuts_, {});
                                signingOut_ = false;
                                finishSessionChange();
                                done();
                                for (const auto& waiting : alsoDone) waiting();
                            });
                  });
              });
    });
}

std::function<void(std::stop_token)> AppEnvironment::wipeOrganizationFiles() const {
    // The organisation's files outside the database go with it: pending
    // uploads, cached fonts and quote PDFs.
    const PendingUploadStore uploads = pendingUploadStore_;
    return [uploads, support = locations_.applicationSupport, preferences = preferences_](std::stop_token) {
        uploads.wipeAll();
        OrgDocumentCache::wipeAll(support, *preferences);
    };
}

void AppEnvironment::setOrganizationName(std::string name) {
    if (name == organizationName_) return;
    organizationName_ = std::move(name);
    emit organizationNameChanged();
}

void AppEnvironment::switchOrganization(const std::string& organizationId, std::function<void(OrgSwitchResult)> done,
                                        std::string organizationName) {
    if (!done) done = [](OrgSwitchResult) {};
    if (sessionChangeRunning_) return done(OrgSwitchResult::failed);
    sessionChangeRunning_ = true;
    stopServices([this, organizationId, done, organizationName] {
        auto client = apiClient_;
        runIn(controlWork_,
              [client, organizationId](std::stop_token stop) { return client->switchOrganization(organizationId, stop); },
              [this, done, organizationName](std::optional<SwitchOrgResponse> answer, std::exception_ptr failure) {
                  if (!answer) {
                      startServices();
                      OrgSwitchResult result = OrgSwitchResult::failed;
                      if (apiErrorCase(failure) == SyncAPIClient::APIError::Case::forbidden) {
                          result = OrgSwitchResult::notMember;
                      } else if (isFailure<TransportError>(failure)) {
                          result = OrgSwitchResult::offline;
                      }
                      finishSessionChange();
                      return done(result);
                  }
                  // The shell names the new organisation from now on, not the old one,
                  // and the role there is learnt anew.
                  setOrganizationName(organizationName);
                  setIsOrgAdmin(std::nullopt);
                  // The local state is always rebuilt, whatever requiresLocalWipe says.
                  custody_->rebuildLocalDataForStoredOwner([this, done] {
                      // The new organisation's first pass follows at once.
                      setSyncStatus(SyncDisplayStatus::syncing());
                      startServices();
                      refreshAdminStatus([this, done] {
                          auto engine = syncEngine_;
                          runIn(sessionWork_,
                                [engine](std::stop_token stop) { engine->sync(SyncTrigger::afterLogin, stop); },
                                [this, done](auto, std::exception_ptr) {
                                    setOrgSwitchGeneration(makeUUID());
                                    finishSessionChange();
                                    done(OrgSwitchResult::switched);
                                });
                      });
                  });
              });
    });
}

void AppEnvironment::refreshAdminStatus(Done done) {
    if (!done) done = [] {};
    auto client = apiClient_;
    if (!client) return done();
    // An answer for a session that has ended since (a sign-out, a switch) is
    // not this session's role.
    const std::uint64_t generation = sessionGeneration_.newest();
    ++roleRequests_;
    runIn(controlWork_, [client](std::stop_token stop) { return client->orgSessions().fetchAdminSessions(stop); },
          [this, generation, done](std::optional<OrgSessionsResponse> answer, std::exception_ptr) {
              --roleRequests_;
              // A failed lookup (offline, a server error) leaves the role unknown:
              // the next pass that reaches the server asks again.
              if (answer && sessionGeneration_.isNewest(generation)) setIsOrgAdmin(answer->isAdmin);
              done();
          });
}

void AppEnvironment::learnOrganizationName() {
    auto client = apiClient_;
    if (!client || !organizationName_.empty()) return;
    // The settings row comes with the first pull, which may take long: the
    // name is asked for on its own so that the shell can show it at once.
    // An organisation whose settings the server does not hold (or hold
    // without a name) is named by the user's memberships, as the switcher
    // names it.
    const std::uint64_t generation = sessionGeneration_.newest();
    runIn(controlWork_,
          [client](std::stop_token stop) -> std::optional<std::string> {
              try {
                  const auto settings = client->orgSettings().fetchOrgSettings(stop);
                  if (settings.orgName && !settings.orgName->empty()) return settings.orgName;
              } catch (const std::exception&) {
                  if (stop.stop_requested()) throw;
              }
              for (const auto& membership : client->fetchOrgMemberships(stop))
                  if (membership.isCurrent && !membership.name.empty()) return membership.name;
              return std::nullopt;
          },
          [this, generation](std::optional<std::optional<std::string>> answer, std::exception_ptr) {
              if (!answer || !*answer || !sessionGeneration_.isNewest(generation) || !organizationName_.empty()) return;
              setOrganizationName(**answer);
          });
}

void AppEnvironment::loadOrgSessions(std::function<void(std::vector<OrgSession>, std::exception_ptr)> done) {
    auto client = apiClient_;
    if (!client) return done({}, std::make_exception_ptr(std::runtime_error("no session")));
    const std::uint64_t generation = sessionGeneration_.newest();
    runIn(controlWork_, [client](std::stop_token stop) { return client->orgSessions().fetchAdminSessions(stop); },
          [this, generation, done](std::optional<OrgSessionsResponse> answer, std::exception_ptr failure) {
              if (!answer) return done({}, failure);
              if (sessionGeneration_.isNewest(generation)) setIsOrgAdmin(answer->isAdmin);
              done(std::move(answer->sessions), nullptr);
          });
}

// MARK: Syncing

bool AppEnvironment::replayQueuedActions(EnvironmentRepositories& repositories, const SyncAPIClient& client,
                                         const std::stop_token& stop) {
    std::vector<PendingAction> actions;
    try {
        actions = repositories.allActions();
    } catch (const std::exception&) {
        return false;
    }
    bool sent = false;
    for (const auto& action : actions) {
        if (stop.stop_requested()) break;
        const auto values = action.payloadValues();
        std::optional<std::string> paidAt;
        if (const auto found = values.find("paidAt"); found != values.end()) paidAt = found->second;
        try {
            // Every row is a mark-paid request, whatever its kind says.
            (void)client.invoiceActions().markInvoicePaid(action.invoiceId, paidAt, stop);
            try {
                repositories.removeAction(action.id);
            } catch (const std::exception&) {
            }
            sent = true;
        } catch (const CancellationError&) {
            break;
        } catch (const InvalidPathSegmentError&) {
            // An identifier that can never name an invoice: the action is dropped.
            try {
                repositories.removeAction(action.id);
            } catch (const std::exception&) {
            }
            continue;
        } catch (const SyncAPIClient::APIError& error) {
            if (error.errorCase() == SyncAPIClient::APIError::Case::conflict) {
                // The server will never take this action: it is dropped.
                try {
                    repositories.removeAction(action.id);
                } catch (const std::exception&) {
                }
                continue;
            }
            try {
                repositories.recordActionFailure(action.id, error.what());
            } catch (const std::exception&) {
            }
            break;
        } catch (const std::exception& error) {
            try {
                repositories.recordActionFailure(action.id, error.what());
            } catch (const std::exception&) {
            }
            break;
        }
    }
    return sent;
}

// The request replaces the one before it. That one is cancelled and may still
// be unwinding its pass; the engine drops a request while a pass runs, so the
// new request waits for the cancelled one to end before it syncs. Otherwise a
// burst of requests (every edit and every online action asks) could end with
// no pass at all after the last change.
void AppEnvironment::syncNow(Done done, SyncTrigger trigger) {
    std::shared_ptr<BackgroundWork::Job> previous = syncNowTask_;
    if (previous) previous->cancel();
    auto engine = syncEngine_;
    auto repositories = repositories_;
    auto client = apiClient_;
    // A database that waits for the user's answer on whose it is syncs with
    // nobody, and a session signing out no more.
    if (!engine || custody_->foreignDatabase() || signingOut_) {
        if (done) done();
        return;
    }
    syncNowTask_ = sessionWork_.start([this, engine, repositories, client, previous, trigger,
                                       done = std::move(done)](std::stop_token stop) mutable {
        // The caller hears that this request ended, whether it ran, was
        // replaced or was stopped; the environment outlives its session work.
        struct Finished {
            AppEnvironment* environment;
            Done& done;
            ~Finished() {
                if (done) environment->postToMain(std::move(done));
            }
        } finished{this, done};
        if (previous) previous->wait();
        previous.reset();
        if (stop.stop_requested()) return;
        (void)replayQueuedActions(*repositories, *client, stop);
        if (stop.stop_requested()) return;
        engine->sync(trigger, stop);
    });
}

void AppEnvironment::startManualSyncWithoutReplay(std::shared_ptr<SyncEngine> engine) {
    std::shared_ptr<BackgroundWork::Job> previous = syncNowTask_;
    if (previous) previous->cancel();
    syncNowTask_ = sessionWork_.start([engine, previous](std::stop_token stop) mutable {
        if (previous) previous->wait();
        previous.reset();
        if (stop.stop_requested()) return;
        engine->sync(SyncTrigger::manual, stop);
    });
}

void AppEnvironment::flushPendingActions(std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    auto repositories = repositories_;
    auto client = apiClient_;
    if (!repositories || !client) return done(false);
    runIn(sessionWork_,
          [repositories, client](std::stop_token stop) { return replayQueuedActions(*repositories, *client, stop); },
          [done](std::optional<bool> sent, std::exception_ptr) { done(sent.value_or(false)); });
}

void AppEnvironment::importSharedFiles(Done done) {
    if (!done) done = [] {};
    hooks_->importSharedFiles(*this, std::move(done));
}

void AppEnvironment::drainPendingUploads(Done done) {
    if (!done) done = [] {};
    hooks_->drainPendingUploads(*this, std::move(done));
}

// MARK: Scheduler triggers

void AppEnvironment::runReconnectSync() {
    auto engine = syncEngine_;
    auto repositories = repositories_;
    auto client = apiClient_;
    sessionWork_.start([this, engine, repositories, client](std::stop_token stop) {
        (void)replayQueuedActions(*repositories, *client, stop);
        if (stop.stop_requested()) return;
        awaitOnMain(stop, [this](Done finished) { drainPendingUploads(std::move(finished)); });
        if (stop.stop_requested()) return;
        engine->sync(SyncTrigger::reconnect, stop);
    });
}

void AppEnvironment::runPeriodicSync() {
    auto engine = syncEngine_;
    sessionWork_.start([engine](std::stop_token stop) { engine->sync(SyncTrigger::background, stop); });
}

void AppEnvironment::runRetrySync() {
    auto engine = syncEngine_;
    sessionWork_.start([engine](std::stop_token stop) { engine->sync(SyncTrigger::retryAfterFailure, stop); });
}

void AppEnvironment::runBackgroundActivity(std::function<void()> finished) {
    auto engine = syncEngine_;
    auto repositories = repositories_;
    auto client = apiClient_;
    sessionWork_.start([this, engine, repositories, client, finished](std::stop_token stop) {
        (void)replayQueuedActions(*repositories, *client, stop);
        if (!stop.stop_requested()) engine->sync(SyncTrigger::background, stop);
        postToMain(finished);
    });
}

}  // namespace brevanto
