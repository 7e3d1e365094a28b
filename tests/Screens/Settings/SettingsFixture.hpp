/*
 * Puts the settings screens on a controlled environment: real API client and HTTP transport, but a
 * local server, timers that fire on request and recorded side effects. SetUp signs the client in,
 * environment() binds the fixture's members to the callbacks the panes use, and window() builds
 * the settings window on top. A test sets the members a callback is chosen by first, opens the
 * window, and then reads counters, recorded requests and pages. The callbacks refer to the
 * fixture, so a window must be gone before the fixture is.
 */
#pragma once
// The settings panes against the stand-in server: a signed-in client, timers
// fired by hand, an offline switch, a memory clipboard, scripted web pages,
// and the settings window built on that environment.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/OrgSessionAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"
#include "support/JoinedWork.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

// The same id goes into the issued tokens, the client and the environment, so the three agree on
// which device is signed in.
inline constexpr const char* kDevice = "5b0f7d1c-2a9e-4c3e-8a11-3f2d6e9b0c44";
inline constexpr const char* kOrgSettingsPath = "/api/native/v1/org-settings";

// The default organisation is the one SetUp issues its tokens for.
inline nlohmann::json orgSettingsReply(const std::string& organizationId = "org-1") {
    return {{"id", "settings-1"}, {"organizationId", organizationId}};
}

class SettingsTest : public ui::test::ScreenTest {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    test::ManualTimers timers;
    ui::MemoryClipboard clipboard;
    test::ScriptedFileDialogs fileDialogs;
    // Read at each call, so a test can switch it while a pane is open.
    bool offline = false;
    // The displayed sync status the panes read (none: they are not told).
    std::optional<SyncDisplayStatus> shownSyncStatus;
    int syncRequests = 0;
    std::vector<std::string> webPages;
    // The web session's outcome, handed back when the test calls finishWebSession.
    std::function<void(bool)> pendingWebSession;
    // Declared last and therefore destroyed first, while the server, the client and the timers
    // still exist.
    test::JoinedWork work;

    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kDevice);
        // The tokens are stored before the client is built on the same store, so its first request
        // can already be signed in.
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDevice,
                                                    std::make_shared<CurlHTTPTransport>());
        server.route("PATCH", kOrgSettingsPath,
                     [](const RecordedRequest&) { return StandInReply::json(200, orgSettingsReply()); });
    }

    // Cancels without waiting here. A derived fixture whose own members are used by running work
    // waits for that work before it calls this.
    void TearDown() override { work.cancelAll(); }

    // Whether there is a sync status is decided here, so shownSyncStatus must be set before this
    // call and stay set. Its value is read anew each time, as offline is.
    SettingsEnvironment environment() {
        SettingsEnvironment made;
        made.client = [client = apiClient] { return std::shared_ptr<const SyncAPIClient>(client); };
        made.isOffline = [this] { return offline; };
        if (shownSyncStatus) made.syncStatus = [this] { return *shownSyncStatus; };
        made.syncNow = [this] { ++syncRequests; };
        made.openWebSession = [this](const std::string& path, std::function<void(bool)> done) {
            webPages.push_back(path);
            // There is room for one session: opening a second page replaces the callback of the
            // first.
            pendingWebSession = std::move(done);
        };
        made.loadOrgSessions = [this](std::function<void(std::vector<OrgSession>, std::exception_ptr)> done) {
            auto client = apiClient;
            QObject* app = QCoreApplication::instance();
            // The fetch runs in the background and holds copies of what it needs, not the fixture.
            // A failure travels as an exception_ptr next to an empty list, and the queued call
            // runs done on the application's thread, where widgets may be touched.
            work.start([client, done, app](std::stop_token stop) {
                std::vector<OrgSession> sessions;
                std::exception_ptr error;
                try {
                    sessions = client->orgSessions().fetchAdminSessions(stop).sessions;
                } catch (...) {
                    error = std::current_exception();
                }
                QMetaObject::invokeMethod(app, [done, sessions, error] { done(sessions, error); },
                                          Qt::QueuedConnection);
            });
        };
        made.baseURL = server.baseURL();
        made.deviceId = [] { return std::string(kDevice); };
        made.clipboard = &clipboard;
        made.fileDialogs = &fileDialogs;
        made.timers = timers.factory();
        return made;
    }

    // No factory for the panes of other areas is passed, so just the settings area's own panes can
    // be opened in this window.
    std::unique_ptr<SettingsRootView> window(SettingsPane pane) {
        auto made = std::make_unique<SettingsRootView>(environment(), nullptr, pane);
        made->resize(900, 640);
        return made;
    }

    // The callback is taken out and the member cleared before the call, so a page opened from
    // within done keeps its own callback. Without a pending session nothing happens.
    void finishWebSession(bool ok) {
        auto done = std::move(pendingWebSession);
        pendingWebSession = nullptr;
        if (done) done(ok);
    }



    // The route answers with fixed settings whatever was sent, so the recorded bodies are the way
    // to see what a pane saved.
    std::vector<nlohmann::json> patches() const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : server.requests("PATCH", kOrgSettingsPath)) bodies.push_back(request.json());
        return bodies;
    }
};

}  // namespace brevanto::testing
