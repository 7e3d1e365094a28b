#pragma once
// An environment on a real database file in a temporary folder, talking to
// the stand-in server on loopback, with in-memory preferences, token store and
// queues, a network the test drives, and a browser that follows the hand-off
// page's redirect and hands the callback to the running instance through the
// single-instance socket, as the desktop's scheme handler would.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "APIClient/CurlHTTPTransport.hpp"
#include "App/AppEnvironment.hpp"
#include "App/SingleInstance.hpp"
#include "AppTestSupport.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto::testing {

// A sign-in page as the system browser shows it: fetched, and its redirect
// to "brevanto://..." handed to the scheme handler (the socket).
class ScriptedBrowser {
public:
    enum class Mode { followRedirect, userCloses, stayOpen };

    explicit ScriptedBrowser(std::filesystem::path socket) : socket_(std::move(socket)) {}

    SystemBrowserPresenter::OpenURL opener() {
        return [this](const std::string& url) {
            opened_.fetch_add(1);
            {
                std::lock_guard lock(mutex_);
                lastPage_ = url;
            }
            if (mode == Mode::stayOpen || mode == Mode::userCloses) return true;
            // The browser runs beside the client; the redirect arrives later.
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, url] { follow(url); });
            return true;
        };
    }

    int openedCount() const { return opened_.load(); }
    std::string lastPage() const {
        std::lock_guard lock(mutex_);
        return lastPage_;
    }
    bool delivered() const { return delivered_.load(); }
    void joinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& thread : threads) thread.join();
    }

    Mode mode = Mode::followRedirect;

private:
    void follow(const std::string& url) {
        try {
            CurlHTTPTransport transport;
            HTTPRequest request;
            request.url = url;
            const HTTPResponse response = transport.send(request);
            const auto location = response.headers.value("Location");
            if (response.status == 302 && location) {
                delivered_.store(SingleInstance::forward(socket_, {{"open", *location}}));
            }
        } catch (const std::exception&) {
        }
    }

    std::filesystem::path socket_;
    mutable std::mutex mutex_;
    std::string lastPage_;
    std::atomic<int> opened_{0};
    std::atomic<bool> delivered_{false};
    std::vector<std::thread> threads_;
};

struct EnvironmentTest : ::testing::Test {
    EnvironmentTest() : browser(folder.path() / "run" / "instance") { qtApplication(); }

    ~EnvironmentTest() override {
        environment.reset();  // awaits its jobs before the server goes
        instance.reset();
        browser.joinAll();
    }

    AppEnvironment::Dependencies dependencies() {
        AppEnvironment::Dependencies d;
        d.locations = AppLocations::under(folder.path());
        d.preferences = preferences;
        d.tokenStore = tokenStore;
        addCommonDependencies(d);
        if (realRepositories) return d;
        d.makeRepositories = [this](const std::shared_ptr<const LocalRecords>&) {
            auto made = std::make_shared<InMemoryEnvironmentRepositories>();
            std::lock_guard lock(reposMutex);
            repositoriesMade.push_back(made);
            return made;
        };
        return d;
    }

    void addCommonDependencies(AppEnvironment::Dependencies& d) {
        d.openURL = browser.opener();
        d.makeNetworkMonitor = network.factory();
        d.hooks = hooks;
        d.appVersion = "0.1";
        d.deviceName = std::optional<std::string>("testhost");
        d.makeNetworkSession = networkSession;
        // Short retries after a failed pass, so that a test sees them.
        d.retryDelays = {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
    }

    AppEnvironment& make() {
        environment = std::make_unique<AppEnvironment>(server.baseURL(), dependencies());
        instance = std::make_unique<SingleInstance>(folder.path() / "run" / "instance");
        EXPECT_TRUE(instance->listen());
        QObject::connect(instance.get(), &SingleInstance::messageReceived, environment.get(),
                         &AppEnvironment::handleInstanceMessage);
        return *environment;
    }

    // The queues over the environment's current database.
    std::shared_ptr<InMemoryEnvironmentRepositories> repositories() {
        std::lock_guard lock(reposMutex);
        return repositoriesMade.empty() ? nullptr : repositoriesMade.back();
    }

    // Stores a pair the server issued for this installation.
    void storeSignedInPair(const std::string& organizationId = "org-1") {
        tokenStore->save(tokenPairOf(server.issueTokens(organizationId, environment->deviceId())));
    }

    // Runs an operation that takes a completion and waits for it.
    template <typename Start>
    bool await(Start start, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        bool finished = false;
        start([&finished] { finished = true; });
        return waitUntil([&] { return finished; }, timeout);
    }

    // Starts sync passes one after another, each once the one before has
    // ended, until `condition` holds.
    bool passUntil(const std::function<bool()>& condition) {
        const auto passEnded = std::make_shared<bool>(true);
        return waitUntil([&] {
            if (condition()) return true;
            if (*passEnded) {
                *passEnded = false;
                environment->syncNow([passEnded] { *passEnded = true; });
            }
            return false;
        });
    }

    // A failed lookup of the organisation role changes nothing a test could
    // wait for. The next pass that reaches the server asks again, but only
    // once the lookup before has been handled: passes are started until
    // `lookups` lookups have reached the server, and those before the last
    // have then been handled (the last may still be on its way), or until a
    // role is known (which no pass asks for again).
    bool awaitRoleLookups(std::size_t lookups) {
        return passUntil([&] {
            return server.count("GET", "/api/native/v1/admin/sessions") >= lookups || environment->isOrgRoleKnown();
        });
    }

    bool signedInAndSynced() {
        return environment->sessionState() == AppEnvironment::SessionState::signedIn &&
               server.count("GET", "/api/sync/pull") > 0;
    }

    TemporaryFolder folder;
    StandInServer server;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<TokenStore> tokenStore = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>();
    FakeNetwork network;
    ScriptedBrowser browser;
    std::mutex reposMutex;
    std::vector<std::shared_ptr<InMemoryEnvironmentRepositories>> repositoriesMade;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<SingleInstance> instance;
    // The environment's own repositories over the real database in place of the double.
    bool realRepositories = false;
    // The HTTP session of each API client the environment makes; none: the client's own.
    std::function<std::shared_ptr<HTTPTransport>()> networkSession;
};

}  // namespace brevanto::testing
