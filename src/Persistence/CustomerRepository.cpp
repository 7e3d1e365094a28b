/*
 * Turns edits of customers and contact persons into a saved row plus a queued outbox change, and
 * builds the queries behind the customer screens. Creates settle their record and change before
 * the write begins, while updates, deletes and role changes first read the stored row inside it,
 * so that revision and sync state come from the database and not from the caller's copy. A change
 * is built only once the record's fields are settled, because its payload and base revision are
 * read from that record. The plain, shared and combined customer lists go through one query
 * builder and so filter and order alike.
 */
#include "Persistence/CustomerRepository.hpp"

#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/ChangePayload.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Persistence/RemadeRecords.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace {

// The records take their sync state as text, so the enum's raw values are turned into strings once
// here and assigned from there on.
const std::string kLocalOnly(raw(SyncState::localOnly));
const std::string kTombstoned(raw(SyncState::tombstoned));

}  // namespace

// The clock is kept as a pointer and not owned, so a clock passed in must outlive the repository;
// every write reads it again.
CustomerRepository::CustomerRepository(AppDatabase database, const Clock& clock)
    : database_(std::move(database)), clock_(&clock) {}

// --- Customer writes -----------------------------------------------------------

CustomerRecord CustomerRepository::createCustomer(const CustomerRecord& customer) {
    // One stamp serves createdAt, updatedAt and localModifiedAt, so a new row starts with the
    // three exactly equal.
    const std::string now = nowStamp(*clock_);
    CustomerRecord record = customer;
    record.id = makeUUID();
    record.archived = false;
    record.createdAt = now;
    record.updatedAt = now;
    record.deletedAt = std::nullopt;
    record.localModifiedAt = now;
    record.serverModifiedAt = std::nullopt;
    record.lastSyncError = std::nullopt;
    record.revision = 1;
    record.syncState = kLocalOnly;

    const auto fields = createFieldMap(record);
    // The change carries revision 1, the same as the record, and no base revision, as nothing came
    // before it. No changed fields are named either: a create sends the whole field map.
    const auto change = makeLocalChange(SyncEntityType::customer, record.id, SyncOperation::create, 1, std::nullopt,
                                        std::nullopt, compactPayload(fields), *clock_);
    // The record is complete before the write and only read inside it. If the write throws, the
    // exception passes the return below, so the caller never receives an id whose row was not
    // stored.
    database_.write([&](DatabaseConnection& db) {
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
    return record;
}

namespace {

// updateCustomer on the caller's write.
void updateCustomerIn(DatabaseConnection& db, const CustomerRecord& customer,
                      const std::vector<std::string>& changedFields, const std::string& now, const Clock& clock) {
    // The stored row is the base and only the named fields come from the caller, so a stale copy
    // cannot undo newer values in the fields it does not name. organizationId is passed as the
    // field an update may not move, as contactId is for a contact person.
    auto record = applyChangedFields(fetchStoredRecord<CustomerRecord>(db, customer.id), customer, changedFields,
                                     {"organizationId"});
    record.updatedAt = now;
    record.localModifiedAt = now;
    record.syncState = pendingSyncState(record.syncState);
    // The payload is taken from the merged record and not from the caller's copy, so what is
    // queued agrees with what is saved below.
    const auto payload = compactPayload(restrictToChangedFields(updateFieldMap(record), changedFields));
    // The row's own revision is not raised here; only the change carries the next one. With a
    // stored revision of 4 the change says 5 against base 4, and the record is saved still holding
    // 4.
    const auto change = makeLocalChange(SyncEntityType::customer, record.id, SyncOperation::update,
                                        nextRevision(record.revision), record.revision, changedFields, payload, clock);
    record.save(db);
    enqueueOutboxChange(change, db, clock);
}

}  // namespace

// Only opens the write and takes the stamp. The work sits in updateCustomerIn so that
// writeCustomerEdit can run the same update inside a write it has already opened.
void CustomerRepository::updateCustomer(const CustomerRecord& customer, const std::vector<std::string>& changedFields) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) { updateCustomerIn(db, customer, changedFields, now, *clock_); });
}

