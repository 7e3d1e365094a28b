#pragma once
// The invoice action calls: sending, reminding, planning, payments, reopening,
// cancelling, crediting, the template, the timeline, the e-mail preview,
// attachments and the server's PDF preview.
//
// Reached as client.invoiceActions() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in InvoiceActionAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class InvoiceActionAPI {
public:
    explicit InvoiceActionAPI(const SyncAPIClient& client) : client_(&client) {}

    NativeInvoiceActionResponse sendInvoice(SessionWork, const std::string& id, const SendBody& body,
                                            std::stop_token stop = {}) const;
    NativeInvoiceActionResponse resendInvoice(SessionWork, const std::string& id, const SendBody& body,
                                              std::stop_token stop = {}) const;
    // {"paidAt"} with a moment, "{}" without.
    NativeInvoiceActionResponse markInvoicePaid(const std::string& id, const std::optional<std::string>& paidAt,
                                                std::stop_token stop = {}) const;
    NativeInvoiceActionResponse registerPayment(SessionWork, const std::string& id, const PaymentBody& payment,
                                                std::stop_token stop = {}) const;
    NativeTimelineResponse fetchInvoiceTimeline(const std::string& id, std::stop_token stop = {}) const;
    NativeInvoiceActionResponse reopenInvoice(SessionWork, const std::string& id, const std::string& reason,
                                              std::stop_token stop = {}) const;
    NativeInvoiceActionResponse cancelInvoice(SessionWork, const std::string& id, const std::string& reason,
                                              const std::string& confirmText, std::stop_token stop = {}) const;
    // {"templateId": id or null}; the reply must decode but is not passed on.
    void setInvoiceTemplate(SessionWork, const std::string& id, const std::optional<std::string>& templateId,
                            std::stop_token stop = {}) const;
    NativeInvoiceActionResponse createCreditNote(SessionWork, const std::string& id, std::int64_t creditAmountCents,
                                                 std::stop_token stop = {}) const;
    // The moment goes out in UTC with whole seconds: "2026-01-15T08:00:00Z".
    NativeScheduleResponse scheduleInvoiceSend(SessionWork, const std::string& id, const std::string& recipientEmail,
                                               const std::string& subject, const std::string& message,
                                               std::chrono::system_clock::time_point sendAt,
                                               const std::optional<std::string>& fromEmail,
                                               std::stop_token stop = {}) const;
    NativeReminderResponse sendReminder(SessionWork, const std::string& id, const std::string& level,
                                        const std::optional<std::string>& recipientEmail,
                                        const std::optional<std::string>& subject,
                                        const std::optional<std::string>& body,
                                        const std::optional<std::string>& fromEmail, std::stop_token stop = {}) const;
    NativeInvoiceEmailPreview previewInvoiceEmail(const std::string& id, const std::string& message,
                                                  std::stop_token stop = {}) const;
    NativeGmailAliasInfo fetchGmailAliases(std::stop_token stop = {}) const;
    // One part "files" per file, in list order; the send rule.
    std::vector<UploadedAttachment> uploadInvoiceAttachments(const std::vector<AttachmentFile>& files,
                                                             std::stop_token stop = {}) const;
    ConditionalData fetchInvoicePreviewPDF(const std::string& id, const std::optional<std::string>& entityTag,
                                           std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline InvoiceActionAPI SyncAPIClient::invoiceActions() const { return InvoiceActionAPI(*this); }

}  // namespace brevanto
