/*
 * Plain value structs hold customers and contact persons as they are stored, and their field
 * tables also steer what a local edit sends to the server. RecordBinding.hpp's templates use
 * recordFields to read and write rows, while createFieldMap and updateFieldMap walk the same tuple
 * and pick entries by their FieldSync. One key thus serves storage, the outbox payload and the
 * names of changed fields, so renaming it affects all three. Changing an entry's FieldSync changes
 * what is sent without touching the table's columns.
 */
#pragma once
// Records of the local database: Customers and their contact persons.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
// Each field's FieldSync says what a pull fills and what a local edit sends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

// One customer as stored locally. Most of its business fields are pushed on both create and
// update; archived goes out on update only, and the entries marked local stay out of both field
// maps.
struct CustomerRecord {
    std::string id;
    std::string organizationId;
    // Not optional, so a create always sends it, even when it is empty: only an absent optional is
    // left out of a payload, not an empty string.
    std::string companyName;
    std::optional<std::string> vatNumber;
    std::optional<std::string> kvkNumber;
    std::optional<std::string> street;
    std::optional<std::string> houseNumber;
    std::optional<std::string> postcode;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> language;
    std::optional<std::string> contactType;
    std::optional<std::string> vatRateOverride;
    // Absent and 0 are different: 0 is a value and is sent as the number 0, while an absent
    // override is left out of the payload.
    std::optional<std::int64_t> paymentTermsOverride;
    // Has three states. False is sent as false, whereas absent leaves the key out, so the two must
    // not be merged when this is read or edited. The same holds for portalLinkEnabled.
    std::optional<bool> idealEnabled;
    std::optional<bool> portalLinkEnabled;
    std::optional<std::string> defaultEmailBody;
    std::optional<std::string> billingEmail;
    std::optional<std::string> knownIban;
    std::optional<std::int64_t> defaultHourlyRate;
    std::optional<std::string> emailTemplateId;
    // Pushed on update only, so a create does not mention it even when it is true. Since it is not
    // optional, an update that names it sends false as well, which is how a customer can be taken
    // out of the archive.
    bool archived = false;
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> deletedAt;
    // Starts at 0 in a newly built record. Like syncState, localModifiedAt and lastSyncError it is
    // marked local, so neither field map picks it up.
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    std::optional<std::string> lastSyncError;

    static constexpr std::string_view databaseTableName = "customer";
    // The third argument decides which field map takes the entry: pushed goes into both,
    // pushedOnCreate and pushedOnUpdate into one, local into neither. If an edit changes city and
    // vatNumber and clears vatNumber, the update map holds all pushed fields,
    // restrictToChangedFields keeps those two, and compactPayload leaves only city. Changed-field
    // names must match these keys exactly: "companyName" works, "company_name" adds nothing.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &CustomerRecord::id),
            recordField("organizationId", &CustomerRecord::organizationId),
            recordField("companyName", &CustomerRecord::companyName, FieldSync::pushed),
            recordField("vatNumber", &CustomerRecord::vatNumber, FieldSync::pushed),
            recordField("kvkNumber", &CustomerRecord::kvkNumber, FieldSync::pushed),
            recordField("street", &CustomerRecord::street, FieldSync::pushed),
            recordField("houseNumber", &CustomerRecord::houseNumber, FieldSync::pushed),
            recordField("postcode", &CustomerRecord::postcode, FieldSync::pushed),
            recordField("city", &CustomerRecord::city, FieldSync::pushed),
            recordField("country", &CustomerRecord::country, FieldSync::pushed),
            recordField("language", &CustomerRecord::language),
            recordField("contactType", &CustomerRecord::contactType, FieldSync::pushed),
            recordField("vatRateOverride", &CustomerRecord::vatRateOverride, FieldSync::pushed),
            recordField("paymentTermsOverride", &CustomerRecord::paymentTermsOverride, FieldSync::pushed),
            recordField("idealEnabled", &CustomerRecord::idealEnabled, FieldSync::pushed),
            recordField("portalLinkEnabled", &CustomerRecord::portalLinkEnabled, FieldSync::pushed),
            recordField("defaultEmailBody", &CustomerRecord::defaultEmailBody, FieldSync::pushed),
            recordField("billingEmail", &CustomerRecord::billingEmail, FieldSync::pushed),
            recordField("knownIban", &CustomerRecord::knownIban, FieldSync::pushed),
            recordField("defaultHourlyRate", &CustomerRecord::defaultHourlyRate, FieldSync::pushed),
            recordField("emailTemplateId", &CustomerRecord::emailTemplateId),
            recordField("archived", &CustomerRecord::archived, FieldSync::pushedOnUpdate),
            recordField("avatarUrl", &CustomerRecord::avatarUrl),
            recordField("createdAt", &CustomerRecord::createdAt),
            recordField("updatedAt", &CustomerRecord::updatedAt),
            recordField("deletedAt", &CustomerRecord::deletedAt),
            recordField("revision", &CustomerRecord::revision, FieldSync::local),
            recordField("syncState", &CustomerRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &CustomerRecord::serverModifiedAt),
            recordField("localModifiedAt", &CustomerRecord::localModifiedAt, FieldSync::local),
            recordField("lastSyncError", &CustomerRecord::lastSyncError, FieldSync::local),
        };
    }

    static CustomerRecord fromRow(const Row& row) { return decodeRecord<CustomerRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // Stores the row only; the payload for the server is built separately from the field maps.
    // Using the connection of one AppDatabase::write for both keeps the row and its outbox change
    // in a single transaction.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares the bookkeeping too, so a customer whose lastSyncError or syncState alone has
    // changed is unequal to its earlier copy. Compare the single fields instead to find out what a
    // user edited.
    bool operator==(const CustomerRecord&) const = default;
};