FieldEditOutcome CustomerRepository::writeCustomerEdit(const CustomerRecord& started, const CustomerRecord& edited,
                                                       const std::vector<std::string>& changedFields) {
    using Kind = FieldEditOutcome::Kind;
    const std::string now = nowStamp(*clock_);
    return database_.write([&](DatabaseConnection& db) -> FieldEditOutcome {
        // Read directly and not through fetchStoredRecord, because a missing or deleted customer
        // is an ordinary outcome for the editor, reported as gone. The read shares the write with
        // everything below, so the row cannot change between the comparison and the save.
        const auto stored = db.fetchRecord<CustomerRecord>("SELECT * FROM customer WHERE id = ?", {edited.id});
        if (!stored || stored->deletedAt) return {Kind::gone, {}};
        // Sorts the edited fields into those that may be written and those the stored row changed
        // since the editor opened. If the editor started with city "Utrecht", the user typed
        // "Delft" and the row now says "Leiden", city lands in changedElsewhere. Fields already
        // kept from an earlier edit of this customer are passed in as well.
        auto plan = planFieldEditIn(db, SyncEntityType::customer, started, *stored, edited, changedFields, false,
                                    RefusedChangeRepository::keptFieldsIn(db, SyncEntityType::customer, edited.id));
        if (!plan.changedElsewhere.empty()) {
            // Nothing is written over the other version, and the user's values of
            // the fields changed elsewhere are kept beside it; the rest is written.
            const auto& kept = plan.changedElsewhere;
            // This merged record is never saved. It exists only so that updateFieldMap can give
            // the user's values of the conflicting fields in payload form.
            const auto record = applyChangedFields(*stored, edited, kept, {"organizationId"});
            // An edit can be split: if city conflicts and another field does not, the other field
            // is saved and queued here while city is only kept. The outcome is still
            // changedElsewhere, so a caller must not read that as nothing written.
            if (!plan.write.empty()) updateCustomerIn(db, edited, plan.write, now, *clock_);
            // The revision comes from the row as read before the partial update, which is the
            // version that the user's values were compared with.
            RefusedChangeRepository::keepEditIn(db, SyncEntityType::customer, edited.id, kept,
                                                JSONValue(compactPayload(restrictToChangedFields(updateFieldMap(record), kept))),
                                                stored->revision, *clock_);
            // `kept` is a reference to the list moved out here, so this move has to stay after its
            // last use.
            return {Kind::changedElsewhere, std::move(plan.changedElsewhere)};
        }
        // Returning before the update keeps an edit without real changes from stamping the row,
        // marking it pending and queuing an update with no fields.
        if (plan.write.empty()) return {Kind::unchanged, {}};
        updateCustomerIn(db, edited, plan.write, now, *clock_);
        return {Kind::written, std::move(plan.write)};
    });
}

