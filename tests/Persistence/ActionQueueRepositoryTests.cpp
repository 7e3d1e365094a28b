// The queue of server actions: mark-paid enqueue with its payload, the
// per-invoice check, failures and removal.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Persistence/ActionQueueRepository.hpp"
#include "Persistence/DatabaseError.hpp"
#include "RepositoryTestDatabase.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto::testing::stores {
namespace {

// The queue is built anew for each test on the database and clock of StoreTest. Tests move that
// clock to choose the times the actions get.
class ActionQueueRepositoryTest : public StoreTest {
protected:
    // Members of the base class are constructed first, so database and clock are ready when this
    // initialiser reads them.
    ActionQueueRepository queue{database, clock};
};

TEST_F(ActionQueueRepositoryTest, EnqueueMarkPaidStoresThePaidAtPayload) {
    const auto withDate = queue.enqueueMarkPaid("inv-1", std::string("2025-06-14"));
    // Without this step both actions would carry the same createdAt, and the order expected of
    // allActions below would rest on a tie.
    clock.advance(std::chrono::seconds(1));
    const auto withoutDate = queue.enqueueMarkPaid("inv-2", std::nullopt);
    // Both results are dereferenced from here on, so an empty one has to end the test.
    ASSERT_TRUE(withDate && withoutDate);

    EXPECT_TRUE(isUUID(withDate->id));
    EXPECT_EQ(withDate->kind, PendingAction::Kind::markPaid);
    EXPECT_EQ(withDate->payload, R"({"paidAt":"2025-06-14"})");
    EXPECT_EQ(withDate->payloadValues(), (std::map<std::string, std::string>{{"paidAt", "2025-06-14"}}));
    EXPECT_EQ(withDate->createdAt, "2025-06-15T10:00:00.000Z");
    // Without a date the payload is an empty object: paidAt is left out, not written as null.
    EXPECT_EQ(withoutDate->payload, "{}");
    EXPECT_TRUE(withoutDate->payloadValues().empty());

    EXPECT_EQ(queue.allActions(), (std::vector<PendingAction>{*withDate, *withoutDate}));
    EXPECT_EQ(value<std::string>("SELECT kind FROM pending_action WHERE id = ?", {withDate->id}), "markPaid");
    // The action lives in pending_action alone; the queue of record changes gets no row for it.
    EXPECT_EQ(count("outbox_change"), 0);
}

TEST_F(ActionQueueRepositoryTest, ASecondMarkPaidForTheInvoiceIsIgnored) {
    const auto first = queue.enqueueMarkPaid("inv-1", std::string("2025-06-14"));
    // The refusal shows as an empty result. A different date does not make it a new action, and
    // the stored one keeps its first payload, 2025-06-14.
    EXPECT_FALSE(queue.enqueueMarkPaid("inv-1", std::string("2025-06-15")));
    EXPECT_EQ(queue.allActions(), std::vector<PendingAction>{*first});
}

TEST_F(ActionQueueRepositoryTest, RemoveAndTheLiveSetOfInvoices) {
    auto ids = queue.observeMarkPaidInvoiceIds();
    // The first value observed is the state at that moment, here no invoices; each change after it
    // gives a new set.
    EXPECT_EQ(nextOf(ids), std::set<std::string>{});
    const auto one = queue.enqueueMarkPaid("inv-1", std::nullopt);
    EXPECT_EQ(nextOf(ids), std::set<std::string>{"inv-1"});
    queue.enqueueMarkPaid("inv-2", std::nullopt);
    EXPECT_EQ(nextOf(ids), (std::set<std::string>{"inv-1", "inv-2"}));
    EXPECT_TRUE(queue.hasPendingMarkPaid("inv-1"));

    queue.remove(one->id);
    // Removing an id that is not there neither throws nor touches the other action.
    queue.remove("no-such-id");
    EXPECT_EQ(nextOf(ids), std::set<std::string>{"inv-2"});
    EXPECT_FALSE(queue.hasPendingMarkPaid("inv-1"));
    EXPECT_FALSE(queue.hasPendingMarkPaid("inv-9"));
}

TEST_F(ActionQueueRepositoryTest, RecordFailureCountsAndKeepsTheLastMessage) {
    const auto action = queue.enqueueMarkPaid("inv-1", std::nullopt);
    queue.recordFailure(action->id, "HTTP 502");
    queue.recordFailure(action->id, "Geen verbinding");
    const auto all = queue.allActions();
    ASSERT_EQ(all.size(), 1u);
    // Two failures recorded from a fresh action make two attempts, while the second message
    // replaces the first.
    EXPECT_EQ(all[0].attempts, 2);
    EXPECT_EQ(all[0].lastError, "Geen verbinding");
}

TEST_F(ActionQueueRepositoryTest, PayloadValuesOfUnreadablePayloadsAreEmpty) {
    // In turn: a number where a string is needed, no JSON at all, an array, one null beside a good
    // string, and empty text. The fourth shows that one unfit value empties the whole map.
    for (const char* text : {R"({"paidAt":20250614})", "niet json", "[\"a\"]", R"({"a":"b","c":null})", ""}) {
        PendingAction action;
        action.payload = text;
        EXPECT_TRUE(action.payloadValues().empty()) << text;
    }
}

TEST_F(ActionQueueRepositoryTest, AnUnknownKindBlocksTheList) {
    EXPECT_TRUE(queue.allActions().empty());
    queue.enqueueMarkPaid("inv-1", std::nullopt);
    // Plain SQL puts in a kind that the enum does not have.
    exec("UPDATE pending_action SET kind = 'markUnpaid'");
    // One row that cannot be decoded fails the whole read; it is not skipped.
    EXPECT_THROW(queue.allActions(), RecordDecodingError);
}

// The JSON form carries every field under its camelCase name, and reads back
// the same value; a kind other than markPaid does not decode.
TEST(PendingActionCoding, RoundTripsWithCamelCaseKeys) {
    // Every field is filled, lastError too, so that all seven keys appear in the JSON.
    const PendingAction action{"a-1", PendingAction::Kind::markPaid, "inv-1", R"({"paidAt":"2026-12-01"})", 2,
                               "Geen verbinding", "2026-12-16T09:00:00.000Z"};
    const JSONValue json = encodeJSON(action);
    const auto* object = json.objectValue();
    ASSERT_NE(object, nullptr);
    std::set<std::string> keys;
    for (const auto& [key, value] : *object) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "kind", "invoiceId", "payload", "attempts", "lastError", "createdAt"}));
    EXPECT_EQ(*json.find("kind")->stringValue(), "markPaid");
    EXPECT_EQ(decodeJSON<PendingAction>(json), action);

    PendingAction withoutError = action;
    withoutError.lastError.reset();
    EXPECT_NE(json.find("lastError"), nullptr);
    // An unset lastError leaves its key out altogether, and decoding takes the missing key as
    // unset again.
    EXPECT_EQ(encodeJSON(withoutError).find("lastError"), nullptr);
    EXPECT_EQ(decodeJSON<PendingAction>(encodeJSON(withoutError)), withoutError);

    // A copy with only the kind changed, so nothing else can be the cause of the error.
    JSONValue::Object unknown = *object;
    unknown["kind"] = JSONValue("sendReminder");
    EXPECT_THROW(decodeJSON<PendingAction>(JSONValue(unknown)), DecodingError);
}

}  // namespace
}  // namespace brevanto::testing::stores
