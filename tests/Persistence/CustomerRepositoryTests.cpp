// Customer and contact-person writes, contact roles, and the customer reads
// with their live queries, on a real database file.
#include <gtest/gtest.h>

#include <chrono>

#include "InvoiceRepositoryTestsSupport.hpp"
#include "Persistence/RepositorySupport.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;
using V = std::vector<std::string>;

// These tests seed rows, call the customer repository, and then check both the stored row and the
// change queued in the outbox. Seeding goes through insertCustomer, insertContact or plain SQL,
// which also plays the part of a pull that alters or removes rows behind a record already in hand.
// Live queries are opened before the write they must notice, and their first result is taken first
// so that the next one reflects that write. Expected timestamps follow from the fixture's clock,
// which moves when a test advances it.
class CustomerRepositoryTest : public RepositoryTest {
protected:
    // Writes the row directly, so the outbox stays empty. The defaults describe a synced row at
    // revision 2, which is why a first change to it is queued with client revision 3 on base 2. A
    // flag left out is stored as NULL, which the lists and role checks tell apart from false.
    void insertContact(const std::string& id, const std::string& customerId, const std::string& name,
                       std::optional<bool> isPrimary = std::nullopt, std::optional<bool> isInvoiceContact = std::nullopt,
                       const std::optional<std::string>& deletedAt = std::nullopt,
                       const std::string& syncState = "synced", std::int64_t revision = 2) {
        exec("INSERT INTO contact_person (id, contact_id, name, is_primary, is_invoice_contact, deleted_at, "
             "created_at, revision, sync_state) VALUES (?, ?, ?, ?, ?, ?, '2025-01-01T00:00:00.000Z', ?, ?)",
             {id, customerId, name, isPrimary, isInvoiceContact, deletedAt, revision, syncState});
    }
    // Runs one search through both forms of the customer list and returns the ids in list order.
    // The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a function returning
    // void. A timeout is therefore recorded as a failure and gives an empty list, and the guards
    // keep an empty result from being dereferenced.
    std::vector<std::string> found(const std::string& search, bool includeArchived = false) {
        auto live = customers.observeCustomers(search, includeArchived);
        auto first = live.nextFor(5s);
        EXPECT_TRUE(first);
        // The list screen's form of the same query: the same customers, shared.
        auto shared = customers.observeSharedCustomers(search, includeArchived);
        auto elements = shared.nextFor(5s);
        EXPECT_TRUE(elements && first && *elements == *first);
        return first ? idsOf(*first) : V{};
    }
};

TEST_F(CustomerRepositoryTest, CreateCustomerStoresALocalRowAndQueuesOnlyTheGivenFields) {
    const auto customer = customers.createCustomer({.organizationId = "org-1", .companyName = "Bakkerij Jansen"});
    // Compares whole records, so the returned customer must equal the stored row in every field
    // that equality covers, including the generated ones.
    EXPECT_EQ(customers.fetchCustomer(customer.id), customer);
    EXPECT_EQ(customer.revision, 1);
    EXPECT_EQ(customer.syncState, "localOnly");
    EXPECT_FALSE(customer.archived);
    EXPECT_FALSE(customer.city);
    EXPECT_EQ(customer.createdAt, "2025-03-14T09:26:53.589Z");
    EXPECT_EQ(customer.updatedAt, customer.createdAt);
    EXPECT_EQ(customer.localModifiedAt, customer.createdAt);

    auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entityType, "customer");
    EXPECT_EQ(rows[0].operation, "create");
    EXPECT_EQ(rows[0].clientRevision, 1);
    // A create has no earlier revision to build on, so the base is empty while the client revision
    // starts at 1.
    EXPECT_FALSE(rows[0].baseServerRevision);
    EXPECT_FALSE(rows[0].changedFields);
    // Fields that were not given are absent from the payload rather than sent as null. The
    // organization id was given, yet it is not part of the payload either.
    EXPECT_EQ(rows[0].payload, object({{"companyName", "Bakkerij Jansen"}}));

    customers.createCustomer({.organizationId = "org-1",
                              .companyName = "Vol BV",
                              .vatNumber = "NL0001",
                              .kvkNumber = "1234",
                              .street = "Dorpsstraat",
                              .houseNumber = "1a",
                              .postcode = "1234 AB",
                              .city = "Utrecht",
                              .country = "NL",
                              .vatRateOverride = "nl_9",
                              .paymentTermsOverride = 14,
                              .idealEnabled = true,
                              .portalLinkEnabled = false,
                              .billingEmail = "f@vol.nl"});
    // portalLinkEnabled is false and still present: a field is included because it was set, not
    // because it is true.
    EXPECT_EQ(outbox().back().payload, object({{"companyName", "Vol BV"},
                                               {"vatNumber", "NL0001"},
                                               {"kvkNumber", "1234"},
                                               {"street", "Dorpsstraat"},
                                               {"houseNumber", "1a"},
                                               {"postcode", "1234 AB"},
                                               {"city", "Utrecht"},
                                               {"country", "NL"},
                                               {"billingEmail", "f@vol.nl"},
                                               {"vatRateOverride", "nl_9"},
                                               {"paymentTermsOverride", 14},
                                               {"idealEnabled", true},
                                               {"portalLinkEnabled", false}}));
}

