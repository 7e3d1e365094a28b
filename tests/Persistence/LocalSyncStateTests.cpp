// A record's local sync state, walked as a table: every state a customer row
// can be in, reached by the roads a user and the sync engine take, then every
// road from it. Each cell checks the row's state and name, what waits in the
// outbox (what the next pass sends) and whether a choice waits.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DatabaseSyncStoreTestsSupport.hpp"
#include "Persistence/KeptFieldValues.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RemadeRecords.hpp"

using namespace brevanto;
using namespace brevanto::testing;

namespace {

enum class Start {
    synced,
    createdHere,
    editedHere,
    deletedHere,
    deleteRefused,
    deleteMetNewerVersion,
    editMetNewerVersion,
    choiceWaits,
    choiceWithAnotherEdit,
    choiceOnNeverSent,
    deletedThere,
    letGoWaiting,
};

enum class Road {
    localEdit,
    localDelete,
    pushAccepted,
    pushRefused,
    pullAbove,
    pullAtItsRevision,
    pullBelow,
    pullDelete,
    keep,
    letGo,
    passStart,
};

const char* name(Start start) {
    switch (start) {
        case Start::synced: return "synced";
        case Start::createdHere: return "createdHere";
        case Start::editedHere: return "editedHere";
        case Start::deletedHere: return "deletedHere";
        case Start::deleteRefused: return "deleteRefused";
        case Start::deleteMetNewerVersion: return "deleteMetNewerVersion";
        case Start::editMetNewerVersion: return "editMetNewerVersion";
        case Start::choiceWaits: return "choiceWaits";
        case Start::choiceWithAnotherEdit: return "choiceWithAnotherEdit";
        case Start::choiceOnNeverSent: return "choiceOnNeverSent";
        case Start::deletedThere: return "deletedThere";
        case Start::letGoWaiting: return "letGoWaiting";
    }
    return "?";
}

const char* name(Road road) {
    switch (road) {
        case Road::localEdit: return "localEdit";
        case Road::localDelete: return "localDelete";
        case Road::pushAccepted: return "pushAccepted";
        case Road::pushRefused: return "pushRefused";
        case Road::pullAbove: return "pullAbove";
        case Road::pullAtItsRevision: return "pullAtItsRevision";
        case Road::pullBelow: return "pullBelow";
        case Road::pullDelete: return "pullDelete";
        case Road::keep: return "keep";
        case Road::letGo: return "letGo";
        case Road::passStart: return "passStart";
    }
    return "?";
}

// What a cell leaves: the row's state ("<no row>" when it is gone), its
// name, the operations waiting in the outbox in order, and whether a choice
// waits (kept changes).
struct Outcome {
    std::string state;
    std::string name;
    std::string outbox;
    bool choice = false;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "{" << outcome.state << ", \"" << outcome.name << "\", outbox [" << outcome.outbox << "], "
               << (outcome.choice ? "choice" : "no choice") << "}";
}

class LocalSyncState : public SyncStoreTest {
protected:
    // The customer's id (a record made here gets its own).
    std::string kId = "klant";

    // The customer on the server at revision 3, named "Server BV", on this
    // device as the server has it.
    void seedSynced() {
        store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Server BV"), 3)}, "c-3");
    }

    JSONValue::Object serverCustomer(const std::string& name, const std::string& updatedAt = "2026-02-01T00:00:00.000Z") {
        auto payload = customerPayload(kId, name);
        payload["city"] = JSONValue("Zwolle");
        payload["updatedAt"] = JSONValue(updatedAt);
        return payload;
    }