// Only the id is taken from the caller's record. The row stays in the table with deletedAt set,
// which is what the list query filters on, and the customer's contact persons are not touched
// here.
void CustomerRepository::deleteCustomer(const CustomerRecord& customer) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        auto record = fetchStoredRecord<CustomerRecord>(db, customer.id);
        record.deletedAt = now;
        record.localModifiedAt = now;
        // Set outright, where an update derives the new state from the stored one through
        // pendingSyncState.
        record.syncState = kTombstoned;
        // A delete names no changed fields and has an empty payload; the id and the base revision
        // are all it needs to say. The revision is read from the stored row, so it is right even
        // when the caller's copy is old.
        const auto change = makeLocalChange(SyncEntityType::customer, record.id, SyncOperation::delete_,
                                            nextRevision(record.revision), record.revision, std::nullopt, {},
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

// Because avatarUrl is the only field named, other values in the copy never reach the row, even
// when the caller's record is out of date.
void CustomerRepository::updateCustomerAvatar(const CustomerRecord& customer,
                                              const std::optional<std::string>& avatarUrl) {
    CustomerRecord copy = customer;
    copy.avatarUrl = avatarUrl;
    updateCustomer(copy, {"avatarUrl"});
}

// --- Contact-person writes -----------------------------------------------------

PushChange CustomerRepository::makeContactPersonUpdateChange(const ContactPersonRecord& record,
                                                              const std::vector<std::string>& changedFields) const {
    // Only builds the change; saving the row and queuing it are left to the caller. The new values
    // must already be set on `record`, since the payload is read from it, and its revision must be
    // the stored one, as it becomes the base.
    return makeLocalChange(SyncEntityType::contact, record.id, SyncOperation::update, nextRevision(record.revision),
                           record.revision, changedFields,
                           compactPayload(restrictToChangedFields(updateFieldMap(record), changedFields)),
                           *clock_);
}

// Follows the same steps as createCustomer: identity and sync fields are replaced, the change is
// built from the finished record, and both go into one write. No updatedAt is set for a contact
// person, only createdAt and localModifiedAt.
ContactPersonRecord CustomerRepository::createContactPerson(const ContactPersonRecord& person) {
    const std::string now = nowStamp(*clock_);
    ContactPersonRecord record = person;
    record.id = makeUUID();
    record.createdAt = now;
    record.deletedAt = std::nullopt;
    record.localModifiedAt = now;
    record.serverModifiedAt = std::nullopt;
    record.lastSyncError = std::nullopt;
    record.revision = 1;
    record.syncState = kLocalOnly;

    const auto fields = createFieldMap(record);
    const auto change = makeLocalChange(SyncEntityType::contact, record.id, SyncOperation::create, 1, std::nullopt,
                                        std::nullopt, compactPayload(fields), *clock_);
    database_.write([&](DatabaseConnection& db) {
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
    return record;
}

// The one path for field edits of a contact person, shared by the general update and the avatar
// update. The stored row is read inside the write and only the named fields are laid over it.
void CustomerRepository::saveContactPersonEdit(const ContactPersonRecord& edited,
                                               const std::vector<std::string>& changedFields) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        // A contact person never moves to another customer through an update.
        auto record = applyChangedFields(fetchStoredRecord<ContactPersonRecord>(db, edited.id), edited, changedFields,
                                         {"contactId"});
        record.localModifiedAt = now;
        record.syncState = pendingSyncState(record.syncState);
        // Built after the merge, so the payload holds the values about to be saved and the base is
        // the stored revision.
        const auto change = makeContactPersonUpdateChange(record, changedFields);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

void CustomerRepository::updateContactPerson(const ContactPersonRecord& person,
                                             const std::vector<std::string>& changedFields) {
    saveContactPersonEdit(person, changedFields);
}

void CustomerRepository::updateContactPersonAvatar(const ContactPersonRecord& person,
                                                   const std::optional<std::string>& avatarUrl) {
    ContactPersonRecord copy = person;
    copy.avatarUrl = avatarUrl;
    saveContactPersonEdit(copy, {"avatarUrl"});
}

// Works like deleteCustomer. The role flags stay on the deleted row and no other person takes over
// a role, so a customer can be left without a primary contact; the summaries leave deleted persons
// out.
void CustomerRepository::deleteContactPerson(const ContactPersonRecord& person) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        auto record = fetchStoredRecord<ContactPersonRecord>(db, person.id);
        record.deletedAt = now;
        record.localModifiedAt = now;
        record.syncState = kTombstoned;
        const auto change = makeLocalChange(SyncEntityType::contact, record.id, SyncOperation::delete_,
                                            nextRevision(record.revision), record.revision, std::nullopt, {},
                                            *clock_);
        record.save(db);
        enqueueOutboxChange(change, db, *clock_);
    });
}

// Moves roles within one customer. If Anna is primary and Bob is given that role, Bob's row
// changes to true and Anna's to false, and each gets an update of its own naming isPrimary. Since
// it is one write, readers never see both or neither of them as primary in between.
void CustomerRepository::assignContactRole(const ContactPersonRecord& person, bool isPrimary, bool isInvoiceContact) {
    const std::string now = nowStamp(*clock_);
    database_.write([&](DatabaseConnection& db) {
        auto rows = db.fetchRecords<ContactPersonRecord>("SELECT * FROM contact_person WHERE contact_id = ?",
                                                         {person.contactId});
        // Expects the flags to be set on the row already, because the payload is read from it. An
        // empty list means that the row already has the wanted roles, and it then keeps its stamp
        // and sync state.
        auto saveChanged = [&](ContactPersonRecord& row, const std::vector<std::string>& changed) {
            if (changed.empty()) return;
            row.localModifiedAt = now;
            row.syncState = pendingSyncState(row.syncState);
            const auto change = makeContactPersonUpdateChange(row, changed);
            row.save(db);
            enqueueOutboxChange(change, db, *clock_);
        };

        // The target first, then the others in query order. Deleted contact
        // persons are skipped: a role change would queue an update after
        // their delete.
        for (auto& row : rows) {
            if (row.id != person.id) continue;
            if (!row.deletedAt) {
                std::vector<std::string> changed;
                // The target takes both flags as passed, so false removes a role it has. Comparing
                // first keeps a role that already fits out of the payload.
                if (row.isPrimary != isPrimary) {
                    row.isPrimary = isPrimary;
                    changed.emplace_back("isPrimary");
                }
                if (row.isInvoiceContact != isInvoiceContact) {
                    row.isInvoiceContact = isInvoiceContact;
                    changed.emplace_back("isInvoiceContact");
                }
                saveChanged(row, changed);
            }
            break;
        }
        for (auto& row : rows) {
            if (row.id == person.id || row.deletedAt) continue;
            std::vector<std::string> changed;
            // Another person loses a role only when the target is being given it; passing false
            // leaves the others as they are. The two roles are checked apart, and a person who
            // loses both still gets a single change naming both fields.
            if (isPrimary && row.isPrimary == true) {
                row.isPrimary = false;
                changed.emplace_back("isPrimary");
            }
            if (isInvoiceContact && row.isInvoiceContact == true) {
                row.isInvoiceContact = false;
                changed.emplace_back("isInvoiceContact");
            }
            saveChanged(row, changed);
        }
    });
}

