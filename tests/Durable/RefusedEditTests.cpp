// A local edit that the server refuses under its revision rule, while a
// colleague's change of the same record wins the pull: the user's values are
// kept beside the row, the row shows as a conflict (also across later passes)
// until the user chooses, and applying them again pushes them once; letting
// them go keeps the colleague's version and pushes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <string>

#include "App/EnvironmentFixture.hpp"
#include "Screens/Shell/SyncDetailScreen.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/support/ScreenTest.hpp"
#include "Faults/LoopbackSync.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

namespace brevanto {
namespace {

using testing::LoopbackSync;

struct RefusedEdit : ::testing::Test {
    RefusedEdit() {
        CustomerRecord customer;
        customer.organizationId = "org-1";
        customer.companyName = "Begin BV";
        id = customers.createCustomer(customer).id;
        loop.engine->sync(SyncTrigger::manual);
        // The colleague's change on the server, then the user's of the same field.
        loop.server.putEntity("org-1", "customer", id, testing::serverCustomer(id, "Collega BV"));
        auto record = *customers.fetchCustomer(id);
        record.companyName = "Mijn BV";
        customers.updateCustomer(record, {"companyName"});
        loop.engine->sync(SyncTrigger::manual);
    }

    // Pushed changes that carried this customer.
    std::size_t pushesOfTheCustomer() const {
        std::size_t n = 0;
        for (const auto& request : loop.server.requests("POST", testing::kPush)) {
            const auto body = request.json();
            for (const auto& change : body["changes"]) n += change["entityId"] == id ? 1 : 0;
        }
        return n;
    }

    LoopbackSync loop;
    CustomerRepository customers{loop.database};
    RefusedChangeRepository refused{loop.database};
    std::string id;
};

TEST_F(RefusedEdit, IsKeptAndShownAsAConflictUntilTheUserChooses) {
    // The colleague's version is on the row, the user's values beside it.
    const auto row = customers.fetchCustomer(id);
    EXPECT_EQ(row->companyName, "Collega BV");
    EXPECT_EQ(row->syncState, "conflict");
    EXPECT_EQ(row->lastSyncError, "Het record is op de server gewijzigd.");
    const auto kept = refused.of(SyncEntityType::customer, id);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(*kept[0].payload.find("companyName")->stringValue(), "Mijn BV");
    EXPECT_EQ(kept[0].message, "Het record is op de server gewijzigd.");
    EXPECT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1));

    // Later passes, with the server's copy coming again, leave it a conflict.
    loop.server.putEntity("org-1", "customer", id, testing::serverCustomer(id, "Collega BV, later"));
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1));
    EXPECT_EQ(customers.fetchCustomer(id)->companyName, "Collega BV, later");
    EXPECT_EQ(refused.all().size(), 1u);
}

TEST_F(RefusedEdit, AppliedAgainItIsPushedOnceAndWins) {
    const auto before = pushesOfTheCustomer();
    EXPECT_EQ(refused.applyAgain(SyncEntityType::customer, id), RefusedChangeRepository::Outcome::queued);
    EXPECT_EQ(customers.fetchCustomer(id)->companyName, "Mijn BV");
    EXPECT_EQ(customers.fetchCustomer(id)->syncState, "pendingUpload");
    EXPECT_TRUE(refused.all().empty());

    loop.engine->sync(SyncTrigger::manual);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(pushesOfTheCustomer(), before + 1);
    EXPECT_EQ(loop.server.entity("org-1", "customer", id)->payload["companyName"], "Mijn BV");
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    const auto row = customers.fetchCustomer(id);
    EXPECT_EQ(row->companyName, "Mijn BV");
    EXPECT_EQ(row->syncState, "synced");
    EXPECT_EQ(row->lastSyncError, std::nullopt);
    // Nothing is left to apply a second time.
    EXPECT_EQ(refused.applyAgain(SyncEntityType::customer, id), RefusedChangeRepository::Outcome::nothingKept);
}

TEST_F(RefusedEdit, LetGoTheColleaguesVersionStaysAndNothingIsPushed) {
    const auto before = pushesOfTheCustomer();
    refused.drop(SyncEntityType::customer, id);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(pushesOfTheCustomer(), before);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    const auto row = customers.fetchCustomer(id);
    EXPECT_EQ(row->companyName, "Collega BV");
    EXPECT_EQ(row->syncState, "synced");
    EXPECT_TRUE(refused.all().empty());
}