TEST_F(CustomerRepositoryTest, UpdatesMoveTheStateAndQueueAgainstTheStoredRevision) {
    // A row that exists just locally stays localOnly after an edit. The other starting states,
    // conflict and failed among them, end as pendingUpload.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"localOnly", "localOnly"}, {"synced", "pendingUpload"}, {"conflict", "pendingUpload"},
                 {"failed", "pendingUpload"}, {"pendingUpload", "pendingUpload"}};
    for (const auto& c : cases) {
        const std::string id = std::string("cust-") + c.before;
        insertCustomer(id, "Jansen", "Utrecht", false, std::nullopt, c.before, 4);
        auto customer = *customers.fetchCustomer(id);
        customer.city = std::nullopt;
        customer.archived = true;
        // Names three fields that each behave differently: city is cleared, archived gets a value,
        // and avatarUrl is listed without having been changed.
        customers.updateCustomer(customer, {"city", "archived", "avatarUrl"});

        const auto row = *customers.fetchCustomer(id);
        EXPECT_EQ(row.syncState, c.after) << c.before;
        EXPECT_FALSE(row.city);
        EXPECT_TRUE(row.archived);
        // The stored revision does not move on a local edit. The queued change carries it as its
        // base, 4, and one more, 5, as the client revision.
        EXPECT_EQ(row.revision, 4);
        EXPECT_EQ(row.updatedAt, "2025-03-14T09:26:53.589Z");
        const auto change = outbox().back();
        EXPECT_EQ(change.operation, "update");
        EXPECT_EQ(change.clientRevision, 5);
        EXPECT_EQ(change.baseServerRevision, 4);
        EXPECT_EQ(change.changedFields, (V{"city", "archived", "avatarUrl"}));
        // A cleared field is not sent as null. It appears in changedFields and is missing from the
        // payload, so the two must be read together to see that city was emptied.
        EXPECT_EQ(change.payload, object({{"archived", true}}));
    }

    // Two updates: two rows with their own keys, the same revisions.
    auto customer = *customers.fetchCustomer("cust-synced");
    customer.companyName = "Jansen & Zn";
    customers.updateCustomer(customer, {"companyName"});
    customers.updateCustomer(customer, {"companyName"});
    const auto rows = outbox();
    const auto& a = rows[rows.size() - 2];
    const auto& b = rows.back();
    EXPECT_NE(a.idempotencyKey, b.idempotencyKey);
    // The first update leaves the stored revision at 4, so the second is also queued as 5 on base
    // 4. Only the idempotency key tells the two changes apart.
    EXPECT_EQ(a.clientRevision, b.clientRevision);
    EXPECT_EQ(a.baseServerRevision, b.baseServerRevision);
    EXPECT_EQ(b.payload, object({{"companyName", "Jansen & Zn"}}));
}