// --- Reads ---------------------------------------------------------------------

namespace {

// The query of the customers list, its arguments appended to `arguments`.
std::string customersQuery(const std::string& search, bool includeArchived, StatementArguments& arguments) {
    // The text and the arguments are built together, since each question mark is matched by
    // position. The fixed conditions need no arguments, so without a search the list stays empty.
    std::string sql = "SELECT * FROM customer WHERE deleted_at IS NULL";
    if (!includeArchived) sql += " AND archived = 0";
    if (!search.empty()) {
        // A search for "dam" becomes "%dam%" and finds Amsterdam as a city. The contact-person
        // test is an EXISTS and not a join, so a customer with several matching persons is still
        // listed once.
        const std::string pattern = "%" + search + "%";
        sql +=
            " AND (company_name LIKE ? OR city LIKE ? OR EXISTS (\n     SELECT 1 FROM contact_person p\n     WHERE "
            "p.contact_id = customer.id\n       AND p.name LIKE ?))";
        // The same pattern is bound three times, once each for company name, city and person name;
        // another placeholder in the text above needs a matching change here.
        for (int i = 0; i < 3; ++i) arguments.emplace_back(pattern);
    }
    sql += " ORDER BY company_name COLLATE NOCASE";
    return sql;
}

}  // namespace

std::vector<CustomerRecord> CustomerRepository::fetchCustomers(DatabaseConnection& db, const std::string& search,
                                                               bool includeArchived) {
    StatementArguments arguments;
    const std::string sql = customersQuery(search, includeArchived, arguments);
    return db.fetchRecords<CustomerRecord>(sql, arguments);
}

// Invoices without a date come last in their list, because SQLite treats NULL as the smallest
// value and the order is descending; created_at decides between equal dates.
LinkedInvoices CustomerRepository::fetchLinkedInvoices(DatabaseConnection& db, const std::string& customerId) {
    LinkedInvoices linked;
    linked.outgoing = db.fetchRecords<DraftInvoiceRecord>(
        "SELECT * FROM draft_invoice\n"
        "WHERE customer_id = ? AND deleted_at IS NULL\n"
        "ORDER BY issue_date DESC, created_at DESC",
        {customerId});
    linked.incoming = db.fetchRecords<IncomingInvoiceRecord>(
        "SELECT * FROM incoming_invoice\n"
        "WHERE customer_id = ? AND deleted_at IS NULL\n"
        "ORDER BY extracted_invoice_date DESC, created_at DESC",
        {customerId});
    return linked;
}

DatabaseObservation<std::vector<CustomerRecord>> CustomerRepository::observeCustomers(const std::string& search,
                                                                                      bool includeArchived) const {
    // Search and flag are captured by value because the query is run again after this call has
    // returned, when the caller's string may be gone.
    return database_.observe<std::vector<CustomerRecord>>(
        [search, includeArchived](DatabaseConnection& db) { return fetchCustomers(db, search, includeArchived); });
}

DatabaseObservation<SharedList<CustomerRecord>> CustomerRepository::observeSharedCustomers(
    const std::string& search, bool includeArchived) const {
    return database_.observe<SharedList<CustomerRecord>>([search, includeArchived](DatabaseConnection& db) {
        StatementArguments arguments;
        const std::string sql = customersQuery(search, includeArchived, arguments);
        SharedList<CustomerRecord> customers;
        // Records are moved into the list one at a time as they are read, so no complete vector is
        // built first as in fetchCustomers.
        forEachRecord<CustomerRecord>(db, sql, arguments,
                                      [&](CustomerRecord&& customer) { customers.push_back(std::move(customer)); });
        return customers;
    });
}