    void rename(const std::string& name) {
        auto record = customers.fetchCustomer(kId);
        ASSERT_TRUE(record);
        record->companyName = name;
        customers.updateCustomer(*record, {"companyName"});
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

    void refuseQueued(std::int64_t serverRevision, const std::string& message = "Bezet") {
        PushOutcome outcome;
        outcome.conflictKeys = queuedKeys();
        if (outcome.conflictKeys.empty()) return;
        outcome.conflicts.push_back(PushConflictItem{SyncEntityType::customer, kId, serverRevision, message});
        store->applyPushOutcome(outcome);
    }

    void acceptQueued() {
        PushOutcome outcome;
        outcome.acceptedKeys = queuedKeys();
        if (outcome.acceptedKeys.empty()) return;
        outcome.accepted.push_back(PushAcceptedItem{SyncEntityType::customer, kId, revision() + 1});
        store->applyPushOutcome(outcome);
    }

    // What a row edited before the server's values were kept at its first
    // edit holds.
    void forgetKeptServerValues() { exec("DELETE FROM kept_server_values"); }

    // An empty database: no customer, nothing queued, kept or remembered.
    void reset() {
        for (const char* table : {"customer", "outbox_change", "refused_change", "passed_server_version", "pulled_deletion"})
            exec(std::string("DELETE FROM ") + table);
        kId = "klant";
    }

    void start(Start state) {
        switch (state) {
            case Start::synced:
                seedSynced();
                break;
            case Start::createdHere:
            case Start::choiceOnNeverSent: {
                CustomerRecord record;
                record.id = kId;
                record.organizationId = "org-1";
                record.companyName = "Nieuw BV";
                kId = customers.createCustomer(record).id;
                if (state == Start::choiceOnNeverSent) {
                    database.write([&](DatabaseConnection& db) {
                        RefusedChangeRepository::keepEditIn(db, SyncEntityType::customer, kId, {"companyName"},
                                                            JSONValue(JSONValue::Object{{"companyName", JSONValue("Bewaard BV")}}),
                                                            1, clock);
                    });
                }
                break;
            }
            case Start::editedHere:
                seedSynced();
                rename("Mijn BV");
                break;
            case Start::deletedHere:
            case Start::deleteRefused:
            case Start::deleteMetNewerVersion:
                seedSynced();
                customers.deleteCustomer(*customers.fetchCustomer(kId));
                if (state == Start::deleteRefused) refuseQueued(4);
                if (state == Start::deleteMetNewerVersion)
                    store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Collega BV"), 4)}, "c-4");
                break;
            case Start::editMetNewerVersion:
                seedSynced();
                rename("Mijn BV");
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Collega BV"), 4)}, "c-4");
                break;
            case Start::choiceWaits:
            case Start::choiceWithAnotherEdit:
                seedSynced();
                rename("Mijn BV");
                refuseQueued(4);
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Collega BV"), 4)}, "c-4");
                if (state == Start::choiceWithAnotherEdit) {
                    auto record = customers.fetchCustomer(kId);
                    record->city = "Kampen";
                    customers.updateCustomer(*record, {"city"});
                }
                break;
            case Start::deletedThere:
                seedSynced();
                rename("Mijn BV");
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, {}, 4, SyncOperation::delete_)}, "c-4");
                break;
            case Start::letGoWaiting:
                // Edited before the server's values were kept at a first
                // edit: letting it go waits for the server's version.
                seedSynced();
                rename("Mijn BV");
                forgetKeptServerValues();
                RefusedChangeRepository(database, clock).drop(SyncEntityType::customer, kId);
                break;
        }
    }

    void take(Road road) {
        const std::int64_t at = revision();
        switch (road) {
            case Road::localEdit: {
                auto record = customers.fetchCustomer(kId);
                if (!record || record->deletedAt) return;
                record->city = "Deventer";
                customers.updateCustomer(*record, {"city"});
                break;
            }
            case Road::localDelete: {
                auto record = customers.fetchCustomer(kId);
                if (!record || record->deletedAt) return;
                customers.deleteCustomer(*record);
                break;
            }
            case Road::pushAccepted:
                acceptQueued();
                break;
            case Road::pushRefused:
                refuseQueued(at + 1);
                break;
            case Road::pullAbove:
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Boven BV"), at + 2)}, "c-b");
                break;
            case Road::pullAtItsRevision:
                store->applyPulledChanges(
                    {pullChange(SyncEntityType::customer, kId, serverCustomer("Zelfde BV", "2026-03-01T09:15:01.000Z"), at)},
                    "c-z");
                break;
            case Road::pullBelow:
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, serverCustomer("Oud BV"), 1)}, "c-o");
                break;
            case Road::pullDelete:
                store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, {}, at + 2, SyncOperation::delete_)}, "c-d");
                break;
            case Road::keep:
                RefusedChangeRepository(database, clock).applyAgain(SyncEntityType::customer, kId);
                break;
            case Road::letGo:
                RefusedChangeRepository(database, clock).drop(SyncEntityType::customer, kId);
                break;
            case Road::passStart:
                store->ensureCursorCoverage({SyncEntityType::customer});
                break;
        }
    }

    Outcome outcome() {
        Outcome out;
        const auto row = this->row("SELECT sync_state, company_name, deleted_at FROM customer WHERE id = ?", {kId});
        out.state = row ? row->get<std::string>("sync_state") : "<no row>";
        if (row) out.name = row->get<std::string>("company_name") + (row->get<std::optional<std::string>>("deleted_at") ? " (deleted)" : "");
        database.read([&](DatabaseConnection& db) {
            for (const Row& op : db.fetchAll("SELECT operation FROM outbox_change WHERE entity_id = ? ORDER BY created_at, rowid", {kId}))
                out.outbox += (out.outbox.empty() ? "" : " ") + op.get<std::string>("operation");
        });
        out.choice = value<std::int64_t>("SELECT COUNT(*) FROM refused_change WHERE entity_id = ?", {kId}).value_or(0) > 0;
        return out;
    }

    CustomerRepository customers{database, clock};
};

