// Pulls that go over pages this device has seen before, and pushes answered
// the way other servers answer, through the whole stack on loopback: a row
// only ever moves forward, a deleted record never shows again, settling one
// record pulls only the pages after where its server version was passed
// over, and each accepted change is applied on the server once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackSync.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "support/ForwardingSyncStore.hpp"

using namespace brevanto;
using namespace brevanto::testing;

namespace {

using Case = SyncEngineStatus::Case;

// The store the engine uses, one page per write, calling `afterPage` when
// each page has landed (what a screen reading the database sees between two
// pages).
class PageWatchingStore final : public test::ForwardingSyncStore {
public:
    PageWatchingStore(std::shared_ptr<DatabaseSyncStore> inner, std::function<void()> afterPage)
        : ForwardingSyncStore(std::move(inner)), afterPage_(std::move(afterPage)) {}

    void applyPulledChanges(const std::vector<PullChange>& changes, const std::string& cursor) override {
        ForwardingSyncStore::applyPulledChanges(changes, cursor);
        afterPage_();
    }

private:
    std::function<void()> afterPage_;
};

class PullForward : public ::testing::Test, protected LoopbackSync {
protected:
    Case syncOnce() {
        engine->sync(SyncTrigger::manual);
        return engine->status().kind();
    }
    void putCustomer(const std::string& id, const std::string& name) {
        server.putEntity("org-1", "customer", id, serverCustomer(id, name));
    }
    // "klant" synced here, and `others` more customers, which this device
    // has already (its cursor stands after them).
    void seedKnownOrganisation(int others) {
        putCustomer("klant", "Begin");
        ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
        fill(0, others);
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE sync_cursor SET cursor_token = ? WHERE id = 1", {server.cursorFor("org-1", others + 1)});
        });
    }
    void fill(int from, int count) {
        for (int i = from; i < from + count; ++i) putCustomer("vul-" + std::to_string(i), "Vulling " + std::to_string(i));
    }
    std::optional<std::int64_t> localRevision(const std::string& id) const {
        return database.read([&](DatabaseConnection& db) {
            return db.fetchValue<std::int64_t>("SELECT revision FROM customer WHERE id = ?", {id});
        });
    }
    void renameLocally(const std::string& id, const std::string& name) {
        auto record = customers.fetchCustomer(id);
        ASSERT_TRUE(record) << id;
        record->companyName = name;
        customers.updateCustomer(*record, {"companyName"});
    }
    // The user's new name of `id`, which the server will not take (an error
    // item for it, so the edit stays queued), while no version of the
    // record newer than the row is known and no pull passed one.
    void failRenameOf(const std::string& id, const std::vector<std::string>& alsoCity = {}) {
        renameLocally(id, "Ongeldig");
        for (const auto& city : alsoCity) {
            auto record = customers.fetchCustomer(id);
            record->city = city;
            customers.updateCustomer(*record, {"city"});
        }
        server.enqueue("POST", kPush,
                       StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                                {"conflicts", nlohmann::json::array()},
                                                {"errors", {{{"entityId", id}, {"error", "Naam ongeldig"}}}}}));
        syncOnce();
        ASSERT_EQ(localName(id), "Ongeldig");
        ASSERT_FALSE(outbox().empty());
    }
    std::int64_t passedVersions() const {
        return database.read([](DatabaseConnection& db) {
            return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM passed_server_version").value_or(-1);
        });
    }
    bool cursorCleared() const {
        return database.read([](DatabaseConnection& db) {
            return !db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1");
        });
    }
    // One pass that ends idle and pulls only what is new: the cursor stands,
    // and one page is asked for.
    void expectAPassPullingOnlyWhatIsNew() {
        server.clearRequests();
        EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
        EXPECT_FALSE(cursorCleared());
        EXPECT_EQ(server.count("GET", kPull), 1u);
    }

    CustomerRepository customers{database};
};

