#pragma once

// Payloads of bank accounts and their transactions.
//
// Each record is the typed schema of one JSON object; it decodes and encodes with
// decodeJSON / encodeJSON (Sync/JSONCoding.hpp): keys are the field names, required
// fields must be present and not null, a missing or null optional is absent and is
// left out when encoding, nothing gets a default, undeclared keys are ignored.
// Dates and moments are carried as the texts they came as.

#include <cstdint>
#include <optional>
#include <string>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// A bank account of the organisation (entity type bankAccount, table
// bank_account).
struct BankAccountPayload {
    std::string id;
    std::string organizationId;
    std::optional<std::string> iban;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> source;
    std::optional<std::int64_t> bunqAccountId;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<BankAccountPayload>& codingFields();
};

// A booked transaction of a bank account (entity type bankTransaction, table
// bank_transaction). Bunq identifiers are exact 64-bit integers; `transactionDate`
// is an ISO 8601 date-time text.
struct BankTransactionPayload {
    std::string id;
    std::string organizationId;
    std::optional<std::string> source;
    std::optional<std::string> bankAccountId;
    std::optional<std::string> bankImportId;
    std::optional<std::string> externalRef;
    std::optional<std::int64_t> bunqTransactionId;
    std::optional<std::int64_t> bunqAccountId;
    std::optional<std::string> accountName;
    std::optional<std::string> accountIban;
    std::optional<std::string> direction;
    std::int64_t amountCents = 0;
    std::optional<std::string> currency;
    std::optional<std::string> description;
    std::string transactionDate;
    std::optional<std::string> counterpartyIban;
    std::optional<std::string> counterpartyName;
    std::optional<std::string> category;
    std::optional<std::string> matchedInvoiceId;
    std::optional<std::string> matchedIncomingInvoiceId;
    std::optional<std::string> matchConfidence;
    std::optional<std::string> matchedAt;
    std::optional<std::string> suggestedIncomingInvoiceId;
    std::optional<std::int64_t> vatRatePercent;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<BankTransactionPayload>& codingFields();
};

}  // namespace brevanto
