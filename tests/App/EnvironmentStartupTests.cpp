// Construction and start-up of the environment: device identifier, device
// claim, database opening, and the restore of a stored session.
#include <gtest/gtest.h>

#include <QByteArray>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "EnvironmentFixture.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Support/Calendar.hpp"

namespace brevanto {
namespace {

using testing::EnvironmentTest;
using State = AppEnvironment::SessionState;

std::string base64URL(const std::string& bytes) {
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string tokenWithPayload(const std::string& payload) {
    return base64URL(R"({"alg":"HS256"})") + "." + base64URL(payload) + ".c2lnbmF0dXJl";
}

TEST_F(EnvironmentTest, DeviceIdentifierIsMadeOnceAndKept) {
    auto& first = make();
    const std::string id = first.deviceId();
    EXPECT_TRUE(isUUID(id));
    EXPECT_EQ(id, QString::fromStdString(id).toLower().toStdString());
    EXPECT_EQ(preferences->string(PreferenceKeys::deviceId), id);
    environment.reset();
    instance.reset();
    EXPECT_EQ(make().deviceId(), id);

    InMemoryPreferences odd;
    odd.setString(PreferenceKeys::deviceId, "Kept-As-Is");
    EXPECT_EQ(AppEnvironment::loadOrCreateDeviceId(odd), "Kept-As-Is");
    EXPECT_NE(AppEnvironment::renewDeviceId(odd), "Kept-As-Is");
}

TEST(DeviceIdClaim, ReadsOnlyATextClaimOfAThreePartToken) {
    struct Case {
        std::string token;
        std::optional<std::string> claim;
    };
    // A payload whose encoding needs the URL alphabet ("-" or "_") and padding.
    std::string urlAlphabet;
    for (std::string filler; urlAlphabet.empty() && filler.size() < 32; filler += " ") {
        const std::string token = tokenWithPayload(R"({"did":"d1","x":")" + filler + R"(~~~~~~~?"})");
        const std::string middle = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
        if (middle.find_first_of("-_") != std::string::npos && middle.size() % 4 != 0) urlAlphabet = token;
    }
    ASSERT_FALSE(urlAlphabet.empty());
    const std::vector<Case> cases{
        {tokenWithPayload(R"({"did":"dev-1"})"), "dev-1"},
        {urlAlphabet, "d1"},
        {tokenWithPayload(R"({"did":"ab"})").replace(0, 0, "."), "ab"},  // empty pieces are dropped
        {base64URL(R"({"did":"dev-1"})") + ".sig", std::nullopt},           // two pieces
        {"a." + std::string("!!!!") + ".c", std::nullopt},                 // not Base64
        {tokenWithPayload(R"(["did"])"), std::nullopt},                    // not an object
        {tokenWithPayload(R"({"did":42})"), std::nullopt},                 // not a text
        {tokenWithPayload("not json"), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AppEnvironment::deviceIdClaim(c.token), c.claim) << c.token;
}

TEST(DayString, IsTheDayInAmsterdam) {
    // 23:30 UTC on 5 March is already 6 March in Amsterdam (still the 5th in New York).
    EXPECT_EQ(dayString(*parseMoment("2026-03-05T23:30:00.000Z")), "2026-03-06");
    EXPECT_EQ(dayString(*parseMoment("2026-03-05T12:00:00.000Z")), "2026-03-05");
}

TEST_F(EnvironmentTest, FreshStartStaysSignedOutAndStartsNothing) {
    auto& env = make();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Brevanto" / "brevanto.sqlite"));
    EXPECT_FALSE(env.databaseNotice());
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_FALSE(env.hasStatusTask());
    EXPECT_FALSE(env.syncScheduler().isMonitoring());
    EXPECT_EQ(AppEnvironment::pushEnvironment(), nullptr);
    EXPECT_TRUE(hooks->events().empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(env.syncStatus(), SyncDisplayStatus::synced());

    // Writing the value a field already holds notifies nobody.
    int changes = 0;
    QObject::connect(&env, &AppEnvironment::sessionStateChanged, [&] { ++changes; });
    env.setSessionState(State::signedOut);
    EXPECT_EQ(changes, 0);
    env.setSessionState(State::onboarding);
    env.setSessionState(State::onboarding);
    EXPECT_EQ(changes, 1);
}

TEST_F(EnvironmentTest, PairOfAnotherDeviceIsClearedWithoutSyncing) {
    auto& env = make();
    tokenStore->save(testing::tokenPairOf(server.issueTokens("org-1", "another-device")));
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(tokenStore->load(), std::nullopt);
    EXPECT_FALSE(env.hasStatusTask());
    EXPECT_TRUE(hooks->events().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EnvironmentTest, StoredPairRestoresTheSessionInOrder) {
    auto& env = make();
    storeSignedInPair();
    std::size_t pullsAtDrain = 0;
    std::size_t pullsAtImport = 99;
    hooks->observer = [&](const std::string& event) {
        if (event == "import") pullsAtImport = server.count("GET", "/api/sync/pull");
        if (event == "drain" && pullsAtDrain == 0) pullsAtDrain = server.count("GET", "/api/sync/pull");
    };
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    EXPECT_EQ(env.sessionState(), State::signedIn);
    const auto events = hooks->events();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
              (std::vector<std::string>{"lock(signedIn)", "delegate", "push", "import", "drain"}));
    EXPECT_EQ(pullsAtImport, 0u);  // import first, then the launch sync, then the drain
    EXPECT_GE(pullsAtDrain, 1u);
    EXPECT_EQ(repositories()->calls().front(), "resetInProgressUploads");
    EXPECT_TRUE(env.hasStatusTask());
    EXPECT_TRUE(env.hasBadgeTask());
    EXPECT_TRUE(env.syncScheduler().isMonitoring());
    EXPECT_TRUE(env.syncScheduler().isPeriodicTimerActive());
    EXPECT_EQ(AppEnvironment::pushEnvironment(), &env);
}

TEST_F(EnvironmentTest, UnreadableClaimAndFailedUploadResetDoNotStopTheRestore) {
    auto& env = make();
    // The access token has no readable claim; its refresh token is one the
    // server knows, so the launch sync renews the pair instead of ending the session.
    const auto issued = server.issueTokens("org-1", env.deviceId());
    tokenStore->save(TokenPair{"opaque-token", issued.refreshToken, 3600});
    repositories()->failReset = true;
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    EXPECT_EQ(env.sessionState(), State::signedIn);
    // The restore's drain; the renewed launch sync may add its own.
    EXPECT_GE(hooks->count("drain"), 1u);
}

TEST_F(EnvironmentTest, DatabaseThatCannotBeOpenedFallsBackVisibly) {
    // A damaged file is set aside and replaced by a fresh one.
    std::filesystem::create_directories(folder.path() / "Brevanto");
    std::ofstream(folder.path() / "Brevanto" / "brevanto.sqlite") << std::string(8192, 'x');
    auto& env = make();
    EXPECT_FALSE(env.databaseState().inMemory);
    ASSERT_TRUE(env.databaseState().setAsidePath);
    EXPECT_TRUE(std::filesystem::exists(*env.databaseState().setAsidePath));
    EXPECT_EQ(env.syncStore()->currentCursor(), std::nullopt);
    environment.reset();
    instance.reset();

    // A path that can never be a database: the session runs in memory, and says so.

    std::filesystem::remove_all(folder.path() / "Brevanto");
    std::filesystem::create_directories(folder.path() / "Brevanto" / "brevanto.sqlite");
    auto& inMemory = make();
    EXPECT_TRUE(inMemory.databaseState().inMemory);
    EXPECT_TRUE(inMemory.databaseState().failure);
    ASSERT_TRUE(inMemory.databaseNotice());
    EXPECT_TRUE(inMemory.databaseNotice()->lasting);
    EXPECT_EQ(inMemory.databaseNotice()->message.rfind(std::string(AppEnvironment::kDatabaseFallbackMessage), 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Brevanto" / "brevanto.sqlite"));
}

TEST_F(EnvironmentTest, DatabaseOpenedOnAWorkerDuringTheStartIsTheOneTaken) {
    // The program opens the file on a worker while the application is made;
    // the environment takes that opening (a damaged file set aside, said so)
    // and opens nothing itself. A failure of the worker reaches the caller.
    std::filesystem::create_directories(folder.path() / "Brevanto");
    std::ofstream(folder.path() / "Brevanto" / "brevanto.sqlite") << std::string(8192, 'x');
    const AppLocations locations = AppLocations::under(folder.path());
    std::promise<DatabaseOpening> opening;
    std::thread worker([&] { opening.set_value(AppEnvironment::openDatabase(locations)); });
    worker.join();
    auto d = dependencies();
    d.databaseOpening = opening.get_future();
    environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(d));
    // Opened once: opening the file again here would have found the fresh
    // file the worker made, with nothing set aside.
    ASSERT_TRUE(environment->databaseState().setAsidePath);
    EXPECT_TRUE(std::filesystem::exists(*environment->databaseState().setAsidePath));
    EXPECT_FALSE(environment->databaseState().inMemory);
    EXPECT_EQ(environment->syncStore()->currentCursor(), std::nullopt);
    environment.reset();

    std::promise<DatabaseOpening> failed;
    failed.set_exception(std::make_exception_ptr(std::runtime_error("no disk")));
    auto again = dependencies();
    again.databaseOpening = failed.get_future();
    EXPECT_THROW(AppEnvironment(server.baseURL(), std::move(again)), std::runtime_error);
}

TEST_F(EnvironmentTest, AnOpeningStillUnderWayIsNotWaitedForAndTheRestoreFollowsIt) {
    // The start's opening lands only after the environment is made (were the
    // constructor to wait for it, after five seconds all the same): the
    // environment is made without it, and the stored session is restored once
    // the file is open.
    const AppLocations locations = AppLocations::under(folder.path());
    std::promise<DatabaseOpening> opening;
    std::promise<void> made;
    std::thread worker([&, madeFuture = made.get_future()] {
        madeFuture.wait_for(std::chrono::seconds(5));
        opening.set_value(AppEnvironment::openDatabase(locations));
    });
    auto d = dependencies();
    d.databaseOpening = opening.get_future();
    environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(d));
    const bool waiting = environment->databaseState().waiting;
    const bool withoutDatabase = !environment->database();
    storeSignedInPair();
    bool restored = false;
    environment->bootstrap([&] { restored = true; });
    const State beforeOpening = environment->sessionState();
    made.set_value();
    worker.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(withoutDatabase);
    EXPECT_EQ(beforeOpening, State::signedOut) << "the session began before its file was open";
    ASSERT_TRUE(waitUntil([&] { return restored; }));
    EXPECT_EQ(environment->sessionState(), State::signedIn);
    ASSERT_TRUE(environment->database());
    EXPECT_FALSE(environment->databaseState().waiting);
    EXPECT_FALSE(environment->databaseNotice());
}

}  // namespace
}  // namespace brevanto