// The same refusal of a draft invoice, settled through the invoice
// repository: keeping the local version and discarding it are the banner's
// two roads, and either ends with row and server equal and the pass idle.
struct RefusedInvoiceEdit : ::testing::Test {
    RefusedInvoiceEdit() {
        id = invoices.createDraft("org-1", std::nullopt).id;
        loop.engine->sync(SyncTrigger::manual);
        refuse("Collega project", "Mijn project");
    }
    // A colleague's value on the server, then the user's of the same field, and a pass.
    void refuse(const std::string& colleagues, const std::string& mine) {
        auto onServer = loop.server.entity("org-1", "draftInvoice", id)->payload;
        onServer["projectDescription"] = colleagues;
        loop.server.putEntity("org-1", "draftInvoice", id, onServer);
        auto record = *invoices.fetchInvoice(id);
        record.projectDescription = mine;
        invoices.updateDraftHeader(record, {"projectDescription"});
        loop.engine->sync(SyncTrigger::manual);
    }
    std::string serverValue() const {
        return loop.server.entity("org-1", "draftInvoice", id)->payload.value("projectDescription", "");
    }

    LoopbackSync loop{SessionConfiguration::clientDefault(), sleepFor, {SyncEntityType::draftInvoice}};
    InvoiceRepository invoices{loop.database};
    RefusedChangeRepository refused{loop.database};
    std::string id;
};

TEST_F(RefusedInvoiceEdit, KeptOrDiscardedThroughTheRepositoryItSettles) {
    ASSERT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1));
    ASSERT_EQ(invoices.fetchInvoice(id)->projectDescription, "Collega project");

    invoices.keepLocalChanges(id);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    EXPECT_EQ(serverValue(), "Mijn project");
    EXPECT_EQ(invoices.fetchInvoice(id)->projectDescription, "Mijn project");
    EXPECT_EQ(invoices.fetchInvoice(id)->syncState, "synced");
    EXPECT_TRUE(refused.all().empty());

    // Refused once more, then settled the other way.
    refuse("Collega opnieuw", "Mijn tweede");
    ASSERT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1));

    invoices.discardLocalChanges(id);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    EXPECT_EQ(serverValue(), "Collega opnieuw");
    EXPECT_EQ(invoices.fetchInvoice(id)->projectDescription, "Collega opnieuw");
    EXPECT_EQ(invoices.fetchInvoice(id)->syncState, "synced");
    EXPECT_TRUE(refused.all().empty());
}

// In the client: the sync details show the kept change as a conflict banner
// while the chip counts it, and its "keep mine" pushes it once.
struct RefusedEditOnScreen : testing::EnvironmentTest {};

TEST_F(RefusedEditOnScreen, TheSyncDetailsShowTheConflictAndApplyingItAgainPushesItOnce) {
    realRepositories = true;
    auto& env = make();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_TRUE(testing::waitUntil([&] { return env.syncStatus().title().starts_with("Gesynchroniseerd om"); }));

    CustomerRepository customers(env.syncStore()->database());
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Begin BV";
    const auto id = customers.createCustomer(customer).id;
    env.syncNow();
    ASSERT_TRUE(testing::waitUntil([&] { return server.entity("org-1", "customer", id).has_value(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return customers.fetchCustomer(id)->syncState == "synced"; }));
    server.putEntity("org-1", "customer", id, testing::serverCustomer(id, "Collega BV"));
    auto record = *customers.fetchCustomer(id);
    record.companyName = "Mijn BV";
    customers.updateCustomer(record, {"companyName"});
    env.syncNow();
    ASSERT_TRUE(testing::waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::conflicts; }))
        << env.syncStatus().title();

    shell::SyncDetailScreen screen(env);
    screen.resize(720, 900);
    screen.show();
    ui::ConflictBanner* banner = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        banner = screen.findChild<ui::ConflictBanner*>(QStringLiteral("syncConflictBanner"));
        return banner != nullptr && banner->isVisible();
    }));
    EXPECT_TRUE(banner->messageLabel()->text().startsWith(QStringLiteral("Contact \u201CCollega BV\u201D: Je wijziging is niet doorgevoerd")))
        << banner->messageLabel()->text().toStdString();
    EXPECT_EQ(screen.value(QStringLiteral("Conflicten")), QStringLiteral("1"));
    ui::test::ScreenTest::grab(screen, "sync-detail-refused-change");

    const auto pushes = [&] {
        std::size_t n = 0;
        for (const auto& request : server.requests("POST", testing::kPush)) {
            const auto body = request.json();
            for (const auto& change : body["changes"]) n += change["entityId"] == id ? 1 : 0;
        }
        return n;
    };
    const auto before = pushes();
    QTest::mouseClick(banner->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return server.entity("org-1", "customer", id)->payload["companyName"] == "Mijn BV"; }));
    ASSERT_TRUE(testing::waitUntil([&] { return env.syncStatus().title().starts_with("Gesynchroniseerd om"); }))
        << env.syncStatus().title();
    ASSERT_TRUE(testing::waitUntil([&] {
        return screen.findChild<ui::ConflictBanner*>(QStringLiteral("syncConflictBanner")) == nullptr ||
               !screen.findChild<QWidget*>(QStringLiteral("syncDetailConflicts"))->isVisible();
    }));
    testing::letTimePass();
    EXPECT_EQ(pushes(), before + 1);
    EXPECT_EQ(customers.fetchCustomer(id)->companyName, "Mijn BV");
}

}  // namespace
}  // namespace brevanto
