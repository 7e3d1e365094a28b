#pragma once
// What the team pane, a member's page and the team models are tested on: a
// client of the stand-in server signed in to org-1, the test's timers and
// the team's own worker, handed over as the area's environment.
#include <memory>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "AppTestSupport.hpp"
#include "Screens/Team/TeamEnvironment.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

class TeamTest : public ui::test::ScreenTest {
protected:
    static constexpr const char* kDevice = "7d1c2a9e-5b0f-4c3e-8a11-3f2d6e9b0c44";
    TeamTest() {
        const auto tokens = server.issueTokens("org-1", kDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDevice, std::make_shared<CurlHTTPTransport>());
    }
    ~TeamTest() override { work.reset(); }

    // The environment the team pane, page and models take: the stand-in server's client, the test's timers.
    TeamEnvironment teamEnvironment() {
        TeamEnvironment environment;
        environment.client = [this] { return std::shared_ptr<const SyncAPIClient>(client); };
        environment.timers = timers.factory();
        environment.work = work.get();
        return environment;
    }

    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    test::ManualTimers timers;
    std::unique_ptr<TeamWork> work = std::make_unique<TeamWork>();
    // Declared last: it stops (a late request from a worker ends) before
    // the members its routes read go.
    StandInServer server;
};

}  // namespace brevanto::testing
