// Whose a stored value is, as an editor's write decides it: a value this
// device wrote stays its own once pushed and accepted, so its two editors of
// a field never conflict; a change the server refused keeps, once the
// server's version lands, only the fields somebody else changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseSyncStoreTestsSupport.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/KeptFieldValues.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

using namespace brevanto;
using namespace brevanto::testing;

namespace {

class OwnValues : public SyncStoreTest {
protected:
    const std::string kId = "klant";

    // The customer as the server has it at `revision`.
    void pull(std::int64_t revision, const std::string& street, const std::string& houseNumber,
              const std::string& city = "Zwolle") {
        auto payload = customerPayload(kId, "Bakkerij BV");
        payload["street"] = JSONValue(street);
        payload["houseNumber"] = JSONValue(houseNumber);
        payload["city"] = JSONValue(city);
        store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, payload, revision)},
                                  "c-" + std::to_string(revision));
    }
    std::int64_t revision() { return value<std::int64_t>("SELECT revision FROM customer WHERE id = ?", {kId}).value_or(0); }
    std::vector<std::string> queuedKeys() {
        std::vector<std::string> keys;
        database.read([&](DatabaseConnection& db) {
            for (const Row& row : db.fetchAll("SELECT idempotency_key FROM outbox_change ORDER BY created_at, rowid"))
                keys.push_back(row.get<std::string>("idempotency_key"));
        });
        return keys;
    }
    void acceptQueued() {
        PushOutcome outcome;
        outcome.acceptedKeys = queuedKeys();
        outcome.accepted.push_back(PushAcceptedItem{SyncEntityType::customer, kId, revision() + 1});
        store->applyPushOutcome(outcome);
    }
    void refuseQueued(std::int64_t serverRevision, const std::string& message = "Bezet") {
        PushOutcome outcome;
        outcome.conflictKeys = queuedKeys();
        outcome.conflicts.push_back(PushConflictItem{SyncEntityType::customer, kId, serverRevision, message});
        store->applyPushOutcome(outcome);
    }
    CustomerRecord stored() { return *customers.fetchCustomer(kId); }
    std::string column(const std::string& name) {
        return value<std::string>("SELECT " + name + " FROM customer WHERE id = ?", {kId}).value_or("<null>");
    }
    std::string queuedFields() {
        std::string fields;
        database.read([&](DatabaseConnection& db) {
            for (const Row& row : db.fetchAll("SELECT changed_fields FROM outbox_change ORDER BY created_at, rowid"))
                fields += row.get<std::optional<std::string>>("changed_fields").value_or("<all>");
        });
        return fields;
    }
    std::vector<KeptFieldValue> kept() {
        return database.read([&](DatabaseConnection& db) { return keptFieldValuesIn(db, SyncEntityType::customer, kId); });
    }

    CustomerRepository customers{database, clock};
};

// Two editors of this device began on the same city; the first one's value
// is written, then it is queued still, pushed and accepted, or accepted and
// its echo pulled. The second one's value is written over it, no conflict.
// A colleague's value pulled in the same place is one.
TEST_F(OwnValues, AValueThisDeviceWroteIsNeverSomeoneElsesQueuedOrAccepted) {
    enum class Then { queued, accepted, echoed, colleague };
    for (const Then then : {Then::queued, Then::accepted, Then::echoed, Then::colleague}) {
        SCOPED_TRACE(static_cast<int>(then));
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        pull(3, "Kerkstraat", "137");
        const CustomerRecord started = stored();
        auto first = started;
        first.city = "Deventer";
        ASSERT_EQ(customers.writeCustomerEdit(started, first, {"city"}).kind, FieldEditOutcome::Kind::written);
        if (then != Then::queued) acceptQueued();
        if (then == Then::echoed) pull(revision(), "Kerkstraat", "137", "Deventer");
        if (then == Then::colleague) pull(revision() + 1, "Kerkstraat", "137", "Kampen");
        if (then != Then::queued) ASSERT_EQ(customerState(kId), "synced");

        auto second = started;
        second.city = "Zutphen";
        const auto outcome = customers.writeCustomerEdit(started, second, {"city"});
        if (then == Then::colleague) {
            EXPECT_EQ(outcome.kind, FieldEditOutcome::Kind::changedElsewhere);
            EXPECT_EQ(column("city"), "Kampen");
            continue;
        }
        EXPECT_EQ(outcome.kind, FieldEditOutcome::Kind::written);
        EXPECT_EQ(column("city"), "Zutphen");
        EXPECT_TRUE(kept().empty());
        EXPECT_NE(customerState(kId), "conflict");
    }
}