struct Cell {
    Start start;
    Road road;
    Outcome expected;
};

// Each start's own outcome first (the road "none"), then every road from it.
const std::map<Start, Outcome> kStarts = {
    {Start::synced, {"synced", "Server BV", "", false}},
    {Start::createdHere, {"localOnly", "Nieuw BV", "create", false}},
    {Start::editedHere, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::deletedHere, {"tombstoned", "Server BV (deleted)", "delete", false}},
    {Start::deleteRefused, {"conflict", "Server BV (deleted)", "", true}},
    {Start::deleteMetNewerVersion, {"conflict", "Server BV (deleted)", "delete", false}},
    {Start::editMetNewerVersion, {"conflict", "Mijn BV", "update", false}},
    {Start::choiceWaits, {"conflict", "Collega BV", "", true}},
    {Start::choiceWithAnotherEdit, {"conflict", "Collega BV", "update", true}},
    {Start::choiceOnNeverSent, {"conflict", "Nieuw BV", "create", true}},
    {Start::deletedThere, {"conflict", "Mijn BV", "", true}},
    {Start::letGoWaiting, {"pendingUpload", "Mijn BV", "", false}},
};

const std::vector<Cell> kCells = {
    // synced
    {Start::synced, Road::localEdit, {"pendingUpload", "Server BV", "update", false}},
    {Start::synced, Road::localDelete, {"tombstoned", "Server BV (deleted)", "delete", false}},
    {Start::synced, Road::pullAbove, {"synced", "Boven BV", "", false}},
    {Start::synced, Road::pullAtItsRevision, {"synced", "Zelfde BV", "", false}},
    {Start::synced, Road::pullBelow, {"synced", "Server BV", "", false}},
    {Start::synced, Road::pullDelete, {"<no row>", "", "", false}},
    {Start::synced, Road::keep, {"synced", "Server BV", "", false}},
    {Start::synced, Road::letGo, {"synced", "Server BV", "", false}},
    {Start::synced, Road::passStart, {"synced", "Server BV", "", false}},
    // created here, not yet sent
    {Start::createdHere, Road::localEdit, {"localOnly", "Nieuw BV", "create update", false}},
    {Start::createdHere, Road::localDelete, {"tombstoned", "Nieuw BV (deleted)", "create delete", false}},
    {Start::createdHere, Road::pushAccepted, {"synced", "Nieuw BV", "", false}},
    {Start::createdHere, Road::pushRefused, {"conflict", "Nieuw BV", "", true}},
    {Start::createdHere, Road::pullDelete, {"localOnly", "Nieuw BV", "create", false}},
    {Start::createdHere, Road::letGo, {"localOnly", "Nieuw BV", "create", false}},
    {Start::createdHere, Road::passStart, {"localOnly", "Nieuw BV", "create", false}},
    // edited here
    {Start::editedHere, Road::localEdit, {"pendingUpload", "Mijn BV", "update update", false}},
    {Start::editedHere, Road::pushAccepted, {"synced", "Mijn BV", "", false}},
    {Start::editedHere, Road::pushRefused, {"conflict", "Mijn BV", "", true}},
    {Start::editedHere, Road::pullAbove, {"conflict", "Mijn BV", "update", false}},
    {Start::editedHere, Road::pullAtItsRevision, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::editedHere, Road::pullBelow, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::editedHere, Road::pullDelete, {"conflict", "Mijn BV", "", true}},
    {Start::editedHere, Road::letGo, {"synced", "Server BV", "", false}},
    {Start::editedHere, Road::passStart, {"pendingUpload", "Mijn BV", "update", false}},
    // deleted here
    {Start::deletedHere, Road::localEdit, {"tombstoned", "Server BV (deleted)", "delete", false}},
    {Start::deletedHere, Road::pushAccepted, {"synced", "Server BV (deleted)", "", false}},
    {Start::deletedHere, Road::pullAbove, {"conflict", "Server BV (deleted)", "delete", false}},
    // deleted on both sides: nothing left to send
    {Start::deletedHere, Road::pullDelete, {"synced", "Server BV (deleted)", "", false}},
    // a deletion alone changed no field: back as the server holds it, nothing to pull for it
    {Start::deletedHere, Road::letGo, {"synced", "Server BV", "", false}},
    // a deletion the server refused, kept
    {Start::deleteRefused, Road::localEdit, {"conflict", "Server BV (deleted)", "", true}},
    {Start::deleteRefused, Road::pullAbove, {"conflict", "Boven BV", "", true}},
    {Start::deleteRefused, Road::pullBelow, {"conflict", "Server BV (deleted)", "", true}},
    // the kept deletion meets the server's: deleted on both sides, no choice left
    {Start::deleteRefused, Road::pullDelete, {"synced", "Server BV (deleted)", "", false}},
    {Start::deleteRefused, Road::keep, {"tombstoned", "Server BV (deleted)", "delete", false}},
    {Start::deleteRefused, Road::letGo, {"pendingUpload", "Server BV", "", false}},
    {Start::deleteRefused, Road::passStart, {"conflict", "Server BV (deleted)", "", true}},
    // a deletion waiting that met a newer version
    {Start::deleteMetNewerVersion, Road::pushAccepted, {"synced", "Server BV (deleted)", "", false}},
    {Start::deleteMetNewerVersion, Road::pushRefused, {"conflict", "Server BV (deleted)", "", true}},
    {Start::deleteMetNewerVersion, Road::pullAbove, {"conflict", "Server BV (deleted)", "delete", false}},
    // a pulled delete over a record deleted here while its deletion waits
    {Start::deleteMetNewerVersion, Road::pullDelete, {"synced", "Server BV (deleted)", "", false}},
    {Start::deleteMetNewerVersion, Road::keep, {"tombstoned", "Server BV (deleted)", "delete", false}},
    {Start::deleteMetNewerVersion, Road::letGo, {"pendingUpload", "Server BV", "", false}},
    {Start::deleteMetNewerVersion, Road::passStart, {"conflict", "Server BV (deleted)", "delete", false}},
    // an edit that met a newer version
    {Start::editMetNewerVersion, Road::localEdit, {"conflict", "Mijn BV", "update update", false}},
    {Start::editMetNewerVersion, Road::pushAccepted, {"synced", "Mijn BV", "", false}},
    {Start::editMetNewerVersion, Road::pushRefused, {"conflict", "Mijn BV", "", true}},
    {Start::editMetNewerVersion, Road::keep, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::editMetNewerVersion, Road::letGo, {"pendingUpload", "Mijn BV", "", false}},
    {Start::editMetNewerVersion, Road::passStart, {"conflict", "Mijn BV", "update", false}},
    // a choice waits
    {Start::choiceWaits, Road::localEdit, {"conflict", "Collega BV", "update", true}},
    // deleting the record settles what waited for it
    {Start::choiceWaits, Road::localDelete, {"tombstoned", "Collega BV (deleted)", "delete", false}},
    {Start::choiceWaits, Road::pullAbove, {"conflict", "Boven BV", "", true}},
    {Start::choiceWaits, Road::pullAtItsRevision, {"conflict", "Collega BV", "", true}},
    {Start::choiceWaits, Road::pullDelete, {"conflict", "Collega BV", "", true}},
    {Start::choiceWaits, Road::keep, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::choiceWaits, Road::letGo, {"synced", "Collega BV", "", false}},
    {Start::choiceWaits, Road::passStart, {"conflict", "Collega BV", "", true}},
    // a choice waits while another field's edit is queued: letting the kept
    // change go leaves that edit to go out
    {Start::choiceWithAnotherEdit, Road::pushAccepted, {"conflict", "Collega BV", "", true}},
    {Start::choiceWithAnotherEdit, Road::keep, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::choiceWithAnotherEdit, Road::letGo, {"pendingUpload", "Collega BV", "update", false}},
    {Start::choiceWithAnotherEdit, Road::pullAbove, {"conflict", "Collega BV", "update", true}},
    // a choice on a record never sent
    {Start::choiceOnNeverSent, Road::localEdit, {"conflict", "Nieuw BV", "create update", true}},
    {Start::choiceOnNeverSent, Road::pushAccepted, {"conflict", "Nieuw BV", "", true}},
    {Start::choiceOnNeverSent, Road::keep, {"localOnly", "Bewaard BV", "create update", false}},
    {Start::choiceOnNeverSent, Road::letGo, {"localOnly", "Nieuw BV", "create", false}},
    {Start::choiceOnNeverSent, Road::passStart, {"conflict", "Nieuw BV", "create", true}},
    // deleted there while the edit waited
    {Start::deletedThere, Road::localEdit, {"conflict", "Mijn BV", "update", true}},
    // deleted on both sides: nothing left to send
    {Start::deletedThere, Road::localDelete, {"synced", "Mijn BV (deleted)", "", false}},
    {Start::deletedThere, Road::pullAbove, {"conflict", "Boven BV", "", true}},
    {Start::deletedThere, Road::pullDelete, {"conflict", "Mijn BV", "", true}},
    // the user's version is made again under an id of its own; the old one
    // is a settled tombstone (LocalSyncState.KeepingARecordDeletedThereMakesItAgain)
    {Start::deletedThere, Road::keep, {"synced", "Mijn BV (deleted)", "", false}},
    {Start::deletedThere, Road::letGo, {"<no row>", "", "", false}},
    {Start::deletedThere, Road::passStart, {"conflict", "Mijn BV", "", true}},
    // let go, the server's version due
    {Start::letGoWaiting, Road::localEdit, {"pendingUpload", "Mijn BV", "update", false}},
    {Start::letGoWaiting, Road::localDelete, {"tombstoned", "Mijn BV (deleted)", "delete", false}},
    {Start::letGoWaiting, Road::pullAbove, {"synced", "Boven BV", "", false}},
    {Start::letGoWaiting, Road::pullAtItsRevision, {"synced", "Zelfde BV", "", false}},
    {Start::letGoWaiting, Road::pullBelow, {"pendingUpload", "Mijn BV", "", false}},
    {Start::letGoWaiting, Road::pullDelete, {"<no row>", "", "", false}},
    {Start::letGoWaiting, Road::passStart, {"pendingUpload", "Mijn BV", "", false}},
};

