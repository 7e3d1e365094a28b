// The invoice action calls (InvoiceActionAPI): sending, reminding, planning,
// payments, reopening, cancelling, crediting, the template, the timeline, the
// e-mail preview, attachments and the server's PDF preview.
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

namespace {
// The id is encoded as a single path segment, so a slash or question mark inside it cannot change
// which endpoint is reached. The suffix is appended as it stands, because its leading slash has to
// remain a separator; callers therefore pass fixed text such as "/send" there and never user
// input.
std::string invoicePath(const std::string& id, std::string_view suffix) {
    // With an id that encoding leaves unchanged, say 42, and "/send" this gives
    // "api/native/v1/invoices/42/send". The string_view is turned into a std::string first because
    // the + operator used here needs one.
    return "api/native/v1/invoices/" + PathSegment::encode(id) + std::string(suffix);
}
}  // namespace

// The SessionWork parameter has no name, so its value is not read here; it only obliges the caller
// to supply one. Attachments travel as keys, not as file data: uploadInvoiceAttachments has to
// finish first, and SendBody::keysOf turns its result into the attachmentKeys of this body. The
// client is held by pointer and must outlive this object.
NativeInvoiceActionResponse InvoiceActionAPI::sendInvoice(SessionWork, const std::string& id, const SendBody& body,
                                                          std::stop_token stop) const {
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/send"), encodeJSON(body)), stop);
}

// Takes the same body and returns the same reply type as sendInvoice; only the path differs. A
// field added to SendBody therefore reaches both endpoints.
NativeInvoiceActionResponse InvoiceActionAPI::resendInvoice(SessionWork, const std::string& id, const SendBody& body,
                                                            std::stop_token stop) const {
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/resend"), encodeJSON(body)), stop);
}

NativeInvoiceActionResponse InvoiceActionAPI::markInvoicePaid(const std::string& id,
                                                              const std::optional<std::string>& paidAt,
                                                              std::stop_token stop) const {
    JSONValue::Object body;
    // The moment is forwarded as the caller's text without parsing. A present but empty string
    // still writes the key, which is different from passing nullopt.
    if (paidAt) body.emplace("paidAt", *paidAt);
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/mark-paid"), JSONValue(std::move(body))), stop);
}

// The amount is in whole cents, so 12.50 travels as 1250. Nothing here checks its sign or compares
// it with the invoice total; the body goes out as the caller filled it.
NativeInvoiceActionResponse InvoiceActionAPI::registerPayment(SessionWork, const std::string& id, const PaymentBody& payment,
                                                              std::stop_token stop) const {
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/payments"), encodeJSON(payment)), stop);
}

NativeTimelineResponse InvoiceActionAPI::fetchInvoiceTimeline(const std::string& id, std::stop_token stop) const {
    return client_->get<NativeTimelineResponse>(client_->makeRequest("GET", invoicePath(id, "/timeline")), true, stop);
}

NativeInvoiceActionResponse InvoiceActionAPI::reopenInvoice(SessionWork, const std::string& id, const std::string& reason,
                                                            std::stop_token stop) const {
    JSONValue::Object body;
    // The key is written even when the reason is empty, so a caller that wants to insist on a
    // reason has to check before calling.
    body.emplace("reason", reason);
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/reopen"), JSONValue(std::move(body))), stop);
}

NativeInvoiceActionResponse InvoiceActionAPI::cancelInvoice(SessionWork, const std::string& id, const std::string& reason,
                                                            const std::string& confirmText,
                                                            std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("reason", reason);
    // The confirmation text is passed along without being compared with anything here, so a
    // mismatch can only show up in the server's answer.
    body.emplace("confirmText", confirmText);
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/cancel"), JSONValue(std::move(body))), stop);
}

void InvoiceActionAPI::setInvoiceTemplate(SessionWork, const std::string& id, const std::optional<std::string>& templateId,
                                          std::stop_token stop) const {
    JSONValue::Object body;
    // Unlike the optional fields elsewhere in this class, a missing template is written as an
    // explicit null instead of dropping the key, so the request always states a choice. Both
    // branches build a JSONValue because the conditional operator needs one common type.
    body.emplace("templateId", templateId ? JSONValue(*templateId) : JSONValue());
    (void)client_->send<NativeSetTemplateResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/set-template"), JSONValue(std::move(body))), stop);
}