// The user changed the street and the house number; a colleague changed
// the house number on the server first, so the server refuses the push.
// Once the server's version lands only the house number is kept, beside the
// server's value, and the street goes out again on that version. Either
// choice then settles the house number alone; the street stays the user's.
TEST_F(OwnValues, ARefusedChangeKeepsOnlyTheFieldsChangedElsewhere) {
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal ? "keep" : "let go");
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        pull(3, "Kerkstraat", "137");
        const CustomerRecord started = stored();
        auto edited = started;
        edited.street = "Dorpstraat";
        edited.houseNumber = "137-5";
        ASSERT_EQ(customers.writeCustomerEdit(started, edited, {"street", "houseNumber"}).kind,
                  FieldEditOutcome::Kind::written);
        refuseQueued(4);
        pull(4, "Kerkstraat", "137-2");

        EXPECT_EQ(kept(), (std::vector<KeptFieldValue>{{"houseNumber", "137-5", "137-2"}}));
        EXPECT_EQ(column("street"), "Dorpstraat");
        EXPECT_EQ(column("house_number"), "137-2");
        EXPECT_EQ(customerState(kId), "conflict");
        EXPECT_EQ(queuedFields(), R"(["street"])");
        EXPECT_EQ(value<std::int64_t>("SELECT base_server_revision FROM outbox_change"), 4);

        chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::customer, kId, keepLocal);
        EXPECT_TRUE(kept().empty());
        EXPECT_EQ(column("street"), "Dorpstraat");
        EXPECT_EQ(column("house_number"), keepLocal ? "137-5" : "137-2");
        EXPECT_NE(queuedFields().find("street"), std::string::npos) << "the street still goes out";
        EXPECT_EQ(queuedFields().find("houseNumber") != std::string::npos, keepLocal);
    }
}

// Whatever words the server refuses with, also the client's own sentences
// for a change that met a newer version or a record deleted elsewhere, the
// refusal stays one: its banner speaks of a refusal, and once the server's
// version lands only the field somebody else changed is kept.
TEST_F(OwnValues, ARefusalIsKnownByItsStoredReasonNotByItsWords) {
    for (const std::string& message : {std::string("Bezet"), std::string(RefusedChangeRepository::kChangedElsewhereMessage),
                                      std::string(RefusedChangeRepository::kDeletedElsewhereMessage)}) {
        SCOPED_TRACE(message);
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        pull(3, "Kerkstraat", "137");
        const CustomerRecord started = stored();
        auto edited = started;
        edited.street = "Dorpstraat";
        edited.houseNumber = "137-5";
        ASSERT_EQ(customers.writeCustomerEdit(started, edited, {"street", "houseNumber"}).kind,
                  FieldEditOutcome::Kind::written);
        refuseQueued(4, message);
        const auto state = database.read(
            [&](DatabaseConnection& db) { return keptChangeStateIn(db, SyncEntityType::customer, kId); });
        ASSERT_TRUE(state);
        EXPECT_EQ(state->cause, KeptChangeCause::refused);
        EXPECT_EQ(state->message, message);
        pull(4, "Kerkstraat", "137-2");
        EXPECT_EQ(kept(), (std::vector<KeptFieldValue>{{"houseNumber", "137-5", "137-2"}}));
        EXPECT_EQ(queuedFields(), R"(["street"])") << "the street nobody else changed goes out again";
    }
}

