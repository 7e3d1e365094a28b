// A local edit that the server refuses under its revision rule, while a
// colleague's change of the same record wins the pull: the user's values are
// kept beside the row, the row shows as a conflict (also across later passes)
// until the user chooses, and applying them again pushes them once; letting
// them go keeps the colleague's version and pushes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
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

TEST_F(RefusedInvoiceEdit, ADiscardedDeletionBringsTheInvoiceBack) {
    invoices.discardLocalChanges(id);
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());

    // A colleague changes the invoice while the user deletes it here.
    auto onServer = loop.server.entity("org-1", "draftInvoice", id)->payload;
    onServer["projectDescription"] = "Collega houdt hem";
    loop.server.putEntity("org-1", "draftInvoice", id, onServer);
    invoices.deleteDraft(*invoices.fetchInvoice(id));
    loop.engine->sync(SyncTrigger::manual);
    ASSERT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1));

    invoices.discardLocalChanges(id);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    const auto back = invoices.fetchInvoice(id);
    ASSERT_TRUE(back.has_value()) << "the invoice the server holds stays deleted here";
    EXPECT_EQ(back->projectDescription, "Collega houdt hem");
    EXPECT_EQ(back->syncState, "synced");
}

// A local change let go leaves the row as the server holds the record, under
// the stand-in's rule and the stricter one: a refused deletion brings the
// record back, and a refused value on a field the server holds empty (which
// its version leaves out) is emptied, so that both sides are equal.
class LetGo : public ::testing::TestWithParam<bool> {
protected:
    LetGo() {
        loop.server.requireNextClientRevision(GetParam());
        auto withoutCity = testing::serverCustomer(id, "Bakkerij");
        withoutCity.erase("city");
        loop.server.putEntity("org-1", "customer", id, withoutCity);
        loop.engine->sync(SyncTrigger::manual);
        // The colleague's change, which leaves the city empty.
        withoutCity["companyName"] = "Bakkerij & Zn";
        loop.server.putEntity("org-1", "customer", id, withoutCity);
    }
    std::optional<Row> row() const {
        return loop.database.read([&](DatabaseConnection& db) {
            return db.fetchOne("SELECT company_name, city, deleted_at, sync_state FROM customer WHERE id = ?", {id});
        });
    }
    void letGoAndSync() {
        ASSERT_EQ(loop.engine->status(), SyncEngineStatus::conflictsNeedAttention(1)) << describe(loop.engine->status());
        refused.drop(SyncEntityType::customer, id);
        loop.engine->sync(SyncTrigger::manual);
        EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
        EXPECT_TRUE(loop.outbox().empty());
        EXPECT_TRUE(refused.all().empty());
    }

    LoopbackSync loop;
    CustomerRepository customers{loop.database};
    RefusedChangeRepository refused{loop.database};
    std::string id = "c-let-go";
};

TEST_P(LetGo, ARefusedDeletionBringsTheRecordBackWithTheServersVersion) {
    customers.deleteCustomer(*customers.fetchCustomer(id));
    loop.engine->sync(SyncTrigger::manual);
    letGoAndSync();
    const auto now = row();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE((*now)[2].isNull()) << "still deleted here";
    EXPECT_EQ(now->get<std::string>("company_name"), "Bakkerij & Zn");
    EXPECT_EQ(now->get<std::string>("sync_state"), "synced");
}

TEST_P(LetGo, ARefusedValueOnAFieldTheServerHoldsEmptyIsEmptied) {
    auto record = *customers.fetchCustomer(id);
    record.city = "MijnStad";
    customers.updateCustomer(record, {"city"});
    loop.engine->sync(SyncTrigger::manual);
    letGoAndSync();
    const auto now = row();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->get<std::string>("company_name"), "Bakkerij & Zn");
    EXPECT_EQ(now->get<std::optional<std::string>>("city"), std::nullopt);
    EXPECT_FALSE(loop.server.entity("org-1", "customer", id)->payload.contains("city"));
}

