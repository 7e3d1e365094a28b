// The signed-in session: sync now with the queue of server actions, the
// status relay, the reconnect trigger, sign-out and the organisation switch.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "APIClient/CurlHTTPTransport.hpp"
#include "App/OrgDocumentCache.hpp"
#include "EnvironmentFixture.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "support/InMemorySyncStore.hpp"

namespace brevanto {
namespace {

using testing::EnvironmentTest;
using testing::letTimePass;
using testing::StandInReply;
using testing::waitUntil;
using State = AppEnvironment::SessionState;
using Switch = AppEnvironment::OrgSwitchResult;

struct SessionTest : EnvironmentTest {
    // Signed in from a stored pair, with the launch sync done and the status
    // relay's work after it (replay, drain) finished.
    AppEnvironment& signedIn() {
        auto& env = make();
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        // The restored session's own lookups (its organisation's name among
        // them) have landed: a test that counts requests from here on counts
        // only what it asked for.
        EXPECT_TRUE(waitUntil([&] {
            return signedInAndSynced() && hooks->count("drain") >= 2 && !env.organizationName().empty();
        }));
        return env;
    }

    void answerMarkPaid(const std::string& invoiceId, std::function<StandInReply()> reply) {
        server.route("POST", "/api/native/v1/invoices/" + invoiceId + "/mark-paid",
                     [reply](const testing::RecordedRequest&) { return reply(); });
    }

    std::optional<std::string> orgOf(const std::optional<TokenPair>& pair) {
        if (!pair) return std::nullopt;
        const auto claims = testing::StandInServer::claimsOf(pair->accessToken);
        if (!claims) return std::nullopt;
        return (*claims)["org"].get<std::string>();
    }

    Switch switchTo(AppEnvironment& env, const std::string& organizationId) {
        Switch result = Switch::failed;
        EXPECT_TRUE(await([&](auto done) {
            env.switchOrganization(organizationId, [&, done](Switch r) {
                result = r;
                done();
            });
        }));
        return result;
    }

    // The organisation's uploaded fonts and a quote PDF with its entity tag,
    // as the font sync and the quote PDF sheet leave them.
    static constexpr const char* kCachedQuote = "0b5f3c1e-1111-4a6b-8c7d-000000000001";
    void seedCachedDocuments(AppEnvironment& env) {
        const auto support = env.locations().applicationSupport;
        const auto fonts = OrgDocumentCache::fontsFolder(support) / "org-1";
        const auto pdfs = OrgDocumentCache::proposalPdfFolder(support);
        std::filesystem::create_directories(fonts);
        std::filesystem::create_directories(pdfs);
        std::ofstream(fonts / "v1.ttf") << "font";
        std::ofstream(fonts / "variants.json") << "[]";
        std::ofstream(pdfs / (std::string(kCachedQuote) + ".pdf")) << "%PDF-1.7";
        preferences->setString(OrgDocumentCache::proposalPdfETagKey(kCachedQuote), "\"tag-1\"");
    }
    void expectCachedDocumentsGone(AppEnvironment& env) {
        const auto support = env.locations().applicationSupport;
        EXPECT_FALSE(std::filesystem::exists(OrgDocumentCache::fontsFolder(support)));
        EXPECT_FALSE(std::filesystem::exists(OrgDocumentCache::proposalPdfFolder(support)));
        EXPECT_EQ(preferences->string(OrgDocumentCache::proposalPdfETagKey(kCachedQuote)), std::nullopt);
        // The rest of the application's folder stays.
        EXPECT_TRUE(std::filesystem::exists(support / "brevanto.sqlite"));
    }

