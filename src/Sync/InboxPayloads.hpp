#pragma once

// Payloads of the receipt inbox: incoming invoices and the rules learned from them.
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

// A received invoice or receipt (entity type incomingInvoice, table
// incoming_invoice). `syncState` is plain text here. The keys extractionSource and
// extractionConfidence reach the table but are not declared here.
struct IncomingInvoicePayload {
    std::string id;
    std::string organizationId;
    std::optional<std::string> source;
    std::optional<std::string> emailType;
    std::optional<std::string> gmailMessageId;
    std::optional<std::string> gmailThreadId;
    std::optional<std::string> cloudConnectionId;
    std::optional<std::int64_t> imapUid;
    std::optional<std::string> imapFolder;
    std::optional<std::string> senderEmail;
    std::optional<std::string> senderName;
    std::optional<std::string> subject;
    std::optional<std::string> receivedAt;
    std::optional<std::int64_t> extractedAmount;
    std::optional<std::string> currency;
    std::optional<std::string> extractedInvoiceDate;
    std::optional<std::string> extractedSenderCompany;
    std::optional<std::string> extractedInvoiceNumber;
    std::optional<JSONValue> extractedLines;
    std::optional<JSONValue> extractedVatBreakdown;
    std::optional<std::string> invoiceType;
    std::optional<std::string> pdfPath;
    std::optional<std::string> thumbnailPath;
    std::optional<std::string> extractionError;
    std::optional<std::int64_t> extractionAttempts;
    std::optional<std::string> extractionStartedAt;
    std::optional<std::string> status;
    std::optional<std::string> category;
    std::optional<std::string> customerId;
    std::optional<std::string> outgoingInvoiceId;
    std::optional<std::string> remindAt;
    std::optional<std::string> dismissedAt;
    std::optional<std::string> linkedIncomingInvoiceId;
    std::optional<std::string> dropboxSyncedAt;
    std::optional<std::string> driveSyncedAt;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> syncState;
    std::optional<std::string> serverModifiedAt;
    std::optional<std::string> deletedAt;

    static const CodingFields<IncomingInvoicePayload>& codingFields();
};

// A rule the server learned from the user's categorisations (entity type
// miraboRule, table mirabo_rule).
struct MiraboRulePayload {
    std::string id;
    std::string organizationId;
    std::string senderEmailPattern;
    std::optional<std::string> subjectPattern;
    std::string suggestedCategory;
    bool isSkip = false;
    std::int64_t matchCount = 0;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<MiraboRulePayload>& codingFields();
};

}  // namespace brevanto