// "Lokale versie behouden" refused once more, naming the revision of the
// first refusal (the server's version is the one the row shows already): a
// new choice waits at once, with the field at stake and both values, and one
// press of either choice settles it.
TEST_F(OwnValues, AKeepRefusedAgainAtTheSameRevisionOffersTheChoiceAgain) {
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal ? "keep" : "let go");
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        pull(3, "Kerkstraat", "137");
        const CustomerRecord started = stored();
        auto edited = started;
        edited.houseNumber = "137-5";
        ASSERT_EQ(customers.writeCustomerEdit(started, edited, {"houseNumber"}).kind, FieldEditOutcome::Kind::written);
        refuseQueued(4);
        pull(4, "Kerkstraat", "137-2");
        ASSERT_EQ(kept(), (std::vector<KeptFieldValue>{{"houseNumber", "137-5", "137-2"}}));

        chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::customer, kId, true);
        ASSERT_TRUE(kept().empty());
        ASSERT_EQ(queuedFields(), R"(["houseNumber"])");
        refuseQueued(4);
        EXPECT_EQ(customerState(kId), "conflict") << "a choice waits again";
        EXPECT_EQ(queuedFields(), "");
        // The server's version comes again (or not: the row shows it already).
        pull(4, "Kerkstraat", "137-2");
        EXPECT_EQ(customerState(kId), "conflict");
        EXPECT_EQ(kept(), (std::vector<KeptFieldValue>{{"houseNumber", "137-5", "137-2"}}));

        chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::customer, kId, keepLocal);
        EXPECT_TRUE(kept().empty()) << "one press settles it";
        EXPECT_EQ(column("house_number"), keepLocal ? "137-5" : "137-2");
        EXPECT_EQ(queuedFields(), keepLocal ? R"(["houseNumber"])" : "");
        if (keepLocal) {
            acceptQueued();
            EXPECT_EQ(customerState(kId), "synced");
        } else {
            EXPECT_NE(customerState(kId), "conflict");
        }
    }
}

// A refused change whose every field the server holds as it was before the
// edit (the server refused for a reason of its own) keeps nothing: it goes
// out again whole; one the server took the user's values of meanwhile
// leaves nothing to choose either.
TEST_F(OwnValues, ARefusedChangeNobodyElseTouchedKeepsNothing) {
    for (const bool serverHasIt : {false, true}) {
        SCOPED_TRACE(serverHasIt ? "the server holds the user's values" : "the server holds the base");
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version"})
            exec(std::string("DELETE FROM ") + table);
        pull(3, "Kerkstraat", "137");
        const CustomerRecord started = stored();
        auto edited = started;
        edited.street = "Dorpstraat";
        ASSERT_EQ(customers.writeCustomerEdit(started, edited, {"street"}).kind, FieldEditOutcome::Kind::written);
        refuseQueued(4);
        pull(4, serverHasIt ? "Dorpstraat" : "Kerkstraat", "137");
        EXPECT_TRUE(kept().empty());
        EXPECT_EQ(column("street"), "Dorpstraat");
        EXPECT_NE(customerState(kId), "conflict");
        EXPECT_EQ(queuedFields(), serverHasIt ? "" : R"(["street"])");
    }
}

// An editor's kept edit holds only a field changed elsewhere, even when the
// colleague's value is one this device's edit was once made over (they set
// the street back): a whole server version landing over it keeps it.
TEST_F(OwnValues, AnEditorsKeptEditStaysKeptAsTheServersVersionLands) {
    pull(3, "Kerkstraat", "137");
    const CustomerRecord before = stored();
    auto first = before;
    first.street = "Dorpstraat";
    ASSERT_EQ(customers.writeCustomerEdit(before, first, {"street"}).kind, FieldEditOutcome::Kind::written);
    acceptQueued();
    const CustomerRecord started = stored();
    pull(revision() + 1, "Kerkstraat", "137");  // the colleague sets the street back
    auto edited = started;
    edited.street = "Laan";
    ASSERT_EQ(customers.writeCustomerEdit(started, edited, {"street"}).kind, FieldEditOutcome::Kind::changedElsewhere);
    pull(revision() + 1, "Kerkstraat", "139");
    EXPECT_EQ(kept(), (std::vector<KeptFieldValue>{{"street", "Laan", "Kerkstraat"}}));
    EXPECT_EQ(column("street"), "Kerkstraat");
    EXPECT_EQ(queuedFields(), "");
}

}  // namespace