// A pull from the beginning (a new coverage, a repaired database) over rows
// that hold newer versions, read after every page: the edited customer never
// shows an older name or revision, and the deleted one never comes back.
TEST_F(PullForward, APullFromTheBeginningNeverShowsAnOlderVersionOrADeletedRecord) {
    putCustomer("klant", "Eerste naam");
    putCustomer("weg", "Verdwijnt");
    fill(0, 600);
    putCustomer("klant", "Tweede naam");
    fill(600, 600);
    putCustomer("klant", "Derde naam");
    server.deleteEntity("org-1", "customer", "weg");
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    ASSERT_EQ(localName("klant"), "Derde naam");
    ASSERT_EQ(localRevision("klant"), 3);
    ASSERT_FALSE(localName("weg"));

    database.write([](DatabaseConnection& db) { db.execute("UPDATE sync_cursor SET cursor_token = NULL WHERE id = 1"); });
    std::vector<std::string> seen;
    int pages = 0;
    auto watching = std::make_shared<PageWatchingStore>(store, [&] {
        ++pages;
        const auto name = localName("klant");
        const auto revision = localRevision("klant");
        if (name != "Derde naam" || revision != 3)
            seen.push_back("page " + std::to_string(pages) + ": " + name.value_or("<geen>") + " at revision " +
                           std::to_string(revision.value_or(-1)));
        if (localName("weg")) seen.push_back("page " + std::to_string(pages) + ": the deleted customer is back");
    });
    SyncEngine again(kDeviceId, watching, client, {SyncEntityType::customer});
    again.sync(SyncTrigger::manual);
    EXPECT_EQ(again.status().kind(), Case::idle) << again.status();
    EXPECT_GE(pages, 3);
    for (const auto& wrong : seen) ADD_FAILURE() << wrong;
    EXPECT_EQ(localName("klant"), "Derde naam");
}

// "Serverversie laden" in an organisation with 50,000 changes, of a version
// the pull passed over while the user's edit waited: the server's version
// comes with the pages after the place where it was passed, not with the
// whole organisation again.
TEST_F(PullForward, LoadingTheServersVersionPullsOnlyFromWhereItWasPassed) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(50'000));

    // A colleague's change and the user's of the same customer; the push
    // fails this time, so the pull passes over the colleague's version.
    putCustomer("klant", "Collega");
    renameLocally("klant", "Mijn naam");
    server.enqueue("POST", kPush,
                   StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                            {"conflicts", nlohmann::json::array()},
                                            {"errors", {{{"entityId", "klant"}, {"error", "bezet"}}}}}));
    syncOnce();
    ASSERT_EQ(localName("klant"), "Mijn naam");
    // The push is refused; the colleague's version comes again in the same pass.
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_EQ(localName("klant"), "Collega");

    server.clearRequests();
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_LE(server.count("GET", kPull), 3u);
    EXPECT_EQ(localName("klant"), "Collega");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
}

// A refusal of an edit made while a long pull went on: the colleague's
// version that the pull passed over, with thousands of changes after it,
// shows in the pass of the refusal without pulling those pages again.
TEST_F(PullForward, ARefusalAfterALongPullShowsThePassedVersionWithoutPullingItsPagesAgain) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(10));
    putCustomer("klant", "Collega");
    fill(10, 3'000);
    renameLocally("klant", "Mijn naam");
    server.enqueue("POST", kPush,
                   StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                            {"conflicts", nlohmann::json::array()},
                                            {"errors", {{{"entityId", "klant"}, {"error", "bezet"}}}}}));
    syncOnce();
    ASSERT_GE(server.count("GET", kPull), 3u) << "the edit waited through a pull of several pages";
    ASSERT_EQ(localName("klant"), "Mijn naam");

    server.clearRequests();
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_EQ(server.count("GET", kPull), 1u);
    EXPECT_EQ(localName("klant"), "Collega");
    // The server's version is in: choosing it pulls nothing again either.
    server.clearRequests();
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(server.count("GET", kPull), 1u);
    EXPECT_EQ(localName("klant"), "Collega");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
}

