#pragma once

// Payloads of customers and their contact persons.
//
// Each record is the typed schema of one JSON object; it decodes and encodes with
// decodeJSON / encodeJSON (Sync/JSONCoding.hpp): keys are the field names, required
// fields must be present and not null, a missing or null optional is absent and is
// left out when encoding, nothing gets a default, undeclared keys are ignored.
// Dates and moments are carried as the texts they came as.

#include <cstdint>
#include <optional>
#include <string>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// A customer company (entity type customer, table customer). The table's
// language column travels under the key "language", which this record does not
// declare.
struct CustomerPayload {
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
    std::optional<bool> archived;
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<SyncState> syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<CustomerPayload>& codingFields();
};

// One contact person of a customer (entity type contact, table contact_person);
// `contactId` holds the customer's id.
struct ContactPersonPayload {
    std::string id;
    std::string contactId;
    std::string name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<bool> isPrimary;
    std::optional<bool> isInvoiceContact;
    std::optional<std::string> avatarUrl;
    std::string createdAt;
    std::int64_t revision = 0;
    std::optional<SyncState> syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<ContactPersonPayload>& codingFields();
};

}  // namespace brevanto