// One contact person as stored locally. It has no organizationId of its own and refers to its
// parent through contactId.
struct ContactPersonRecord {
    std::string id;
    // Sent on create only. A later local change of this member would reach the row but not an
    // update's payload, even if "contactId" were listed among the changed fields.
    std::string contactId;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    // As with the customer's switches, absent is a third state beside true and false: it is left
    // out of the payload, while false is sent.
    std::optional<bool> isPrimary;
    std::optional<bool> isInvoiceContact;
    // Marked pushed for a contact person, whereas the customer's avatarUrl names no FieldSync; the
    // two tables should not be assumed to match.
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    std::optional<std::string> lastSyncError;

    static constexpr std::string_view databaseTableName = "contact_person";
    // Read by the same templates as the customer's table. A create takes contactId and the pushed
    // entries, an update the pushed entries alone. A new member that is not entered here is
    // unknown to these templates, though operator== would still compare it.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &ContactPersonRecord::id),
            recordField("contactId", &ContactPersonRecord::contactId, FieldSync::pushedOnCreate),
            recordField("name", &ContactPersonRecord::name, FieldSync::pushed),
            recordField("email", &ContactPersonRecord::email, FieldSync::pushed),
            recordField("phone", &ContactPersonRecord::phone, FieldSync::pushed),
            recordField("isPrimary", &ContactPersonRecord::isPrimary, FieldSync::pushed),
            recordField("isInvoiceContact", &ContactPersonRecord::isInvoiceContact, FieldSync::pushed),
            recordField("avatarUrl", &ContactPersonRecord::avatarUrl, FieldSync::pushed),
            recordField("createdAt", &ContactPersonRecord::createdAt),
            recordField("deletedAt", &ContactPersonRecord::deletedAt),
            recordField("revision", &ContactPersonRecord::revision, FieldSync::local),
            recordField("syncState", &ContactPersonRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &ContactPersonRecord::serverModifiedAt),
            recordField("localModifiedAt", &ContactPersonRecord::localModifiedAt, FieldSync::local),
            recordField("lastSyncError", &ContactPersonRecord::lastSyncError, FieldSync::local),
        };
    }

    static ContactPersonRecord fromRow(const Row& row) { return decodeRecord<ContactPersonRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Covers every member, including revision, syncState and the two local sync fields at the end.
    bool operator==(const ContactPersonRecord&) const = default;
};

}  // namespace brevanto
