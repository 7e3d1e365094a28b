#pragma once

// The records of the online-only invoice actions ("api/native/v1/invoices/<id>/..."):
// the replies of send, pay, reopen, cancel, credit, remind, preview, template
// change and planned send, the Gmail sender aliases, uploaded attachments and the
// timeline, with the send and payment bodies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Calendar.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// The invoice's state after an action.
struct NativeInvoiceActionResponse {
    std::string id{};
    std::string status{};
    std::optional<std::string> invoiceNumber{};
    std::optional<std::string> sentAt{};
    std::optional<std::string> paidAt{};
    std::int64_t totalCents = 0;

    static const CodingFields<NativeInvoiceActionResponse>& codingFields();
    friend bool operator==(const NativeInvoiceActionResponse&,
                           const NativeInvoiceActionResponse&) = default;
};

struct NativeReminderResponse {
    std::string id{};
    std::string level{};  // "reminder_1", "reminder_2" or "reminder_final"
    std::string reminderId{};

    static const CodingFields<NativeReminderResponse>& codingFields();
    friend bool operator==(const NativeReminderResponse&, const NativeReminderResponse&) = default;
};

// The e-mail a send would produce.
struct NativeInvoiceEmailPreview {
    std::string text{};
    std::optional<std::string> html{};

    static const CodingFields<NativeInvoiceEmailPreview>& codingFields();
    friend bool operator==(const NativeInvoiceEmailPreview&,
                           const NativeInvoiceEmailPreview&) = default;
};

struct NativeSetTemplateResponse {
    std::string id{};
    std::optional<std::string> templateId{};

    static const CodingFields<NativeSetTemplateResponse>& codingFields();
    friend bool operator==(const NativeSetTemplateResponse&,
                           const NativeSetTemplateResponse&) = default;
};

struct NativeScheduleResponse {
    std::string id{};
    std::optional<std::string> invoiceNumber{};
    std::optional<std::string> scheduledSendAt{};
    std::string status{};

    static const CodingFields<NativeScheduleResponse>& codingFields();
    friend bool operator==(const NativeScheduleResponse&, const NativeScheduleResponse&) = default;
};

// One send-as address of a Gmail account; identified by email.
struct NativeGmailAlias {
    std::string email{};
    bool isDefault = false;

    [[nodiscard]] const std::string& identity() const noexcept { return email; }

    static const CodingFields<NativeGmailAlias>& codingFields();
    friend bool operator==(const NativeGmailAlias&, const NativeGmailAlias&) = default;
};

struct NativeGmailAliasInfo {
    bool isGmail = false;
    std::optional<std::string> gmailAddress{};
    std::vector<NativeGmailAlias> aliases{};

    static const CodingFields<NativeGmailAliasInfo>& codingFields();
    friend bool operator==(const NativeGmailAliasInfo&, const NativeGmailAliasInfo&) = default;
};

// A file stored for a later send; a send names it by key. Identified by key.
struct UploadedAttachment {
    std::string key{};
    std::string filename{};
    std::string contentType{};
    std::int64_t size = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return key; }

    static const CodingFields<UploadedAttachment>& codingFields();
    friend bool operator==(const UploadedAttachment&, const UploadedAttachment&) = default;
};

// One event in an invoice's history; identified by id. The timeline draws the kinds
// "created", "sent", "reminder", "payment" and "credit-created" as their own and any
// other kind as a general event.
struct NativeTimelineEvent {
    std::string id{};
    std::string kind{};
    std::string occurredAt{};
    std::string description{};
    std::optional<std::string> detail{};
    std::optional<std::string> reminderLevel{};
    std::optional<std::string> reminderRecipient{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeTimelineEvent>& codingFields();
    friend bool operator==(const NativeTimelineEvent&, const NativeTimelineEvent&) = default;
};

struct NativeTimelineResponse {
    std::vector<NativeTimelineEvent> events{};

    static const CodingFields<NativeTimelineResponse>& codingFields();
    friend bool operator==(const NativeTimelineResponse&, const NativeTimelineResponse&) = default;
};

// The body of send and resend. fromEmail is given only when e-mail goes out through
// Gmail; attachmentKeys is left out (never an empty list) when nothing is attached.
struct SendBody {
    std::string recipientEmail{};
    std::string subject{};
    std::string body{};
    std::optional<std::string> fromEmail{};
    std::optional<std::vector<std::string>> attachmentKeys{};

    // The sender of a send through Gmail: the chosen alias, or else the account's own
    // address; none when the organisation does not send through Gmail.
    [[nodiscard]] static std::optional<std::string> sender(
        const NativeGmailAliasInfo& gmail, const std::optional<std::string>& chosenAlias);
    // The keys of the uploaded files in the order of the list; none for no files.
    [[nodiscard]] static std::optional<std::vector<std::string>> keysOf(
        const std::vector<UploadedAttachment>& attachments);

    static const CodingFields<SendBody>& codingFields();
    friend bool operator==(const SendBody&, const SendBody&) = default;
};

// The body of a payment registration. A present empty note is written as "";
// the payment sheet builds the body with forSheet, which leaves an empty note out.
struct PaymentBody {
    std::int64_t amountCents = 0;
    std::optional<std::string> paymentDate{};  // "yyyy-MM-dd"
    std::string method{};                      // see PaymentMethods
    std::optional<std::string> notes{};

    [[nodiscard]] static PaymentBody forSheet(std::int64_t amountCents, const CalendarDay& date,
                                              std::string method, const std::string& note);

    static const CodingFields<PaymentBody>& codingFields();
    friend bool operator==(const PaymentBody&, const PaymentBody&) = default;
};

// The payment methods the payment sheet offers, in order; the first is preselected.
namespace PaymentMethods {
struct Method {
    std::string_view code;
    std::string_view label;
};
inline constexpr std::array<Method, 3> all{{
    {"bank_transfer", "Bankoverschrijving"},
    {"ideal", "iDEAL"},
    {"cash", "Contant"},
}};
inline constexpr std::string_view preselected = "bank_transfer";
// The label of a known code; any other code as it comes.
[[nodiscard]] std::string_view label(std::string_view code) noexcept;
}  // namespace PaymentMethods

namespace InvoiceActionTexts {
inline constexpr std::array<std::string_view, 3> reminderLevels{"reminder_1", "reminder_2",
                                                                "reminder_final"};
inline constexpr std::array<std::string_view, 5> timelineKinds{"created", "sent", "reminder",
                                                               "payment", "credit-created"};
inline constexpr std::string_view senderLabel = "Afzender";
inline constexpr std::string_view sendFailed =
    "Versturen is niet gelukt. Controleer je verbinding en probeer het opnieuw.";
// True for a kind the timeline draws as its own; any other kind is a general event.
[[nodiscard]] bool isKnownTimelineKind(std::string_view kind) noexcept;
}  // namespace InvoiceActionTexts

}  // namespace brevanto