TEST_F(CustomerRepositoryTest, EditsOfAStaleCopyKeepThePulledValuesAndAGoneRowFails) {
    const auto customer = customers.createCustomer({.organizationId = "org-1", .companyName = "Jansen", .city = "Gouda"});
    // Stands for a pull: the stored row moves to revision 6 with a new city and a KvK number,
    // while the record in hand still says Gouda and has no KvK number.
    exec("UPDATE customer SET revision = 6, sync_state = 'synced', city = 'Utrecht', kvk_number = '999' WHERE id = ?",
         {customer.id});

    auto edited = customer;
    edited.billingEmail = "facturen@jansen.nl";
    // Just the named field is written from the copy. Saving the whole record would put Gouda back
    // and wipe the KvK number.
    customers.updateCustomer(edited, {"billingEmail"});
    auto row = *customers.fetchCustomer(customer.id);
    EXPECT_EQ(row.billingEmail, "facturen@jansen.nl");
    EXPECT_EQ(row.city, "Utrecht");
    EXPECT_EQ(row.kvkNumber, "999");
    EXPECT_EQ(row.revision, 6);
    EXPECT_EQ(row.syncState, "pendingUpload");
    // Counted from the stored revision, 6 + 1, not from the stale copy, which would have given 2.
    EXPECT_EQ(outbox().back().clientRevision, 7);
    EXPECT_EQ(outbox().back().baseServerRevision, 6);

    // Passes the first copy, which also lacks the billing email saved above. The avatar update
    // must leave the pulled city as it is.
    customers.updateCustomerAvatar(customer, std::string("file:///avatars/jansen.png"));
    row = *customers.fetchCustomer(customer.id);
    EXPECT_EQ(row.avatarUrl, "file:///avatars/jansen.png");
    EXPECT_EQ(row.city, "Utrecht");
    EXPECT_EQ(outbox().back().changedFields, V{"avatarUrl"});
    // For a customer the new avatar is named in changedFields, but its file URL is not put in the
    // payload.
    EXPECT_EQ(outbox().back().payload, object({}));

    // A pull deleted the customer: nothing is inserted again, nothing queued.
    exec("DELETE FROM customer WHERE id = ?", {customer.id});
    // Counted before the failing calls, so the last check shows that neither of them left a change
    // behind when it threw.
    const auto queued = outboxCount();
    EXPECT_THROW(customers.updateCustomer(edited, {"billingEmail"}), RecordGoneError);
    EXPECT_THROW(customers.deleteCustomer(edited), RecordGoneError);
    EXPECT_FALSE(customers.fetchCustomer(customer.id));
    EXPECT_EQ(outboxCount(), queued);
}

TEST_F(CustomerRepositoryTest, DeleteLeavesATombstone) {
    const auto customer = customers.createCustomer({.organizationId = "org-1", .companyName = "Jansen"});
    // Moves the clock so the deletion time, 09:27:53, can be told from the creation time,
    // 09:26:53.
    clock.advance(1min);
    customers.deleteCustomer(customer);
    // The row stays in the table and can still be fetched by id; a delete marks it instead of
    // removing it.
    const auto row = *customers.fetchCustomer(customer.id);
    EXPECT_EQ(row.syncState, "tombstoned");
    EXPECT_EQ(row.deletedAt, "2025-03-14T09:27:53.589Z");
    EXPECT_EQ(row.localModifiedAt, row.deletedAt);
    // Deleting sets deletedAt and localModifiedAt to the same moment and leaves updatedAt at its
    // old value.
    EXPECT_EQ(row.updatedAt, customer.updatedAt);
    const auto change = outbox().back();
    EXPECT_EQ(change.operation, "delete");
    EXPECT_EQ(change.clientRevision, 2);
    // The customer was created at revision 1, so the delete is queued as 2 on base 1. It carries
    // no field list and an empty payload.
    EXPECT_EQ(change.baseServerRevision, 1);
    EXPECT_FALSE(change.changedFields);
    EXPECT_EQ(change.payload, object({}));
}