TEST_F(LocalSyncState, EachStateAsItsRoadMakesIt) {
    for (const auto& [state, expected] : kStarts) {
        SCOPED_TRACE(name(state));
        reset();
        start(state);
        EXPECT_EQ(outcome(), expected) << name(state);
    }
}

TEST_F(LocalSyncState, EveryRoadFromEveryState) {
    for (const Cell& cell : kCells) {
        reset();
        start(cell.start);
        take(cell.road);
        EXPECT_EQ(outcome(), cell.expected) << name(cell.start) << " -> " << name(cell.road);
        // No road leaves a wait for good: once a pass went over the pages
        // where the server's version was due, and the next pass brought
        // nothing of it, the row settles and nothing of it is left waiting.
        // A pass is its start and a pull, here of nothing new.
        for (int pass = 0; pass < 2; ++pass) {
            take(Road::passStart);
            store->applyPulledChanges({}, "c-pass");
        }
        const Outcome after = outcome();
        if (after.outbox.empty() && !after.choice) {
            EXPECT_NE(after.state, "pendingUpload") << name(cell.start) << " -> " << name(cell.road) << ", two passes later";
            EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM passed_server_version WHERE entity_id = ?", {kId}), 0)
                << name(cell.start) << " -> " << name(cell.road) << ", two passes later";
        }
    }
}

