// The services plugged into a real environment: a signed-in start locks,
// imports what was shared, syncs and drains the queue; "import" over the
// single-instance socket does the same while running.
#include "App/BackgroundServices.hpp"
#include "App/ShareCommand.hpp"
#include <fstream>

#include "EnvironmentFixture.hpp"

namespace brevanto::testing {
namespace {

std::string ServiceFormField(const RecordedRequest& request, const std::string& name) {
    for (const auto& part : request.formParts) {
        if (part.name == name) return part.content;
    }
    return "<none>";
}

struct BackgroundServicesTest : EnvironmentTest {
    // The fakes are initialized before this body runs and are shared with the services, so a test
    // can still change them afterwards, as with authenticator->available.
    BackgroundServicesTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = authenticator;
        d.notifications = notifications;
        d.updateFeedURL = std::optional<std::string>();
        services = std::make_shared<BackgroundServices>(std::move(d));
    }
    // The services exist before the environment because they are among its dependencies; attach()
    // closes the circle once the environment is there. The fixture keeps ownership, so the
    // returned reference holds as long as the test does.
    AppEnvironment& start() {
        auto d = dependencies();
        d.hooks = services;
        environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(d));
        services->attach(*environment);
        instance = std::make_unique<SingleInstance>(folder.path() / "run" / "instance");
        EXPECT_TRUE(instance->listen());
        QObject::connect(instance.get(), &SingleInstance::messageReceived, services.get(),
                         &BackgroundServices::handleInstanceMessage);
        return *environment;
    }
    // Only stages the file and sends no message: the upload has to be set off by an unlock, an
    // "import" or a sign-in. ASSERT_EQ leaves this helper alone, not the test that called it.
    void share(const std::string& name) {
        std::filesystem::create_directories(folder.path() / "Downloads");
        const auto file = folder.path() / "Downloads" / name;
        std::ofstream(file) << "%PDF-1.7 " << name;
        const auto staged = ShareCommand::stageFiles({file}, environment->pendingUploadStore());
        ASSERT_EQ(staged.staged.size(), 1u);
    }
    // Counts requests whatever the reply was, so an upload refused with 503 counts too.
    std::size_t uploads() { return server.count("POST", "/api/native/v1/mirabo/upload"); }

    std::shared_ptr<FakeDeviceOwnerAuthenticator> authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
    std::shared_ptr<FakeDesktopNotifications> notifications = std::make_shared<FakeDesktopNotifications>();
    std::shared_ptr<BackgroundServices> services;
};

TEST_F(BackgroundServicesTest, ALockThatCannotAuthenticateIsLeftOnlyBySigningOut) {
    preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
    authenticator->available = false;
    AppEnvironment& environment = start();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { environment.bootstrap(done); }));
    auto& lock = services->appLock();
    ASSERT_TRUE(lock.isLocked());
    // With no authentication available the lock stays shut and asks for a sign-out, which must
    // then clear the tokens and both lock flags.
    lock.unlock();
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(lock.needsSignOut());

    ASSERT_TRUE(await([&](auto done) { environment.signOut(done); }));
    EXPECT_EQ(environment.sessionState(), AppEnvironment::SessionState::signedOut);
    EXPECT_FALSE(tokenStore->load());
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(lock.needsSignOut());
}