TEST_F(CustomerRepositoryTest, ContactPersonWrites) {
    insertCustomer("cust-1", "Jansen");
    // Already holds both roles, to show that creating a second primary person does not take them
    // away.
    insertContact("old-primary", "cust-1", "Piet", true, true);

    const auto person = customers.createContactPerson({.contactId = "cust-1",
                                                       .name = "Marie",
                                                       .email = "marie@jansen.nl",
                                                       .isPrimary = true,
                                                       .isInvoiceContact = true});
    EXPECT_EQ(customers.fetchContactPerson(person.id), person);
    EXPECT_EQ(person.syncState, "localOnly");
    EXPECT_EQ(person.isPrimary, true);
    EXPECT_EQ(customers.fetchContactPerson("old-primary")->isPrimary, true);  // untouched until assignContactRole
    // Unlike a customer's organization id, the id of the owning customer is part of the payload
    // when a contact person is created.
    EXPECT_EQ(outbox().back().payload, object({{"contactId", "cust-1"},
                                               {"name", "Marie"},
                                               {"email", "marie@jansen.nl"},
                                               {"isPrimary", true},
                                               {"isInvoiceContact", true}}));
    // The queued entity type is contact, although the table is contact_person.
    EXPECT_EQ(outbox().back().entityType, "contact");

    auto edited = person;
    edited.email = std::nullopt;
    // Tries to move the person to another customer, and names the field as changed so that the
    // attempt really reaches the update.
    edited.contactId = "cust-other";
    customers.updateContactPerson(edited, {"email", "contactId"});
    auto row = *customers.fetchContactPerson(person.id);
    EXPECT_FALSE(row.email);
    EXPECT_EQ(row.contactId, "cust-1");  // never moves to another customer
    EXPECT_EQ(row.syncState, "localOnly");
    EXPECT_EQ(outbox().back().changedFields, (V{"email", "contactId"}));
    // The email was cleared and the move is not carried out, so no value remains to send, although
    // changedFields lists both names.
    EXPECT_EQ(outbox().back().payload, object({}));
    EXPECT_EQ(outbox().back().clientRevision, 2);

    customers.updateContactPersonAvatar(person, std::string("file:///a.png"));
    // Here the avatar URL does go into the payload, in contrast to a customer's avatar.
    EXPECT_EQ(outbox().back().payload, object({{"avatarUrl", "file:///a.png"}}));
    // The record passed in still held the old email, so this shows that the avatar update does not
    // write the other fields back.
    EXPECT_FALSE(customers.fetchContactPerson(person.id)->email);

    customers.deleteContactPerson(person);
    row = *customers.fetchContactPerson(person.id);
    EXPECT_EQ(row.syncState, "tombstoned");
    EXPECT_TRUE(row.deletedAt);
    // The tombstone keeps its role flags. Whatever looks for the primary person must therefore
    // leave deleted rows out itself.
    EXPECT_EQ(row.isPrimary, true);
    EXPECT_EQ(outbox().back().operation, "delete");
    EXPECT_EQ(outbox().back().payload, object({}));

    exec("DELETE FROM contact_person WHERE id = ?", {person.id});
    EXPECT_THROW(customers.updateContactPerson(edited, {"name"}), RecordGoneError);
}