    void expectServicesRunning(AppEnvironment& env) {
        EXPECT_TRUE(env.hasStatusTask());
        EXPECT_TRUE(env.hasBadgeTask());
        EXPECT_TRUE(env.syncScheduler().isMonitoring());
        EXPECT_TRUE(env.syncScheduler().isPeriodicTimerActive());
        EXPECT_EQ(AppEnvironment::pushEnvironment(), &env);
    }
};

TEST_F(SessionTest, SyncNowReplaysAQueuedMarkPaidFirst) {
    auto& env = signedIn();
    repositories()->addMarkPaid("a1", "inv-1", R"({"paidAt":"2026-03-05"})", "2026-03-05T10:00:00.000Z");
    answerMarkPaid("inv-1", [] { return StandInReply::json(200, {{"id", "inv-1"}, {"status", "paid"}, {"totalCents", 12100}}); });
    server.clearRequests();

    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") >= 1; }));
    // The pass's own requests, in order; the role lookup that a pass may
    // start beside it is not part of the replay.
    std::vector<testing::RecordedRequest> pass;
    for (const auto& request : server.requests())
        if (request.path != "/api/native/v1/admin/sessions") pass.push_back(request);
    ASSERT_GE(pass.size(), 2u);
    EXPECT_EQ(pass[0].path, "/api/native/v1/invoices/inv-1/mark-paid");
    EXPECT_EQ(pass[0].json(), nlohmann::json({{"paidAt", "2026-03-05"}}));
    EXPECT_TRUE(repositories()->actions().empty());
}

// Every edit and every online action asks for a sync, so requests come in
// bursts; each replaces the one before it, and the last one still syncs: a
// change made on the server meanwhile arrives.
TEST_F(SessionTest, TheLastOfABurstOfSyncRequestsSyncs) {
    realRepositories = true;
    auto& env = make();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_TRUE(waitUntil([&] { return signedInAndSynced() && hooks->count("drain") >= 2; }));
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    server.putEntity("org-1", "customer", "cust-late",
                     {{"id", "cust-late"}, {"organizationId", "org-1"}, {"companyName", "Laat BV"},
                      {"createdAt", "2026-12-01T10:00:00.000Z"}, {"updatedAt", "2026-12-01T10:00:00.000Z"}});
    // Each asker hears that its request ended, replaced or not; the last hears it once its pass ran.
    int ended = 0;
    bool lastSawTheChange = false;
    for (int i = 0; i < 5; ++i) {
        env.syncNow([&, i] {
            ++ended;
            if (i != 4) return;
            const auto customers = env.customers();
            lastSawTheChange = customers && customers->fetchCustomer("cust-late").has_value();
        });
    }
    ASSERT_TRUE(waitUntil([&] { return ended == 5; }, std::chrono::seconds(20))) << ended << " of 5 heard back";
    EXPECT_TRUE(lastSawTheChange) << "no pass ran after the last request";
}

TEST_F(SessionTest, ReplayWorksThroughTheQueueInOrder) {
    auto& env = make();
    storeSignedInPair();
    const SyncAPIClient& client = *env.apiClient();

    // A goes through, B is rate limited (the rest waits), C is not sent.
    testing::InMemoryEnvironmentRepositories queue;
    queue.addMarkPaid("A", "inv-a", R"({"paidAt":"2026-01-01"})", "2026-01-01T00:00:00.000Z");
    queue.addMarkPaid("C", "inv-c", "{}", "2026-01-03T00:00:00.000Z");
    queue.addMarkPaid("B", "inv-b", "{}", "2026-01-02T00:00:00.000Z");
    answerMarkPaid("inv-a", [] { return StandInReply::json(200, {{"id", "inv-a"}, {"status", "paid"}, {"totalCents", 12100}}); });
    answerMarkPaid("inv-b", [] { return StandInReply::json(429, {{"error", "rustig"}}).withHeader("Retry-After", "30"); });
    answerMarkPaid("inv-c", [] { return StandInReply::json(200, {{"id", "inv-c"}, {"status", "paid"}, {"totalCents", 12100}}); });
    EXPECT_TRUE(AppEnvironment::replayQueuedActions(queue, client, {}));
    auto rows = queue.actions();
    ASSERT_EQ(rows.size(), 2u);
    const auto& b = rows[0].id == "B" ? rows[0] : rows[1];
    EXPECT_EQ(b.attempts, 1);
    EXPECT_TRUE(b.lastError);
    EXPECT_EQ(server.count("POST", "/api/native/v1/invoices/inv-c/mark-paid"), 0u);

    // A conflict drops the row for good; a payload without paidAt sends none.
    testing::InMemoryEnvironmentRepositories second;
    second.addMarkPaid("X", "inv-x", "not json", "2026-01-01T00:00:00.000Z");
    second.addMarkPaid("Y", "inv-y", R"({"note":"geen datum"})", "2026-01-02T00:00:00.000Z");
    answerMarkPaid("inv-x", [] { return StandInReply::json(409, {{"error", "Al betaald."}}); });
    answerMarkPaid("inv-y", [] { return StandInReply::json(200, {{"id", "inv-y"}, {"status", "paid"}, {"totalCents", 12100}}); });
    EXPECT_TRUE(AppEnvironment::replayQueuedActions(second, client, {}));
    EXPECT_TRUE(second.actions().empty());
    EXPECT_EQ(server.requests("POST", "/api/native/v1/invoices/inv-y/mark-paid").at(0).json(), nlohmann::json::object());

    testing::InMemoryEnvironmentRepositories empty;
    EXPECT_FALSE(AppEnvironment::replayQueuedActions(empty, client, {}));
    testing::InMemoryEnvironmentRepositories unreadable;
    unreadable.failRead = true;
    EXPECT_FALSE(AppEnvironment::replayQueuedActions(unreadable, client, {}));
}

TEST_F(SessionTest, WithTheRealRepositoriesStartUpAndReplayReachTheDatabase) {
    realRepositories = true;
    auto& env = make();
    const auto uploads = *env.pendingUploads();
    ASSERT_TRUE(uploads.enqueue("bon.pdf", "application/pdf", "upload", "PendingUploads/u1_bon.pdf", "key-1"));
    ASSERT_TRUE(uploads.claimNext());  // left "bezig" by an interrupted run
    ASSERT_TRUE(env.actionQueue()->enqueueMarkPaid("inv-1", "2026-03-05"));
    answerMarkPaid("inv-1", [] { return StandInReply::json(200, {{"id", "inv-1"}, {"status", "paid"}, {"totalCents", 12100}}); });
    storeSignedInPair();

    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    const auto open = uploads.openUploads();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].status, PendingUploadRecord::Status::wachtend);
    // The relay's work after the launch pass: the time recorded, the queue replayed.
    ASSERT_TRUE(waitUntil([&] {
        return env.dashboard()->fetchSummary().lastSuccessfulSyncAt.has_value() && env.actionQueue()->allActions().empty();
    }));
    EXPECT_EQ(server.requests("POST", "/api/native/v1/invoices/inv-1/mark-paid").at(0).json(),
              nlohmann::json({{"paidAt", "2026-03-05"}}));
}