// The same, with the passed version as kept no longer readable (a damaged
// file): it is not applied, and the next pass goes over the pages from where
// it was passed, so that the row still gets the server's version.
TEST_F(PullForward, APassedVersionKeptUnreadableIsPulledAgainFromWhereItWasPassed) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(10));
    putCustomer("klant", "Collega");
    fill(10, 1'200);
    renameLocally("klant", "Mijn naam");
    server.enqueue("POST", kPush,
                   StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                            {"conflicts", nlohmann::json::array()},
                                            {"errors", {{{"entityId", "klant"}, {"error", "bezet"}}}}}));
    syncOnce();
    ASSERT_EQ(localName("klant"), "Mijn naam");
    database.write([](DatabaseConnection& db) {
        db.execute("UPDATE passed_server_version SET server_change = '{kapot' WHERE entity_id = 'klant'");
    });

    syncOnce();
    server.clearRequests();
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    EXPECT_GE(server.count("GET", kPull), 2u) << "the pages after the passed version are pulled again";
    EXPECT_EQ(localName("klant"), "Collega");
}

// A deletion made here and let go before it was sent, in a known
// organisation: the customer is back as the server holds it, and the next
// pass pulls only what is new, not the whole organisation again.
TEST_F(PullForward, ALetGoDeletionPullsOnlyWhatIsNew) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    customers.deleteCustomer(*customers.fetchCustomer("klant"));
    ASSERT_TRUE(customers.fetchCustomer("klant")->deletedAt);
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");

    server.clearRequests();
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_EQ(server.count("GET", kPull), 1u);
    EXPECT_EQ(localName("klant"), "Begin");
    EXPECT_FALSE(customers.fetchCustomer("klant")->deletedAt);
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
    EXPECT_TRUE(server.entity("org-1", "customer", "klant"));
    EXPECT_TRUE(outbox().empty());
}

// Letting a kept change go while an edit of another field of the record is
// queued, once the server's version shows already: that edit goes out and the
// pass pulls only what is new, not the whole organisation again.
TEST_F(PullForward, LettingAKeptChangeGoBesideAQueuedEditPullsOnlyWhatIsNew) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    putCustomer("klant", "Collega");
    renameLocally("klant", "Mijn naam");
    EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    ASSERT_EQ(localName("klant"), "Collega");
    auto record = customers.fetchCustomer("klant");
    record->city = "Kampen";
    customers.updateCustomer(*record, {"city"});

    server.clearRequests();
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_LE(server.count("GET", kPull), 2u);
    const auto onServer = server.entity("org-1", "customer", "klant");
    EXPECT_EQ(onServer->payload.value("companyName", ""), "Collega");
    EXPECT_EQ(onServer->payload.value("city", ""), "Kampen");
    EXPECT_EQ(localName("klant"), "Collega");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
    EXPECT_TRUE(outbox().empty());
}

// "Serverversie laden" of an edit the server would not take, with no newer
// version of the record known: the let-go fields show the server's values
// again at once, a field nobody touched keeps its value, nothing waits for a
// version, and the pass after pulls only what is new, never the whole
// organisation again.
TEST_F(PullForward, LettingAnEditGoWithNoNewerVersionKnownPullsOnlyWhatIsNew) {
    struct LetGo {
        const char* id;
        std::vector<std::string> cityEdited;
    };
    const LetGo cases[] = {{"klant", {}}, {"tweede", {"Kampen"}}};
    putCustomer("tweede", "Begin");
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    for (const LetGo& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NO_FATAL_FAILURE(failRenameOf(c.id, c.cityEdited));
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE customer SET postcode = '8011 AB' WHERE id = ?", {std::string(c.id)});
        });
        RefusedChangeRepository(database).drop(SyncEntityType::customer, c.id);
        EXPECT_EQ(localName(c.id), "Begin");
        EXPECT_EQ(passedVersions(), 0);

        expectAPassPullingOnlyWhatIsNew();
        const auto shown = customers.fetchCustomer(c.id);
        EXPECT_EQ(shown->companyName, "Begin");
        EXPECT_EQ(shown->city, std::optional<std::string>("Zwolle"));
        EXPECT_EQ(shown->postcode, std::optional<std::string>("8011 AB"));
        EXPECT_EQ(shown->syncState, "synced");
        EXPECT_EQ(passedVersions(), 0);
        EXPECT_TRUE(outbox().empty());
    }
}

