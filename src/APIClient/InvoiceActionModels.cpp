/*
 * Ties the invoice action records to their JSON keys and prepares the values that go into send and
 * payment bodies. Each codingFields table pairs members with key names and marks them required or
 * optional; it is built on first use and then shared by reference for the rest of the program. On
 * the way out, sender and keysOf turn the Gmail alias reply and the upload reply into optional
 * fields of a SendBody, while forSheet fills a PaymentBody. The two lookups at the end match codes
 * against fixed lists and have a defined answer for unknown input.
 */
#include "APIClient/InvoiceActionModels.hpp"

#include <algorithm>

namespace brevanto {

const CodingFields<NativeInvoiceActionResponse>& NativeInvoiceActionResponse::codingFields() {
    // A function-local static is initialised once, even when several threads make the first call
    // together. The key text is separate from the member name, so renaming a member leaves the
    // JSON unchanged, while editing the text changes what is exchanged with the server.
    static const CodingFields<NativeInvoiceActionResponse> fields{
        field::required<&NativeInvoiceActionResponse::id>("id"),
        field::required<&NativeInvoiceActionResponse::status>("status"),
        field::optional<&NativeInvoiceActionResponse::invoiceNumber>("invoiceNumber"),
        field::optional<&NativeInvoiceActionResponse::sentAt>("sentAt"),
        field::optional<&NativeInvoiceActionResponse::paidAt>("paidAt"),
        field::required<&NativeInvoiceActionResponse::totalCents>("totalCents"),
    };
    return fields;
}

const CodingFields<NativeReminderResponse>& NativeReminderResponse::codingFields() {
    static const CodingFields<NativeReminderResponse> fields{
        field::required<&NativeReminderResponse::id>("id"),
        field::required<&NativeReminderResponse::level>("level"),
        field::required<&NativeReminderResponse::reminderId>("reminderId"),
    };
    return fields;
}

const CodingFields<NativeInvoiceEmailPreview>& NativeInvoiceEmailPreview::codingFields() {
    static const CodingFields<NativeInvoiceEmailPreview> fields{
        field::required<&NativeInvoiceEmailPreview::text>("text"),
        field::optional<&NativeInvoiceEmailPreview::html>("html"),
    };
    return fields;
}

const CodingFields<NativeSetTemplateResponse>& NativeSetTemplateResponse::codingFields() {
    // InvoiceActionAPI::setInvoiceTemplate decodes this reply and then drops it, so there the
    // table only decides whether the reply is accepted.
    static const CodingFields<NativeSetTemplateResponse> fields{
        field::required<&NativeSetTemplateResponse::id>("id"),
        field::optional<&NativeSetTemplateResponse::templateId>("templateId"),
    };
    return fields;
}

const CodingFields<NativeScheduleResponse>& NativeScheduleResponse::codingFields() {
    // The planned moment and the invoice number are optional, so a reader must test them before
    // use, even after a successful schedule call.
    static const CodingFields<NativeScheduleResponse> fields{
        field::required<&NativeScheduleResponse::id>("id"),
        field::optional<&NativeScheduleResponse::invoiceNumber>("invoiceNumber"),
        field::optional<&NativeScheduleResponse::scheduledSendAt>("scheduledSendAt"),
        field::required<&NativeScheduleResponse::status>("status"),
    };
    return fields;
}

const CodingFields<NativeGmailAlias>& NativeGmailAlias::codingFields() {
    static const CodingFields<NativeGmailAlias> fields{
        field::required<&NativeGmailAlias::email>("email"),
        field::required<&NativeGmailAlias::isDefault>("isDefault"),
    };
    return fields;
}

const CodingFields<NativeGmailAliasInfo>& NativeGmailAliasInfo::codingFields() {
    // The elements of aliases are records with their own table, NativeGmailAlias::codingFields.
    // Because gmailAddress is optional independently of isGmail, an account can be Gmail and still
    // have no address here.
    static const CodingFields<NativeGmailAliasInfo> fields{
        field::required<&NativeGmailAliasInfo::isGmail>("isGmail"),
        field::optional<&NativeGmailAliasInfo::gmailAddress>("gmailAddress"),
        field::required<&NativeGmailAliasInfo::aliases>("aliases"),
    };
    return fields;
}

const CodingFields<UploadedAttachment>& UploadedAttachment::codingFields() {
    static const CodingFields<UploadedAttachment> fields{
        field::required<&UploadedAttachment::key>("key"),
        field::required<&UploadedAttachment::filename>("filename"),
        field::required<&UploadedAttachment::contentType>("contentType"),
        field::required<&UploadedAttachment::size>("size"),
    };
    return fields;
}

const CodingFields<NativeTimelineEvent>& NativeTimelineEvent::codingFields() {
    static const CodingFields<NativeTimelineEvent> fields{
        field::required<&NativeTimelineEvent::id>("id"),
        field::required<&NativeTimelineEvent::kind>("kind"),
        field::required<&NativeTimelineEvent::occurredAt>("occurredAt"),
        field::required<&NativeTimelineEvent::description>("description"),
        field::optional<&NativeTimelineEvent::detail>("detail"),
        field::optional<&NativeTimelineEvent::reminderLevel>("reminderLevel"),
        field::optional<&NativeTimelineEvent::reminderRecipient>("reminderRecipient"),
    };
    return fields;
}

const CodingFields<NativeTimelineResponse>& NativeTimelineResponse::codingFields() {
    // The list sits inside an object under "events" and is not a bare array; each element is
    // described by NativeTimelineEvent's table.
    static const CodingFields<NativeTimelineResponse> fields{
        field::required<&NativeTimelineResponse::events>("events"),
    };
    return fields;
}

const CodingFields<SendBody>& SendBody::codingFields() {
    // The "body" key is the text of the e-mail, one field within the request body. It is unrelated
    // to the JSON object as a whole.
    static const CodingFields<SendBody> fields{
        field::required<&SendBody::recipientEmail>("recipientEmail"),
        field::required<&SendBody::subject>("subject"),
        field::required<&SendBody::body>("body"),
        field::optional<&SendBody::fromEmail>("fromEmail"),
        field::optional<&SendBody::attachmentKeys>("attachmentKeys"),
    };
    return fields;
}

const CodingFields<PaymentBody>& PaymentBody::codingFields() {
    static const CodingFields<PaymentBody> fields{
        field::required<&PaymentBody::amountCents>("amountCents"),
        field::optional<&PaymentBody::paymentDate>("paymentDate"),
        field::required<&PaymentBody::method>("method"),
        field::optional<&PaymentBody::notes>("notes"),
    };
    return fields;
}


std::optional<std::string> SendBody::sender(const NativeGmailAliasInfo& gmail,
                                            const std::optional<std::string>& chosenAlias) {
    // This test comes first so that an alias still selected from earlier is ignored once the
    // organisation does not send through Gmail.
    if (!gmail.isGmail) return std::nullopt;
    // The alias is not looked up in gmail.aliases, and a present but empty one still wins over the
    // account address. Without an alias the result may also be nullopt, when gmailAddress is
    // absent.
    if (chosenAlias) return chosenAlias;
    return gmail.gmailAddress;
}

std::optional<std::vector<std::string>> SendBody::keysOf(
    const std::vector<UploadedAttachment>& attachments) {
    // Returning nullopt here keeps the rule that attachmentKeys is never an empty list.
    if (attachments.empty()) return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(attachments.size());
    // Duplicates are kept: two entries with the same key yield that key twice.
    for (const auto& attachment : attachments) keys.push_back(attachment.key);
    return keys;
}

// For 1250 cents on 5 March 2026 with "ideal" and an empty note, the body holds paymentDate
// "2026-03-05" and no notes. The amount and the method code are copied without a check against
// PaymentMethods::all.
PaymentBody PaymentBody::forSheet(std::int64_t amountCents, const CalendarDay& date,
                                  std::string method, const std::string& note) {
    PaymentBody body;
    body.amountCents = amountCents;
    body.paymentDate = formatDay(date);
    body.method = std::move(method);
    // Only a zero-length note is left out; one made of spaces is kept as typed.
    if (!note.empty()) body.notes = note;
    return body;
}

namespace PaymentMethods {
// Matching is exact and case-sensitive: "ideal" gives "iDEAL", while "IDEAL" comes back unchanged.
// In that fallback the result views the caller's own characters, so it must not be used after the
// string behind code is gone.
std::string_view label(std::string_view code) noexcept {
    for (const auto& method : all) {
        if (method.code == code) return method.label;
    }
    return code;
}
}  // namespace PaymentMethods

namespace InvoiceActionTexts {
// The comparison is exact, so "credit-created" is known while "Sent" and an empty kind are not. A
// new kind has to be added to timelineKinds before this returns true for it.
bool isKnownTimelineKind(std::string_view kind) noexcept {
    return std::find(timelineKinds.begin(), timelineKinds.end(), kind) != timelineKinds.end();
}
}  // namespace InvoiceActionTexts

}  // namespace brevanto