TEST_F(SessionTest, DisplayedStatusFollowsTheEngine) {
    auto& env = signedIn();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().as<SyncDisplayStatus::Synced>() &&
                                       env.syncStatus().as<SyncDisplayStatus::Synced>()->lastSyncedAt; }));
    EXPECT_TRUE(env.syncStatus().title().starts_with("Gesynchroniseerd om "));
    // The work after a successful pass: time recorded, queue replayed, uploads drained.
    ASSERT_TRUE(waitUntil([&] { return repositories()->lastSync().has_value() && hooks->count("drain") >= 2; }));
    EXPECT_TRUE(repositories()->called("allActions"));

    server.enqueue("GET", "/api/sync/pull", StandInReply::json(500, {{"error", "kapot"}}));
    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::failed; }));
    EXPECT_EQ(env.syncStatus().title(), "Synchronisatie mislukt");

    server.stop();
    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::offline; }));
    EXPECT_EQ(env.syncStatus().title(), "Offline");
}

TEST_F(SessionTest, AfterAServerOutageWaitingChangesAreRetriedSoonNotAtTheTimer) {
    realRepositories = true;
    auto& env = make();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().title().starts_with("Gesynchroniseerd om"); }));

    server.stop();
    CustomerRepository customers(env.syncStore()->database());
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Na de storing BV";
    const auto created = customers.createCustomer(customer);
    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::offline; }));
    // The push the write asked for by itself has failed too by now.
    letTimePass(AppEnvironment::kPushAfterWrite + std::chrono::milliseconds(800));
    ASSERT_EQ(env.syncStatus().kind(), SyncDisplayStatus::Case::offline);

    // The server is back on the same address; the path monitor saw nothing.
    server.restart();
    ASSERT_TRUE(waitUntil([&] { return server.entity("org-1", "customer", created.id).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return env.syncStore()->pendingChangeCount() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return env.syncStatus().title().starts_with("Gesynchroniseerd om"); }));
}

