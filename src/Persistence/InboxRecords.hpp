#pragma once
// Records of the local database: The receipt inbox: incoming invoices and the assistant's rules.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

struct IncomingInvoiceRecord {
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
    std::optional<std::string> extractedLines;
    std::optional<std::string> extractedVatBreakdown;
    std::optional<std::string> invoiceType;
    std::optional<std::string> pdfPath;
    std::optional<std::string> thumbnailPath;
    std::optional<std::string> extractionError;
    std::int64_t extractionAttempts = 0;
    std::optional<std::string> extractionStartedAt;
    std::optional<std::string> extractionSource;
    std::optional<double> extractionConfidence;
    std::string status;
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
    std::optional<std::string> deletedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "incoming_invoice";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &IncomingInvoiceRecord::id),
            field("organizationId", &IncomingInvoiceRecord::organizationId),
            field("source", &IncomingInvoiceRecord::source),
            field("emailType", &IncomingInvoiceRecord::emailType),
            field("gmailMessageId", &IncomingInvoiceRecord::gmailMessageId),
            field("gmailThreadId", &IncomingInvoiceRecord::gmailThreadId),
            field("cloudConnectionId", &IncomingInvoiceRecord::cloudConnectionId),
            field("imapUid", &IncomingInvoiceRecord::imapUid),
            field("imapFolder", &IncomingInvoiceRecord::imapFolder),
            field("senderEmail", &IncomingInvoiceRecord::senderEmail),
            field("senderName", &IncomingInvoiceRecord::senderName),
            field("subject", &IncomingInvoiceRecord::subject),
            field("receivedAt", &IncomingInvoiceRecord::receivedAt),
            field("extractedAmount", &IncomingInvoiceRecord::extractedAmount),
            field("currency", &IncomingInvoiceRecord::currency),
            field("extractedInvoiceDate", &IncomingInvoiceRecord::extractedInvoiceDate),
            field("extractedSenderCompany", &IncomingInvoiceRecord::extractedSenderCompany),
            field("extractedInvoiceNumber", &IncomingInvoiceRecord::extractedInvoiceNumber),
            field("extractedLines", &IncomingInvoiceRecord::extractedLines),
            field("extractedVatBreakdown", &IncomingInvoiceRecord::extractedVatBreakdown),
            field("invoiceType", &IncomingInvoiceRecord::invoiceType),
            field("pdfPath", &IncomingInvoiceRecord::pdfPath),
            field("thumbnailPath", &IncomingInvoiceRecord::thumbnailPath),
            field("extractionError", &IncomingInvoiceRecord::extractionError),
            field("extractionAttempts", &IncomingInvoiceRecord::extractionAttempts),
            field("extractionStartedAt", &IncomingInvoiceRecord::extractionStartedAt),
            field("extractionSource", &IncomingInvoiceRecord::extractionSource),
            field("extractionConfidence", &IncomingInvoiceRecord::extractionConfidence),
            field("status", &IncomingInvoiceRecord::status),
            field("category", &IncomingInvoiceRecord::category),
            field("customerId", &IncomingInvoiceRecord::customerId),
            field("outgoingInvoiceId", &IncomingInvoiceRecord::outgoingInvoiceId),
            field("remindAt", &IncomingInvoiceRecord::remindAt),
            field("dismissedAt", &IncomingInvoiceRecord::dismissedAt),
            field("linkedIncomingInvoiceId", &IncomingInvoiceRecord::linkedIncomingInvoiceId),
            field("dropboxSyncedAt", &IncomingInvoiceRecord::dropboxSyncedAt),
            field("driveSyncedAt", &IncomingInvoiceRecord::driveSyncedAt),
            field("createdAt", &IncomingInvoiceRecord::createdAt),
            field("updatedAt", &IncomingInvoiceRecord::updatedAt),
            field("deletedAt", &IncomingInvoiceRecord::deletedAt),
            field("revision", &IncomingInvoiceRecord::revision),
            field("syncState", &IncomingInvoiceRecord::syncState),
            field("serverModifiedAt", &IncomingInvoiceRecord::serverModifiedAt),
        };
    }

    static IncomingInvoiceRecord fromRow(const Row& row) { return decodeRecord<IncomingInvoiceRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const IncomingInvoiceRecord&) const = default;
};

struct MiraboRuleRecord {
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
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "mirabo_rule";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &MiraboRuleRecord::id),
            field("organizationId", &MiraboRuleRecord::organizationId),
            field("senderEmailPattern", &MiraboRuleRecord::senderEmailPattern),
            field("subjectPattern", &MiraboRuleRecord::subjectPattern),
            field("suggestedCategory", &MiraboRuleRecord::suggestedCategory),
            field("isSkip", &MiraboRuleRecord::isSkip),
            field("matchCount", &MiraboRuleRecord::matchCount),
            field("createdAt", &MiraboRuleRecord::createdAt),
            field("updatedAt", &MiraboRuleRecord::updatedAt),
            field("revision", &MiraboRuleRecord::revision),
            field("syncState", &MiraboRuleRecord::syncState),
            field("serverModifiedAt", &MiraboRuleRecord::serverModifiedAt),
        };
    }

    static MiraboRuleRecord fromRow(const Row& row) { return decodeRecord<MiraboRuleRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const MiraboRuleRecord&) const = default;
};

}  // namespace brevanto

template <>
struct std::hash<brevanto::IncomingInvoiceRecord> {
    std::size_t operator()(const brevanto::IncomingInvoiceRecord& record) const { return brevanto::hashRecord(record); }
};