INSTANTIATE_TEST_SUITE_P(ServerRules, LetGo, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Strict" : "StandIn"; });

// "Lokale versie behouden" of an invoice that a pull marked as a conflict
// while the user's edit still waited in the outbox: the waiting edit goes
// out inside the one kept change, which the server takes, so the pass ends
// with row and server equal and nothing left as a conflict, under either
// server rule.
class KeepWhileTheEditWaits : public ::testing::TestWithParam<bool> {
protected:
    KeepWhileTheEditWaits() {
        loop.server.requireNextClientRevision(GetParam());
        id = invoices.createDraft("org-1", std::nullopt).id;
        loop.engine->sync(SyncTrigger::manual);
    }
    LoopbackSync loop{SessionConfiguration::clientDefault(), sleepFor, {SyncEntityType::draftInvoice}};
    InvoiceRepository invoices{loop.database};
    RefusedChangeRepository refused{loop.database};
    std::string id;
};

TEST_P(KeepWhileTheEditWaits, ConvergesInOnePass) {
    auto onServer = loop.server.entity("org-1", "draftInvoice", id)->payload;
    onServer["projectDescription"] = "Collega project";
    loop.server.putEntity("org-1", "draftInvoice", id, onServer);
    auto record = *invoices.fetchInvoice(id);
    record.projectDescription = "Mijn project";
    record.referenceNumber = "PO-7";
    invoices.updateDraftHeader(record, {"projectDescription", "referenceNumber"});
    // The colleague's version meets the waiting edit in a pull.
    PullChange pulled;
    pulled.entityType = SyncEntityType::draftInvoice;
    pulled.entityId = id;
    pulled.operation = SyncOperation::update;
    pulled.serverRevision = loop.server.entity("org-1", "draftInvoice", id)->serverRevision;
    pulled.payload = JSONValue::parse(onServer.dump());
    loop.store->applyPulledChanges({pulled}, loop.store->currentCursor().value_or(""));
    ASSERT_EQ(invoices.fetchInvoice(id)->syncState, "conflict");
    ASSERT_EQ(loop.outbox().size(), 1u);

    invoices.keepLocalChanges(id);
    loop.engine->sync(SyncTrigger::manual);
    EXPECT_EQ(loop.engine->status().kind(), SyncEngineStatus::Case::idle) << describe(loop.engine->status());
    const auto server = loop.server.entity("org-1", "draftInvoice", id)->payload;
    EXPECT_EQ(server.value("projectDescription", ""), "Mijn project");
    EXPECT_EQ(server.value("referenceNumber", ""), "PO-7");
    const auto row = invoices.fetchInvoice(id);
    EXPECT_EQ(row->syncState, "synced");
    EXPECT_EQ(row->projectDescription, "Mijn project");
    EXPECT_TRUE(loop.outbox().empty());
    EXPECT_TRUE(refused.all().empty());
}

INSTANTIATE_TEST_SUITE_P(ServerRules, KeepWhileTheEditWaits, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Strict" : "StandIn"; });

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
    // The details rebuild their banners as the kept changes and the pulled
    // names come in: the banner is found again at every look.
    const auto shownBanner = [&]() -> ui::ConflictBanner* {
        auto* found = screen.findChild<ui::ConflictBanner*>(QStringLiteral("syncConflictBanner"));
        return found != nullptr && found->isVisible() ? found : nullptr;
    };
    const QString expected = QStringLiteral("Contact \u201C\u2068Collega BV\u2069\u201D: Je wijziging is niet doorgevoerd");
    EXPECT_TRUE(testing::waitUntil([&] {
        ui::ConflictBanner* banner = shownBanner();
        return banner != nullptr && banner->messageLabel()->text().startsWith(expected) &&
               screen.value(QStringLiteral("Conflicten")) == QStringLiteral("1");
    })) << (shownBanner() != nullptr ? shownBanner()->messageLabel()->text().toStdString() : std::string("(no banner)"))
        << ", Conflicten " << screen.value(QStringLiteral("Conflicten")).toStdString();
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
    QPointer<ui::ConflictBanner> banner = shownBanner();
    ASSERT_NE(banner, nullptr);
    QTest::mouseClick(banner->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return server.entity("org-1", "customer", id)->payload["companyName"] == "Mijn BV"; }));
    ASSERT_TRUE(testing::waitUntil([&] { return env.syncStatus().title().starts_with("Gesynchroniseerd om"); }))
        << env.syncStatus().title();
    ASSERT_TRUE(testing::waitUntil([&] {
        return screen.findChild<ui::ConflictBanner*>(QStringLiteral("syncConflictBanner")) == nullptr ||
               !screen.findChild<QWidget*>(QStringLiteral("syncDetailConflicts"))->isVisible();
    }));
    // A second push would go with the next pass: one runs to its end.
    bool passed = false;
    env.syncNow([&] { passed = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return passed; }));
    EXPECT_EQ(pushes(), before + 1);
    EXPECT_EQ(customers.fetchCustomer(id)->companyName, "Mijn BV");
}

}  // namespace
}  // namespace brevanto
