/*
 * Maps two tables to plain structs that are read from a Row and written through a
 * DatabaseConnection. Each struct names its table and lists its members in recordFields, and its
 * short methods hand the whole record to the shared templates of RecordBinding.hpp, so no SQL is
 * written here. The structs hold copies of the data: changing a member reaches the database only
 * through save, insert or update. A new column needs both a member and an entry in recordFields.
 */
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

// Members without std::optional cannot express NULL, and the strings among them start out empty,
// so whoever builds a new record has to fill in id, organizationId, status, the two timestamps and
// syncState before storing it.
struct IncomingInvoiceRecord {
    std::string id;
    std::string organizationId;
    // From here on, an unset optional becomes NULL when turned into a DatabaseValue, while an
    // optional holding an empty string becomes TEXT. The two also compare as different, so clear a
    // field with nullopt and not with "".
    std::optional<std::string> source;
    std::optional<std::string> emailType;
    std::optional<std::string> gmailMessageId;
    std::optional<std::string> gmailThreadId;
    std::optional<std::string> cloudConnectionId;
    // Held as a signed 64-bit integer, the one integer width DatabaseValue stores.
    std::optional<std::int64_t> imapUid;
    std::optional<std::string> imapFolder;
    std::optional<std::string> senderEmail;
    std::optional<std::string> senderName;
    std::optional<std::string> subject;
    std::optional<std::string> receivedAt;
    // Optional, so that an amount not known stays distinct from an amount of 0.
    std::optional<std::int64_t> extractedAmount;
    std::optional<std::string> currency;
    std::optional<std::string> extractedInvoiceDate;
    std::optional<std::string> extractedSenderCompany;
    std::optional<std::string> extractedInvoiceNumber;
    // Kept as the stored text; this struct neither parses nor checks it, so a reader must be ready
    // for text it cannot parse.
    std::optional<std::string> extractedLines;
    std::optional<std::string> extractedVatBreakdown;
    std::optional<std::string> invoiceType;
    std::optional<std::string> pdfPath;
    std::optional<std::string> thumbnailPath;
    std::optional<std::string> extractionError;
    // Counts from 0 and has no NULL state, unlike the extraction fields around it.
    std::int64_t extractionAttempts = 0;
    std::optional<std::string> extractionStartedAt;
    std::optional<std::string> extractionSource;
    // A NaN in this field would make the record unequal even to itself, because the defaulted
    // comparison uses the == of double.
    std::optional<double> extractionConfidence;
    std::string status;
    std::optional<std::string> category;
    // This id and the other ids below are plain text; nothing in the struct checks that a record
    // with that id exists.
    std::optional<std::string> customerId;
    std::optional<std::string> outgoingInvoiceId;
    std::optional<std::string> remindAt;
    std::optional<std::string> dismissedAt;
    std::optional<std::string> linkedIncomingInvoiceId;
    std::optional<std::string> dropboxSyncedAt;
    std::optional<std::string> driveSyncedAt;
    std::string createdAt;
    std::string updatedAt;
    // The struct does not filter on this field: a record with it set decodes and compares like any
    // other, so code that wants to leave such records out has to test it.
    std::optional<std::string> deletedAt;
    // Like syncState, it takes part in operator==, so two copies with the same invoice data but
    // different revisions are not equal.
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "incoming_invoice";
    // Pairs each key with a pointer to its member. The key is the member's name, so
    // "gmailMessageId" stands for the column gmail_message_id. The compiler does not notice a
    // forgotten entry, nor two swapped keys of the same type, such as senderEmail and senderName.
    // Only revision and syncState are marked FieldSync::local; the others, serverModifiedAt
    // included, take the default of recordField.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &IncomingInvoiceRecord::id),
            recordField("organizationId", &IncomingInvoiceRecord::organizationId),
            recordField("source", &IncomingInvoiceRecord::source),
            recordField("emailType", &IncomingInvoiceRecord::emailType),
            recordField("gmailMessageId", &IncomingInvoiceRecord::gmailMessageId),
            recordField("gmailThreadId", &IncomingInvoiceRecord::gmailThreadId),
            recordField("cloudConnectionId", &IncomingInvoiceRecord::cloudConnectionId),
            recordField("imapUid", &IncomingInvoiceRecord::imapUid),
            recordField("imapFolder", &IncomingInvoiceRecord::imapFolder),
            recordField("senderEmail", &IncomingInvoiceRecord::senderEmail),
            recordField("senderName", &IncomingInvoiceRecord::senderName),
            recordField("subject", &IncomingInvoiceRecord::subject),
            recordField("receivedAt", &IncomingInvoiceRecord::receivedAt),
            recordField("extractedAmount", &IncomingInvoiceRecord::extractedAmount),
            recordField("currency", &IncomingInvoiceRecord::currency),
            recordField("extractedInvoiceDate", &IncomingInvoiceRecord::extractedInvoiceDate),
            recordField("extractedSenderCompany", &IncomingInvoiceRecord::extractedSenderCompany),
            recordField("extractedInvoiceNumber", &IncomingInvoiceRecord::extractedInvoiceNumber),
            recordField("extractedLines", &IncomingInvoiceRecord::extractedLines),
            recordField("extractedVatBreakdown", &IncomingInvoiceRecord::extractedVatBreakdown),
            recordField("invoiceType", &IncomingInvoiceRecord::invoiceType),
            recordField("pdfPath", &IncomingInvoiceRecord::pdfPath),
            recordField("thumbnailPath", &IncomingInvoiceRecord::thumbnailPath),
            recordField("extractionError", &IncomingInvoiceRecord::extractionError),
            recordField("extractionAttempts", &IncomingInvoiceRecord::extractionAttempts),
            recordField("extractionStartedAt", &IncomingInvoiceRecord::extractionStartedAt),
            recordField("extractionSource", &IncomingInvoiceRecord::extractionSource),
            recordField("extractionConfidence", &IncomingInvoiceRecord::extractionConfidence),
            recordField("status", &IncomingInvoiceRecord::status),
            recordField("category", &IncomingInvoiceRecord::category),
            recordField("customerId", &IncomingInvoiceRecord::customerId),
            recordField("outgoingInvoiceId", &IncomingInvoiceRecord::outgoingInvoiceId),
            recordField("remindAt", &IncomingInvoiceRecord::remindAt),
            recordField("dismissedAt", &IncomingInvoiceRecord::dismissedAt),
            recordField("linkedIncomingInvoiceId", &IncomingInvoiceRecord::linkedIncomingInvoiceId),
            recordField("dropboxSyncedAt", &IncomingInvoiceRecord::dropboxSyncedAt),
            recordField("driveSyncedAt", &IncomingInvoiceRecord::driveSyncedAt),
            recordField("createdAt", &IncomingInvoiceRecord::createdAt),
            recordField("updatedAt", &IncomingInvoiceRecord::updatedAt),
            recordField("deletedAt", &IncomingInvoiceRecord::deletedAt),
            recordField("revision", &IncomingInvoiceRecord::revision, FieldSync::local),
            recordField("syncState", &IncomingInvoiceRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &IncomingInvoiceRecord::serverModifiedAt),
        };
    }

    static IncomingInvoiceRecord fromRow(const Row& row) { return decodeRecord<IncomingInvoiceRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // Opens no transaction here. Pass the connection that DatabaseWriter::write gives its body:
    // several saves in one body then commit or roll back together, whereas the pool's readers are
    // query-only and refuse writes.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    // Hands on the result of updateRecord, the only one of the three writing calls to report one,
    // so the caller has to look at it.
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares every member, even one left out of recordFields.
    bool operator==(const IncomingInvoiceRecord&) const = default;
};