// A pulled version that leaves a field out keeps that field's value, but
// for a field whose value here is the user's (kept beside the row, or let
// go): its server value is unknown here, and a server leaves out what it
// holds empty (a row whose server values were not kept at its first edit).
// So a kept or let-go field ends as the server holds it, and a field nobody
// touched is never emptied.
TEST_F(LocalSyncState, AVersionLeavingAFieldOutEmptiesOnlyTheUsersFields) {
    struct Case {
        const char* name;
        bool letGo;
        bool versionNamesCity;
        std::optional<std::string> city;
        std::string state;
    };
    const Case cases[] = {
        {"kept, left out", false, false, std::nullopt, "conflict"},
        {"let go, left out", true, false, std::nullopt, "synced"},
        {"let go, named", true, true, "Kampen", "synced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        auto seeded = serverCustomer("Server BV");
        seeded["postcode"] = JSONValue("8011 AB");
        store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, seeded, 3)}, "c-3");
        auto record = customers.fetchCustomer(kId);
        record->city = "Mijn stad";
        customers.updateCustomer(*record, {"city"});
        if (c.letGo) {
            forgetKeptServerValues();
            RefusedChangeRepository(database, clock).drop(SyncEntityType::customer, kId);
        } else {
            refuseQueued(4);
        }
        // The server's version names what the record requires and what
        // changed, not the postcode nobody touched.
        JSONValue::Object version = customerPayload(kId, "Collega BV");
        if (c.versionNamesCity) version["city"] = JSONValue("Kampen");
        store->applyPulledChanges({pullChange(SyncEntityType::customer, kId, version, 4)}, "c-4");
        const auto shown = customers.fetchCustomer(kId);
        EXPECT_EQ(shown->companyName, "Collega BV");
        EXPECT_EQ(shown->city, c.city);
        EXPECT_EQ(shown->postcode, std::optional<std::string>("8011 AB"));
        EXPECT_EQ(shown->syncState, c.state);
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM passed_server_version"), 0);
    }
}

