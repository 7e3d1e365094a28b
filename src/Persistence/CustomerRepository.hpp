#pragma once
// The local store of customers and their contact persons: the live lists and
// records of the customer screens, and every local-first edit. Each write
// saves the row and queues its outbox change in one write transaction.
//
// Updates and deletes start from the row as stored inside the write: only the
// fields the caller names as changed are taken from its copy, and revision and
// sync state come from the stored row. An edit of a row that is gone throws
// RecordGoneError (Persistence/RepositorySupport.hpp).
//
// Every call blocks on the database (run it off the UI thread) and throws the
// database's errors and JSONEncodingError unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/DatabaseObservation.hpp"
#include "Persistence/FieldEdit.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Support/Clock.hpp"
#include "Support/SharedList.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// The documents of one customer, newest first.
struct LinkedInvoices {
    std::vector<DraftInvoiceRecord> outgoing;
    std::vector<IncomingInvoiceRecord> incoming;

    bool operator==(const LinkedInvoices&) const = default;
};

// What a customer's row in the list tells of its contact persons that are not
// deleted: how many there are and the name of the primary one (the first by
// name when several are marked primary).
struct ContactPersonSummary {
    std::string customerId;
    std::int64_t count = 0;
    std::optional<std::string> primaryName;

    bool operator==(const ContactPersonSummary&) const = default;
};

class CustomerRepository {
public:
    explicit CustomerRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    const AppDatabase& database() const { return database_; }

    // --- Customer writes -----------------------------------------------------

    // A new "localOnly" customer with the fields of `customer`, not archived,
    // queued as a create. Its id, timestamps, revision and sync state are set
    // here; the caller's are ignored.
    CustomerRecord createCustomer(const CustomerRecord& customer);
    // Applies the fields named in `changedFields` (JSON keys such as "city")
    // from `customer` to the stored row and queues an update holding those of
    // them that have a value.
    void updateCustomer(const CustomerRecord& customer, const std::vector<std::string>& changedFields);
    // The customer editor's write: the fields among `changedFields` that the
    // user changed from `started` (the customer as the editor opened it) to
    // `edited`, written as updateCustomer would. When the stored customer
    // changed one of them since, nothing is written over it: the user's
    // values are kept with the customer as a conflict, and the outcome names
    // the fields (the rule of the other editors, planFieldEdit).
    FieldEditOutcome writeCustomerEdit(const CustomerRecord& started, const CustomerRecord& edited,
                                       const std::vector<std::string>& changedFields);
    // Tombstones the stored row and queues a delete.
    void deleteCustomer(const CustomerRecord& customer);
    // updateCustomer of the new avatar URL alone; the URL stays local (the
    // server learns it from the avatar upload).
    void updateCustomerAvatar(const CustomerRecord& customer, const std::optional<std::string>& avatarUrl);

    // --- Contact-person writes -----------------------------------------------

    // A new "localOnly" contact person with the fields of `person` (its
    // contactId names the customer), queued as a create. The flags are stored
    // as given, without looking at the other contact persons; id, timestamps,
    // revision and sync state are set here.
    ContactPersonRecord createContactPerson(const ContactPersonRecord& person);
    void updateContactPerson(const ContactPersonRecord& person, const std::vector<std::string>& changedFields);
    void deleteContactPerson(const ContactPersonRecord& person);
    void updateContactPersonAvatar(const ContactPersonRecord& person, const std::optional<std::string>& avatarUrl);

    // Gives `person` (by its id and contactId) the two roles as passed and
    // takes a role that is set here away from the customer's other contact
    // persons, in one write. Deleted contact persons are left alone; rows
    // that need no change are not written or queued.
    void assignContactRole(const ContactPersonRecord& person, bool isPrimary, bool isInvoiceContact);

    // The update change of a contact person: payload of the changed fields
    // that have a value, revision + 1 against the row's revision.
    PushChange makeContactPersonUpdateChange(const ContactPersonRecord& record,
                                              const std::vector<std::string>& changedFields) const;

    // --- Reads ---------------------------------------------------------------

    // Customers not deleted (and not archived unless `includeArchived`) whose
    // company name, city or a contact person's name contains `search` (used as
    // typed; its % and _ act as wildcards), by company name.
    DatabaseObservation<std::vector<CustomerRecord>> observeCustomers(const std::string& search,
                                                                      bool includeArchived) const;
    // The same customers, each in an element of its own as it is read: a long
    // list is never one block of records beside the shared copy a screen keeps.
    DatabaseObservation<SharedList<CustomerRecord>> observeSharedCustomers(const std::string& search,
                                                                           bool includeArchived) const;
    DatabaseObservation<std::optional<CustomerRecord>> observeCustomer(const std::string& id) const;
    // Primary contacts first, then by name; deleted ones included.
    DatabaseObservation<std::vector<ContactPersonRecord>> observeContactPersons(const std::string& customerId) const;
    // One summary per customer that has contact persons not deleted, by
    // customer id: the list's rows need no more than that of each person.
    DatabaseObservation<std::vector<ContactPersonSummary>> observeContactPersonSummaries() const;
    // The customer list's rows at once: the customers as observeSharedCustomers
    // gives them and the summaries of every customer's persons, read together
    // in one fetch, and fetched again when either changes.
    struct CustomerListFetch {
        SharedList<CustomerRecord> customers;
        std::vector<ContactPersonSummary> persons;
    };
    DatabaseObservation<CustomerListFetch> observeCustomerList(const std::string& search, bool includeArchived) const;
    DatabaseObservation<LinkedInvoices> observeLinkedInvoices(const std::string& customerId) const;

    // A deleted customer is still given; absent when no row has the id.
    std::optional<CustomerRecord> fetchCustomer(const std::string& id) const;
    std::optional<ContactPersonRecord> fetchContactPerson(const std::string& id) const;

    // The fetches the live queries re-run, on a read of the caller's.
    static std::vector<CustomerRecord> fetchCustomers(DatabaseConnection& db, const std::string& search,
                                                      bool includeArchived);
    static LinkedInvoices fetchLinkedInvoices(DatabaseConnection& db, const std::string& customerId);
    static std::vector<ContactPersonSummary> fetchContactPersonSummaries(DatabaseConnection& db);

private:
    void saveContactPersonEdit(const ContactPersonRecord& edited, const std::vector<std::string>& changedFields);

    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