// A refusal naming a version newer than the row that no pull has brought yet
// (it lies ahead of the cursor): letting the edit go keeps the user's values
// showing, as waiting, and the next pull brings the server's version from
// where the cursor stands.
TEST_F(PullForward, LettingGoOfARefusalNamingANewerVersionWaitsForItWithoutPullingAgain) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    renameLocally("klant", "Mijn naam");
    server.enqueue("POST", kPush,
                   StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                            {"conflicts", {{{"entityType", "customer"},
                                                            {"entityId", "klant"},
                                                            {"serverRevision", 2},
                                                            {"message", "Gewijzigd op een ander apparaat"}}}},
                                            {"errors", nlohmann::json::array()}}));
    ASSERT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
    putCustomer("klant", "Collega");
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");
    EXPECT_EQ(localName("klant"), "Mijn naam");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "pendingUpload");

    expectAPassPullingOnlyWhatIsNew();
    EXPECT_EQ(localName("klant"), "Collega");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
    EXPECT_EQ(passedVersions(), 0);
}

// A row edited before the server's values were kept at its first edit: with
// no version of it known, letting the edit go pulls from the beginning, and
// the record still ends as the server holds it.
TEST_F(PullForward, LettingGoOfAnEditWithoutKeptServerValuesPullsFromTheBeginning) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    ASSERT_NO_FATAL_FAILURE(failRenameOf("klant"));
    database.write([](DatabaseConnection& db) { db.execute("DELETE FROM kept_server_values"); });
    RefusedChangeRepository(database).drop(SyncEntityType::customer, "klant");
    EXPECT_EQ(localName("klant"), "Ongeldig");

    server.clearRequests();
    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    EXPECT_GE(server.count("GET", kPull), 2u) << "the organisation is pulled from the beginning";
    EXPECT_EQ(localName("klant"), "Begin");
    EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
    EXPECT_EQ(passedVersions(), 0);
    EXPECT_TRUE(outbox().empty());
}

// A refusal naming the revision the row already holds (a server may refuse
// an edit for its own reasons and name its current revision): with the
// server's values of that revision kept at the first edit, the refused field
// shows them in the refusal's own pass and the user's name waits as the
// choice, with nothing pulled again; keeping it sends it over that revision.
// Without them, the pass pulls from the beginning to find that version.
TEST_F(PullForward, ARefusalNamingTheRevisionTheRowHoldsShowsTheServersVersionWithoutPullingAgain) {
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "server values kept" : "no server values kept");
        renameLocally("klant", "Mijn naam");
        if (!kept) database.write([](DatabaseConnection& db) { db.execute("DELETE FROM kept_server_values"); });
        const auto revision = localRevision("klant");
        ASSERT_TRUE(revision);
        server.clearRequests();
        server.enqueue("POST", kPush,
                       StandInReply::json(200, {{"accepted", nlohmann::json::array()},
                                                {"conflicts", {{{"entityType", "customer"},
                                                                {"entityId", "klant"},
                                                                {"serverRevision", *revision},
                                                                {"message", "Niet verwerkt"}}}},
                                                {"errors", nlohmann::json::array()}}));
        EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
        EXPECT_EQ(localName("klant"), "Begin");
        EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "conflict");
        const auto keptFields = database.read([](DatabaseConnection& db) {
            return RefusedChangeRepository::keptFieldsIn(db, SyncEntityType::customer, "klant");
        });
        EXPECT_EQ(keptFields, std::vector<std::string>{"companyName"});
        EXPECT_EQ(passedVersions(), 0);
        if (kept) {
            EXPECT_FALSE(cursorCleared());
            EXPECT_EQ(server.count("GET", kPull), 1u);
        } else {
            EXPECT_GE(server.count("GET", kPull), 2u) << "the organisation is pulled from the beginning";
        }

        RefusedChangeRepository(database).applyAgain(SyncEntityType::customer, "klant");
        EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
        EXPECT_EQ(server.entity("org-1", "customer", "klant")->payload.value("companyName", ""), "Mijn naam");
        EXPECT_EQ(localName("klant"), "Mijn naam");
        EXPECT_EQ(customers.fetchCustomer("klant")->syncState, "synced");
        EXPECT_TRUE(outbox().empty());
        // The next round starts from the server's name again.
        putCustomer("klant", "Begin");
        ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    }
}