// "Serverversie laden" of a kept change lets go of the kept fields only: a
// field nobody else changed, edited since, still goes out, on top of the
// version the server named.
TEST_F(LocalSyncState, LettingAKeptChangeGoKeepsTheQueuedEditOfAnotherField) {
    start(Start::choiceWithAnotherEdit);
    RefusedChangeRepository(database, clock).drop(SyncEntityType::customer, kId);
    const auto left = store->pendingChanges(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].changedFields, (std::vector<std::string>{"city"}));
    EXPECT_EQ(left[0].payload, JSONValue(JSONValue::Object{{"city", JSONValue("Kampen")}}));
    EXPECT_EQ(left[0].baseServerRevision, 4);
}

}  // namespace

namespace {

// "Lokale versie behouden" on a record deleted elsewhere makes the user's
// version again under an id of its own (a server need not take a deleted id
// back), and what refers to it here follows it: a draft its customer (an
// update), a contact its customer and a line its invoice (made again with
// it, only their create names what they belong to). The old ids stay as
// settled tombstones.
class RemadeRecord : public LocalSyncState {
protected:
    void pull(SyncEntityType type, const std::string& id, JSONValue::Object payload, std::int64_t revision,
              SyncOperation operation = SyncOperation::update) {
        store->applyPulledChanges({pullChange(type, id, std::move(payload), revision, operation)}, "c-" + id);
    }