DatabaseObservation<CustomerRepository::CustomerListFetch> CustomerRepository::observeCustomerList(
    const std::string& search, bool includeArchived) const {
    return database_.observe<CustomerListFetch>([search, includeArchived](DatabaseConnection& db) {
        CustomerListFetch fetched;
        StatementArguments arguments;
        const std::string sql = customersQuery(search, includeArchived, arguments);
        forEachRecord<CustomerRecord>(
            db, sql, arguments, [&](CustomerRecord&& customer) { fetched.customers.push_back(std::move(customer)); });
        fetched.persons = fetchContactPersonSummaries(db);
        return fetched;
    });
}

DatabaseObservation<std::optional<CustomerRecord>> CustomerRepository::observeCustomer(const std::string& id) const {
    return database_.observe<std::optional<CustomerRecord>>([id](DatabaseConnection& db) {
        // The requested id wins while its row is live. Otherwise the remade record is given, and
        // if there is none the first result stands, which is either the deleted row or nothing.
        auto customer = db.fetchRecord<CustomerRecord>("SELECT * FROM customer WHERE id = ?", {id});
        // A customer kept after a deletion elsewhere lives on under a new id.
        if (!customer || customer->deletedAt)
            if (const auto remade = remadeIdIn(db, SyncEntityType::customer, id))
                if (auto made = db.fetchRecord<CustomerRecord>("SELECT * FROM customer WHERE id = ?", {*remade}))
                    return made;
        return customer;
    });
}

DatabaseObservation<std::vector<ContactPersonRecord>> CustomerRepository::observeContactPersons(
    const std::string& customerId) const {
    return database_.observe<std::vector<ContactPersonRecord>>([customerId](DatabaseConnection& db) {
        return db.fetchRecords<ContactPersonRecord>(
            "SELECT * FROM contact_person\n"
            "WHERE contact_id = ?\n"
            "ORDER BY is_primary DESC, name COLLATE NOCASE",
            {customerId});
    });
}

DatabaseObservation<std::vector<ContactPersonSummary>> CustomerRepository::observeContactPersonSummaries() const {
    return database_.observe<std::vector<ContactPersonSummary>>(
        [](DatabaseConnection& db) { return fetchContactPersonSummaries(db); });
}

std::vector<ContactPersonSummary> CustomerRepository::fetchContactPersonSummaries(DatabaseConnection& db) {
    // Counted and picked inside the query: an organisation's persons can run
    // into the tens of thousands, and a whole record of each would be read
    // and handed over for one name and a count per customer. MIN compares
    // with the collation of its argument, so the primary one is the first by
    // name as the customer's own list orders them.
    std::vector<ContactPersonSummary> summaries;
    // The CASE gives NULL for a person who is not primary, and MIN skips NULLs. Live persons
    // "Zed", "bob" and "Anna", the last two primary, give a count of 3 and the name "Anna"; with
    // no primary person the third column is NULL.
    db.forEachRow(
        "SELECT contact_id, COUNT(*), MIN(CASE WHEN is_primary <> 0 THEN name END COLLATE NOCASE)\n"
        "FROM contact_person\n"
        "WHERE deleted_at IS NULL\n"
        "GROUP BY contact_id\n"
        "ORDER BY contact_id",
        {}, [&](const RowView& row) {
            ContactPersonSummary summary;
            summary.customerId = std::string(row.text(0));
            const DatabaseValue count = row.value(1);
            if (const auto* number = count.integer()) summary.count = *number;
            // The check for text leaves primaryName absent for that NULL, so no primary person is
            // not confused with an empty name.
            if (row.isText(2)) summary.primaryName = std::string(row.text(2));
            summaries.push_back(std::move(summary));
        });
    return summaries;
}

DatabaseObservation<LinkedInvoices> CustomerRepository::observeLinkedInvoices(const std::string& customerId) const {
    return database_.observe<LinkedInvoices>(
        [customerId](DatabaseConnection& db) { return fetchLinkedInvoices(db, customerId); });
}

// Looks up exactly this id and does not go on to a remade record, unlike observeCustomer.
std::optional<CustomerRecord> CustomerRepository::fetchCustomer(const std::string& id) const {
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<CustomerRecord>("SELECT * FROM customer WHERE id = ?", {id});
    });
}

// There is no filter on deleted_at, so a deleted contact person is returned too and the caller has
// to look at deletedAt.
std::optional<ContactPersonRecord> CustomerRepository::fetchContactPerson(const std::string& id) const {
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<ContactPersonRecord>("SELECT * FROM contact_person WHERE id = ?", {id});
    });
}

}  // namespace brevanto
