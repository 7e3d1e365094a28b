#pragma once
// Records of the local database: Customers and their contact persons.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

struct CustomerRecord {
    std::string id;
    std::string organizationId;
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
    std::optional<std::int64_t> paymentTermsOverride;
    std::optional<bool> idealEnabled;
    std::optional<bool> portalLinkEnabled;
    std::optional<std::string> defaultEmailBody;
    std::optional<std::string> billingEmail;
    std::optional<std::string> knownIban;
    std::optional<std::int64_t> defaultHourlyRate;
    std::optional<std::string> emailTemplateId;
    bool archived = false;
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    std::optional<std::string> lastSyncError;

    static constexpr std::string_view databaseTableName = "customer";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &CustomerRecord::id),
            field("organizationId", &CustomerRecord::organizationId),
            field("companyName", &CustomerRecord::companyName),
            field("vatNumber", &CustomerRecord::vatNumber),
            field("kvkNumber", &CustomerRecord::kvkNumber),
            field("street", &CustomerRecord::street),
            field("houseNumber", &CustomerRecord::houseNumber),
            field("postcode", &CustomerRecord::postcode),
            field("city", &CustomerRecord::city),
            field("country", &CustomerRecord::country),
            field("language", &CustomerRecord::language),
            field("contactType", &CustomerRecord::contactType),
            field("vatRateOverride", &CustomerRecord::vatRateOverride),
            field("paymentTermsOverride", &CustomerRecord::paymentTermsOverride),
            field("idealEnabled", &CustomerRecord::idealEnabled),
            field("portalLinkEnabled", &CustomerRecord::portalLinkEnabled),
            field("defaultEmailBody", &CustomerRecord::defaultEmailBody),
            field("billingEmail", &CustomerRecord::billingEmail),
            field("knownIban", &CustomerRecord::knownIban),
            field("defaultHourlyRate", &CustomerRecord::defaultHourlyRate),
            field("emailTemplateId", &CustomerRecord::emailTemplateId),
            field("archived", &CustomerRecord::archived),
            field("avatarUrl", &CustomerRecord::avatarUrl),
            field("createdAt", &CustomerRecord::createdAt),
            field("updatedAt", &CustomerRecord::updatedAt),
            field("deletedAt", &CustomerRecord::deletedAt),
            field("revision", &CustomerRecord::revision),
            field("syncState", &CustomerRecord::syncState),
            field("serverModifiedAt", &CustomerRecord::serverModifiedAt),
            field("localModifiedAt", &CustomerRecord::localModifiedAt),
            field("lastSyncError", &CustomerRecord::lastSyncError),
        };
    }

    static CustomerRecord fromRow(const Row& row) { return decodeRecord<CustomerRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const CustomerRecord&) const = default;
};

struct ContactPersonRecord {
    std::string id;
    std::string contactId;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<bool> isPrimary;
    std::optional<bool> isInvoiceContact;
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> localModifiedAt;
    std::optional<std::string> lastSyncError;

    static constexpr std::string_view databaseTableName = "contact_person";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &ContactPersonRecord::id),
            field("contactId", &ContactPersonRecord::contactId),
            field("name", &ContactPersonRecord::name),
            field("email", &ContactPersonRecord::email),
            field("phone", &ContactPersonRecord::phone),
            field("isPrimary", &ContactPersonRecord::isPrimary),
            field("isInvoiceContact", &ContactPersonRecord::isInvoiceContact),
            field("avatarUrl", &ContactPersonRecord::avatarUrl),
            field("createdAt", &ContactPersonRecord::createdAt),
            field("deletedAt", &ContactPersonRecord::deletedAt),
            field("revision", &ContactPersonRecord::revision),
            field("syncState", &ContactPersonRecord::syncState),
            field("serverModifiedAt", &ContactPersonRecord::serverModifiedAt),
            field("localModifiedAt", &ContactPersonRecord::localModifiedAt),
            field("lastSyncError", &ContactPersonRecord::lastSyncError),
        };
    }

    static ContactPersonRecord fromRow(const Row& row) { return decodeRecord<ContactPersonRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const ContactPersonRecord&) const = default;
};

}  // namespace brevanto