TEST_F(CustomerRepositoryTest, AssignContactRoleMovesTheRoles) {
    insertCustomer("cust-1", "Jansen");
    insertCustomer("cust-2", "Ander");
    // Starts with both flags NULL, while Bert holds both roles. Cor has no role to lose, Gijs is
    // deleted and Olga belongs to another customer, so of the five only Anna and Bert may change.
    insertContact("a", "cust-1", "Anna");
    insertContact("b", "cust-1", "Bert", true, true);
    insertContact("c", "cust-1", "Cor", false, std::nullopt, std::nullopt, "localOnly");
    insertContact("gone", "cust-1", "Gijs", true, true, "2025-02-01T00:00:00.000Z", "tombstoned");
    insertContact("other", "cust-2", "Olga", true, true);
    const auto a = *customers.fetchContactPerson("a");

    // Gives Anna the primary role and withholds the invoice role. A role is taken from the others
    // only when it is given here, so Bert stays the invoice contact.
    customers.assignContactRole(a, true, false);
    auto rows = outbox();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entityId, "a");
    EXPECT_EQ(rows[0].changedFields, (V{"isPrimary", "isInvoiceContact"}));
    // Anna's invoice flag goes from NULL to false, and that counts as a change, so both fields are
    // queued.
    EXPECT_EQ(rows[0].payload, object({{"isPrimary", true}, {"isInvoiceContact", false}}));
    EXPECT_EQ(rows[0].clientRevision, 3);
    EXPECT_EQ(rows[0].baseServerRevision, 2);
    EXPECT_EQ(rows[1].entityId, "b");
    // Bert's change names just the flag that was altered, not both roles.
    EXPECT_EQ(rows[1].changedFields, V{"isPrimary"});
    EXPECT_EQ(rows[1].payload, object({{"isPrimary", false}}));

    // Reads the row again on each call, so it shows the current state and not an earlier copy. The
    // flags stay optional to keep NULL apart from false.
    auto stateOf = [&](const char* id) {
        const auto p = *customers.fetchContactPerson(id);
        return std::tuple{p.isPrimary, p.isInvoiceContact, p.syncState};
    };
    EXPECT_EQ(stateOf("a"), (std::tuple{std::optional(true), std::optional(false), std::string("pendingUpload")}));
    EXPECT_EQ(stateOf("b"), (std::tuple{std::optional(false), std::optional(true), std::string("pendingUpload")}));
    // Cor was not primary, so the row is not touched: the invoice flag stays NULL and the state
    // stays localOnly.
    EXPECT_EQ(stateOf("c"), (std::tuple{std::optional(false), std::optional<bool>(), std::string("localOnly")}));
    // Deleted contact persons and other customers' are left alone.
    EXPECT_EQ(stateOf("gone"), (std::tuple{std::optional(true), std::optional(true), std::string("tombstoned")}));
    EXPECT_EQ(stateOf("other"), (std::tuple{std::optional(true), std::optional(true), std::string("synced")}));

    // The same call again changes nothing.
    customers.assignContactRole(a, true, false);
    // The copy passed in still has empty flags. The call queues nothing because it compares with
    // the stored row, which already holds these values.
    EXPECT_EQ(outboxCount(), 2u);

    // An id that is not stored: only the others are considered.
    ContactPersonRecord stranger;
    stranger.id = "not-stored";
    stranger.contactId = "cust-1";
    // Both roles go to a person without a row, so the current holders each lose one. Anna gives up
    // primary and Bert the invoice role; their other flags are already false and are left out of
    // the payloads.
    customers.assignContactRole(stranger, true, true);
    rows = outbox();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].entityId, "a");
    EXPECT_EQ(rows[2].payload, object({{"isPrimary", false}}));
    EXPECT_EQ(rows[3].entityId, "b");
    EXPECT_EQ(rows[3].payload, object({{"isInvoiceContact", false}}));
    // Assigning a role never inserts the missing person.
    EXPECT_FALSE(customers.fetchContactPerson("not-stored"));
    EXPECT_EQ(std::get<0>(stateOf("gone")), true);
}

TEST_F(CustomerRepositoryTest, SearchMatchesCompanyCityAndContactNames) {
    insertCustomer("abc", "ABC Bouw");
    insertCustomer("city", "Zuid BV", std::string("Den Bosch"));
    insertCustomer("contact", "Koster");
    insertCustomer("deleted-contact", "Lemmens");
    insertCustomer("archived", "Archief BV", std::nullopt, true);
    insertCustomer("deleted", "Weg BV", std::nullopt, false, "2025-01-01T00:00:00.000Z");
    insertCustomer("percent", "100 procent");
    insertCustomer("lower", "aardig bv");
    insertContact("p1", "contact", "Marie Bosman");
    insertContact("p2", "deleted-contact", "Anton Bos", std::nullopt, std::nullopt, "2025-02-01T00:00:00.000Z");

    // The order ignores case: aardig comes before ABC, whereas a comparison by bytes would put the
    // capital first. The archived and the deleted customer are absent.
    EXPECT_EQ(found(""), (V{"percent", "lower", "abc", "contact", "deleted-contact", "city"}));
    // Asking for archived customers adds the archived one at its place by name, but still not the
    // deleted one.
    EXPECT_EQ(found("", true), (V{"percent", "lower", "abc", "archived", "contact", "deleted-contact", "city"}));
    EXPECT_EQ(found("abc"), V{"abc"});
    // Three ways to match: Koster through Marie Bosman, Lemmens through Anton Bos, and Zuid BV
    // through its city Den Bosch. Anton Bos is deleted, so a deleted contact person still makes
    // the customer match.
    EXPECT_EQ(found("bos"), (V{"contact", "deleted-contact", "city"}));
    // The percent sign works as a wildcard: a 1, then anything, then a 0 is found in 100 procent.
    EXPECT_EQ(found("1%0"), V{"percent"});
    // An underscore stands for any one character, so it matches every customer that an empty
    // search lists.
    EXPECT_EQ(found("_"), (V{"percent", "lower", "abc", "contact", "deleted-contact", "city"}));
    // Each of the six has a space in a searched name; Koster and Lemmens have it through their
    // contact persons.
    EXPECT_EQ(found(" "), (V{"percent", "lower", "abc", "contact", "deleted-contact", "city"}));
    EXPECT_EQ(found("Archief"), V{});
    EXPECT_EQ(found("Archief", true), V{"archived"});
    // The quote and the SQL after it are taken as text to look for. If they became part of the
    // query, the list would not be empty.
    EXPECT_EQ(found("') OR 1=1 --"), V{});
}

