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
            recordField("id", &CustomerRecord::id),
            recordField("organizationId", &CustomerRecord::organizationId),
            recordField("companyName", &CustomerRecord::companyName),
            recordField("vatNumber", &CustomerRecord::vatNumber),
            recordField("kvkNumber", &CustomerRecord::kvkNumber),
            recordField("street", &CustomerRecord::street),
            recordField("houseNumber", &CustomerRecord::houseNumber),
            recordField("postcode", &CustomerRecord::postcode),
            recordField("city", &CustomerRecord::city),
            recordField("country", &CustomerRecord::country),
            recordField("language", &CustomerRecord::language),
            recordField("contactType", &CustomerRecord::contactType),
            recordField("vatRateOverride", &CustomerRecord::vatRateOverride),
            recordField("paymentTermsOverride", &CustomerRecord::paymentTermsOverride),
            recordField("idealEnabled", &CustomerRecord::idealEnabled),
            recordField("portalLinkEnabled", &CustomerRecord::portalLinkEnabled),
            recordField("defaultEmailBody", &CustomerRecord::defaultEmailBody),
            recordField("billingEmail", &CustomerRecord::billingEmail),
            recordField("knownIban", &CustomerRecord::knownIban),
            recordField("defaultHourlyRate", &CustomerRecord::defaultHourlyRate),
            recordField("emailTemplateId", &CustomerRecord::emailTemplateId),
            recordField("archived", &CustomerRecord::archived),
            recordField("avatarUrl", &CustomerRecord::avatarUrl),
            recordField("createdAt", &CustomerRecord::createdAt),
            recordField("updatedAt", &CustomerRecord::updatedAt),
            recordField("deletedAt", &CustomerRecord::deletedAt),
            recordField("revision", &CustomerRecord::revision),
            recordField("syncState", &CustomerRecord::syncState),
            recordField("serverModifiedAt", &CustomerRecord::serverModifiedAt),
            recordField("localModifiedAt", &CustomerRecord::localModifiedAt),
            recordField("lastSyncError", &CustomerRecord::lastSyncError),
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
            recordField("id", &ContactPersonRecord::id),
            recordField("contactId", &ContactPersonRecord::contactId),
            recordField("name", &ContactPersonRecord::name),
            recordField("email", &ContactPersonRecord::email),
            recordField("phone", &ContactPersonRecord::phone),
            recordField("isPrimary", &ContactPersonRecord::isPrimary),
            recordField("isInvoiceContact", &ContactPersonRecord::isInvoiceContact),
            recordField("avatarUrl", &ContactPersonRecord::avatarUrl),
            recordField("createdAt", &ContactPersonRecord::createdAt),
            recordField("deletedAt", &ContactPersonRecord::deletedAt),
            recordField("revision", &ContactPersonRecord::revision),
            recordField("syncState", &ContactPersonRecord::syncState),
            recordField("serverModifiedAt", &ContactPersonRecord::serverModifiedAt),
            recordField("localModifiedAt", &ContactPersonRecord::localModifiedAt),
            recordField("lastSyncError", &ContactPersonRecord::lastSyncError),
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