NativeInvoiceActionResponse InvoiceActionAPI::createCreditNote(SessionWork, const std::string& id, std::int64_t creditAmountCents,
                                                               std::stop_token stop) const {
    JSONValue::Object body;
    // An integer count of cents avoids rounding: a credit of 25.50 is sent as 2550. The value is
    // positive by convention of the caller only; no range is enforced here.
    body.emplace("creditAmountCents", creditAmountCents);
    return client_->send<NativeInvoiceActionResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/credit-note"), JSONValue(std::move(body))), stop);
}

NativeScheduleResponse InvoiceActionAPI::scheduleInvoiceSend(SessionWork, const std::string& id, const std::string& recipientEmail,
                                                             const std::string& subject, const std::string& message,
                                                             std::chrono::system_clock::time_point sendAt,
                                                             const std::optional<std::string>& fromEmail,
                                                             std::stop_token stop) const {
    // The values are matched by position and the first three are all strings, so swapping two of
    // them would still compile and send the wrong text. A sendAt of 09:00 at UTC+1 is written as
    // 08:00:00Z.
    const ScheduleInvoiceSendBody body{recipientEmail, subject, message,
                                       ScheduleInvoiceSendBody::formatScheduledAt(sendAt), fromEmail};
    return client_->send<NativeScheduleResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/schedule"), encodeJSON(body)), stop);
}

NativeReminderResponse InvoiceActionAPI::sendReminder(SessionWork, const std::string& id, const std::string& level,
                                                      const std::optional<std::string>& recipientEmail,
                                                      const std::optional<std::string>& subject,
                                                      const std::optional<std::string>& body,
                                                      const std::optional<std::string>& fromEmail,
                                                      std::stop_token stop) const {
    // Called dictionary because the parameter named body already holds the reminder's e-mail text.
    JSONValue::Object dictionary;
    dictionary.emplace("level", level);
    // Each optional is written only when present, so nullopt leaves the key out while an empty
    // string is sent as "". The level above is not checked against
    // InvoiceActionTexts::reminderLevels.
    if (recipientEmail) dictionary.emplace("recipientEmail", *recipientEmail);
    if (subject) dictionary.emplace("subject", *subject);
    if (body) dictionary.emplace("body", *body);
    if (fromEmail) dictionary.emplace("fromEmail", *fromEmail);
    return client_->send<NativeReminderResponse>(
        client_->makeJSONRequest("POST", invoicePath(id, "/reminders"), JSONValue(std::move(dictionary))), stop);
}

NativeInvoiceEmailPreview InvoiceActionAPI::previewInvoiceEmail(const std::string& id, const std::string& message,
                                                                std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("message", message);
    return client_->send<NativeInvoiceEmailPreview>(
        client_->makeJSONRequest("POST", invoicePath(id, "/preview-email"), JSONValue(std::move(body))), stop);
}

NativeGmailAliasInfo InvoiceActionAPI::fetchGmailAliases(std::stop_token stop) const {
    // This call concerns no single invoice, so the path is written out instead of coming from
    // invoicePath. SendBody::sender uses the result to pick the fromEmail of a send.
    return client_->get<NativeGmailAliasInfo>(client_->makeRequest("GET", "api/native/v1/email/gmail-aliases"), true,
                                              stop);
}

std::vector<UploadedAttachment> InvoiceActionAPI::uploadInvoiceAttachments(const std::vector<AttachmentFile>& files,
                                                                           std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoPrefix);
    // Every part carries the same field name, and list order is kept. An empty list adds no parts,
    // yet the request below is still sent, so callers with nothing to attach should skip this
    // call.
    for (const auto& file : files) form.addFile("files", file.fileName, file.contentType, file.data);
    HTTPRequest request = client_->makeRequest("POST", "api/native/v1/invoices/attachments");
    // The content type has to come from the same form object as the body, because a multipart
    // header names the boundary that separates the parts. With a header from another form the
    // receiver could not split the body.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    return client_->send<UploadInvoiceAttachmentsResp>(request, stop).attachments;
}

ConditionalData InvoiceActionAPI::fetchInvoicePreviewPDF(const std::string& id,
                                                         const std::optional<std::string>& entityTag,
                                                         std::stop_token stop) const {
    HTTPRequest request = client_->makeRequest("GET", invoicePath(id, "/preview-pdf"));
    // The caller's tag is used twice: here to make the request conditional, and below to interpret
    // the reply. Both uses must get the same value, or an answer about one copy would be matched
    // with another.
    ConditionalDownload::setEntityTag(request, entityTag);
    // The limit is part of the request, so it has to be set before perform runs. This call uses
    // perform and not get, since the reply is a file and not a JSON record.
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(client_->perform(request, stop), entityTag);
}

}  // namespace brevanto
