#pragma once
// The whole client as the program builds it (`ClientApplication`, the
// program's own screen registry), against the stand-in server with a
// realistic organisation, already signed in: the token pair the server
// issued for this device is in the token store before the client starts.
// The screen-by-screen tests (Reachable) and the monkey run on it. Header
// only: it needs the client library, which the rest of the test support does
// not link.
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/SingleInstance.hpp"
#include "Program/ClientApplication.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

// Runs the event loop until `condition` holds or `timeout` passes.
inline bool waitForCondition(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

class SignedInClient {
public:
    // Seeds the organisation on the server; what else the server should hold
    // goes on `server` between this and start().
    explicit SignedInClient(StandInSeedSize size = StandInSeedSize::small(), std::uint64_t seedNumber = 20261216)
        : seed(seedRealisticOrganization(server, "org-1", seedNumber, size)) {}
    // Another organisation on the server: `seeding` puts "org-1" there.
    using Seeding = std::function<StandInSeedSummary(StandInServer&)>;
    explicit SignedInClient(const Seeding& seeding) : seed(seeding(server)) {}

    ~SignedInClient() { stop(); }
    SignedInClient(const SignedInClient&) = delete;
    SignedInClient& operator=(const SignedInClient&) = delete;

    // Builds and starts the client signed in, and waits until the first sync
    // pass has pulled the organisation.
    ::testing::AssertionResult start() {
        locations = AppLocations::under(std::filesystem::path(folder.path().toStdString()));
        instance = std::make_unique<SingleInstance>(locations.instanceSocketPath);
        if (!instance->listen()) return ::testing::AssertionFailure() << "the single-instance socket did not listen";
        ClientSetup setup;
        setup.baseURL = server.baseURL();
        setup.dependencies.locations = locations;
        setup.dependencies.tokenStore = tokens;  // the desktop keyring stays out of tests
        setup.dependencies.openURL = [](const std::string&) { return true; };
        setup.desktopIntegration = false;
        // The seed's day, not the day the suite runs (the stand-in reads the
        // same clock); a test about time passing sets a clock of its own.
        setup.dependencies.clock = &seedDayClock();
        if (prepare) prepare(setup);
        client = std::make_unique<ClientApplication>(std::move(setup), *instance);
        const StandInTokens issued = server.issueTokens("org-1", client->environment().deviceId());
        tokens->save(TokenPair{issued.accessToken, issued.refreshToken, issued.expiresIn});
        client->start();
        if (!waitForCondition([&] { return window() != nullptr && window()->shell() != nullptr; },
                              std::chrono::seconds(20)))
            return ::testing::AssertionFailure() << "the main window did not open signed in";
        window()->resize(1280, 800);
        if (!waitForCondition([&] { return client->environment().syncStatus().title().starts_with("Gesynchroniseerd om"); },
                              std::chrono::seconds(120))) {
            const SyncDisplayStatus status = client->environment().syncStatus();
            const auto* failed = status.as<SyncDisplayStatus::Failed>();
            return ::testing::AssertionFailure() << "the first sync did not finish: " << status.title()
                                                 << (failed != nullptr ? " (" + failed->message + ")" : std::string());
        }
        return ::testing::AssertionSuccess();
    }

    // Closes what is open over the windows and ends the client.
    void stop() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) dialog->reject();
        }
        client.reset();
        instance.reset();
    }

    shell::MainWindow* window() { return client->shell().mainWindow(); }

    // A test's own seams (a clock of its own), set before start().
    std::function<void(ClientSetup&)> prepare;

    StandInServer server;
    StandInSeedSummary seed;
    QTemporaryDir folder;
    AppLocations locations;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ClientApplication> client;
};

}  // namespace brevanto::testing