// Follows the same pattern as IncomingInvoiceRecord, but has no deletedAt member and no std::hash
// specialisation, so it cannot be a key of an unordered container without a hasher of its own.
struct MiraboRuleRecord {
    std::string id;
    std::string organizationId;
    // Only stored here as text; matching against it is not done by this struct. The subject
    // pattern may be NULL, this one may not.
    std::string senderEmailPattern;
    std::optional<std::string> subjectPattern;
    std::string suggestedCategory;
    // SQLite has no boolean class: true is bound as INTEGER 1 and false as 0.
    bool isSkip = false;
    std::int64_t matchCount = 0;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "mirabo_rule";
    // Any member added above needs its entry here too, with the key spelled like the member.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &MiraboRuleRecord::id),
            recordField("organizationId", &MiraboRuleRecord::organizationId),
            recordField("senderEmailPattern", &MiraboRuleRecord::senderEmailPattern),
            recordField("subjectPattern", &MiraboRuleRecord::subjectPattern),
            recordField("suggestedCategory", &MiraboRuleRecord::suggestedCategory),
            recordField("isSkip", &MiraboRuleRecord::isSkip),
            recordField("matchCount", &MiraboRuleRecord::matchCount),
            recordField("createdAt", &MiraboRuleRecord::createdAt),
            recordField("updatedAt", &MiraboRuleRecord::updatedAt),
            recordField("revision", &MiraboRuleRecord::revision, FieldSync::local),
            recordField("syncState", &MiraboRuleRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &MiraboRuleRecord::serverModifiedAt),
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

// Lets the record serve as a key in unordered containers. It stands outside namespace brevanto
// because it specialises a std template, and it must be declared before the first use of that
// hash.
template <>
struct std::hash<brevanto::IncomingInvoiceRecord> {
    // Records that compare equal must hash alike, so hashRecord may not depend on anything
    // operator== ignores.
    std::size_t operator()(const brevanto::IncomingInvoiceRecord& record) const { return brevanto::hashRecord(record); }
};