// The session follows its sync status, outbox and unread count by deliveries:
// once a pass has ended, no job of the session waits on a pool thread, and
// the counts still arrive.
TEST_F(SessionTest, AQuietSessionHoldsNoPoolThread) {
    auto& env = signedIn();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    EXPECT_TRUE(waitUntil([&] { return env.sessionWork().runningCount() == 0; }))
        << env.sessionWork().runningCount() << " jobs still held";
    repositories()->unread->send(4);
    EXPECT_TRUE(waitUntil([&] { return hooks->count("badge 4") == 1; }));
    env.syncNow();
    EXPECT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    EXPECT_TRUE(waitUntil([&] { return env.sessionWork().runningCount() == 0; }));
}

TEST_F(SessionTest, BadgeFollowsTheUnreadCount) {
    auto& env = signedIn();
    repositories()->unread->send(3);
    repositories()->unread->send(0);
    ASSERT_TRUE(waitUntil([&] { return hooks->count("badge 3") == 1 && hooks->count("badge 0") == 1; }));
    (void)env;
}

TEST_F(SessionTest, ReconnectAfterADisconnectSyncsButTheFirstReportDoesNot) {
    auto& env = signedIn();
    server.clearRequests();
    const auto drains = hooks->count("drain");

    network.report(true);
    letTimePass(std::chrono::milliseconds(300));
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), 0u);

    network.report(false);
    network.report(true);
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") >= 1; }));
    EXPECT_GT(hooks->count("drain"), drains);  // drained before the sync
    (void)env;
}

