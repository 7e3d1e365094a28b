/*
 * Binds the JSON keys of two record types to their struct members and sets which keys must be
 * present. Each table is built on the first call and handed out by reference; the generic record
 * coder walks it entry by entry, both to fill a fresh record from an object and to write a record
 * back. Type checks follow from each member's declared type. A key that differs from the incoming
 * JSON therefore reads as absent when optional and throws keyNotFound when required.
 */
#include "Sync/InboxPayloads.hpp"

namespace brevanto {

// Decoding follows this order and stops at the first failure, so an object lacking both id and
// revision reports only id. The order does not affect the written text, where nlohmann::json sorts
// the keys.
const CodingFields<IncomingInvoicePayload>& IncomingInvoicePayload::codingFields() {
    using R = IncomingInvoicePayload;
    // extractedLines and extractedVatBreakdown are free JSON inside an optional: null reads as
    // nullopt, but a member set to a null JSONValue is written as null and comes back absent.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::optional<&R::source>("source"),
        field::optional<&R::emailType>("emailType"),
        field::optional<&R::gmailMessageId>("gmailMessageId"),
        field::optional<&R::gmailThreadId>("gmailThreadId"),
        field::optional<&R::cloudConnectionId>("cloudConnectionId"),
        field::optional<&R::imapUid>("imapUid"),
        field::optional<&R::imapFolder>("imapFolder"),
        field::optional<&R::senderEmail>("senderEmail"),
        field::optional<&R::senderName>("senderName"),
        field::optional<&R::subject>("subject"),
        field::optional<&R::receivedAt>("receivedAt"),
        field::optional<&R::extractedAmount>("extractedAmount"),
        field::optional<&R::currency>("currency"),
        field::optional<&R::extractedInvoiceDate>("extractedInvoiceDate"),
        field::optional<&R::extractedSenderCompany>("extractedSenderCompany"),
        field::optional<&R::extractedInvoiceNumber>("extractedInvoiceNumber"),
        field::optional<&R::extractedLines>("extractedLines"),
        field::optional<&R::extractedVatBreakdown>("extractedVatBreakdown"),
        field::optional<&R::invoiceType>("invoiceType"),
        field::optional<&R::pdfPath>("pdfPath"),
        field::optional<&R::thumbnailPath>("thumbnailPath"),
        field::optional<&R::extractionError>("extractionError"),
        field::optional<&R::extractionAttempts>("extractionAttempts"),
        field::optional<&R::extractionStartedAt>("extractionStartedAt"),
        field::optional<&R::status>("status"),
        field::optional<&R::category>("category"),
        field::optional<&R::customerId>("customerId"),
        field::optional<&R::outgoingInvoiceId>("outgoingInvoiceId"),
        field::optional<&R::remindAt>("remindAt"),
        field::optional<&R::dismissedAt>("dismissedAt"),
        field::optional<&R::linkedIncomingInvoiceId>("linkedIncomingInvoiceId"),
        field::optional<&R::dropboxSyncedAt>("dropboxSyncedAt"),
        field::optional<&R::driveSyncedAt>("driveSyncedAt"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::syncState>("syncState"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

// The struct's initial values do not stand in for missing keys: without matchCount, decoding
// throws keyNotFound instead of leaving 0.
const CodingFields<MiraboRulePayload>& MiraboRulePayload::codingFields() {
    using R = MiraboRulePayload;
    // For matchCount and revision, 3.0 reads as 3, while 3.5 fails as dataCorrupted.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::senderEmailPattern>("senderEmailPattern"),
        field::optional<&R::subjectPattern>("subjectPattern"),
        field::required<&R::suggestedCategory>("suggestedCategory"),
        field::required<&R::isSkip>("isSkip"),
        field::required<&R::matchCount>("matchCount"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    return fields;
}

}  // namespace brevanto