TEST_F(CustomerRepositoryTest, ALiveCustomerListRedrawsAfterAWrite) {
    auto live = customers.observeCustomers("", false);
    // Takes the first, empty result, so the next wait can be met only by a result that follows the
    // write.
    ASSERT_EQ(live.nextFor(5s)->size(), 0u);

    const auto created = customers.createCustomer({.organizationId = "org-1", .companyName = "Nieuw BV"});
    auto next = live.nextFor(5s);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 1u);
    EXPECT_EQ((*next)[0], created);

    auto one = customers.observeCustomer(created.id);
    // Consumes the first result of the single-customer query too, before the delete changes it.
    EXPECT_EQ(*one.nextFor(5s), created);
    customers.deleteCustomer(created);
    // One delete reaches both live queries in different ways: the list drops the customer, while
    // the query by id goes on showing the row, now tombstoned.
    EXPECT_EQ(live.nextFor(5s)->size(), 0u);
    const auto deleted = one.nextFor(5s);
    // The outer optional tells whether a result arrived in time, the inner one whether it holds a
    // customer. Both are checked before the record is read.
    ASSERT_TRUE(deleted && *deleted);
    EXPECT_EQ((*deleted)->syncState, "tombstoned");
}

TEST_F(CustomerRepositoryTest, ContactListsPutPrimaryFirstAndIncludeDeletedOnes) {
    insertCustomer("cust-1", "Jansen");
    insertCustomer("cust-2", "Ander");
    insertContact("none", "cust-1", "aart");
    insertContact("not", "cust-1", "Bert", false);
    insertContact("primary", "cust-1", "Zeger", true);
    insertContact("deleted", "cust-1", "Anna", false, std::nullopt, "2025-02-01T00:00:00.000Z");
    insertContact("elsewhere", "cust-2", "Carla", true);

    auto ofCustomer = customers.observeContactPersons("cust-1");
    // Primary persons come first, then those with false, then those with NULL, and names decide
    // only within a group. That is why aart comes last although the name sorts before Bert, and
    // why Anna, though deleted, stands before Bert.
    EXPECT_EQ(idsOf(*ofCustomer.nextFor(5s)), (V{"primary", "deleted", "not", "none"}));

    customers.createContactPerson(
        {.contactId = "cust-1", .name = "Bea", .isPrimary = false, .isInvoiceContact = false});
    const auto next = ofCustomer.nextFor(5s);
    ASSERT_TRUE(next);
    // The four persons of this customer, the deleted one included, plus the new one. Carla belongs
    // to the other customer.
    EXPECT_EQ(next->size(), 5u);
}