TEST_F(SessionTest, SignOutRenewsTheDeviceAndLeavesAFreshEmptyDatabase) {
    // The role is learnt, so that the end of a pass asks for it no more.
    server.route("GET", "/api/native/v1/admin/sessions", [](const testing::RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", false}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
    const std::string oldDevice = env.deviceId();
    ASSERT_TRUE(env.syncStore()->currentCursor());
    (void)env.pendingUploadStore().save("bon", "x_bon.pdf");
    seedCachedDocuments(env);
    const std::filesystem::path pending = folder.path() / "Brevanto" / "Container" / "PendingUploads";
    ASSERT_TRUE(std::filesystem::exists(pending));
    const auto oldWriter = env.database()->writer().get();
    // What the session asked before the sign-out has been answered: the
    // role lookup that the end of a pass starts while the role is unknown
    // (it may not have reached the server yet when the pass shows synced)
    // has landed, and no pass or request is under way. From here on the
    // server hears nothing.
    ASSERT_TRUE(waitUntil([&] {
        return env.isOrgRoleKnown() && !env.syncEngine()->isSyncing() && curlExchangeLocalPorts().empty();
    }));
    server.clearRequests();

    ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_NE(env.deviceId(), oldDevice);
    EXPECT_EQ(preferences->string(PreferenceKeys::deviceId), env.deviceId());
    EXPECT_EQ(env.apiClient()->deviceId(), env.deviceId());
    EXPECT_EQ(env.syncEngine()->deviceId(), env.deviceId());
    EXPECT_EQ(tokenStore->load(), std::nullopt);
    EXPECT_NE(env.database()->writer().get(), oldWriter);
    EXPECT_EQ(env.syncStore()->currentCursor(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Brevanto" / "brevanto.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(pending));
    expectCachedDocumentsGone(env);
    EXPECT_EQ(env.syncStatus(), SyncDisplayStatus::synced());
    EXPECT_FALSE(env.hasStatusTask());
    EXPECT_FALSE(env.syncScheduler().isMonitoring());
    EXPECT_EQ(AppEnvironment::pushEnvironment(), nullptr);
    EXPECT_EQ(hooks->count("badge 0"), 1u);
    std::string heard;
    for (const auto& request : server.requests()) heard += " " + request.method + " " + request.path;
    EXPECT_TRUE(heard.empty()) << "the server heard:" << heard;

    // The next web sign-in carries the new identifier.
    browser.mode = testing::ScriptedBrowser::Mode::stayOpen;
    env.signIn();
    ASSERT_TRUE(waitUntil([&] { return browser.openedCount() == 1; }));
    EXPECT_NE(browser.lastPage().find("device_id=" + env.deviceId()), std::string::npos);
    HandoffAuthenticator::cancelActiveSession();
}

// A sign-out asked for while one runs (the server refusing the renewal of
// the ending session's token, say) ends with it; a second one would renew
// the device and wipe the database again under the next sign-in.
TEST_F(SessionTest, ASignOutAskedWhileOneRunsEndsWithIt) {
    auto& env = signedIn();
    const std::string before = env.deviceId();
    std::vector<std::string> deviceAtEnd;
    env.signOut([&] { deviceAtEnd.push_back(env.deviceId()); });
    env.signOut([&] { deviceAtEnd.push_back(env.deviceId()); });
    ASSERT_TRUE(waitUntil([&] { return deviceAtEnd.size() == 2; }));
    EXPECT_NE(deviceAtEnd[0], before);
    EXPECT_EQ(deviceAtEnd[1], deviceAtEnd[0]);
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);

    ASSERT_TRUE(await([&](auto done) { env.signIn(done); }));
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedIn);
    EXPECT_EQ(env.deviceId(), deviceAtEnd[0]);
    EXPECT_FALSE(env.foreignDatabase().has_value());
}

// The network as the client meets it, where the answer of a renewal that has
// arrived can be held before the client takes it in.
class RenewalAnswers final : public HTTPTransport {
public:
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
        HTTPResponse response = network_.send(request, stop);
        if (request.url.ends_with(kRefresh)) {
            std::unique_lock lock(mutex_);
            if (holding_) {
                arrived_ = true;
                released_.wait(lock, [this] { return !holding_; });
            }
        }
        return response;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    bool arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    static constexpr const char* kRefresh = "/api/auth/native/refresh";

private:
    CurlHTTPTransport network_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    bool arrived_ = false;
};

// A renewal still under way when the session signs out, answered only once
// the sign-out has ended: held by the server, or arrived and not yet taken
// in. The role lookup that waited on it is not sent again, and the renewed
// pair is not stored (where it would be the next session's).
struct ARenewalAnsweredAfterTheSignOut : SessionTest, ::testing::WithParamInterface<bool> {};

TEST_P(ARenewalAnsweredAfterTheSignOut, SendsNothingMoreAndStoresNoPair) {
    const bool heldByTheServer = GetParam();
    const auto answers = std::make_shared<RenewalAnswers>();
    networkSession = [answers] { return answers; };
    server.route("GET", "/api/native/v1/admin/sessions", [](const testing::RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", true}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
    // Known, the role is asked for no more by itself.
    ASSERT_TRUE(waitUntil([&] { return env.isOrgRoleKnown(); }));
    if (heldByTheServer) server.hold("POST", RenewalAnswers::kRefresh);
    else answers->hold();
    // A role lookup meets an access token the server no longer takes.
    server.enqueue("GET", "/api/native/v1/admin/sessions", StandInReply::json(401, {{"error", "Sessie verlopen."}}));
    bool lookedUp = false;
    env.refreshAdminStatus([&] { lookedUp = true; });
    ASSERT_TRUE(heldByTheServer ? server.waitForRequests("POST", RenewalAnswers::kRefresh, 1)
                                : waitUntil([&] { return answers->arrived(); }));
    const std::shared_ptr<SyncAPIClient> ended = env.apiClient();
    server.clearRequests();

    ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
    ASSERT_EQ(tokenStore->load(), std::nullopt);
    if (heldByTheServer) server.release("POST", RenewalAnswers::kRefresh);
    else answers->release();
    // The moment after which the pair would have been stored and the lookup
    // sent again: the renewal, and the lookup that waited on it, have ended.
    ASSERT_TRUE(waitUntil([&] { return lookedUp && !ended->refreshCoordinator()->isRefreshing(); }));
    EXPECT_EQ(tokenStore->load(), std::nullopt) << "the ended session's renewed pair was stored";
    for (const auto& request : server.requests())
        ADD_FAILURE() << request.method << " " << request.path << " went out after the sign-out";
}

INSTANTIATE_TEST_SUITE_P(SessionTest, ARenewalAnsweredAfterTheSignOut, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& held) {
                             return held.param ? "heldByTheServer" : "arrivedAndNotYetTakenIn";
                         });

TEST_F(SessionTest, TheRoleIsLearntWhenASessionStartsAndForgottenAtSignOut) {
    bool admin = true;
    server.route("GET", "/api/native/v1/admin/sessions", [&admin](const testing::RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", admin}, {"sessions", nlohmann::json::array()}});
    });
    // A restored session asks at start-up, without the sessions pane.
    auto& env = signedIn();
    EXPECT_TRUE(waitUntil([&] { return env.isOrgAdmin(); }));

    // Gone with the session at once, before the sign-out has finished.
    bool signedOut = false;
    env.signOut([&] { signedOut = true; });
    EXPECT_FALSE(env.isOrgAdmin());
    ASSERT_TRUE(waitUntil([&] { return signedOut; }));
    EXPECT_FALSE(env.isOrgAdmin());

    // A new sign-in asks again, and learns this user's role.
    server.clearRequests();
    admin = false;
    ASSERT_TRUE(await([&](auto done) { env.signIn(done); }));
    ASSERT_TRUE(waitUntil([&] { return env.isOrgRoleKnown(); }));
    EXPECT_FALSE(env.isOrgAdmin());
    ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
    admin = true;
    ASSERT_TRUE(await([&](auto done) { env.signIn(done); }));
    EXPECT_TRUE(waitUntil([&] { return env.isOrgAdmin(); }));

    // An answer that arrives after the sign-out is not the next user's role.
    server.hold("GET", "/api/native/v1/admin/sessions");
    bool answered = false;
    env.refreshAdminStatus([&] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/native/v1/admin/sessions") >= 3; }));
    bool finished = false;
    env.signOut([&] { finished = true; });
    server.release("GET", "/api/native/v1/admin/sessions");
    // Read once the lookup has been handled: from then on its answer would have shown.
    ASSERT_TRUE(waitUntil([&] { return finished && answered; }));
    EXPECT_FALSE(env.isOrgAdmin());
}

// A role lookup that fails at start (one 503) leaves the role unknown, not
// refused, and the next pass that reaches the server asks again.
TEST_F(SessionTest, ARoleThatCouldNotBeLearntIsAskedForWhenTheServerIsBack) {
    bool down = true;
    server.route("GET", "/api/native/v1/admin/sessions", [&down](const testing::RecordedRequest&) {
        if (down) return StandInReply::json(503, {{"error", "onderhoud"}});
        return StandInReply::json(200, {{"isAdmin", true}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
    // The failed lookup has been handled once a second one was asked.
    ASSERT_TRUE(awaitRoleLookups(2));
    EXPECT_FALSE(env.isOrgRoleKnown());
    EXPECT_FALSE(env.isOrgAdmin());
    // The server is back: a pass after the failed lookup was handled asks again.
    down = false;
    ASSERT_TRUE(passUntil([&] { return env.isOrgRoleKnown(); }));
    EXPECT_TRUE(env.isOrgAdmin());
    // A known role is not asked for at every pass.
    const int asked = server.count("GET", "/api/native/v1/admin/sessions");
    ASSERT_TRUE(await([&](auto done) { env.syncNow(done); }));
    letTimePass();
    EXPECT_EQ(server.count("GET", "/api/native/v1/admin/sessions"), asked);
    // Signing out forgets it: unknown again, not refused.
    ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
    EXPECT_FALSE(env.isOrgRoleKnown());
}

TEST_F(SessionTest, PairLeftInARefusingKeychainIsRefusedAtTheNextStart) {
    tokenStore = std::make_shared<testing::StubbornTokenStore>(std::nullopt);
    auto& env = signedIn();
    const std::string oldDevice = env.deviceId();
    ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
    EXPECT_NE(env.deviceId(), oldDevice);
    ASSERT_TRUE(tokenStore->load());  // still there

    environment.reset();
    instance.reset();
    auto& next = make();
    ASSERT_TRUE(await([&](auto done) { next.bootstrap(done); }));
    EXPECT_EQ(next.sessionState(), State::signedOut);
}

TEST_F(SessionTest, SwitchRefusedByTheServerKeepsEverythingAndRestartsTheServices) {
    auto& env = signedIn();
    const auto pair = tokenStore->load();
    const auto writer = env.database()->writer().get();
    const auto generation = env.orgSwitchGeneration();
    EXPECT_EQ(switchTo(env, "org-elsewhere"), Switch::notMember);
    EXPECT_EQ(tokenStore->load(), pair);
    EXPECT_EQ(env.database()->writer().get(), writer);
    EXPECT_TRUE(env.syncStore()->currentCursor());
    EXPECT_EQ(env.orgSwitchGeneration(), generation);
    EXPECT_EQ(env.sessionState(), State::signedIn);
    expectServicesRunning(env);
}

TEST_F(SessionTest, SwitchWithoutAConnectionReportsOffline) {
    auto& env = signedIn();
    server.stop();
    EXPECT_EQ(switchTo(env, "org-2"), Switch::offline);
    EXPECT_EQ(env.sessionState(), State::signedIn);
    expectServicesRunning(env);
}

TEST_F(SessionTest, SwitchRebuildsTheDatabaseAndSyncsTheNewOrganisation) {
    server.addOrganization({"org-2", "Tweede", "admin", std::nullopt});
    server.route("GET", "/api/native/v1/admin/sessions", [](const testing::RecordedRequest&) {
        return StandInReply::json(200, {{"isAdmin", true}, {"sessions", nlohmann::json::array()}});
    });
    auto& env = signedIn();
    const auto writer = env.database()->writer().get();
    const auto generation = env.orgSwitchGeneration();
    (void)env.pendingUploadStore().save("bon", "x_bon.pdf");
    seedCachedDocuments(env);
    const std::size_t pulls = server.count("GET", "/api/sync/pull");

    EXPECT_EQ(switchTo(env, "org-2"), Switch::switched);
    EXPECT_EQ(orgOf(tokenStore->load()), "org-2");
    EXPECT_NE(env.database()->writer().get(), writer);
    EXPECT_NE(env.orgSwitchGeneration(), generation);
    EXPECT_TRUE(env.isOrgAdmin());
    EXPECT_GT(server.count("GET", "/api/sync/pull"), pulls);
    // The first pull of the new database: from the start, as the new organisation.
    const auto lastPull = server.requests("GET", "/api/sync/pull").back();
    EXPECT_FALSE(lastPull.query().value_or("").find("cursor=") != std::string::npos);
    EXPECT_EQ(orgOf(TokenPair{lastPull.header("Authorization").value_or("").substr(7), "", 0}), "org-2");
    EXPECT_TRUE(env.syncStore()->currentCursor());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Brevanto" / "Container" / "PendingUploads"));
    expectCachedDocumentsGone(env);
    EXPECT_EQ(env.sessionState(), State::signedIn);
    expectServicesRunning(env);
}

TEST_F(SessionTest, SwitchEndsTheOldSessionsPassBeforeItSwitches) {
    server.addOrganization({"org-2", "Tweede", "owner", std::nullopt});
    auto& env = signedIn();
    env.syncStore()->enqueue(testing::makePushChange(SyncEntityType::customer, "c-old", "k-old", SyncOperation::create));
    server.hold("POST", "/api/sync/push");
    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", "/api/sync/push") >= 1; }));

    Switch result = Switch::failed;
    bool finished = false;
    env.switchOrganization("org-2", [&](Switch r) {
        result = r;
        finished = true;
    });
    // The old pass is cancelled and awaited while its push still hangs.
    EXPECT_TRUE(waitUntil([&] { return server.count("POST", "/api/auth/native/switch-org") >= 1; }));
    server.release("POST", "/api/sync/push");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(result, Switch::switched);
    letTimePass();
    // Nothing of the old outbox reached the new organisation.
    EXPECT_EQ(server.entity("org-2", "customer", "c-old"), std::nullopt);
    for (const auto& push : server.requests("POST", "/api/sync/push")) {
        const auto bearer = push.header("Authorization").value_or("");
        const auto claims = testing::StandInServer::claimsOf(bearer.substr(std::string("Bearer ").size()));
        if (claims && (*claims)["org"] == "org-2") {
            EXPECT_EQ(push.body.find("c-old"), std::string::npos);
        }
    }
}

TEST_F(SessionTest, OrganisationSessionsAndAdminStatus) {
    auto& env = signedIn();
    // The start-up ask (which the server fails: no route) has had its answer
    // before the queued ones below.
    ASSERT_TRUE(awaitRoleLookups(2));
    const nlohmann::json session{{"kind", "native"}, {"id", "s1"}, {"userId", "u1"}, {"userName", "Anna"},
                                 {"userEmail", "anna@example.nl"}, {"lastSeenAt", "2026-03-05T10:00:00.000Z"},
                                 {"createdAt", "2026-03-01T10:00:00.000Z"}};
    nlohmann::json second = session;
    second["id"] = "s0";
    server.enqueue("GET", "/api/native/v1/admin/sessions",
                   StandInReply::json(200, {{"isAdmin", true}, {"sessions", {session, second}}}));
    std::vector<OrgSession> sessions;
    ASSERT_TRUE(await([&](auto done) {
        env.loadOrgSessions([&, done](std::vector<OrgSession> list, std::exception_ptr) {
            sessions = std::move(list);
            done();
        });
    }));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].id, "s1");
    EXPECT_EQ(sessions[1].id, "s0");
    EXPECT_TRUE(env.isOrgAdmin());

    server.enqueue("GET", "/api/native/v1/admin/sessions", StandInReply::json(500, {{"error", "kapot"}}));
    std::exception_ptr failure;
    ASSERT_TRUE(await([&](auto done) {
        env.loadOrgSessions([&, done](std::vector<OrgSession>, std::exception_ptr f) {
            failure = f;
            done();
        });
    }));
    EXPECT_TRUE(failure);
    server.enqueue("GET", "/api/native/v1/admin/sessions", StandInReply::json(500, {{"error", "kapot"}}));
    ASSERT_TRUE(await([&](auto done) { env.refreshAdminStatus(done); }));
    EXPECT_TRUE(env.isOrgAdmin());
}

}  // namespace
}  // namespace brevanto
