#pragma once
// The quote screens against real pieces: a signed-in environment on the
// stand-in server with its real database file, quotes written into that
// database as a sync would, and PNG grabs under <build>/grabs.
#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/ProposalRecords.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Quotes/QuotesEnvironment.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {

inline constexpr const char* kQuoteA = "0b5f3c1e-1111-4a6b-8c7d-000000000001";
inline constexpr const char* kQuoteB = "0b5f3c1e-1111-4a6b-8c7d-000000000002";
inline constexpr const char* kQuoteC = "0b5f3c1e-1111-4a6b-8c7d-000000000003";

inline ProposalRecord quote(const std::string& id, const std::string& title, const std::string& status,
                            const std::string& updatedAt = "2026-11-20T10:00:00Z") {
    ProposalRecord record;
    record.id = id;
    record.organizationId = "org-1";
    record.title = title;
    record.status = status;
    record.createdAt = "2026-11-01T09:00:00Z";
    record.updatedAt = updatedAt;
    record.syncState = "synced";
    return record;
}

inline ProposalRecipientRecord recipient(const std::string& id, const std::string& proposalId,
                                         std::optional<std::string> name, std::optional<std::string> email) {
    ProposalRecipientRecord record;
    record.id = id;
    record.proposalId = proposalId;
    record.name = std::move(name);
    record.email = std::move(email);
    record.createdAt = "2026-11-01T09:00:00Z";
    record.syncState = "synced";
    return record;
}

struct QuotesTest : EnvironmentTest {
    QuotesTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }

    // What the quote screens get, as the program builds it from the environment.
    QuotesEnvironment quotesEnvironment() {
        ScreenContext context{*environment, *services, navigator};
        return QuotesEnvironment::fromContext(context);
    }

    // A signed-in environment that has pulled the server's rows once.
    AppEnvironment& signedIn() {
        auto& env = make();
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        return env;
    }

    template <typename Record>
    void put(const Record& record) {
        environment->database()->write([&](DatabaseConnection& db) { record.save(db); });
    }

    // Makes the next syncs fail as without a network, and waits for the chip to say so.
    void goOffline() {
        server.stop();
        environment->syncNow();
        ASSERT_TRUE(waitUntil([&] { return environment->syncStatus().kind() == SyncDisplayStatus::Case::offline; }));
    }

    static void grab(QWidget& widget, const std::string& name, QSize size = QSize(760, 560)) {
        widget.resize(size);
        widget.show();
        QCoreApplication::processEvents();
        ui::test::ScreenTest::grab(widget, "quotes-" + name);
    }

    std::unique_ptr<BackgroundServices> services;
    KeepingNavigator navigator;
};

}  // namespace brevanto::testing