    void seedCustomerWithInvoice() {
        seedSynced();
        pull(SyncEntityType::contact, "persoon",
             {{"id", JSONValue("persoon")}, {"contactId", JSONValue(kId)}, {"name", JSONValue("Anna")},
              {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")}},
             3);
        pull(SyncEntityType::draftInvoice, "factuur",
             {{"id", JSONValue("factuur")}, {"organizationId", JSONValue("org-1")}, {"customerId", JSONValue(kId)},
              {"status", JSONValue("draft")}, {"issueDate", JSONValue("2026-03-01")}, {"vatTreatment", JSONValue("nl_21")},
              {"referenceNumber", JSONValue("Server")}, {"subtotalCents", JSONValue(std::int64_t{10000})},
              {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")}, {"updatedAt", JSONValue("2026-01-01T00:00:00.000Z")}},
             3);
        pull(SyncEntityType::invoiceLine, "regel",
             {{"id", JSONValue("regel")}, {"invoiceId", JSONValue("factuur")}, {"description", JSONValue("Uren")},
              {"lineMode", JSONValue("fixed")}, {"amountCents", JSONValue(std::int64_t{10000})},
              {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")}, {"updatedAt", JSONValue("2026-01-01T00:00:00.000Z")}},
             3);
    }

    struct Queued {
        std::string type, id, operation;
        JSONValue payload;
    };
    std::vector<Queued> queued() {
        std::vector<Queued> out;
        for (const PushChange& change : store->pendingChanges(50))
            out.push_back({std::string(raw(change.entityType)), change.entityId, std::string(raw(change.operation)),
                           change.payload});
        return out;
    }

    InvoiceDetail detail(const std::string& id) {
        return *database.read([&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
    }

    std::string text(const std::string& sql, const std::string& id) { return value<std::string>(sql, {id}).value_or("<none>"); }

    // The old row is a settled tombstone, nothing of it waits.
    void expectSettledTombstone(const std::string& table, const std::string& type, const std::string& id) {
        SCOPED_TRACE(table + " " + id);
        const auto old = row("SELECT sync_state, deleted_at FROM " + table + " WHERE id = ?", {id});
        ASSERT_TRUE(old);
        EXPECT_EQ(old->get<std::string>("sync_state"), "synced");
        EXPECT_TRUE(old->get<std::optional<std::string>>("deleted_at"));
        for (const char* waiting : {"outbox_change", "refused_change", "passed_server_version"})
            EXPECT_EQ(value<std::int64_t>(std::string("SELECT COUNT(*) FROM ") + waiting +
                                              " WHERE entity_type = ? AND entity_id = ?",
                                          {type, id}),
                      0)
                << waiting;
    }
};

TEST_F(RemadeRecord, ACustomerAndWhatRefersToItHere) {
    seedCustomerWithInvoice();
    rename("Mijn BV");
    pull(SyncEntityType::customer, kId, {}, 4, SyncOperation::delete_);
    ASSERT_EQ(RefusedChangeRepository(database, clock).applyAgain(SyncEntityType::customer, kId),
              RefusedChangeRepository::Outcome::queued);

    const auto sent = queued();
    ASSERT_EQ(sent.size(), 3u);
    // The customer's create goes first, under a new id, with the user's version.
    EXPECT_EQ(sent[0].type, "customer");
    EXPECT_EQ(sent[0].operation, "create");
    const std::string made = sent[0].id;
    EXPECT_NE(made, kId);
    EXPECT_EQ(sent[0].payload.find("companyName")->stringValue() ? *sent[0].payload.find("companyName")->stringValue() : "",
              "Mijn BV");
    EXPECT_EQ(text("SELECT sync_state FROM customer WHERE id = ?", made), "localOnly");
    EXPECT_EQ(text("SELECT city FROM customer WHERE id = ?", made), "Zwolle");
    // The draft takes the new customer in an update.
    EXPECT_EQ(sent[1].type, "draftInvoice");
    EXPECT_EQ(sent[1].id, "factuur");
    EXPECT_EQ(sent[1].operation, "update");
    EXPECT_EQ(sent[1].payload, JSONValue(JSONValue::Object{{"customerId", JSONValue(made)}}));
    EXPECT_EQ(text("SELECT customer_id FROM draft_invoice WHERE id = ?", "factuur"), made);
    // The contact is made again under it.
    EXPECT_EQ(sent[2].type, "contact");
    EXPECT_EQ(sent[2].operation, "create");
    EXPECT_NE(sent[2].id, "persoon");
    EXPECT_EQ(*sent[2].payload.find("contactId")->stringValue(), made);
    EXPECT_EQ(text("SELECT name FROM contact_person WHERE id = ?", sent[2].id), "Anna");

    expectSettledTombstone("customer", "customer", kId);
    expectSettledTombstone("contact_person", "contact", "persoon");
    EXPECT_EQ(store->conflictCount(), 0);
}

TEST_F(RemadeRecord, AnInvoiceWithItsLines) {
    seedCustomerWithInvoice();
    InvoiceRepository invoices(database, clock);
    auto invoice = *invoices.fetchInvoice("factuur");
    invoice.referenceNumber = "Mijn kenmerk";
    invoices.updateDraftHeader(invoice, {"referenceNumber"});
    // The colleague deleted the draft (and its line with it, or not: the line
    // here follows the invoice either way).
    pull(SyncEntityType::draftInvoice, "factuur", {}, 4, SyncOperation::delete_);
    ASSERT_EQ(store->conflictCount(), 1);
    chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::draftInvoice, "factuur", true);

    const auto sent = queued();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, "draftInvoice");
    EXPECT_EQ(sent[0].operation, "create");
    const std::string made = sent[0].id;
    EXPECT_EQ(*sent[0].payload.find("referenceNumber")->stringValue(), "Mijn kenmerk");
    EXPECT_EQ(*sent[0].payload.find("customerId")->stringValue(), kId);
    EXPECT_EQ(sent[1].type, "invoiceLine");
    EXPECT_EQ(sent[1].operation, "create");
    EXPECT_EQ(*sent[1].payload.find("invoiceId")->stringValue(), made);
    // The new draft sums the line it shows.
    EXPECT_EQ(value<std::int64_t>("SELECT subtotal_cents FROM draft_invoice WHERE id = ?", {made}), 10000);
    // What still names the old id finds the new record, with its line.
    const auto remade = [&](SyncEntityType type, const std::string& id) {
        return database.read([&](DatabaseConnection& db) { return remadeIdIn(db, type, id); });
    };
    EXPECT_EQ(remade(SyncEntityType::draftInvoice, "factuur"), made);
    EXPECT_EQ(remade(SyncEntityType::invoiceLine, "regel"), sent[1].id);
    const auto followed =
        database.read([](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, "factuur"); });
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->invoice.id, made);
    ASSERT_EQ(followed->lines.size(), 1u);
    EXPECT_EQ(followed->lines[0].id, sent[1].id);
    expectSettledTombstone("draft_invoice", "draftInvoice", "factuur");
    expectSettledTombstone("invoice_line", "invoiceLine", "regel");
    EXPECT_EQ(store->conflictCount(), 0);
}

// A record made again, whose new record was deleted elsewhere and kept
// again: the first id leads to the newest; a loop in the map ends the walk.
TEST_F(RemadeRecord, AnIdRemadeTwiceLeadsToTheNewest) {
    const auto remade = [&](const std::string& id) {
        return database.read([&](DatabaseConnection& db) { return remadeIdIn(db, SyncEntityType::customer, id); });
    };
    database.write([](DatabaseConnection& db) {
        rememberRemadeIn(db, SyncEntityType::customer, "a", "b");
        rememberRemadeIn(db, SyncEntityType::customer, "b", "c");
    });
    EXPECT_EQ(remade("a"), "c");
    EXPECT_EQ(remade("b"), "c");
    EXPECT_EQ(remade("c"), std::nullopt);
    EXPECT_EQ(database.read([](DatabaseConnection& db) { return remadeIdIn(db, SyncEntityType::contact, "a"); }),
              std::nullopt);
    database.write([](DatabaseConnection& db) { rememberRemadeIn(db, SyncEntityType::customer, "c", "a"); });
    EXPECT_TRUE(remade("a"));
}

// A create of the deleted id, as an earlier version queued it for a kept
// record, refused by a server that keeps deletions: the reason shown is the
// deletion (the row holds the user's version, there is no server version to
// show), and keeping it then makes the record again under an id of its own.
TEST_F(RemadeRecord, ARefusedCreateOfTheDeletedIdSaysWhatHappened) {
    start(Start::deletedThere);
    exec("DELETE FROM refused_change");
    store->enqueue(PushChange{SyncEntityType::customer, kId, SyncOperation::create, 1, std::nullopt, std::nullopt,
                              JSONValue(serverCustomer("Mijn BV")), "2026-03-01T09:00:00.000Z", "oud-create"});
    refuseQueued(4, "entity was deleted on the server");
    EXPECT_EQ(customers.fetchCustomer(kId)->lastSyncError, RefusedChangeRepository::kDeletedElsewhereMessage);
    const auto state =
        database.read([&](DatabaseConnection& db) { return keptChangeStateIn(db, SyncEntityType::customer, kId); });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->cause, KeptChangeCause::deletedElsewhere) << "the banner's sentence is the deletion's";
    EXPECT_EQ(RefusedChangeRepository(database, clock).applyAgain(SyncEntityType::customer, kId),
              RefusedChangeRepository::Outcome::queued);
    const auto sent = queued();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].id, kId);
    EXPECT_EQ(sent[0].operation, "create");
    expectSettledTombstone("customer", "customer", kId);
}

// While the choice on a line deleted elsewhere waits, the line shows on its
// invoice, and the invoice's sums (what the list shows) are those of the
// lines it shows, also once the server's version of the draft comes.
TEST_F(RemadeRecord, ALineKeptOnItsInvoiceCountsInItsSums) {
    seedCustomerWithInvoice();
    InvoiceRepository invoices(database, clock);
    auto line = detail("factuur").lines.at(0);
    line.amountCents = 25000;
    invoices.updateLine(line, VatTreatment::nl21, {"amountCents"});
    pull(SyncEntityType::invoiceLine, "regel", {}, 4, SyncOperation::delete_);
    pull(SyncEntityType::draftInvoice, "factuur",
         {{"id", JSONValue("factuur")}, {"organizationId", JSONValue("org-1")}, {"customerId", JSONValue(kId)},
          {"status", JSONValue("draft")}, {"issueDate", JSONValue("2026-03-01")}, {"vatTreatment", JSONValue("nl_21")},
          {"subtotalCents", JSONValue(std::int64_t{0})}, {"totalCents", JSONValue(std::int64_t{0})},
          {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")}, {"updatedAt", JSONValue("2026-03-01T00:00:00.000Z")}},
         5);
    ASSERT_EQ(detail("factuur").lines.size(), 1u);
    EXPECT_EQ(value<std::int64_t>("SELECT subtotal_cents FROM draft_invoice WHERE id = 'factuur'"), 25000);
}

}  // namespace