// An edit whose queued entry can no longer be read (a damaged file) is set
// aside: the fields it held show the server's values kept at the first edit,
// without pulling the organisation again, while a readable edit of another
// field queued after it still goes out.
TEST_F(PullForward, AnEditSetAsideShowsTheServersValuesWithoutPullingAgain) {
    struct SetAside {
        const char* id;
        bool cityEditedAfter;
    };
    const SetAside cases[] = {{"klant", false}, {"tweede", true}};
    putCustomer("tweede", "Begin");
    ASSERT_NO_FATAL_FAILURE(seedKnownOrganisation(3'000));
    for (const SetAside& c : cases) {
        SCOPED_TRACE(c.id);
        renameLocally(c.id, "Kapot");
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE outbox_change SET payload = '{\"companyName\": nee' WHERE entity_id = ?",
                       {std::string(c.id)});
        });
        if (c.cityEditedAfter) {
            auto record = customers.fetchCustomer(c.id);
            record->city = "Kampen";
            customers.updateCustomer(*record, {"city"});
        }

        expectAPassPullingOnlyWhatIsNew();
        const auto shown = customers.fetchCustomer(c.id);
        EXPECT_EQ(shown->companyName, "Begin");
        EXPECT_EQ(shown->city, std::optional<std::string>(c.cityEditedAfter ? "Kampen" : "Zwolle"));
        EXPECT_EQ(shown->syncState, "synced");
        const auto onServer = server.entity("org-1", "customer", c.id);
        EXPECT_EQ(onServer->payload.value("companyName", ""), "Begin");
        EXPECT_EQ(onServer->payload.value("city", ""), c.cityEditedAfter ? "Kampen" : "Zwolle");
        EXPECT_EQ(passedVersions(), 0);
        EXPECT_TRUE(outbox().empty());
    }
}

// A new record edited twice before its first push, under the stricter rule,
// answered with one accepted item for the entity: the create and the first
// edit are applied once each, the second edit goes again on the revision the
// first made, and nothing is sent twice.
TEST_F(PullForward, ACreateAndTwoEditsAnsweredWithOneAcceptedItemAreEachAppliedOnce) {
    server.requireNextClientRevision(true);
    server.answerOneAcceptedItemPerEntity(true);
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Nieuw";
    const auto id = customers.createCustomer(customer).id;
    renameLocally(id, "Eerste bewerking");
    renameLocally(id, "Tweede bewerking");

    EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
    const auto stored = server.entity("org-1", "customer", id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->payload.value("companyName", ""), "Tweede bewerking");
    EXPECT_EQ(stored->serverRevision, 3);
    std::map<std::string, int> sent;
    for (const auto& push : server.requests("POST", kPush)) {
        const auto body = push.json();
        for (const auto& change : body["changes"]) ++sent[change["payload"].value("companyName", "")];
    }
    EXPECT_EQ(sent["Eerste bewerking"], 1);
    EXPECT_EQ(sent["Nieuw"], 1);
    EXPECT_EQ(localName(id), "Tweede bewerking");
    EXPECT_EQ(localRevision(id), 3);
    EXPECT_TRUE(outbox().empty());
}

// What the server stamps on an accepted change (its times, whatever it
// makes of the record) reaches this device with the pull that brings the
// device's own change back at the revision the row holds: both sides hold
// the same record.
TEST_F(PullForward, TheServersStampsOnAnAcceptedChangeLandHere) {
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Eigen BV";
    const auto id = customers.createCustomer(customer).id;
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
    renameLocally(id, "Eigen BV bewerkt");
    ASSERT_EQ(syncOnce(), Case::idle) << engine->status();

    const auto onServer = server.entity("org-1", "customer", id);
    ASSERT_TRUE(onServer);
    const auto here = customers.fetchCustomer(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->revision, onServer->serverRevision);
    EXPECT_EQ(here->companyName, onServer->payload.value("companyName", ""));
    EXPECT_EQ(here->createdAt, onServer->payload.value("createdAt", ""));
    EXPECT_EQ(here->updatedAt, onServer->payload.value("updatedAt", ""));
    EXPECT_EQ(here->syncState, "synced");
}

