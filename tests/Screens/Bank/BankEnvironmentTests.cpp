// The bank environment the program builds from the screen context: each
// owner hears each change of the displayed sync status once, with the status
// it saw before, and nothing after it has gone; once the session's
// environment itself has gone, every call answers nothing instead of
// reaching it.
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto::testing {
namespace {

struct BankEnvironmentTest : EnvironmentTest {
    BankEnvironmentTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~BankEnvironmentTest() override {
        context.reset();
        services.reset();
    }

    BankEnvironment bankEnvironment() {
        auto& env = make();
        services->attach(env);
        context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
        return BankEnvironment::fromContext(*context);
    }

    using Change = std::pair<SyncDisplayStatus, SyncDisplayStatus>;
    KeepingNavigator navigator;
    std::unique_ptr<BackgroundServices> services;
    std::unique_ptr<ScreenContext> context;
};

TEST_F(BankEnvironmentTest, EachOwnerHearsEachStatusChangeOnceFromWhatItSawAndNothingOnceItHasGone) {
    const BankEnvironment bank = bankEnvironment();
    auto staying = std::make_unique<QObject>();
    auto going = std::make_unique<QObject>();
    const SyncDisplayStatus first = bank.syncStatus();
    std::vector<Change> heard, heardByGoing;
    bank.onSyncStatusChanged(staying.get(), [&](const SyncDisplayStatus& previous, const SyncDisplayStatus& current) {
        heard.emplace_back(previous, current);
    });
    bank.onSyncStatusChanged(going.get(), [&](const SyncDisplayStatus& previous, const SyncDisplayStatus& current) {
        heardByGoing.emplace_back(previous, current);
    });

    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { environment->bootstrap(done); }));
    ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
    ASSERT_TRUE(waitUntil([&] { return bank.syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard, heardByGoing);
    // A chain: each change starts where the one before ended, and none is a repeat.
    SyncDisplayStatus seen = first;
    for (const auto& [previous, current] : heard) {
        EXPECT_EQ(previous, seen);
        EXPECT_NE(previous, current);
        seen = current;
    }
    EXPECT_EQ(seen, bank.syncStatus());

    // A pass asked for through the environment is heard by the owner that
    // stays, from syncing back, and not by the one that went.
    going.reset();
    const std::size_t before = heard.size();
    const std::size_t goingBefore = heardByGoing.size();
    ASSERT_TRUE(await([&](auto done) { bank.syncNow(done); }));
    ASSERT_TRUE(waitUntil([&] { return bank.syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    ASSERT_GT(heard.size(), before);
    EXPECT_EQ(heard.back().first.kind(), SyncDisplayStatus::Case::syncing);
    EXPECT_EQ(heardByGoing.size(), goingBefore);
}

TEST_F(BankEnvironmentTest, OnceTheSessionsEnvironmentHasGoneEveryCallAnswersNothing) {
    const BankEnvironment bank = bankEnvironment();
    ASSERT_TRUE(bank.bank());
    context.reset();
    services.reset();
    environment.reset();
    EXPECT_FALSE(bank.bank());
    EXPECT_FALSE(bank.invoices());
    EXPECT_FALSE(bank.customers());
    EXPECT_FALSE(bank.mirabo());
    EXPECT_EQ(bank.client(), nullptr);
    EXPECT_EQ(bank.syncEngine(), nullptr);
    EXPECT_FALSE(bank.isOffline());
    bool ended = false;
    bank.syncNow([&] { ended = true; });
    EXPECT_FALSE(ended);
    bank.reportNotice(QStringLiteral("Niet gelukt."));
    auto owner = std::make_unique<QObject>();
    bank.onSyncStatusChanged(owner.get(), [](const SyncDisplayStatus&, const SyncDisplayStatus&) { FAIL(); });
    // A change that lands after its screen and the environment went does nothing either.
    const auto landing = bankChangeLanding(bank, [](const std::exception_ptr&) { return QStringLiteral("Niet gelukt."); });
    landing(std::optional<int>(1), nullptr);
    landing(std::optional<int>(), std::make_exception_ptr(std::runtime_error("weg")));
}

}  // namespace
}  // namespace brevanto::testing