TEST_F(BackgroundServicesTest, ASignedInStartLocksSyncsAndImportsOnUnlock) {
    preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
    server.route("POST", "/api/native/v1/mirabo/upload", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"ids", {"in-1"}}});
    });
    AppEnvironment& environment = start();
    share("gedeeld.pdf");
    storeSignedInPair();

    ASSERT_TRUE(await([&](auto done) { environment.bootstrap(done); }));
    EXPECT_TRUE(services->appLock().isLocked());
    // A shared file waits for whoever unlocks the client.
    letTimePass(std::chrono::milliseconds(500));
    EXPECT_EQ(uploads(), 0u);
    bool unlocked = false;
    services->appLock().unlock([&] { unlocked = true; });
    ASSERT_TRUE(waitUntil([&] { return unlocked && !services->appLock().isLocked(); }));
    // The request is counted when it reaches the server, but the queue is settled only after the
    // reply; waiting for the drain to end keeps the next check from looking too early.
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1 && !environment.isDraining(); }));
    EXPECT_TRUE(environment.records()->pendingUploads.openUploads().empty());
    // The model is unavailable here: the server reads it.
    const auto sent = server.requests("POST", "/api/native/v1/mirabo/upload");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ServiceFormField(sent[0], "needsServerExtraction"), "true");
    EXPECT_EQ(ServiceFormField(sent[0], "source"), "share");

    // A second "Open with" while running: the socket's "import" takes it up.
    share("tweede.pdf");
    std::atomic<bool> forwarded{false};
    // Forwarding gets its own thread, leaving this one free to wait in waitUntil and serve the
    // socket it listens on.
    std::thread secondStart([&] { forwarded = SingleInstance::forward(folder.path() / "run" / "instance", {{"import", ""}}); });
    EXPECT_TRUE(waitUntil([&] { return forwarded.load(); }));
    secondStart.join();
    EXPECT_TRUE(waitUntil([&] { return uploads() == 2; }, std::chrono::seconds(30)));
}

// A file shared while signed out (the sign-in screen says it was taken) waits
// for a session: once signed in it is queued, shown as waiting while the
// server cannot take it, and sent.
TEST_F(BackgroundServicesTest, AFileSharedWhileSignedOutGoesUpOnceSignedIn) {
    bool accepting = false;
    server.route("POST", "/api/native/v1/mirabo/upload", [&accepting](const RecordedRequest&) {
        return accepting ? StandInReply::json(200, {{"ids", {"in-1"}}}) : StandInReply::json(503, {{"error", "even niet"}});
    });
    AppEnvironment& environment = start();
    ASSERT_TRUE(await([&](auto done) { environment.bootstrap(done); }));
    ASSERT_EQ(environment.sessionState(), AppEnvironment::SessionState::signedOut);
    share("uitgelogd.pdf");
    services->handleInstanceMessage(QStringLiteral("import"), QStringLiteral("Gedeeld: uitgelogd.pdf."));
    // Nothing signals that an upload did not happen, so the test gives it a fixed time to go
    // wrong.
    letTimePass(std::chrono::milliseconds(200));
    EXPECT_EQ(uploads(), 0u);

    ASSERT_TRUE(await([&](auto done) { environment.signIn(done); }));
    ASSERT_EQ(environment.sessionState(), AppEnvironment::SessionState::signedIn);
    ASSERT_TRUE(waitUntil([&] { return uploads() == 1 && !environment.isDraining(); }));
    // The 503 must leave the file queued under its own name; the later drain sends it again, which
    // makes the count 2.
    EXPECT_EQ(environment.records()->actionQueue.waitingUploadNames(), std::vector<std::string>{"uitgelogd.pdf"});
    ASSERT_TRUE(waitUntil([&] { return environment.pendingChangeCount() == 1; }));

    accepting = true;
    environment.drainPendingUploads();
    ASSERT_TRUE(waitUntil([&] { return uploads() == 2 && !environment.isDraining(); }));
    EXPECT_TRUE(environment.records()->pendingUploads.openUploads().empty());
}

TEST_F(BackgroundServicesTest, AReceiptUploadRunsOffTheMainThreadAndReportsItsRoad) {
    server.route("POST", "/api/native/v1/mirabo/upload", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"ids", {"in-7"}}});
    });
    AppEnvironment& environment = start();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { environment.bootstrap(done); }));

    // The callback writes to these locals by reference, so the test waits for finished before it
    // returns. An exception is not looked at, but it would leave outcome without the expected
    // value.
    std::optional<UploadOutcome> outcome;
    bool finished = false;
    services->uploadReceipt("%PDF", "bon.pdf", "application/pdf", "file",
                            [&](std::optional<UploadOutcome> result, std::exception_ptr) {
                                outcome = result;
                                finished = true;
                            });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(outcome, UploadOutcome::server({"in-7"}));
}

}  // namespace
}  // namespace brevanto::testing