// A record made here and not yet sent whose changes are let go: with a kept
// change (two editors of this device typed in one field), or with only its
// queued edit ("Serverversie laden" as an invoice's discard does it). The
// server has no version to take: its create still goes out and the record
// reaches the server with the values the row shows.
TEST_F(PullForward, ARecordNeverSentReachesTheServerWhenItsKeptChangeIsLetGo) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "a kept change" : "only its queued edit");
        CustomerRecord customer;
        customer.organizationId = "org-1";
        customer.companyName = kept ? "Nieuw BV" : "Nieuw";
        const auto id = customers.createCustomer(customer).id;
        if (kept) {
            database.write([&](DatabaseConnection& db) {
                RefusedChangeRepository::keepEditIn(db, SyncEntityType::customer, id, {"companyName"},
                                                    JSONValue(JSONValue::Object{{"companyName", JSONValue("Ander BV")}}),
                                                    1, SystemClock::shared());
            });
        } else {
            renameLocally(id, "Nieuw bewerkt");
        }
        RefusedChangeRepository(database).drop(SyncEntityType::customer, id);
        EXPECT_EQ(syncOnce(), Case::idle) << engine->status();

        const auto onServer = server.entity("org-1", "customer", id);
        ASSERT_TRUE(onServer) << "the record never reached the server";
        EXPECT_EQ(onServer->payload.value("companyName", ""), kept ? "Nieuw BV" : "Nieuw bewerkt");
        EXPECT_EQ(customers.fetchCustomer(id)->syncState, "synced");
        EXPECT_TRUE(outbox().empty());
    }
}

// A colleague deletes a customer while this device's edit of it waits: the
// record stays here as a conflict, and each choice does what it says, on a
// server that makes a deleted id again and on one that refuses to. Keeping
// the edit makes the user's version again, once, as a record of its own.
TEST_F(PullForward, ARecordDeletedElsewhereWhileAnEditWaitsIsAChoice) {
    for (const bool refuses : {false, true}) {
        server.refuseCreateOfDeletedId(refuses);
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(keep ? "keep" : "let go") + (refuses ? ", deleted ids refused" : ""));
            const std::string id = std::string(keep ? "houden" : "loslaten") + (refuses ? "-strikt" : "");
            const std::string name = "Mijn naam " + id;
            putCustomer(id, "Begin");
            ASSERT_EQ(syncOnce(), Case::idle) << engine->status();
            renameLocally(id, name);
            server.deleteEntity("org-1", "customer", id);

            EXPECT_EQ(syncOnce(), Case::conflictsNeedAttention) << engine->status();
            const auto shown = customers.fetchCustomer(id);
            ASSERT_TRUE(shown) << "the edited record vanished";
            EXPECT_EQ(shown->companyName, name);
            EXPECT_EQ(shown->syncState, "conflict");
            EXPECT_EQ(shown->lastSyncError, RefusedChangeRepository::kDeletedElsewhereMessage);
            ASSERT_EQ(RefusedChangeRepository(database).of(SyncEntityType::customer, id).size(), 1u);

            if (keep) {
                EXPECT_EQ(RefusedChangeRepository(database).applyAgain(SyncEntityType::customer, id),
                          RefusedChangeRepository::Outcome::queued);
                server.clearRequests();
                EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
                std::vector<StandInEntity> made;
                for (const auto& entity : server.entities("org-1"))
                    if (entity.entityType == "customer" && entity.payload.value("companyName", "") == name)
                        made.push_back(entity);
                ASSERT_EQ(made.size(), 1u) << "keeping the edit did not make the record again once";
                EXPECT_NE(made[0].entityId, id);
                EXPECT_EQ(made[0].payload.value("city", ""), "Zwolle");
                EXPECT_TRUE(server.entity("org-1", "customer", id)->deleted);
                const auto here = customers.fetchCustomer(made[0].entityId);
                ASSERT_TRUE(here);
                EXPECT_EQ(here->syncState, "synced");
                EXPECT_EQ(here->revision, made[0].serverRevision);
                // Nothing of it is sent again.
                EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
                EXPECT_EQ(server.count("POST", kPush), 1u);
            } else {
                RefusedChangeRepository(database).drop(SyncEntityType::customer, id);
                EXPECT_FALSE(customers.fetchCustomer(id)) << "the record the server deleted stays here";
                EXPECT_EQ(syncOnce(), Case::idle) << engine->status();
                EXPECT_FALSE(customers.fetchCustomer(id));
            }
            EXPECT_TRUE(outbox().empty());
        }
    }
}

}  // namespace