// The list's summaries count the persons not deleted and name the primary one
// that comes first by name (case left aside), as the customer's own list does.
TEST_F(CustomerRepositoryTest, ContactPersonSummariesCountLivePersonsAndNameTheFirstPrimary) {
    using S = ContactPersonSummary;
    insertCustomer("cust-1", "Jansen");
    insertCustomer("cust-2", "Ander");
    insertCustomer("cust-3", "Weg");
    // Zeger and bert are both primary. By bytes the capital Z would come first, so the expected
    // bert shows that case is ignored.
    insertContact("p1", "cust-1", "Zeger", true);
    insertContact("p2", "cust-1", "bert", true);
    insertContact("p3", "cust-1", "Anna", false);
    insertContact("p4", "cust-1", "Aart", true, std::nullopt, "2025-02-01T00:00:00.000Z");  // deleted: neither
    insertContact("p5", "cust-2", "Carla");
    insertContact("p6", "cust-2", "Dirk", false);
    insertContact("p7", "cust-3", "Els", true, std::nullopt, "2025-02-01T00:00:00.000Z");

    auto live = customers.observeContactPersonSummaries();
    // The first customer has three live persons; Aart would win by name but is deleted. The second
    // has two and no primary, so no name is given. The third has just a deleted person and gets no
    // entry at all.
    EXPECT_EQ(*live.nextFor(5s), (std::vector<S>{{"cust-1", 3, "bert"}, {"cust-2", 2, std::nullopt}}));

    // Adds the third customer's first live person, so an entry appears with count 1. It names
    // nobody: Fee is not primary and Els is deleted.
    customers.createContactPerson({.contactId = "cust-3", .name = "Fee", .isPrimary = false});
    EXPECT_EQ(*live.nextFor(5s), (std::vector<S>{{"cust-1", 3, "bert"}, {"cust-2", 2, std::nullopt}, {"cust-3", 1, std::nullopt}}));
}

TEST_F(CustomerRepositoryTest, LinkedInvoicesNewestFirst) {
    insertCustomer("cust-1", "Jansen");
    insertCustomer("cust-2", "Leeg");
    insertInvoice({.id = "older", .issueDate = "2025-01-01", .customerId = "cust-1"});
    insertInvoice({.id = "newer", .issueDate = "2025-02-01", .customerId = "cust-1"});
    // Shares its issue date with the invoice above and is expected before it, so the creation time
    // settles equal dates, newest first.
    insertInvoice({.id = "same-day-later", .issueDate = "2025-01-01", .customerId = "cust-1",
                   .createdAt = "2025-03-02T00:00:00.000Z"});
    insertInvoice({.id = "deleted", .issueDate = "2025-03-01", .customerId = "cust-1",
                   .deletedAt = "2025-03-02T00:00:00.000Z"});
    auto incoming = [&](const char* id, std::optional<std::string> date, const char* createdAt,
                        std::optional<std::string> deletedAt = std::nullopt) {
        exec("INSERT INTO incoming_invoice (id, organization_id, customer_id, extracted_invoice_date, deleted_at, "
             "created_at, updated_at, revision, sync_state) VALUES (?, 'org-1', 'cust-1', ?, ?, ?, ?, 1, 'synced')",
             {id, date, deletedAt, createdAt, createdAt});
    };
    // Has no invoice date but the latest creation time of the incoming invoices that are not
    // deleted. It still belongs at the end, so the creation time does not stand in for a missing
    // date.
    incoming("in-undated", std::nullopt, "2025-03-01T00:00:00.000Z");
    incoming("in-jan", "2025-01-10", "2025-01-10T00:00:00.000Z");
    incoming("in-feb", "2025-02-10", "2025-02-10T00:00:00.000Z");
    incoming("in-deleted", "2025-02-11", "2025-02-11T00:00:00.000Z", "2025-02-12T00:00:00.000Z");

    auto live = customers.observeLinkedInvoices("cust-1");
    const auto linked = *live.nextFor(5s);
    EXPECT_EQ(idsOf(linked.outgoing), (V{"newer", "same-day-later", "older"}));
    EXPECT_EQ(idsOf(linked.incoming), (V{"in-feb", "in-jan", "in-undated"}));

    auto empty = customers.observeLinkedInvoices("cust-2");
    // A customer without invoices gives a result with two empty lists, so a screen waiting for the
    // first result is not left hanging.
    EXPECT_EQ(*empty.nextFor(5s), LinkedInvoices{});
    // Fetching an unknown id gives an empty optional, whereas updating or deleting a row that is
    // gone throws RecordGoneError.
    EXPECT_FALSE(customers.fetchCustomer("no-such-customer"));
    EXPECT_FALSE(customers.fetchContactPerson("no-such-person"));
}

}  // namespace
}  // namespace brevanto::testing
